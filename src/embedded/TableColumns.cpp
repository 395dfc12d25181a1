/*
 * Carries out ALTER COLUMN and DROP COLUMN on tables stored in SQLite. Each first looks in the
 * catalog for objects that depend on the column: this table's constraints and other tables'
 * foreign keys. It raises error 5074 naming the first such object, or 4924 when the column does
 * not exist. Only after these checks pass does it change SQLite's storage. The session catalog is
 * updated last, once the storage statements have run.
 */
#include "embedded/TableColumns.h"

#include "embedded/EmbeddedSession.h"
#include "embedded/ServerErrors.h"
#include "embedded/TableDefinition.h"
#include "embedded/TranslatorImpl.h"

#include <QRegularExpression>

namespace Digest::Embedded {

namespace {

// Builds SQL Server's error 5074 at severity 16. Action fills in the statement's clause, for
// example 'ALTER COLUMN'.
EDataError Dependent(const QString& object, const QString& column, const char* action) {
    return EDataError(QStringLiteral("The object '%1' is dependent on column '%2'. ALTER TABLE %3 "
                                     "%2 failed because one or more objects access this column.")
                          .arg(object, column, QString::fromLatin1(action)),
                      5074, 16);
}

/// A check's condition names the column.
bool Names(const QString& condition, const QString& column) {
    // Matches the column as a whole word, optionally in brackets, with the text's edge or a
    // non-word character other than @, # and $ on each side. The name is escaped, so its
    // characters match literally. For column Qty, 'Qty > 0' and '[Qty] > 0' match, while 'MaxQty >
    // 0' and '@Qty' do not.
    const QRegularExpression word(QStringLiteral("(^|[^\\w@#$])\\[?%1\\]?($|[^\\w@#$])")
                                      .arg(QRegularExpression::escape(column)),
                                  QRegularExpression::CaseInsensitiveOption);
    return word.match(condition).hasMatch();
}

// Only the varying types count as resizable; fixed char, nchar and binary columns never do.
bool VariableLength(const TSqlType& type) {
    return type.Base == TBaseType::VarChar || type.Base == TBaseType::NVarChar ||
           type.Base == TBaseType::VarBinary;
}

} // namespace

void AlterColumn(TEmbeddedSession& session, TTranslator& translator, const TTableMeta& table,
                 const TAlterTableStatement& statement) {
    const TColumnDef& definition = *statement.AlterColumn;
    if (table.System || table.View)
        throw ServerErrors::NotSupported(QStringLiteral("ALTER TABLE of a view or system table"));
    const TColumnMeta* column = table.Column(definition.Name);
    if (!column)
        throw EDataError(QStringLiteral("ALTER TABLE ALTER COLUMN failed because column '%1' does "
                                        "not exist in table '%2'.")
                             .arg(definition.Name, table.Name),
                         4924, 16);
    if (column->Identity)
        throw ServerErrors::NotSupported(QStringLiteral("ALTER COLUMN of an identity column"));
    // Starts from a copy of the column so its identity flag, default text and other metadata carry
    // over. Only the type, the nullability and, when a collation is given, the case sensitivity
    // change.
    TColumnMeta altered = *column;
    altered.Type = definition.Type;
    altered.Nullable = !definition.NotNull;
    if (!definition.Collation.isEmpty())
        altered.CaseSensitive = IsCaseSensitiveCollation(definition.Collation);
    const QString& name = column->Name;
    const bool sameType = altered.Type.Base == column->Type.Base;
    // A longer text of the same kind changes no value an index or a key holds.
    const bool resized = sameType && VariableLength(altered.Type);
    // Grown requires the new length to be max, or the old length to be not max and the new one no
    // shorter. So varchar(10) to varchar(20) is grown, while varchar(20) to varchar(10) and
    // varchar(max) to varchar(100) are resized but not grown.
    const bool grown =
        resized && (altered.Type.Length < 0 ||
                    (column->Type.Length >= 0 && altered.Type.Length >= column->Type.Length));
    // A constraint depends on the column if it lists the column or, for a check, its condition
    // text names it. A default allows any change within the same base type, an index only growth,
    // a unique key or check any resize, and a primary or foreign key nothing at all. The first
    // dependent constraint that forbids the change stops the statement.
    for (const TConstraintMeta& constraint : table.Constraints) {
        const bool uses = constraint.Columns.contains(name, Qt::CaseInsensitive) ||
                          (constraint.Kind == TKeyKind::Check && Names(constraint.Text, name));
        if (!uses)
            continue;
        bool allowed = false;
        switch (constraint.Kind) {
        case TKeyKind::Default:
            allowed = sameType; // its length, precision or scale may change
            break;
        case TKeyKind::Index:
        case TKeyKind::UniqueIndex:
            allowed = grown;
            break;
        case TKeyKind::Unique:
        case TKeyKind::Check:
            allowed = resized;
            break;
        case TKeyKind::PrimaryKey:
        case TKeyKind::ForeignKey:
            break;
        }
        if (!allowed)
            throw Dependent(constraint.Name, name, "ALTER COLUMN");
    }
    // A foreign key in a referencing table that points at this column blocks every change of type.
    // A key on this same table whose RefTableId is 0 also counts as pointing here.
    for (const TTableMeta* child : session.Catalog().ReferencingTables(table.Id))
        for (const TConstraintMeta& key : child->Constraints)
            if (key.Kind == TKeyKind::ForeignKey &&
                (key.RefTableId == table.Id || (child->Id == table.Id && key.RefTableId == 0)) &&
                key.RefColumns.contains(name, Qt::CaseInsensitive))
                throw Dependent(key.Name, name, "ALTER COLUMN");
    sqlite3* db = session.Db();
    const QString storage = TTranslator::Quote(table.Storage);
    const QString quoted = TTranslator::Quote(name);
    // The probe runs only when NOT NULL is newly imposed; a single existing null raises the null
    // error for an UPDATE on the table's full name, prefixed by the database.
    if (!altered.Nullable && column->Nullable) {
        TSqliteStatement nulls(
            db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(storage, quoted));
        if (nulls.Step())
            throw ServerErrors::NullNotAllowed(
                name, session.DatabaseName() + QLatin1Char('.') + table.FullName(),
                QStringLiteral("UPDATE"));
    }
    // The values are read as the old type and stored as the new, under the new definition.
    const QString conversion = translator.ColumnConversion(table, *column, altered);
    // The conversion is built from the old column before ReplaceColumn rewrites the table under
    // the new definition, and the UPDATE then converts the values in place. When the conversion is
    // just the quoted name, the values need no change and the UPDATE is skipped.
    ReplaceColumn(db, table.Storage, name, translator.ColumnDefinition(table, altered));
    if (conversion != quoted)
        ExecSqlite(db, QStringLiteral("UPDATE %1 SET %2 = %3").arg(storage, quoted, conversion));
    // The catalog hears of the change only after every storage step above has returned without
    // throwing.
    session.Catalog().AlterColumn(table, altered);
}

void DropColumns(TEmbeddedSession& session, const TTableMeta& table,
                 const TAlterTableStatement& statement) {
    // Each name is looked up afresh by Id, because the previous iteration's drop reloaded the
    // catalog and the table passed in may still list the old columns.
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
        // Here any constraint that lists the column blocks the drop, whatever its kind, unlike the
        // per-kind rules of ALTER COLUMN.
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
            // Any failure from SQLite is reported as the table itself depending on the column, not
            // as SQLite's own message.
            ExecSqlite(session.Db(), QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                                         .arg(TTranslator::Quote(current.Storage),
                                              TTranslator::Quote(columnName)));
        } catch (const EDataError&) {
            // A check or an index of SQLite's own still reads it.
            throw dependent(current.Name);
        }
        // The column is dropped from the catalog, which is then reloaded and the change signalled,
        // so the next name is checked against the columns that remain.
        session.Catalog().DropColumn(current, columnName);
        session.Catalog().Reload();
        session.CatalogChanged();
    }
}

} // namespace Digest::Embedded
