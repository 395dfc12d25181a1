/*
 * Carries out the constraint clauses of ALTER TABLE for a table kept in SQLite. Foreign keys and
 * checks are named CONSTRAINT elements inside the table's stored CREATE TABLE text. Keys added
 * later become unique indexes named after the storage table and the constraint. Defaults live in
 * the column's own definition. Each entry point edits that SQLite definition first, through
 * TableSql, FindElement and SetTableSql, and records the change in the session's catalog only
 * after the edit and any row check succeed. Disabling a foreign key or check moves its clause text
 * into __digest_disabled under the constraint's id, and enabling or dropping it reads or deletes
 * that row.
 */
#include "embedded/TableConstraints.h"

#include "embedded/EmbeddedSession.h"
#include "embedded/ServerErrors.h"
#include "embedded/TableDefinition.h"
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

namespace {

// AddConstraints writes every foreign key and check so that it starts with this text, which lets
// SwitchConstraints and DropConstraints find it with FindElement. The match is case-sensitive, on
// the name as the catalog spells it and as Quote renders it.
QString ElementPrefix(const QString& constraint) {
    return QStringLiteral("CONSTRAINT ") + TTranslator::Quote(constraint) + QLatin1Char(' ');
}

// The table is created on first use, so a database whose constraints were never disabled has none.
// DisabledClause checks that it exists before reading it.
void EnsureDisabledTable(sqlite3* db) {
    ExecSqlite(db, QStringLiteral("CREATE TABLE IF NOT EXISTS __digest_disabled (constraint_id "
                                  "INTEGER PRIMARY KEY, clause TEXT NOT NULL)"));
}

// Returns the clause saved for a disabled constraint, or nothing when the table is absent or has
// no row for the id. Probing sqlite_schema first avoids preparing a query against a table that
// does not exist.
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
    // The error names the first column of the constraint. For a foreign key this becomes the first
    // referenced column when the parent table is known.
    QString column = constraint.Columns.value(0);
    if (constraint.Kind == TKeyKind::ForeignKey) {
        TSqliteStatement check(
            db,
            QStringLiteral("PRAGMA foreign_key_check(%1)").arg(TTranslator::Quote(table.Storage)));
        broken = check.Step();
        // When the catalog finds the referenced table, the error names that table. Otherwise
        // control reaches the common throw below, which names this table.
        if (const TTableMeta* parent = session.Catalog().TableById(constraint.RefTableId)) {
            column = constraint.RefColumns.value(0);
            if (broken)
                throw ServerErrors::ConstraintConflict(
                    QStringLiteral("ALTER TABLE"), QStringLiteral("FOREIGN KEY"), constraint.Name,
                    session.DatabaseName(), parent->FullName(), column);
        }
    } else {
        // The clause ends with CHECK and its parenthesised condition. For example, CONSTRAINT "ck"
        // CHECK ("a" > 0) gives ("a" > 0); 7 is the length of the space, CHECK and space that were
        // matched.
        const qsizetype at = clause.indexOf(QStringLiteral(" CHECK "));
        const QString condition = clause.mid(at + 7);
        // A row whose condition is NULL makes NOT (…) NULL, which is not true, so it is not
        // returned. As in a CHECK, only a false condition counts, and LIMIT 1 stops at the first
        // such row.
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

/// ALTER TABLE … ADD [CONSTRAINT name] DEFAULT value FOR column.
void AddDefault(TEmbeddedSession& session, TTranslator& translator, const TTableMeta& table,
                const TConstraintDef& definition) {
    // Only the first listed column is used.
    const QString columnName = definition.Columns.value(0);
    const TColumnMeta* column = table.Column(columnName);
    if (!column)
        throw EDataError(QStringLiteral("Column '%1' in table '%2' is invalid for creating a "
                                        "default constraint.")
                             .arg(columnName, table.FullName()),
                         1752, 16);
    if (column->Identity)
        throw EDataError(QStringLiteral("Defaults cannot be created on columns with an IDENTITY "
                                        "attribute. Table '%1', column '%2'.")
                             .arg(table.FullName(), column->Name),
                         1754, 16);
    // Any existing default on the column, matched without regard to case, refuses the new one,
    // since the column's definition holds a single default.
    for (const TConstraintMeta& other : table.Constraints)
        if (other.Kind == TKeyKind::Default &&
            other.Columns.contains(column->Name, Qt::CaseInsensitive))
            throw EDataError(QStringLiteral("Column already has a DEFAULT bound to it."), 1781, 16);
    TConstraintMeta constraint;
    constraint.Kind = TKeyKind::Default;
    // An unnamed default gets its name from AutoName with the DF prefix and the column.
    constraint.Name =
        definition.Name.isEmpty() ? AutoName("DF", table, column->Name) : definition.Name;
    constraint.Columns = QStringList{column->Name};
    constraint.Text = definition.DefaultText;
    // The name must be free among the owner's objects; this is checked before anything is changed.
    if (session.Catalog().ObjectId(table.Owner + QLatin1Char('.') + constraint.Name))
        throw ServerErrors::ObjectExists(constraint.Name);
    // The column's SQLite definition is rewritten with the default in it, then the catalog column
    // and the constraint entry follow. If the rewrite throws, the catalog is untouched.
    TColumnMeta altered = *column;
    altered.DefaultText = definition.DefaultText;
    ReplaceColumn(session.Db(), table.Storage, column->Name,
                  translator.ColumnDefinition(table, altered));
    session.Catalog().AlterColumn(table, altered);
    session.Catalog().AddConstraint(table.Id, constraint);
}

} // namespace

void SwitchConstraints(TEmbeddedSession& session, const TTableMeta& table,
                       const TAlterTableStatement& statement) {
    sqlite3* db = session.Db();
    std::vector<const TConstraintMeta*> chosen;
    // Each named constraint must be a foreign key or check of this table, matched without regard
    // to case. The pointers kept point into table.Constraints, which nothing in this function
    // reloads.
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
    // With no names given, every foreign key and check of the table is chosen.
    if (statement.SwitchNames.isEmpty())
        for (const TConstraintMeta& constraint : table.Constraints)
            if (constraint.Kind == TKeyKind::ForeignKey || constraint.Kind == TKeyKind::Check)
                chosen.push_back(&constraint);
    // All changes go to one copy of the table's SQL, which is written once at the end and only if
    // it differs from the text read here.
    QString sql = TableSql(db, table.Storage);
    const QString before = sql;
    const bool enable = statement.Switch == TAlterTableStatement::TSwitch::Check;
    std::vector<std::pair<const TConstraintMeta*, QString>> enabled;
    for (const TConstraintMeta* constraint : chosen) {
        const auto element = FindElement(sql, ElementPrefix(constraint->Name));
        // Disabling cuts the element out of the definition and keeps its text under the
        // constraint's id.
        if (!enable) {
            if (!element)
                continue; // disabled already
            // FindElement includes the comma before the element, or the one after it for the first
            // element, so both are stripped. From , CONSTRAINT "ck" CHECK ("a" > 0) the kept text
            // is CONSTRAINT "ck" CHECK ("a" > 0).
            QString clause = sql.mid(element->first, element->second - element->first).trimmed();
            if (clause.startsWith(QLatin1Char(',')))
                clause = clause.mid(1).trimmed();
            if (clause.endsWith(QLatin1Char(',')))
                clause.chop(1);
            EnsureDisabledTable(db);
            // INSERT OR REPLACE keeps one saved clause per constraint id.
            TSqliteStatement keep(db, QStringLiteral("INSERT OR REPLACE INTO __digest_disabled "
                                                     "(constraint_id, clause) VALUES (?, ?)"));
            keep.BindInt(1, constraint->Id);
            keep.BindText(2, clause);
            keep.Step();
            sql.remove(element->first, element->second - element->first);
            continue;
        }
        // An element still in the definition is already enabled; it is only remembered for WITH
        // CHECK.
        if (element) {
            enabled.emplace_back(constraint,
                                 sql.mid(element->first, element->second - element->first));
            continue;
        }
        const std::optional<QString> clause = DisabledClause(db, constraint->Id);
        // No saved clause means there is nothing to put back, so the constraint is skipped.
        if (!clause)
            continue;
        // The clause is added as the list's last element, before the last closing parenthesis of
        // the CREATE TABLE text.
        const qsizetype close = sql.lastIndexOf(QLatin1Char(')'));
        sql.insert(close, QStringLiteral(", ") + *clause);
        TSqliteStatement forget(
            db, QStringLiteral("DELETE FROM __digest_disabled WHERE constraint_id = ?"));
        forget.BindInt(1, constraint->Id);
        forget.Step();
        enabled.emplace_back(constraint, *clause);
    }
    // The definition is written before the row checks, because foreign_key_check only sees the
    // foreign keys present in the table's schema.
    if (sql != before)
        SetTableSql(db, table.Storage, sql);
    // Rows are checked only when enabling WITH CHECK, for each constraint enabled here, whether
    // just restored or already present. A failure throws out of the schema change.
    if (enable && statement.WithCheck)
        for (const auto& [constraint, clause] : enabled)
            CheckRows(session, table, *constraint, clause);
}

void AddConstraints(TEmbeddedSession& session, TTranslator& translator, const TTableMeta& table,
                    const TAlterTableStatement& statement) {
    sqlite3* db = session.Db();
    for (const TConstraintDef& definition : statement.AddConstraints) {
        // The table is read again from the catalog for a default, so changes made by an earlier
        // item of the same statement are seen by AddDefault's checks and its column rewrite.
        if (definition.Kind == TConstraintKind::Default) {
            AddDefault(session, translator, *session.Catalog().TableById(table.Id), definition);
            continue;
        }
        TConstraintMeta constraint;
        // Columns are resolved against the table and kept in the catalog's spelling; an unknown
        // column is error 1911.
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
            // A table may have only one primary key; unique constraints have no such limit. A
            // primary key's automatic name uses no column, while a unique constraint's uses the
            // first one.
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
            // With no referenced columns given, the parent's primary key columns are used.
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
            // When no columns were given and the parent has no primary key, the referenced list is
            // empty, so this error is raised for any referencing column.
            if (refColumns.size() != constraint.Columns.size())
                throw EDataError(QStringLiteral("Number of referencing columns in foreign key "
                                                "differs from number of referenced columns, "
                                                "table '%1'.")
                                     .arg(table.Name),
                                 8139, 16);
            // A reference to the table itself is stored with RefTableId 0, a form DropConstraints
            // also recognises.
            constraint.RefTableId = parent.Id == table.Id ? 0 : parent.Id;
            constraint.RefColumns = refColumns;
            // The clause names the parent's storage table, as in FOREIGN KEY ("p") REFERENCES "t2"
            // ("id") ON DELETE CASCADE. The ON DELETE and ON UPDATE actions are copied as given.
            clause = QStringLiteral(" FOREIGN KEY (") + quoted.join(QStringLiteral(", ")) +
                     QStringLiteral(") REFERENCES ") + TTranslator::Quote(parent.Storage) +
                     QStringLiteral(" (") + refQuoted.join(QStringLiteral(", ")) + QLatin1Char(')');
            if (!definition.OnDelete.isEmpty())
                clause += QStringLiteral(" ON DELETE ") + definition.OnDelete;
            if (!definition.OnUpdate.isEmpty())
                clause += QStringLiteral(" ON UPDATE ") + definition.OnUpdate;
            break;
        }
        case TConstraintKind::Default:
            break; // added above
        case TConstraintKind::Check:
            constraint.Kind = TKeyKind::Check;
            constraint.Name =
                definition.Name.isEmpty() ? AutoName("CK", table, QString()) : definition.Name;
            // The check's source text is kept for the catalog, while the clause holds the
            // condition as translated for SQLite.
            constraint.Text = definition.CheckText;
            clause = QStringLiteral(" CHECK (") +
                     translator.CheckCondition(table, *definition.Check) + QLatin1Char(')');
            break;
        }
        // This is checked once the name is settled, whether automatic or given, and before SQLite
        // is changed.
        if (session.Catalog().ObjectId(table.Owner + QLatin1Char('.') + constraint.Name))
            throw EDataError(QStringLiteral("There is already an object named '%1' in the "
                                            "database.")
                                 .arg(constraint.Name),
                             2714, 16);
        if (clause.isEmpty()) {
            // A key added later is a unique index: SQLite adds no constraint to a table.
            try {
                // The index name is the storage table and the constraint joined by a dot, quoted
                // as one name; DropConstraints looks for this same name.
                ExecSqlite(
                    db,
                    QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                        .arg(TTranslator::Quote(table.Storage + QLatin1Char('.') + constraint.Name),
                             TTranslator::Quote(table.Storage), quoted.join(QStringLiteral(", "))));
            } catch (const EDataError&) {
                // Only a constraint failure, meaning duplicate values already in the rows, becomes
                // error 1505. The low byte of the extended code is the primary result code.
                if ((sqlite3_extended_errcode(db) & 0xFF) != SQLITE_CONSTRAINT)
                    throw;
                throw EDataError(QStringLiteral("The CREATE UNIQUE INDEX statement terminated "
                                                "because a duplicate key was found for the object "
                                                "name '%1' and the index name '%2'.")
                                     .arg(table.FullName(), constraint.Name),
                                 1505, 16);
            }
        } else {
            // The element is written as CONSTRAINT, the name, then the clause, which is the form
            // ElementPrefix later finds. It goes after the last element of the list.
            clause = ElementPrefix(constraint.Name).trimmed() + clause;
            QString sql = TableSql(db, table.Storage);
            sql.insert(sql.lastIndexOf(QLatin1Char(')')), QStringLiteral(", ") + clause);
            SetTableSql(db, table.Storage, sql);
            // The check runs with the clause already in place, so a new foreign key is in the
            // schema when foreign_key_check runs.
            if (statement.WithCheck)
                CheckRows(session, table, constraint, clause);
        }
        // The catalog entry is added only after SQLite accepted the key and the rows passed.
        session.Catalog().AddConstraint(table.Id, constraint);
    }
}

