/*
 * Translates parsed Transact-SQL statements into SQLite SQL, using the catalog to resolve table
 * and column names case-insensitively into quoted SQLite identifiers. Each public entry point
 * first points TImpl::Out at a fresh TTranslation, so that Bind appends the parameter sources of
 * that one statement to it. Column names are looked up through TScope levels, innermost first,
 * following each level's Outer link. Insert, Update and Delete check their target against the
 * catalog and convert every stored value to its column's type through Assign. UPDATE and DELETE
 * with a FROM list are handed to JoinedUpdate and JoinedDelete.
 */
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

// Doubles each single quote and wraps the text in single quotes, so O'Brien becomes 'O''Brien'.
QString Literal(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The check is a substring match in any letter case, so a name such as Latin1_General_CS_AS counts
// as case-sensitive and Latin1_General_CI_AS does not.
bool IsCaseSensitiveCollation(const QString& name) {
    return name.contains(QLatin1StringView("_CS"), Qt::CaseInsensitive) ||
           name.contains(QLatin1StringView("_BIN"), Qt::CaseInsensitive);
}

// ---- names ------------------------------------------------------------------------------
const TTableMeta& TTranslator::TImpl::ResolveTable(const QStringList& parts) const {
    const TTableMeta* table = Catalog.FindTable(parts);
    // FindTable gives null for an unknown name, and the error reports all parts joined back
    // together.
    if (!table)
        throw ServerErrors::InvalidObject(JoinName(parts));
    return *table;
}

// With no alias, the last written name part becomes the alias and ExplicitAlias stays false, which
// keeps owner.table.column qualifiers usable; the SQLite alias starts equal to it.
TScopeEntry TTranslator::TImpl::MakeEntry(const TTableMeta& table, const QString& alias,
                                          const QStringList& written) {
    TScopeEntry entry;
    entry.Table = &table;
    entry.Owner = table.Owner;
    entry.ExplicitAlias = !alias.isEmpty();
    entry.Alias = alias.isEmpty() ? LastName(written) : alias;
    entry.SqlAlias = entry.Alias;
    return entry;
}

/// The columns an entry offers: a table's or a derived table's.
std::vector<TOutputColumn> TTranslator::TImpl::EntryColumns(const TScopeEntry& entry) {
    // A derived table has no Table and returns its stored columns. A stored table's columns are
    // rebuilt in catalog order, so index i here matches Table->Columns[i].
    if (!entry.Table)
        return entry.Derived;
    std::vector<TOutputColumn> columns;
    for (const TColumnMeta& column : entry.Table->Columns)
        columns.push_back({column.Name, column.Type, column.Nullable, column.Identity});
    return columns;
}

// An empty qualifier matches every entry; otherwise its last part must equal the alias. With two
// or more parts, only a stored table without an explicit alias can match, and the part before the
// last must equal its owner unless that part is empty. For example, dbo.t.c matches FROM dbo.t but
// not FROM dbo.t AS t.
bool TTranslator::TImpl::EntryMatches(const TScopeEntry& entry, const QStringList& qualifier) {
    if (qualifier.isEmpty())
        return true;
    if (entry.Alias.compare(qualifier.last(), Qt::CaseInsensitive) != 0)
        return false;
    if (qualifier.size() >= 2) {
        if (entry.ExplicitAlias || !entry.Table)
            return false;
        const QString owner = qualifier[qualifier.size() - 2];
        if (!owner.isEmpty() && entry.Owner.compare(owner, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

TSqlExpr TTranslator::TImpl::ColumnRef(const TScopeEntry& entry, const TOutputColumn& column,
                                       const TColumnMeta* meta) const {
    TSqlExpr result;
    // An empty SqlAlias, as inside CHECK constraints, gives the bare quoted column name instead of
    // "alias"."column".
    result.Sql = entry.SqlAlias.isEmpty()
                     ? Quote(column.Name)
                     : Quote(entry.SqlAlias) + QLatin1Char('.') + Quote(column.Name);
    result.Type = column.Type;
    result.Nullable = column.Nullable;
    result.Column = meta;
    return result;
}

// Searches scope levels from innermost outward, and the first level holding the name wins, so
// inner tables hide outer ones. Two entries of one level that both offer the name raise
// AmbiguousColumn.
TSqlExpr TTranslator::TImpl::ResolveColumn(const TExpr& expr, const TScope& scope) {
    const QStringList& parts = expr.Names;
    const QString name = parts.last();
    const QStringList qualifier = parts.mid(0, parts.size() - 1);
    bool qualifierFound = false;
    for (const TScope* level = &scope; level; level = level->Outer) {
        const TScopeEntry* found = nullptr;
        int foundIndex = -1;
        for (const TScopeEntry& entry : level->Entries) {
            if (!EntryMatches(entry, qualifier))
                continue;
            qualifierFound = true;
            const std::vector<TOutputColumn> columns = EntryColumns(entry);
            for (size_t i = 0; i < columns.size(); ++i) {
                if (columns[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
                    if (found)
                        throw ServerErrors::AmbiguousColumn(name);
                    found = &entry;
                    foundIndex = static_cast<int>(i);
                    // Stops at the first match within an entry, so only the same name in a second
                    // entry counts as ambiguous.
                    break;
                }
            }
        }
        if (found) {
            // The column list is rebuilt here because the loop's copy has gone out of scope; meta
            // stays null for derived tables.
            const std::vector<TOutputColumn> columns = EntryColumns(*found);
            const TOutputColumn& column = columns[static_cast<size_t>(foundIndex)];
            const TColumnMeta* meta =
                found->Table ? &found->Table->Columns[static_cast<size_t>(foundIndex)] : nullptr;
            return ColumnRef(*found, column, meta);
        }
        // Once some entry has matched a qualifier, outer levels are not searched, so t.x fails
        // even when an outer t has x.
        if (!qualifier.isEmpty() && qualifierFound)
            break;
    }
    // order by may name a column of the select list by its alias
    if (qualifier.isEmpty() && scope.SelectAliases) {
        for (const TOutputColumn& column : *scope.SelectAliases) {
            if (column.Name.compare(name, Qt::CaseInsensitive) == 0) {
                TSqlExpr result;
                result.Sql = Quote(column.Name);
                result.Type = column.Type;
                return result;
            }
        }
    }
    // A qualifier that matched no entry gives UnboundIdentifier; a known qualifier or a plain name
    // gives InvalidColumn.
    if (!qualifier.isEmpty() && !qualifierFound)
        throw ServerErrors::UnboundIdentifier(JoinName(parts));
    throw ServerErrors::InvalidColumn(name);
}

// A single entry with no alias, so SET and WHERE see the target by its own last written name.
TScope TTranslator::TImpl::TargetScope(const TTableMeta& table, const QStringList& written) {
    TScope scope;
    scope.Entries.push_back(MakeEntry(table, QString(), written));
    return scope;
}

TTranslator::TTranslator(const TCatalog& catalog, TVariableTypes variables, QString database)
    : m_impl(std::make_unique<TImpl>(catalog, std::move(variables), std::move(database))) {}

TTranslator::~TTranslator() = default;

// Doubles each double quote, so a"b becomes "a""b".
QString TTranslator::Quote(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

const TTableMeta& TTranslator::ResolveTable(const QStringList& parts) const {
    return m_impl->ResolveTable(parts);
}

TTranslation TTranslator::Select(const TSelect& select) {
    TTranslation result;
    m_impl->Out = &result;
    // Out must be set before SelectSql, which binds parameters into result.
    result.Sql = m_impl->SelectSql(select, nullptr, result.Columns, false, nullptr);
    return result;
}

// Translates with every column aliased and turns error 8155 into 4511. The column number is the
// last space-separated word of the 8155 message with its final character dropped, so a last word
// "2." yields "2".
TTranslation TTranslator::View(const TSelect& select) {
    TTranslation result;
    m_impl->Out = &result;
    try {
        result.Sql = m_impl->SelectSql(select, nullptr, result.Columns, true, nullptr);
    } catch (const EDataError& error) {
        if (error.Number() != 8155)
            throw;
        throw EDataError(QStringLiteral("Create View or Function failed because no column name "
                                        "was specified for column %1.")
                             .arg(error.Message().section(QLatin1Char(' '), -1).chopped(1)),
                         4511, 16);
    }
    return result;
}

// The empty scope makes any column reference fail to resolve. A target whose base is Unknown
// counts as no target; otherwise the value is converted with Convert mode and reported as the
// target type.
TTranslation TTranslator::Scalar(const TExpr& expr, const TSqlType* target) {
    TTranslation result;
    m_impl->Out = &result;
    TScope scope;
    TSqlExpr value = m_impl->Expr(expr, scope);
    if (target && target->Base != TBaseType::Unknown) {
        TColumnMeta column;
        column.Type = *target;
        result.Sql = QStringLiteral("SELECT ") + TImpl::Assign(value, column, TCastMode::Convert);
        value.Type = *target;
    } else {
        result.Sql = QStringLiteral("SELECT ") + value.Sql;
    }
    result.Columns.push_back({QString(), value.Type, true, false});
    return result;
}

TTranslation TTranslator::Compound(const QString& variable, const QString& op, const TExpr& value,
                                   const TSqlType& target) {
    TTranslation result;
    m_impl->Out = &result;
    TScope scope;
    const TSqlExpr left = m_impl->VariableRef(variable);
    const TSqlExpr right = m_impl->Expr(value, scope);
    // Always converted to the target.
    const TSqlExpr combined = TImpl::Combine(left, op, right, 0, TImpl::LiteralDigits(value));
    TColumnMeta column;
    column.Type = target;
    result.Sql = QStringLiteral("SELECT ") + TImpl::Assign(combined, column, TCastMode::Convert);
    result.Columns.push_back({QString(), target, true, false});
    return result;
}

TTranslation TTranslator::Condition(const TExpr& condition) {
    TTranslation result;
    m_impl->Out = &result;
    TScope scope;
    // A NULL condition falls to ELSE and yields 0, so the column is never null.
    result.Sql = QStringLiteral("SELECT CASE WHEN ") + m_impl->Expr(condition, scope).Sql +
                 QStringLiteral(" THEN 1 ELSE 0 END");
    result.Columns.push_back({QString(), TSqlType::FromName(QStringLiteral("int")), false, false});
    return result;
}

// Refuses system tables. Without a column list, the targets are all non-identity columns in table
// order; with a list, each name must exist and may appear only once (error 264).
TTranslation TTranslator::Insert(const TInsertStatement& statement) {
    TTranslation result;
    m_impl->Out = &result;
    const TTableMeta& table = m_impl->ResolveTable(statement.Table);
    if (table.System)
        throw ServerErrors::NotSupported(QStringLiteral("changes to system tables"));
    result.Target = &table;
    std::vector<const TColumnMeta*> targets;
    if (statement.Columns.isEmpty()) {
        for (const TColumnMeta& column : table.Columns)
            if (!column.Identity)
                targets.push_back(&column);
    } else {
        for (const QString& name : statement.Columns) {
            const TColumnMeta* column = table.Column(name);
            if (!column)
                throw ServerErrors::InvalidColumn(name);
            // Whether IDENTITY_INSERT allows it is the session's to say, at each run.
            for (const TColumnMeta* other : targets)
                if (other == column)
                    throw EDataError(QStringLiteral("The column name '%1' is specified more than "
                                                    "once in the SET clause or column list of an "
                                                    "INSERT. A column cannot be assigned more "
                                                    "than one value in the same clause.")
                                         .arg(column->Name),
                                     264, 16);
            targets.push_back(column);
        }
    }
    QString sql = QStringLiteral("INSERT INTO ") + Quote(table.Storage);
    // DEFAULT VALUES returns before the target-count check, so it stays valid even when every
    // column is an identity.
    if (statement.DefaultValues) {
        result.Sql = sql + QStringLiteral(" DEFAULT VALUES");
        return result;
    }
    QStringList names;
    for (const TColumnMeta* column : targets)
        names.append(Quote(column->Name));
    if (!targets.empty())
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    else
        throw ServerErrors::ColumnCountMismatch();
    if (statement.Select) {
        std::vector<TOutputColumn> columns;
        sql += QLatin1Char(' ') +
               m_impl->SelectSql(*statement.Select, nullptr, columns, false, &targets);
        result.Sql = sql;
        return result;
    }
    TScope empty;
    QStringList rows;
    for (const auto& row : statement.Rows) {
        // With an explicit column list, a wrong row width reports whether there are too many or
        // too few values; without one, it reports a plain count mismatch.
        if (row.size() != targets.size()) {
            if (!statement.Columns.isEmpty())
                throw row.size() > targets.size() ? ServerErrors::MoreColumns()
                                                  : ServerErrors::FewerColumns();
            throw ServerErrors::ColumnCountMismatch();
        }
        QStringList values;
        for (size_t i = 0; i < row.size(); ++i)
            values.append(TImpl::Assign(m_impl->Expr(*row[i], empty), *targets[i]));
        rows.append(QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    result.Sql = sql + QStringLiteral(" VALUES ") + rows.join(QStringLiteral(", "));
    return result;
}

TTranslation TTranslator::Update(const TUpdateStatement& statement) {
    TTranslation result;
    m_impl->Out = &result;
    if (!statement.From.empty()) {
        // JoinedUpdate sets result.Target through its reference parameter.
        result.Sql = m_impl->JoinedUpdate(statement, result.Target);
        return result;
    }
    const TTableMeta& table = m_impl->ResolveTable(statement.Table);
    if (table.System)
        throw ServerErrors::NotSupported(QStringLiteral("changes to system tables"));
    result.Target = &table;
    TScope scope = m_impl->TargetScope(table, statement.Table);
    QStringList sets;
    for (const TAssignment& assignment : statement.Assignments) {
        if (assignment.Target.startsWith(QLatin1Char('@')))
            throw ServerErrors::NotSupported(QStringLiteral("variables in UPDATE … SET"));
        const TColumnMeta* column = table.Column(assignment.Target);
        if (!column)
            throw ServerErrors::InvalidColumn(assignment.Target);
        if (column->Identity)
            throw EDataError(
                QStringLiteral("Cannot update identity column '%1'.").arg(column->Name), 8102, 16);
        TSqlExpr value = m_impl->Expr(*assignment.Value, scope);
        // A compound operator such as "+=" becomes "+", applied to a reference to the column
        // itself that is resolved in the same scope.
        if (assignment.Operator != QLatin1StringView("=")) {
            TExpr current;
            current.Kind = TExprKind::Column;
            current.Names = QStringList{column->Name};
            TSqlExpr left = m_impl->Expr(current, scope);
            const QString op = assignment.Operator.left(1);
            value = TImpl::Combine(left, op, value, 0, TImpl::LiteralDigits(*assignment.Value));
            // After combining, the value no longer counts as a plain column reference when Assign
            // sees it.
            value.Column = nullptr;
        }
        sets.append(Quote(column->Name) + QStringLiteral(" = ") + TImpl::Assign(value, *column));
    }
    // The AS alias is the scope entry's SqlAlias, which is what column references in SET and WHERE
    // are qualified with.
    QString sql = QStringLiteral("UPDATE ") + Quote(table.Storage) + QStringLiteral(" AS ") +
                  Quote(scope.Entries[0].SqlAlias) + QStringLiteral(" SET ") +
                  sets.join(QStringLiteral(", "));
    if (statement.Where)
        sql += QStringLiteral(" WHERE ") + m_impl->Expr(*statement.Where, scope).Sql;
    result.Sql = sql;
    return result;
}

TTranslation TTranslator::Delete(const TDeleteStatement& statement) {
    TTranslation result;
    m_impl->Out = &result;
    if (!statement.From.empty()) {
        // JoinedDelete sets result.Target through its reference parameter.
        result.Sql = m_impl->JoinedDelete(statement, result.Target);
        return result;
    }
    const TTableMeta& table = m_impl->ResolveTable(statement.Table);
    if (table.System)
        throw ServerErrors::NotSupported(QStringLiteral("changes to system tables"));
    result.Target = &table;
    TScope scope = m_impl->TargetScope(table, statement.Table);
    // Like Update, the target is renamed to the scope's alias so that WHERE's qualified references
    // resolve against it.
    QString sql = QStringLiteral("DELETE FROM ") + Quote(table.Storage) + QStringLiteral(" AS ") +
                  Quote(scope.Entries[0].SqlAlias);
    if (statement.Where)
        sql += QStringLiteral(" WHERE ") + m_impl->Expr(*statement.Where, scope).Sql;
    result.Sql = sql;
    return result;
}
} // namespace Digest::Embedded
