// UPDATE … FROM and DELETE … FROM with joins: the rows to change are selected by the joins, then
// changed by their rowid, so every form SQL Server takes (the table or its alias named after
// UPDATE/DELETE) works on SQLite.
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

// Each FROM source is translated first so that its aliases are in Scope. The written name must
// then match exactly one entry, either an alias or a table. Two matches raise SQL Server's 8154.
// The tables are joined with ", " so that SQLite takes them as a cross join, and any join
// conditions travel inside the translated sources.
QString TTranslator::TImpl::ChangeSources(const QStringList& written,
                                          const std::vector<TTableSource>& from, TScope& scope,
                                          const TScopeEntry*& target) {
    QStringList sources;
    for (const TTableSource& source : from)
        sources.append(Source(source, scope, nullptr));
    // The changed table is the entry the name after UPDATE/DELETE names: an alias or a table.
    const TScopeEntry* found = nullptr;
    for (const TScopeEntry& entry : scope.Entries) {
        if (!EntryMatches(entry, written))
            continue;
        if (found)
            throw EDataError(QStringLiteral("The table '%1' is ambiguous.").arg(JoinName(written)),
                             8154, 16);
        found = &entry;
    }
    // For example, in "UPDATE t SET … FROM u WHERE …" the table t is not among the sources, so "t
    // AS <alias>" is added after u and the WHERE relates the two.
    if (!found) {
        // A table the joins do not name takes part as a cross join, as in SQL Server.
        const TTableMeta& table = ResolveTable(written);
        TScopeEntry entry = MakeEntry(table, QString(), written);
        sources.append(Quote(table.Storage) + QStringLiteral(" AS ") + Quote(entry.SqlAlias));
        scope.Entries.push_back(std::move(entry));
        found = &scope.Entries.back();
    }
    // An entry without Table comes from a derived table or a CTE, so there are no stored rows
    // whose rowid could be changed.
    if (!found->Table)
        throw ServerErrors::NotSupported(QStringLiteral("changes through a derived table or CTE"));
    if (found->Table->System)
        throw ServerErrors::NotSupported(QStringLiteral("changes to system tables"));
    // Target points into Scope's entries, so the caller must use it while that same Scope is
    // alive.
    target = found;
    return sources.join(QStringLiteral(", "));
}

// The update is built in two parts. An inner select over the joins yields the target's rowid and
// each new value. The outer "UPDATE … SET col = __u.__vN FROM (…) AS __u" then matches the stored
// rows by rowid. Changed receives the target table.
QString TTranslator::TImpl::JoinedUpdate(const TUpdateStatement& statement,
                                         const TTableMeta*& changed) {
    TScope scope;
    const TScopeEntry* entry = nullptr;
    const QString sources = ChangeSources(statement.Table, statement.From, scope, entry);
    const TTableMeta& table = *entry->Table;
    changed = &table;
    const QString alias = Quote(entry->SqlAlias);
    // The rowid comes first, so the value names start at __v1. For "SET a = 1, b = 2" the names
    // are __v1 and __v2.
    QStringList values{alias + QStringLiteral(".rowid AS \"__rowid\"")};
    QStringList sets;
    for (const TAssignment& assignment : statement.Assignments) {
        if (assignment.Target.startsWith(QLatin1Char('@')))
            throw ServerErrors::NotSupported(QStringLiteral("variables in UPDATE … SET"));
        const TColumnMeta* column = table.Column(assignment.Target);
        if (!column)
            throw ServerErrors::InvalidColumn(assignment.Target);
        // Identity columns are refused even with IDENTITY_INSERT ON, giving SQL Server's 8102.
        if (column->Identity)
            throw EDataError(
                QStringLiteral("Cannot update identity column '%1'.").arg(column->Name), 8102, 16);
        TSqlExpr value = Expr(*assignment.Value, scope);
        // A compound operator such as "+=" keeps its first character as the arithmetic operator.
        // For example, "qty += 5" becomes the column's current value combined with 5 by "+".
        if (assignment.Operator != QLatin1StringView("=")) {
            TSqlExpr current = ColumnRef(
                *entry, {column->Name, column->Type, column->Nullable, column->Identity}, column);
            value = Combine(current, assignment.Operator.left(1), value, 0,
                            LiteralDigits(*assignment.Value));
            // The combined value is no longer the column itself, so it must not carry the column
            // it came from.
            value.Column = nullptr;
        }
        const QString name = QStringLiteral("__v%1").arg(values.size());
        // Assign shapes the value for the column it is written to before it is named in the inner
        // select.
        values.append(Assign(value, *column) + QStringLiteral(" AS ") + Quote(name));
        sets.append(Quote(column->Name) + QStringLiteral(" = \"__u\".") + Quote(name));
    }
    QString rows = QStringLiteral("SELECT ") + values.join(QStringLiteral(", ")) +
                   QStringLiteral(" FROM ") + sources;
    // The WHERE is translated in the same scope as the joins, so it may name any joined alias.
    if (statement.Where)
        rows += QStringLiteral(" WHERE ") + Expr(*statement.Where, scope).Sql;
    return QStringLiteral("UPDATE ") + Quote(table.Storage) + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + rows +
           QStringLiteral(") AS \"__u\" WHERE ") + Quote(table.Storage) +
           QStringLiteral(".rowid = \"__u\".\"__rowid\"");
}

// The rows to delete are the target rowids that the joined select yields. Using "rowid IN (…)"
// means a row that the joins match several times is still deleted once.
QString TTranslator::TImpl::JoinedDelete(const TDeleteStatement& statement,
                                         const TTableMeta*& changed) {
    TScope scope;
    const TScopeEntry* entry = nullptr;
    const QString sources = ChangeSources(statement.Table, statement.From, scope, entry);
    changed = entry->Table;
    QString rows = QStringLiteral("SELECT ") + Quote(entry->SqlAlias) +
                   QStringLiteral(".rowid FROM ") + sources;
    if (statement.Where)
        rows += QStringLiteral(" WHERE ") + Expr(*statement.Where, scope).Sql;
    return QStringLiteral("DELETE FROM ") + Quote(entry->Table->Storage) +
           QStringLiteral(" WHERE rowid IN (") + rows + QLatin1Char(')');
}

} // namespace Digest::Embedded