void DropConstraints(TEmbeddedSession& session, TTranslator& translator, const TTableMeta& table,
                     const TAlterTableStatement& statement) {
    sqlite3* db = session.Db();
    for (const TAlterTableStatement::TDropConstraint& item : statement.DropConstraints) {
        // The table is read from the catalog for each item, because each drop below reloads the
        // catalog.
        const TTableMeta& current = *session.Catalog().TableById(table.Id);
        const TConstraintMeta* found = nullptr;
        // Indexes are not constraints here, so a name that belongs only to an index is error 3728.
        for (const TConstraintMeta& constraint : current.Constraints)
            if (constraint.Kind != TKeyKind::Index && constraint.Kind != TKeyKind::UniqueIndex &&
                constraint.Name.compare(item.Name, Qt::CaseInsensitive) == 0)
                found = &constraint;
        if (!found) {
            if (item.IfExists)
                continue;
            throw EDataError(QStringLiteral("'%1' is not a constraint.").arg(item.Name), 3728, 16);
        }
        const TConstraintMeta constraint = *found; // the catalog is read again below
        switch (constraint.Kind) {
        case TKeyKind::ForeignKey:
        case TKeyKind::Check: {
            QString sql = TableSql(db, current.Storage);
            // An enabled foreign key or check is cut from the definition, and a disabled one only
            // has its saved clause deleted. One found in neither place leaves SQLite unchanged.
            if (const auto element = FindElement(sql, ElementPrefix(constraint.Name))) {
                sql.remove(element->first, element->second - element->first);
                SetTableSql(db, current.Storage, sql);
            } else if (DisabledClause(db, constraint.Id)) {
                TSqliteStatement forget(
                    db, QStringLiteral("DELETE FROM __digest_disabled WHERE constraint_id = ?"));
                forget.BindInt(1, constraint.Id);
                forget.Step();
            }
            break;
        }
        case TKeyKind::Default:
            // The default is removed by rewriting the column's definition without one. If the
            // column is gone, only the catalog entry is dropped.
            if (const TColumnMeta* column = current.Column(constraint.Columns.value(0))) {
                TColumnMeta altered = *column;
                altered.DefaultText.clear();
                ReplaceColumn(db, current.Storage, column->Name,
                              translator.ColumnDefinition(current, altered));
                session.Catalog().AlterColumn(current, altered);
            }
            break;
        case TKeyKind::PrimaryKey:
        case TKeyKind::Unique: {
            // A key cannot be dropped while a foreign key references the same columns, compared
            // lowercased and sorted. For example, a key on (B, a) and a reference to (A, b) both
            // give a, b.
            for (const TTableMeta* child : session.Catalog().ReferencingTables(current.Id))
                for (const TConstraintMeta& key : child->Constraints) {
                    const bool references = key.Kind == TKeyKind::ForeignKey &&
                                            (key.RefTableId == current.Id ||
                                             (child->Id == current.Id && key.RefTableId == 0));
                    QStringList referenced = key.RefColumns;
                    QStringList columns = constraint.Columns;
                    for (QString& name : referenced)
                        name = name.toLower();
                    for (QString& name : columns)
                        name = name.toLower();
                    referenced.sort();
                    columns.sort();
                    if (references && referenced == columns)
                        throw EDataError(QStringLiteral("The constraint '%1' is being referenced "
                                                        "by table '%2', foreign key constraint "
                                                        "'%3'.")
                                             .arg(constraint.Name, child->Name, key.Name),
                                         3725, 16);
                }
            // A key added with ALTER TABLE is a unique index; one made with its table is part
            // of SQLite's table.
            const QString index = current.Storage + QLatin1Char('.') + constraint.Name;
            // Only a key added by ALTER TABLE has an index with this name. A key from CREATE TABLE
            // is part of the table's definition and is refused below.
            bool added = false;
            {
                TSqliteStatement probe(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE "
                                                          "type = 'index' AND name = ?"));
                probe.BindText(1, index);
                added = probe.Step();
            }
            if (!added)
                throw ServerErrors::NotSupported(
                    QStringLiteral("dropping a PRIMARY KEY or UNIQUE constraint made with its "
                                   "table"));
            ExecSqlite(db, QStringLiteral("DROP INDEX ") + TTranslator::Quote(index));
            break;
        }
        // The search above skips index kinds, so these cases are never reached.
        case TKeyKind::Index:
        case TKeyKind::UniqueIndex:
            break;
        }
        // Each drop is recorded, the catalog reloaded and the session told, before the next item
        // reads the catalog again.
        session.Catalog().DropConstraint(constraint.Id);
        session.Catalog().Reload();
        session.CatalogChanged();
    }
}

} // namespace Digest::Embedded
