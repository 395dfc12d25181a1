// WITH: common table expressions, recursive ones with OPTION (MAXRECURSION n), translated onto
// SQLite's own WITH RECURSIVE.
#include "embedded/ParserImpl.h"
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

// ---- parsing ------------------------------------------------------------------------------

TStatementPtr TParser::ParseWith() {
    // Reads a list of name [(columns)] AS (query) separated by commas. The list is then attached
    // to the Select of the SELECT, or INSERT … SELECT, that follows.
    ExpectKeyword("with");
    std::vector<TCommonTable> tables;
    do {
        TCommonTable table;
        // The line is taken from the name token before ExpectName consumes it.
        table.Line = Peek().Line;
        table.Name = ExpectName();
        if (AcceptOperator("(")) {
            do {
                table.Columns.append(ExpectName());
            } while (AcceptOperator(","));
            ExpectOperator(")");
        }
        ExpectKeyword("as");
        ExpectOperator("(");
        table.Query = ParseQuery();
        ExpectOperator(")");
        tables.push_back(std::move(table));
    } while (AcceptOperator(","));
    // A statement that starts with "(" is a select in parentheses.
    if (IsKeyword("select") || IsOperator("(")) {
        TStatementPtr statement = ParseSelectStatement();
        static_cast<TSelectStatement&>(*statement).Select->With = std::move(tables);
        return statement;
    }
    if (IsKeyword("insert")) {
        TStatementPtr statement = ParseInsert();
        auto& insert = static_cast<TInsertStatement&>(*statement);
        // INSERT … VALUES has no Select that could carry the WITH list, so it is refused.
        if (!insert.Select)
            throw ServerErrors::NotSupported(QStringLiteral("WITH … INSERT … VALUES"),
                                             statement->Line);
        insert.Select->With = std::move(tables);
        return statement;
    }
    if (IsKeyword("update") || IsKeyword("delete") || IsKeyword("merge"))
        throw ServerErrors::NotSupported(QStringLiteral("WITH … %1").arg(Peek().Text.toUpper()),
                                         Peek().Line);
    // Any other token after the WITH list is a parse error.
    Fail();
}

// Only MAXRECURSION is read. Every other query hint is skipped token by token, with parentheses
// counted so that nested ones do not end the skip early. Without "option" followed by "(", nothing
// is consumed.
void TParser::ParseQueryOptions(TSelect& select) {
    if (!IsKeyword("option") || !IsOperator("(", 1))
        return;
    // Consumes OPTION and its opening parenthesis, so depth starts at 1.
    Next();
    Next();
    int depth = 1;
    while (depth > 0) {
        // Running out of tokens before the matching ")" is a parse error.
        if (AtEnd())
            Fail();
        // Only a MAXRECURSION at the top level of the option list counts. One inside nested
        // parentheses is skipped.
        if (IsKeyword("maxrecursion") && depth == 1) {
            Next();
            const TToken& value = Peek();
            if (value.Kind != TTokenKind::Number)
                Fail();
            bool ok = false;
            const qint64 limit = value.Text.toLongLong(&ok);
            // A number too large for toLongLong also fails ok, so it gets the same 310 error as
            // any value above 32767.
            if (!ok || limit > 32767)
                throw EDataError(QStringLiteral("The value %1 specified for the MAXRECURSION "
                                                "option exceeds the allowed maximum of 32767.")
                                     .arg(value.Text),
                                 310, 15);
            // A value of 0 is kept as 0, and RecursionLevelItem treats it as no limit.
            select.MaxRecursion = static_cast<int>(limit);
            Next();
            continue;
        }
        if (IsOperator("("))
            ++depth;
        else if (IsOperator(")"))
            --depth;
        Next();
    }
}

} // namespace Digest::Embedded

// ---- translation ----------------------------------------------------------------------------

