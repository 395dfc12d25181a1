/*
 * Turns SQLite's refusal of an INSERT, UPDATE or DELETE into the SQL Server error a client
 * expects, naming the constraint from the catalog. ChangeError reads the connection's extended
 * error code and message first, returns any message ServerErrors::Decode recognises, and otherwise
 * picks a case by the code. Not-null, unique, primary key and check failures are matched through
 * the column names or constraint name in SQLite's message. A foreign key failure names no key, so
 * ForeignKeyError reruns the statement with deferred foreign keys inside a savepoint, asks SQLite
 * which key a row breaks, and rolls the rerun back. It must run while the connection still holds
 * the failing statement's error.
 */
#include "embedded/ChangeErrors.h"

#include "embedded/Catalog.h"
#include "embedded/ServerErrors.h"
#include "embedded/SqliteStatement.h"
#include "embedded/Translator.h"

namespace Digest::Embedded {

namespace {

/// Column names of a SQLite message "… failed: T.a, T.b" (table names may hold dots).
QStringList MessageColumns(const QString& message) {
    const qsizetype colon = message.indexOf(QStringLiteral("failed: "));
    QStringList columns;
    // A message without "failed: " gives an empty list, which SameColumns matches only against a
    // constraint with no columns.
    if (colon < 0)
        return columns;
    // "failed: " is 8 characters long. Each part keeps only what follows its last dot, so "UNIQUE
    // constraint failed: dbo.T.a, dbo.T.b" gives ["a", "b"] however many dots the table name
    // holds.
    for (const QString& part : message.mid(colon + 8).split(QStringLiteral(", ")))
        columns.append(part.mid(part.lastIndexOf(QLatin1Char('.')) + 1).trimmed());
    return columns;
}

// Order and case do not matter: the sizes must agree, then each name of A must appear somewhere in
// B.
bool SameColumns(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size())
        return false;
    for (const QString& name : a) {
        bool found = false;
        for (const QString& other : b)
            found = found || other.compare(name, Qt::CaseInsensitive) == 0;
        if (!found)
            return false;
    }
    return true;
}

// Both pointers null means no violated key was found. Child is the table that was checked, and Key
// points into that table's own Constraints.
struct TViolation {
    const TTableMeta* Child = nullptr;
    const TConstraintMeta* Key = nullptr;
};

/// The first foreign key of Child that a row violates, found with SQLite's own check.
TViolation FindViolation(sqlite3* db, const TCatalog& catalog, const TTableMeta& child) {
    // foreign_key_check returns one row per violating row, and only the first row is read. Its
    // fkid picks the rows of foreign_key_list that make up that key, one per column of a composite
    // key. Those child columns are then matched as a set against the catalog's foreign keys.
    TViolation violation;
    TSqliteStatement check(
        db, QStringLiteral("PRAGMA foreign_key_check(%1)").arg(TTranslator::Quote(child.Storage)));
    // No row means nothing in this table breaks a foreign key, and the result stays empty.
    if (!check.Step())
        return violation;
    const qint64 fkid = check.Int(3);
    TSqliteStatement list(
        db, QStringLiteral("PRAGMA foreign_key_list(%1)").arg(TTranslator::Quote(child.Storage)));
    QStringList from;
    while (list.Step())
        if (list.Int(0) == fkid)
            from.append(list.Text(3));
    // When two foreign keys cover the same columns, the one listed first in the catalog is
    // reported.
    for (const TConstraintMeta& constraint : child.Constraints) {
        if (constraint.Kind == TKeyKind::ForeignKey && SameColumns(constraint.Columns, from)) {
            violation.Child = &child;
            violation.Key = &constraint;
            return violation;
        }
    }
    Q_UNUSED(catalog);
    return violation;
}

// The verb decides where to look. An INSERT can only break keys the target holds as a child, so
// only the target is checked. A DELETE can only break keys of tables that reference the target. An
// UPDATE checks the target first, then the referencing tables.
EDataError ForeignKeyError(sqlite3* db, const TCatalog& catalog, const TTableMeta& target,
                           const QString& verb, const QString& database,
                           const std::function<void()>& rerunDeferred) {
    TViolation violation;
    bool rerunFailed = false;
    // Everything the rerun changes is undone at the ROLLBACK below, so the data is left as it was
    // after the failed statement.
    ExecSqlite(db, QStringLiteral("SAVEPOINT __digest_diagnose"));
    try {
        // With deferral the rerun completes and leaves the violating rows in place for
        // foreign_key_check to find, instead of stopping at the first one.
        ExecSqlite(db, QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        rerunDeferred();
        if (verb != QLatin1StringView("DELETE"))
            violation = FindViolation(db, catalog, target);
        if (!violation.Key && verb != QLatin1StringView("INSERT")) {
            for (const TTableMeta* child : catalog.ReferencingTables(target.Id)) {
                violation = FindViolation(db, catalog, *child);
                if (violation.Key)
                    break;
            }
            // A table that references itself is not found among the referencing tables, so for a
            // DELETE it is checked here as the last option.
            if (!violation.Key)
                violation = FindViolation(db, catalog, target); // a table referencing itself
        }
    } catch (const EDataError&) {
        rerunFailed = true;
    }
    // Return codes are ignored, so this cleanup cannot throw. It undoes the rerun, drops the
    // savepoint and switches deferral off again for later statements.
    sqlite3_exec(db, "ROLLBACK TO __digest_diagnose", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE __digest_diagnose", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA defer_foreign_keys = OFF", nullptr, nullptr, nullptr);
    // If no key was identified or the rerun itself failed, the result is the generic 547 error,
    // which names only the target table.
    if (!violation.Key || rerunFailed)
        return EDataError(QStringLiteral("The %1 statement conflicted with a FOREIGN KEY "
                                         "constraint. The conflict occurred in database \"%2\", "
                                         "table \"%3\".")
                              .arg(verb, database, target.FullName()),
                          547, 16);
    const TConstraintMeta& key = *violation.Key;
    const TTableMeta& child = *violation.Child;
    // A key with no RefTableId, or one whose parent is missing from the catalog, is treated as
    // referencing its own table.
    const TTableMeta* parent = key.RefTableId ? catalog.TableById(key.RefTableId) : &child;
    if (!parent)
        parent = &child;
    if (parent->Id == child.Id)
        return ServerErrors::ConstraintConflict(verb, QStringLiteral("SAME TABLE REFERENCE"),
                                                key.Name, database, child.FullName(),
                                                key.Columns.value(0));
    // When the target is the child in an INSERT or UPDATE, the parent table and its first
    // referenced column are named. Otherwise (the target is a parent, or the statement is a
    // DELETE) the referencing table and its first column are named.
    if (child.Id == target.Id && verb != QLatin1StringView("DELETE"))
        return ServerErrors::ConstraintConflict(verb, QStringLiteral("FOREIGN KEY"), key.Name,
                                                database, parent->FullName(),
                                                key.RefColumns.value(0));
    return ServerErrors::ConstraintConflict(verb, QStringLiteral("REFERENCE"), key.Name, database,
                                            child.FullName(), key.Columns.value(0));
}

} // namespace

EDataError ChangeError(sqlite3* db, const TCatalog& catalog, const TTableMeta& target,
                       const QString& verb, const QString& database,
                       const std::function<void()>& rerunDeferred) {
    // The code and message are read before anything else runs on db, since the rerun in
    // ForeignKeyError executes statements that replace them.
    const int code = sqlite3_extended_errcode(db);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // A message ServerErrors recognises takes priority over every constraint case below.
    if (auto error = ServerErrors::Decode(message))
        return *error;
    switch (code) {
    case SQLITE_CONSTRAINT_NOTNULL: {
        const QStringList columns = MessageColumns(message);
        return ServerErrors::NullNotAllowed(columns.value(0),
                                            database + QLatin1Char('.') + target.FullName(), verb);
    }
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
        // The first constraint whose column set equals the columns in the message decides which
        // error is raised. A constraint of any other kind is passed over.
        const QStringList columns = MessageColumns(message);
        for (const TConstraintMeta& constraint : target.Constraints) {
            if (!SameColumns(constraint.Columns, columns))
                continue;
            switch (constraint.Kind) {
            case TKeyKind::PrimaryKey:
                return ServerErrors::DuplicateKey(QStringLiteral("PRIMARY KEY"), constraint.Name,
                                                  target.FullName());
            case TKeyKind::Unique:
                return ServerErrors::DuplicateKey(QStringLiteral("UNIQUE KEY"), constraint.Name,
                                                  target.FullName());
            case TKeyKind::UniqueIndex:
                return ServerErrors::DuplicateIndexKey(target.FullName(), constraint.Name);
            default:
                break;
            }
        }
        // When no constraint matches, a PRIMARY KEY duplicate with no constraint name is reported.
        return ServerErrors::DuplicateKey(QStringLiteral("PRIMARY KEY"), QString(),
                                          target.FullName());
    }
    case SQLITE_CONSTRAINT_CHECK: {
        // If "failed: " is missing, indexOf gives -1 and -1 + 8 = 7, so the name becomes the
        // message from its eighth character on.
        const QString name = message.mid(message.indexOf(QStringLiteral("failed: ")) + 8).trimmed();
        // The name is matched case-insensitively. A check constraint over exactly one column also
        // reports that column; otherwise the column is left empty.
        for (const TConstraintMeta& constraint : target.Constraints)
            if (constraint.Kind == TKeyKind::Check &&
                constraint.Name.compare(name, Qt::CaseInsensitive) == 0)
                return ServerErrors::ConstraintConflict(
                    verb, QStringLiteral("CHECK"), constraint.Name, database, target.FullName(),
                    constraint.Columns.size() == 1 ? constraint.Columns[0] : QString());
        return ServerErrors::ConstraintConflict(verb, QStringLiteral("CHECK"), name, database,
                                                target.FullName(), QString());
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return ForeignKeyError(db, catalog, target, verb, database, rerunDeferred);
    default:
        break;
    }
    // Any other code is reported through SqliteError with SQLite's own message.
    return SqliteError(db, message);
}

} // namespace Digest::Embedded
