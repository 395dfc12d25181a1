/*
 * Translates a parsed select into SQLite SQL text and fills in the output columns' names, types,
 * nullability and identity. SelectSql works through the clauses in order: CTEs, FROM sources
 * (which add entries to a scope), the select list, WHERE, GROUP BY, HAVING, unions, ORDER BY and
 * the row limit. It calls itself for derived tables, sub-selects and union branches. On entry it
 * takes translator settings such as SingleValue, GroupKept, OrderSuppressed and RecursiveBody, and
 * it saves and restores RolledUp, so a nested select does not inherit its parent's settings. When
 * union branches disagree on exact numeric types, or on text against another type, the select is
 * translated a second time with each value converted to the union's type.
 */
#include "embedded/TranslatorImpl.h"

#include <QScopeGuard>

namespace Digest::Embedded {

// ---- selects ------------------------------------------------------------------------------
bool TTranslator::TImpl::IsAggregateName(const QString& lowerName) {
    // Names are compared in lowercase, so callers pass lowerName already lowered.
    static const char* const aggregates[] = {"count", "count_big", "sum",       "min",
                                             "max",   "avg",       "stdev",     "stdevp",
                                             "var",   "varp",      "string_agg"};
    for (const char* name : aggregates)
        if (lowerName == QLatin1StringView(name))
            return true;
    return false;
}

bool TTranslator::TImpl::HasAggregate(const TExpr& expr) {
    // A call with an OVER clause is a window function and does not count. Arguments are searched
    // recursively, so sum(x) + 1 counts.
    if (expr.Kind == TExprKind::Function && !expr.Over && IsAggregateName(expr.Text.toLower()))
        return true;
    for (const TExprPtr& arg : expr.Args)
        if (arg && HasAggregate(*arg))
            return true;
    return false;
}

// Returns false only in shapes that give at most one row: TOP written as the literal 1, no FROM
// and no union, or an aggregate in the select list without GROUP BY. Every other shape returns
// true.
bool TTranslator::TImpl::MayGiveManyRows(const TSelect& select) {
    if (select.Top && select.Top->Kind == TExprKind::Number &&
        select.Top->Text == QLatin1StringView("1"))
        return false;
    if (select.From.empty() && select.Unions.empty())
        return false;
    if (select.GroupBy.empty())
        for (const TSelectItem& item : select.Items)
            if (item.Expr && HasAggregate(*item.Expr))
                return false;
    return true;
}

QString TTranslator::TImpl::SubSelect(const TSelect& select, const TScope& outer,
                                      std::vector<TOutputColumn>* columns) {
    std::vector<TOutputColumn> ignored;
    // When Columns is null the columns go to a local vector and are discarded.
    return SelectSql(select, &outer, columns ? *columns : ignored, false, nullptr);
}

/// The SQL of a table source with its joins; adds its tables to Scope.
QString TTranslator::TImpl::Source(const TTableSource& source, TScope& scope, const TScope* outer) {
    QString sql;
    // A derived table is translated with AliasAll set, so each of its columns is named in the SQL
    // and can be reached through the alias. Its columns are stored in entry.Derived.
    if (source.Derived) {
        TScopeEntry entry;
        entry.Alias = source.Alias;
        entry.ExplicitAlias = true;
        entry.SqlAlias = source.Alias;
        const QString inner = SelectSql(*source.Derived, outer, entry.Derived, true, nullptr);
        sql = QLatin1Char('(') + inner + QStringLiteral(") AS ") + Quote(source.Alias);
        scope.Entries.push_back(std::move(entry));
    } else if (source.Function) {
        sql = TableFunction(source, scope);
    } else if (const TCommonTableDef* common = FindCommonTable(source.Name)) {
        // A CTE is referenced by its SQL name under the entry's alias.
        TScopeEntry entry = CommonTableEntry(*common, source.Alias);
        sql = Quote(common->SqlName) + QStringLiteral(" AS ") + Quote(entry.SqlAlias);
        scope.Entries.push_back(std::move(entry));
    } else {
        const TTableMeta& table = ResolveTable(source.Name);
        TScopeEntry entry = MakeEntry(table, source.Alias, source.Name);
        // Exposed names are compared case-insensitively, and only a base table checks them against
        // the entries already in the scope, which include those of earlier comma-separated
        // sources.
        for (const TScopeEntry& other : scope.Entries)
            if (other.Alias.compare(entry.Alias, Qt::CaseInsensitive) == 0)
                throw EDataError(QStringLiteral("The objects \"%1\" and \"%2\" in the FROM "
                                                "clause have the same exposed names. Use "
                                                "correlation names to distinguish them.")
                                     .arg(JoinName(source.Name), other.Alias),
                                 1013, 16);
        sql = Quote(table.Storage) + QStringLiteral(" AS ") + Quote(entry.SqlAlias);
        scope.Entries.push_back(std::move(entry));
    }
    for (const TJoin& join : source.Joins) {
        // The right side is added to the same scope before the ON clause is translated, so ON can
        // see both sides.
        QString right = Source(*join.Source, scope, outer);
        // A right side that has joins of its own is put in parentheses.
        if (!join.Source->Joins.empty())
            right = QLatin1Char('(') + right + QLatin1Char(')');
        if (join.Type.endsWith(QLatin1StringView("APPLY"))) {
            // SQLite's table-valued functions read the tables before them, as APPLY does; a
            // derived table cannot.
            if (!join.Source->Function)
                throw ServerErrors::NotSupported(QStringLiteral("APPLY of a table or sub-query"),
                                                 join.Source->Line);
            // CROSS APPLY becomes an inner join, and OUTER APPLY becomes LEFT JOIN ON 1, which
            // keeps the left rows for which the function gives no rows.
            sql += (join.Type.startsWith(QLatin1StringView("CROSS"))
                        ? QStringLiteral(" JOIN ") + right
                        : QStringLiteral(" LEFT JOIN ") + right + QStringLiteral(" ON 1"));
        } else if (join.Type == QLatin1StringView("CROSS")) {
            sql += QStringLiteral(" CROSS JOIN ") + right;
        } else {
            // Any other join type's text is written as it is.
            sql += QLatin1Char(' ') + join.Type + QStringLiteral(" JOIN ") + right +
                   QStringLiteral(" ON ") + Expr(*join.On, scope).Sql;
        }
    }
    return sql;
}

/// A select as SQLite SQL; its result columns in Columns. AliasAll names every column in
/// the SQL (derived tables). Targets, when given, are the columns an insert fills: each
/// value is converted to its column's type.
QString TTranslator::TImpl::SelectSql(const TSelect& select, const TScope* outer,
                                      std::vector<TOutputColumn>& columns, bool aliasAll,
                                      const std::vector<const TColumnMeta*>* targets) {
    // An empty GroupKept means no grouping-set branch is being translated yet. GroupingSetsSql
    // then sets GroupKept for each branch and calls back into this function.
    if ((select.Rollup || select.Cube) && GroupKept.empty())
        return GroupingSetsSql(select, outer, columns, aliasAll, targets);
    // Used when the select is translated again, to drop the binds that the first pass added.
    const size_t bindsBefore = Out->Binds.size();
    // Each setting is taken and cleared here, so the selects translated below start without it.
    const bool single = std::exchange(SingleValue, false);
    const std::vector<bool> kept = std::exchange(GroupKept, {});
    const bool orderSuppressed = std::exchange(OrderSuppressed, false);
    const auto restoreRolledUp =
        qScopeGuard([this, outerRolled = RolledUp] { RolledUp = outerRolled; });
    RolledUp.clear();
    TCommonTableDef* const body = std::exchange(RecursiveBody, nullptr);
    struct TCutBack { // the select's CTEs are seen inside it only
        std::vector<std::unique_ptr<TCommonTableDef>>& Tables;
        size_t Size;
        ~TCutBack() { Tables.resize(Size); }
    } cutBack{CommonTables, CommonTables.size()};
    // INTO is accepted only at the top level: not in a sub-select, a derived table or an insert
    // source.
    if (!select.Into.isEmpty() && (outer || aliasAll || targets))
        throw ServerErrors::SyntaxKeyword(QStringLiteral("into"), select.Line);
    const QString with = WithSql(select);
    TScope scope;
    scope.Outer = outer;
    QStringList from;
    for (const TTableSource& source : select.From)
        from.append(Source(source, scope, outer));
    // Group-by terms that this grouping set leaves out are recorded as SQL once FROM has filled
    // the scope, so the expressions translated later can be matched against them.
    for (size_t i = 0; i < kept.size(); ++i)
        if (!kept[i])
            RolledUp.append(Expr(*select.GroupBy[i], scope).Sql);

    QStringList items;
    std::vector<TSqlExpr> values;
    std::vector<const TExpr*> itemExprs; // of each value; null for the columns of a star
    for (const TSelectItem& item : select.Items) {
        // A star expands into every scope entry, or only into the entries matching its qualifier.
        // Column metadata is passed only for base tables.
        if (item.Star) {
            bool any = false;
            for (const TScopeEntry& entry : scope.Entries) {
                if (!item.StarQualifier.isEmpty() && !EntryMatches(entry, item.StarQualifier))
                    continue;
                any = true;
                const std::vector<TOutputColumn> entryColumns = EntryColumns(entry);
                for (size_t i = 0; i < entryColumns.size(); ++i) {
                    const TColumnMeta* meta = entry.Table ? &entry.Table->Columns[i] : nullptr;
                    TSqlExpr value = ColumnRef(entry, entryColumns[i], meta);
                    columns.push_back(entryColumns[i]);
                    values.push_back(value);
                    itemExprs.push_back(nullptr);
                }
            }
            if (!any) {
                if (item.StarQualifier.isEmpty())
                    throw EDataError(QStringLiteral("Must specify table to select from."), 263, 16);
                throw ServerErrors::UnboundIdentifier(JoinName(item.StarQualifier));
            }
            continue;
        }
        TSqlExpr value = Expr(*item.Expr, scope);
        // In a single-value context each item is wrapped in __single.
        if (single)
            value.Sql = QStringLiteral("__single(") + value.Sql + QLatin1Char(')');
        TOutputColumn column;
        column.Name = item.Alias;
        // The name is the alias, else the last part of a column reference. A value that resolves
        // to a column takes that column's name unless an alias is given.
        if (column.Name.isEmpty() && item.Expr->Kind == TExprKind::Column)
            column.Name = item.Expr->Names.last();
        if (value.Column) {
            column.Name = item.Alias.isEmpty() ? value.Column->Name : item.Alias;
            column.Identity = value.Column->Identity;
        }
        column.Type = value.Type;
        // Computed values are always nullable, and values taken from columns keep the column's
        // nullability.
        column.Nullable = value.Column ? value.Nullable : true;
        if (!item.AssignVariable.isEmpty()) {
            Out->AssignVariables.push_back(item.AssignVariable);
            // Exact values are stored at their type's scale: the variable's type decides.
            const std::optional<TSqlType> type =
                Variables ? Variables(item.AssignVariable) : std::nullopt;
            // When either the variable or the value is exact numeric, the value is converted to
            // the variable's type and is no longer treated as a column.
            if (type && (type->IsExactNumeric() || value.Type.IsExactNumeric())) {
                TColumnMeta variable;
                variable.Type = *type;
                value.Sql = Assign(value, variable, TCastMode::Convert);
                value.Type = *type;
                value.Column = nullptr;
            }
        }
        columns.push_back(column);
        values.push_back(value);
        itemExprs.push_back(item.Expr.get());
    }
    // Once any item assigns a variable, the number of assignments must equal the number of
    // columns, so mixing assigning and non-assigning items, or a star with them, fails.
    if (!Out->AssignVariables.empty() && Out->AssignVariables.size() != columns.size())
        throw EDataError(QStringLiteral("A SELECT statement that assigns a value to a "
                                        "variable must not be combined with data-retrieval "
                                        "operations."),
                         141, 15);
    if (targets && targets->size() != values.size())
        throw ServerErrors::ColumnCountMismatch();
    // DISTINCT and UNION compare text as the database's collation does; SQLite takes the
    // collation from the first select's expressions.
    const bool compared = select.Distinct || !select.Unions.empty();
    // For the anchor of a recursive CTE, the CTE's column names are applied to this select's
    // columns.
    if (body && !body->Known) // the anchor of a recursive CTE: its columns are the CTE's
        NameColumns(*body, body->ColumnNames, columns);
    for (size_t i = 0; i < values.size(); ++i) {
        QString sql = values[i].Sql;
        // Insert targets convert each value. Otherwise, under DISTINCT or UNION, text that does
        // not come from a column and has no explicit COLLATE gets the database's collation.
        if (targets)
            sql = Assign(values[i], *(*targets)[i]);
        else if (compared && !values[i].Column && values[i].Type.IsText() &&
                 !(i < itemExprs.size() && itemExprs[i] &&
                   itemExprs[i]->Kind == TExprKind::Collate))
            sql = CollatedText(sql);
        if (aliasAll) {
            // A derived table needs every column named, so select 1+1 inside one fails for column
            // 1.
            if (columns[i].Name.isEmpty())
                throw EDataError(
                    QStringLiteral("No column name was specified for column %1.").arg(i + 1), 8155,
                    16);
            sql += QStringLiteral(" AS ") + Quote(columns[i].Name);
        } else if (!columns[i].Name.isEmpty() && !values[i].Column) {
            sql += QStringLiteral(" AS ") + Quote(columns[i].Name);
        }
        items.append(sql);
    }
    if (body)
        items.append(RecursionLevelItem(*body, scope));

    QString sql = QStringLiteral("SELECT ");
    if (select.Distinct)
        sql += QStringLiteral("DISTINCT ");
    sql += items.join(QStringLiteral(", "));
    const qsizetype bodyStart = sql.size(); // FROM … HAVING, for TOP … WITH TIES
    if (!from.isEmpty())
        sql += QStringLiteral(" FROM ") + from.join(QStringLiteral(", "));
    if (select.Where) {
        // Rows are chosen before grouping: no grouping term is rolled up there.
        const QStringList rolled = std::exchange(RolledUp, {});
        sql += QStringLiteral(" WHERE ") + Expr(*select.Where, scope).Sql;
        RolledUp = rolled;
    }
    if (!select.GroupBy.empty()) {
        QStringList groups;
        for (size_t i = 0; i < select.GroupBy.size(); ++i) {
            // Terms left out of this grouping set are skipped, and a set that keeps none writes no
            // GROUP BY.
            if (!kept.empty() && !kept[i])
                continue;
            const TSqlExpr term = Expr(*select.GroupBy[i], scope);
            // Computed text terms are grouped under the database's collation, like DISTINCT.
            groups.append(term.Column || !term.Type.IsText() ||
                                  select.GroupBy[i]->Kind == TExprKind::Collate
                              ? term.Sql
                              : CollatedText(term.Sql));
        }
        if (!groups.isEmpty())
            sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
    }
    if (select.Having)
        sql += QStringLiteral(" HAVING ") + Expr(*select.Having, scope).Sql;
    // Exact values of the branches are stored at their own scales: when they differ, every
    // branch is translated again converting its values to the type the union gives them.
    std::vector<TColumnMeta> unionTypes;
    for (const TOutputColumn& column : columns) {
        TColumnMeta meta;
        meta.Type = column.Type;
        unionTypes.push_back(meta);
    }
    bool exactDiffers = false;
    for (const auto& [op, other] : select.Unions) {
        if (select.Top)
            throw ServerErrors::NotSupported(QStringLiteral("TOP together with UNION"));
        std::vector<TOutputColumn> otherColumns;
        // The nested SelectSql takes and clears RecursiveBody, so it is handed on again for each
        // branch.
        RecursiveBody = body;
        sql += QLatin1Char(' ') + op + QLatin1Char(' ') +
               SelectSql(*other, outer, otherColumns, false, targets);
        if (otherColumns.size() != columns.size())
            throw EDataError(QStringLiteral("All queries combined using a UNION, INTERSECT "
                                            "or EXCEPT operator must have an equal number of "
                                            "expressions in their target lists."),
                             205, 16);
        for (size_t i = 0; i < columns.size() && body; ++i) {
            // A recursive CTE's parts agree on each column's type to its length.
            const TSqlType& anchor = columns[i].Type;
            const TSqlType& recursive = otherColumns[i].Type;
            if (anchor.Base != TBaseType::Unknown && recursive.Base != TBaseType::Unknown &&
                !(anchor == recursive))
                throw EDataError(QStringLiteral("Types don't match between the anchor and the "
                                                "recursive part in column \"%1\" of recursive "
                                                "query \"%2\".")
                                     .arg(body->Columns[i].Name, body->Name),
                                 240, 16);
        }
        // The type merge is skipped when targets are given, so the second translation below never
        // re-triggers itself.
        for (size_t i = 0; i < columns.size() && !targets; ++i) {
            TSqlType& type = unionTypes[i].Type;
            const TSqlType& branch = otherColumns[i].Type;
            auto known = [](const TSqlType& t) {
                return t.Base != TBaseType::Null && t.Base != TBaseType::Unknown;
            };
            if (const std::optional<TSqlType> exact = ExactUnion(type, branch)) {
                exactDiffers = exactDiffers || !(*exact == type && *exact == branch);
                type = *exact;
            } else if (known(type) && known(branch) && type.IsText() != branch.IsText()) {
                // Text meets a number or a date at the type of higher precedence: 1 union 'a'
                // fails as SQL Server's conversion does.
                type = HigherType(type, branch);
                exactDiffers = true;
            }
        }
    }
    // The first pass's binds are dropped and SingleValue is put back. The select is then
    // translated again with the union types as targets, and the columns take those types.
    if (exactDiffers) {
        Out->Binds.resize(bindsBefore);
        SingleValue = single;
        std::vector<const TColumnMeta*> converted;
        for (const TColumnMeta& meta : unionTypes)
            converted.push_back(&meta);
        std::vector<TOutputColumn> again;
        RecursiveBody = body;
        const QString sqlAgain = SelectSql(select, outer, again, aliasAll, &converted);
        for (size_t i = 0; i < again.size(); ++i)
            again[i].Type = unionTypes[i].Type;
        columns = std::move(again);
        return sqlAgain;
    }
    // The FROM … HAVING text, which TOP … WITH TIES ranks over.
    const QString fromBody = sql.mid(bodyStart);
    QStringList order;
    bool orderByAlias = false;
    // ORDER BY is left out of every grouping-set branch except the last, where it sorts the whole
    // union.
    if (!select.OrderBy.empty() && !orderSuppressed) {
        RolledUp.clear(); // the order sorts the union's rows as they are
        // Lets ORDER BY expressions see the select-list aliases.
        scope.SelectAliases = &columns;
        for (const TOrderItem& item : select.OrderBy) {
            QString term;
            // Text that no column brings a collation to sorts as the database's text does.
            bool collate = false;
            // A number is a select-list position and is written as it is.
            if (item.Expr->Kind == TExprKind::Number) {
                term = item.Expr->Text;
                orderByAlias = true;
            } else if (item.Expr->Kind == TExprKind::Column && item.Expr->Names.size() == 1 &&
                       HasAlias(select, item.Expr->Names[0])) {
                orderByAlias = true;
                TSqlExpr alias{Quote(item.Expr->Names[0]), TSqlType(), true, nullptr};
                // The type comes from the last column whose name matches the alias. Collation is
                // added only to computed text.
                for (size_t i = 0; i < columns.size(); ++i)
                    if (columns[i].Name.compare(item.Expr->Names[0], Qt::CaseInsensitive) == 0) {
                        alias.Type = columns[i].Type;
                        collate = i < values.size() && !values[i].Column && alias.Type.IsText();
                    }
                term = OrderTerm(alias);
            } else {
                const TSqlExpr value = Expr(*item.Expr, scope);
                collate =
                    !value.Column && value.Type.IsText() && item.Expr->Kind != TExprKind::Collate;
                term = OrderTerm(value);
            }
            if (collate)
                term = CollatedText(term);
            order.append(term + (item.Descending ? QStringLiteral(" DESC") : QString()));
        }
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
    // The row limit goes after ORDER BY, and the WITH text goes in front of the whole select.
    sql += RowLimitSql(select, scope, sql, fromBody, order, orderByAlias);
    return with + sql;
}

bool TTranslator::TImpl::HasAlias(const TSelect& select, const QString& name) {
    // Only explicit aliases count, compared case-insensitively.
    for (const TSelectItem& item : select.Items)
        if (!item.Alias.isEmpty() && item.Alias.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace Digest::Embedded