namespace Digest::Embedded {

namespace {

/// True when Select reads a table named Name in a from clause of its own (a recursive CTE).
bool ReadsTable(const TSelect& select, const QString& name);

// Only a one-part name can match a common table, so a schema-qualified name never does. The search
// goes down into derived tables and joins.
bool SourceReads(const TTableSource& source, const QString& name) {
    if (source.Name.size() == 1 && source.Name[0].compare(name, Qt::CaseInsensitive) == 0)
        return true;
    if (source.Derived && ReadsTable(*source.Derived, name))
        return true;
    for (const TJoin& join : source.Joins)
        if (SourceReads(*join.Source, name))
            return true;
    return false;
}

// Looks only at the from clauses and the union branches, recursing through both.
bool ReadsTable(const TSelect& select, const QString& name) {
    for (const TTableSource& source : select.From)
        if (SourceReads(source, name))
            return true;
    for (const auto& [op, other] : select.Unions)
        if (ReadsTable(*other, name))
            return true;
    return false;
}

// A hidden extra column of a recursive common table that carries each row's recursion depth.
const QString LevelColumn = QStringLiteral("__level");

} // namespace

// With an explicit name list, the counts must agree. For example, 2 names for 3 columns gives "has
// more columns" (8158), and the reverse gives "fewer" (8159). Every column must then have a name
// (8155). Each column is made nullable and not an identity.
void TTranslator::TImpl::NameColumns(TCommonTableDef& def, const QStringList& names,
                                     std::vector<TOutputColumn> columns) {
    if (!names.isEmpty()) {
        if (names.size() != static_cast<qsizetype>(columns.size()))
            throw EDataError(QStringLiteral("'%1' has %2 columns than were specified in the "
                                            "column list.")
                                 .arg(def.Name, names.size() < qsizetype(columns.size())
                                                    ? QStringLiteral("more")
                                                    : QStringLiteral("fewer")),
                             names.size() < qsizetype(columns.size()) ? 8158 : 8159, 16);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i].Name = names[static_cast<qsizetype>(i)];
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].Name.isEmpty())
            throw EDataError(QStringLiteral("No column name was specified for column %1 of '%2'.")
                                 .arg(i + 1)
                                 .arg(def.Name),
                             8155, 16);
        columns[i].Nullable = true;
        columns[i].Identity = false;
    }
    def.Columns = std::move(columns);
    // Known marks the columns as usable. CommonTableEntry refuses a table that lacks it with error
    // 246.
    def.Known = true;
}

