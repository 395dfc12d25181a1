#include "embedded/TableConstraints.h"

#include "embedded/EmbeddedSession.h"
#include "embedded/ServerErrors.h"
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

namespace {

QString TableSql(sqlite3* db, const QString& storage) {
    TSqliteStatement schema(
        db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?"));
    schema.BindText(1, storage);
    if (!schema.Step())
        throw ServerErrors::Storage(QStringLiteral("no table %1").arg(storage));
    return schema.Text(0);
}

// SQLite's documented way to change a table's clauses in place; a foreign key or a check
// taken out or put back changes nothing stored in the rows.
void SetTableSql(sqlite3* db, const QString& storage, const QString& sql) {
    TSqliteStatement version(db, QStringLiteral("PRAGMA schema_version"));
    version.Step();
    const qint64 next = version.Int(0) + 1;
    ExecSqlite(db, QStringLiteral("PRAGMA writable_schema = ON"));
    try {
        TSqliteStatement update(db, QStringLiteral("UPDATE sqlite_schema SET sql = ? WHERE type = "
                                                   "'table' AND name = ?"));
        update.BindText(1, sql);
        update.BindText(2, storage);
        update.Step();
        ExecSqlite(db, QStringLiteral("PRAGMA schema_version = %1").arg(next));
    } catch (...) {
        sqlite3_exec(db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        throw;
    }
    ExecSqlite(db, QStringLiteral("PRAGMA writable_schema = OFF"));
}

qsizetype QuotedEnd(const QString& sql, qsizetype at) {
    const QChar close = sql[at] == u'[' ? QChar(u']') : sql[at];
    for (qsizetype p = at + 1; p < sql.size(); ++p) {
        if (sql[p] != close)
            continue;
        if (p + 1 < sql.size() && sql[p + 1] == close && close != u']') {
            ++p;
            continue;
        }
        return p + 1;
    }
    return sql.size();
}

/// Where the element of a CREATE TABLE's list that starts with Prefix is, with the comma before
/// it: [start, end). Nothing when the list has none.
std::optional<std::pair<qsizetype, qsizetype>> FindElement(const QString& sql,
                                                           const QString& prefix) {
    int depth = 0;
    qsizetype separator = -1; // the "(" or "," before the element being looked at
    bool atStart = false;
    for (qsizetype at = 0; at < sql.size();) {
        const QChar c = sql[at];
        if (atStart && !c.isSpace()) {
            atStart = false;
            if (QStringView(sql).mid(at).startsWith(prefix)) {
                // The element runs to the next "," or the ")" of the list.
                int inner = 0;
                qsizetype p = at;
                while (p < sql.size()) {
                    const QChar d = sql[p];
                    if (d == u'"' || d == u'\'' || d == u'[' || d == u'`') {
                        p = QuotedEnd(sql, p);
                        continue;
                    }
                    if (d == u'(')
                        ++inner;
                    else if (d == u')' && --inner < 0)
                        break;
                    else if (d == u',' && inner == 0)
                        break;
                    ++p;
                }
                return std::make_pair(
                    sql[separator] == u',' ? separator : at,
                    sql[separator] == u',' || p >= sql.size() || sql[p] != u',' ? p : p + 1);
            }
        }
        if (c == u'"' || c == u'\'' || c == u'[' || c == u'`') {
            at = QuotedEnd(sql, at);
            continue;
        }
        if (c == u'(') {
            if (++depth == 1) {
                separator = at;
                atStart = true;
            }
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 1) {
            separator = at;
            atStart = true;
        }
        ++at;
    }
    return std::nullopt;
}

QString ElementPrefix(const QString& constraint) {
    return QStringLiteral("CONSTRAINT ") + TTranslator::Quote(constraint) + QLatin1Char(' ');
}

void EnsureDisabledTable(sqlite3* db) {
    ExecSqlite(db, QStringLiteral("CREATE TABLE IF NOT EXISTS __digest_disabled (constraint_id "
                                  "INTEGER PRIMARY KEY, clause TEXT NOT NULL)"));
}

std::optional<QString> DisabledClause(sqlite3* db, qint64 constraintId) {
    TSqliteStatement probe(
        db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE name = '__digest_disabled'"));
    if (!probe.Step())
        return std::nullopt;
    TSqliteStatement query(
        db, QStringLiteral("SELECT clause FROM __digest_disabled WHERE constraint_id = ?"));
    query.BindInt(1, constraintId);
    if (!query.Step())
        return std::nullopt;
    return query.Text(0);
}

/// Finds a row of Table that breaks Constraint, whose clause is in the table's definition.
void CheckRows(TEmbeddedSession& session, const TTableMeta& table,
               const TConstraintMeta& constraint, const QString& clause) {
    sqlite3* db = session.Db();
    bool broken = false;
    QString column = constraint.Columns.value(0);
    if (constraint.Kind == TKeyKind::ForeignKey) {
        TSqliteStatement check(
            db,
            QStringLiteral("PRAGMA foreign_key_check(%1)").arg(TTranslator::Quote(table.Storage)));
        broken = check.Step();
        if (const TTableMeta* parent = session.Catalog().TableById(constraint.RefTableId)) {
            column = constraint.RefColumns.value(0);
            if (broken)
                throw ServerErrors::ConstraintConflict(
                    QStringLiteral("ALTER TABLE"), QStringLiteral("FOREIGN KEY"), constraint.Name,
                    session.DatabaseName(), parent->FullName(), column);
        }
    } else {
        const qsizetype at = clause.indexOf(QStringLiteral(" CHECK "));
        const QString condition = clause.mid(at + 7);
        TSqliteStatement check(db, QStringLiteral("SELECT 1 FROM %1 WHERE NOT (%2) LIMIT 1")
                                       .arg(TTranslator::Quote(table.Storage), condition));
        broken = check.Step();
    }
    if (broken)
        throw ServerErrors::ConstraintConflict(
            QStringLiteral("ALTER TABLE"),
            constraint.Kind == TKeyKind::ForeignKey ? QStringLiteral("FOREIGN KEY")
                                                    : QStringLiteral("CHECK"),
            constraint.Name, session.DatabaseName(), table.FullName(), column);
}

} // namespace

void SwitchConstraints(TEmbeddedSession& session, const TTableMeta& table,
                       const TAlterTableStatement& statement) {
    sqlite3* db = session.Db();
    std::vector<const TConstraintMeta*> chosen;
    for (const QString& name : statement.SwitchNames) {
        const TConstraintMeta* found = nullptr;
        for (const TConstraintMeta& constraint : table.Constraints)
            if ((constraint.Kind == TKeyKind::ForeignKey || constraint.Kind == TKeyKind::Check) &&
                constraint.Name.compare(name, Qt::CaseInsensitive) == 0)
                found = &constraint;
        if (!found)
            throw EDataError(QStringLiteral("Constraint '%1' does not exist.").arg(name), 4917, 16);
        chosen.push_back(found);
    }
    if (statement.SwitchNames.isEmpty())
        for (const TConstraintMeta& constraint : table.Constraints)
            if (constraint.Kind == TKeyKind::ForeignKey || constraint.Kind == TKeyKind::Check)
                chosen.push_back(&constraint);
    QString sql = TableSql(db, table.Storage);
    const QString before = sql;
    const bool enable = statement.Switch == TAlterTableStatement::TSwitch::Check;
    std::vector<std::pair<const TConstraintMeta*, QString>> enabled;
    for (const TConstraintMeta* constraint : chosen) {
        const auto element = FindElement(sql, ElementPrefix(constraint->Name));
        if (!enable) {
            if (!element)
                continue; // disabled already
            QString clause = sql.mid(element->first, element->second - element->first).trimmed();
            if (clause.startsWith(QLatin1Char(',')))
                clause = clause.mid(1).trimmed();
            if (clause.endsWith(QLatin1Char(',')))
                clause.chop(1);
            EnsureDisabledTable(db);
            TSqliteStatement keep(db, QStringLiteral("INSERT OR REPLACE INTO __digest_disabled "
                                                     "(constraint_id, clause) VALUES (?, ?)"));
            keep.BindInt(1, constraint->Id);
            keep.BindText(2, clause);
            keep.Step();
            sql.remove(element->first, element->second - element->first);
            continue;
        }
        if (element) {
            enabled.emplace_back(constraint,
                                 sql.mid(element->first, element->second - element->first));
            continue;
        }
        const std::optional<QString> clause = DisabledClause(db, constraint->Id);
        if (!clause)
            continue;
        const qsizetype close = sql.lastIndexOf(QLatin1Char(')'));
        sql.insert(close, QStringLiteral(", ") + *clause);
        TSqliteStatement forget(
            db, QStringLiteral("DELETE FROM __digest_disabled WHERE constraint_id = ?"));
        forget.BindInt(1, constraint->Id);
        forget.Step();
        enabled.emplace_back(constraint, *clause);
    }
    if (sql != before)
        SetTableSql(db, table.Storage, sql);
    if (enable && statement.WithCheck)
        for (const auto& [constraint, clause] : enabled)
            CheckRows(session, table, *constraint, clause);
}

void AddConstraints(TEmbeddedSession& session, TTranslator& translator, const TTableMeta& table,
                    const TAlterTableStatement& statement) {
    sqlite3* db = session.Db();
    for (const TConstraintDef& definition : statement.AddConstraints) {
        TConstraintMeta constraint;
        for (const QString& name : definition.Columns) {
            const TColumnMeta* column = table.Column(name);
            if (!column)
                throw EDataError(QStringLiteral("Column name '%1' does not exist in the target "
                                                "table or view.")
                                     .arg(name),
                                 1911, 16);
            constraint.Columns.append(column->Name);
        }
        QStringList quoted;
        for (const QString& name : constraint.Columns)
            quoted.append(TTranslator::Quote(name));
        const QString first = constraint.Columns.value(0);
        QString clause;
        switch (definition.Kind) {
        case TConstraintKind::PrimaryKey:
        case TConstraintKind::Unique: {
            const bool primary = definition.Kind == TConstraintKind::PrimaryKey;
            if (primary && table.PrimaryKey())
                throw EDataError(QStringLiteral("Table '%1' already has a primary key defined on "
                                                "it.")
                                     .arg(table.Name),
                                 1779, 16);
            constraint.Kind = primary ? TKeyKind::PrimaryKey : TKeyKind::Unique;
            constraint.Name = definition.Name.isEmpty() ? AutoName(primary ? "PK" : "UQ", table,
                                                                   primary ? QString() : first)
                                                        : definition.Name;
            break;
        }
        case TConstraintKind::ForeignKey: {
            constraint.Kind = TKeyKind::ForeignKey;
            constraint.Name =
                definition.Name.isEmpty() ? AutoName("FK", table, first) : definition.Name;
            const TTableMeta& parent = translator.ResolveTable(definition.RefTable);
            QStringList refColumns = definition.RefColumns;
            if (refColumns.isEmpty() && parent.PrimaryKey())
                refColumns = parent.PrimaryKey()->Columns;
            QStringList refQuoted;
            for (QString& name : refColumns) {
                const TColumnMeta* column = parent.Column(name);
                if (!column)
                    throw EDataError(QStringLiteral("Foreign key '%1' references invalid column "
                                                    "'%2' in referenced table '%3'.")
                                         .arg(constraint.Name, name, parent.Name),
                                     1770, 16);
                name = column->Name;
                refQuoted.append(TTranslator::Quote(name));
            }
            if (refColumns.size() != constraint.Columns.size())
                throw EDataError(QStringLiteral("Number of referencing columns in foreign key "
                                                "differs from number of referenced columns, "
                                                "table '%1'.")
                                     .arg(table.Name),
                                 8139, 16);
            constraint.RefTableId = parent.Id == table.Id ? 0 : parent.Id;
            constraint.RefColumns = refColumns;
            clause = QStringLiteral(" FOREIGN KEY (") + quoted.join(QStringLiteral(", ")) +
                     QStringLiteral(") REFERENCES ") + TTranslator::Quote(parent.Storage) +
                     QStringLiteral(" (") + refQuoted.join(QStringLiteral(", ")) + QLatin1Char(')');
            if (!definition.OnDelete.isEmpty())
                clause += QStringLiteral(" ON DELETE ") + definition.OnDelete;
            if (!definition.OnUpdate.isEmpty())
                clause += QStringLiteral(" ON UPDATE ") + definition.OnUpdate;
            break;
        }
        case TConstraintKind::Check:
            constraint.Kind = TKeyKind::Check;
            constraint.Name =
                definition.Name.isEmpty() ? AutoName("CK", table, QString()) : definition.Name;
            constraint.Text = definition.CheckText;
            clause = QStringLiteral(" CHECK (") +
                     translator.CheckCondition(table, *definition.Check) + QLatin1Char(')');
            break;
        }
        if (session.Catalog().ObjectId(table.Owner + QLatin1Char('.') + constraint.Name))
            throw EDataError(QStringLiteral("There is already an object named '%1' in the "
                                            "database.")
                                 .arg(constraint.Name),
                             2714, 16);
        if (clause.isEmpty()) {
            // A key added later is a unique index: SQLite adds no constraint to a table.
            try {
                ExecSqlite(
                    db,
                    QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                        .arg(TTranslator::Quote(table.Storage + QLatin1Char('.') + constraint.Name),
                             TTranslator::Quote(table.Storage), quoted.join(QStringLiteral(", "))));
            } catch (const EDataError&) {
                if ((sqlite3_extended_errcode(db) & 0xFF) != SQLITE_CONSTRAINT)
                    throw;
                throw EDataError(QStringLiteral("The CREATE UNIQUE INDEX statement terminated "
                                                "because a duplicate key was found for the object "
                                                "name '%1' and the index name '%2'.")
                                     .arg(table.FullName(), constraint.Name),
                                 1505, 16);
            }
        } else {
            clause = ElementPrefix(constraint.Name).trimmed() + clause;
            QString sql = TableSql(db, table.Storage);
            sql.insert(sql.lastIndexOf(QLatin1Char(')')), QStringLiteral(", ") + clause);
            SetTableSql(db, table.Storage, sql);
            if (statement.WithCheck)
                CheckRows(session, table, constraint, clause);
        }
        session.Catalog().AddConstraint(table.Id, constraint);
    }
}

void DropColumns(TEmbeddedSession& session, const TTableMeta& table,
                 const TAlterTableStatement& statement) {
    for (const QString& name : statement.DropColumns) {
        const TTableMeta& current = *session.Catalog().TableById(table.Id);
        const TColumnMeta* column = current.Column(name);
        if (!column)
            throw EDataError(QStringLiteral("ALTER TABLE DROP COLUMN failed because column '%1' "
                                            "does not exist in table '%2'.")
                                 .arg(name, current.Name),
                             4924, 16);
        const QString columnName = column->Name;
        const auto dependent = [&](const QString& object) {
            return EDataError(QStringLiteral("The object '%1' is dependent on column '%2'. "
                                             "ALTER TABLE DROP COLUMN %2 failed because one or "
                                             "more objects access this column.")
                                  .arg(object, columnName),
                              5074, 16);
        };
        for (const TConstraintMeta& constraint : current.Constraints)
            if (constraint.Columns.contains(columnName, Qt::CaseInsensitive))
                throw dependent(constraint.Name);
        for (const TTableMeta* child : session.Catalog().ReferencingTables(current.Id))
            for (const TConstraintMeta& key : child->Constraints)
                if (key.Kind == TKeyKind::ForeignKey && key.RefTableId == current.Id &&
                    key.RefColumns.contains(columnName, Qt::CaseInsensitive))
                    throw dependent(key.Name);
        if (column->Identity || current.Columns.size() == 1)
            throw dependent(current.Name); // the row key, or the table's last column
        try {
            ExecSqlite(session.Db(), QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                         .arg(TTranslator::Quote(current.Storage),
                                              TTranslator::Quote(columnName)));
        } catch (const EDataError&) {
            // A check or an index of SQLite's own still reads it.
            throw dependent(current.Name);
        }
        session.Catalog().DropColumn(current, columnName);
        session.Catalog().Reload();
        session.CatalogChanged();
    }
}

} // namespace Digest::Embedded