QString TTranslator::TImpl::WithSql(const TSelect& select) {
    if (select.With.empty())
        return QString();
    // MaxRecursion is shared state that RecursionLevelItem reads while the bodies below are
    // translated. Without an OPTION the limit is 100.
    MaxRecursion = select.MaxRecursion < 0 ? 100 : select.MaxRecursion;
    QStringList parts;
    for (const TCommonTable& table : select.With) {
        // Each name is compared only with the entries before it, so a duplicate is reported at its
        // second occurrence.
        for (const TCommonTable& other : select.With) {
            if (&other == &table)
                break;
            if (other.Name.compare(table.Name, Qt::CaseInsensitive) == 0)
                throw EDataError(QStringLiteral("Duplicate common table expression name '%1' was "
                                                "specified.")
                                     .arg(table.Name),
                                 252, 16);
        }
        auto def = std::make_unique<TCommonTableDef>();
        def->Name = table.Name;
        def->ColumnNames = table.Columns;
        // The running count of CommonTables makes the SQL name unique, so two WITH clauses that
        // reuse a name get different names such as "cte:T:0" and "cte:T:1".
        def->SqlName = QStringLiteral("cte:") + table.Name + QLatin1Char(':') +
                       QString::number(CommonTables.size());
        def->Recursive = ReadsTable(*table.Query, table.Name);
        TCommonTableDef& current = *def;
        // unionAll is true only when there is at least one union and every union is UNION ALL.
        bool unionAll = !table.Query->Unions.empty();
        for (const auto& branch : table.Query->Unions)
            unionAll = unionAll && branch.first == QLatin1StringView("UNION ALL");
        // A recursive table is registered before its body is translated, so FindCommonTable can
        // resolve the body's reference to itself.
        if (current.Recursive) {
            if (!unionAll)
                throw EDataError(QStringLiteral("Recursive common table expression '%1' does not "
                                                "contain a top-level UNION ALL operator.")
                                     .arg(table.Name),
                                 252, 16);
            CommonTables.push_back(std::move(def));
        }
        std::vector<TOutputColumn> columns;
        // RecursiveBody is set only while a recursive body is translated, and is cleared right
        // after.
        RecursiveBody = current.Recursive ? &current : nullptr;
        const QString body = SelectSql(*table.Query, nullptr, columns, false, nullptr);
        RecursiveBody = nullptr;
        NameColumns(current, table.Columns, std::move(columns));
        QStringList names;
        for (const TOutputColumn& column : current.Columns)
            names.append(Quote(column.Name));
        // Only a recursive table gets the level column in its column list.
        if (current.Recursive)
            names.append(Quote(LevelColumn));
        parts.append(Quote(current.SqlName) + QLatin1Char('(') + names.join(QStringLiteral(", ")) +
                     QStringLiteral(") AS (") + body + QLatin1Char(')'));
        // A non-recursive def is still owned here and is registered only after its body is
        // translated. Its body therefore cannot find it, but can find an earlier table of the same
        // name. A recursive def was already moved and is null.
        if (def)
            CommonTables.push_back(std::move(def));
    }
    // SQLite accepts WITH RECURSIVE for non-recursive tables too, so one keyword covers the whole
    // list.
    return QStringLiteral("WITH RECURSIVE ") + parts.join(QStringLiteral(", ")) + QLatin1Char(' ');
}

// Searching from the newest entry means the most recently registered table of a name wins.
TCommonTableDef* TTranslator::TImpl::FindCommonTable(const QStringList& parts) {
    if (parts.size() != 1)
        return nullptr;
    for (auto it = CommonTables.rbegin(); it != CommonTables.rend(); ++it)
        if ((*it)->Name.compare(parts[0], Qt::CaseInsensitive) == 0)
            return it->get();
    return nullptr;
}

TScopeEntry TTranslator::TImpl::CommonTableEntry(const TCommonTableDef& table,
                                                 const QString& alias) const {
    if (!table.Known)
        throw EDataError(
            QStringLiteral("No anchor member was specified for recursive query \"%1\".")
                .arg(table.Name),
            246, 16);
    TScopeEntry entry;
    // Without an alias, the table's own name is used and the alias is marked as not explicit.
    entry.Alias = alias.isEmpty() ? table.Name : alias;
    entry.ExplicitAlias = !alias.isEmpty();
    entry.SqlAlias = entry.Alias;
    entry.Derived = table.Columns;
    entry.CommonTable = &table;
    return entry;
}

// When the scope reads the table, the level becomes its alias's level + 1. It is wrapped in
// __recursion together with the limit, or left bare when MAXRECURSION is 0. For example, with a
// limit of 5 the item is __recursion(<alias>.__level + 1, 5) AS __level. When the scope does not
// read the table, as in the anchor member, the level is 0.
QString TTranslator::TImpl::RecursionLevelItem(const TCommonTableDef& table,
                                               const TScope& scope) const {
    for (const TScopeEntry& entry : scope.Entries) {
        if (entry.CommonTable != &table)
            continue;
        const QString next =
            Quote(entry.SqlAlias) + QLatin1Char('.') + Quote(LevelColumn) + QStringLiteral(" + 1");
        if (MaxRecursion == 0)
            return next + QStringLiteral(" AS ") + Quote(LevelColumn);
        return QStringLiteral("__recursion(%1, %2) AS %3")
            .arg(next)
            .arg(MaxRecursion)
            .arg(Quote(LevelColumn));
    }
    return QStringLiteral("0 AS ") + Quote(LevelColumn);
}

} // namespace Digest::Embedded
