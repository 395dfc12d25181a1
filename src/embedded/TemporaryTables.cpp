// Temporary tables (#name) as SQLite's TEMP tables of the connection, and SELECT … INTO.
#include "embedded/EmbeddedSession.h"
#include "embedded/Interpreter.h"
#include "embedded/ServerErrors.h"

#include <algorithm>

namespace Digest::Embedded {

// Any name starting with #, including ##name, counts as temporary.
bool IsTemporaryName(const QString& name) {
    return name.startsWith(QLatin1Char('#'));
}

// Turns a table's creation statements into a TEMP table of the connection. Foreign keys are
// refused outright.
void MakeTemporary(QStringList& statements, const TTableMeta& meta) {
    for (const TConstraintMeta& constraint : meta.Constraints)
        if (constraint.Kind == TKeyKind::ForeignKey)
            throw ServerErrors::NotSupported(
                QStringLiteral("FOREIGN KEY constraints on temporary tables"));
    const TColumnMeta* identity = meta.IdentityColumn();
    // SQLite's AUTOINCREMENT would make a TEMP sqlite_sequence that hides the file's: a temporary
    // table counts from its largest value, so only the usual seed and step are taken.
    if (statements.size() > 1 || (identity && (identity->Seed != 1 || identity->Step != 1)))
        throw ServerErrors::NotSupported(
            QStringLiteral("an IDENTITY other than (1, 1) on a temporary table"));
    // The prefix is replaced by position, so the first statement must begin exactly with CREATE
    // TABLE. Every AUTOINCREMENT is removed, so the identity column counts with SQLite's plain
    // rowid.
    QString& create = statements.front();
    create.replace(0, QStringLiteral("CREATE TABLE").size(), QStringLiteral("CREATE TEMP TABLE"));
    create.replace(QStringLiteral(" AUTOINCREMENT"), QString());
}

// Drops the session tables whose ids are not in Before, a list that TemporaryTableIds gave
// earlier. Ids and storage names are copied first, because DropTable changes the catalog the
// pointers come from.
void TInterpreter::DropTemporaryTablesSince(const std::vector<qint64>& before) {
    std::vector<std::pair<qint64, QString>> created;
    for (const TTableMeta* table : m_session.Catalog().SessionTables())
        if (std::find(before.begin(), before.end(), table->Id) == before.end())
            created.emplace_back(table->Id, table->Storage);
    if (created.empty())
        return;
    // All drops run as one schema change, with each SQLite table dropped before its catalog entry.
    SchemaChange([&] {
        for (const auto& [id, storage] : created) {
            ExecSqlite(m_session.Db(), QStringLiteral("DROP TABLE ") + TTranslator::Quote(storage));
            m_session.Catalog().DropTable(id);
        }
    });
}

std::vector<qint64> TInterpreter::TemporaryTableIds() const {
    std::vector<qint64> ids;
    for (const TTableMeta* table : m_session.Catalog().SessionTables())
        ids.push_back(table->Id);
    return ids;
}

void TInterpreter::RunSelectInto(const TSelectStatement& statement, TTranslator& translator,
                                 TFrame& frame) {
    const TSelect& select = *statement.Select;
    const TTranslation rows = translator.Select(select);
    if (!rows.AssignVariables.empty())
        throw EDataError(QStringLiteral("A SELECT statement that assigns a value to a variable "
                                        "must not be combined with data-retrieval operations."),
                         141, 15);
    TCreateTableStatement create;
    create.Table = select.Into;
    create.Line = statement.Line;
    // A CREATE TABLE is built from the output columns. Each column needs a name (1038) that is
    // unique without regard to case (2705).
    for (const TOutputColumn& column : rows.Columns) {
        if (column.Name.isEmpty())
            throw EDataError(QStringLiteral("An object or column name is missing or empty. For "
                                            "SELECT INTO statements, verify each column has a "
                                            "name. For other statements, look for empty alias "
                                            "names. Aliases defined as \"\" or [] are not "
                                            "allowed. Change the alias to a valid name."),
                             1038, 15);
        for (const TColumnDef& other : create.Columns)
            if (other.Name.compare(column.Name, Qt::CaseInsensitive) == 0)
                throw EDataError(QStringLiteral("Column names in each table must be unique. Column "
                                                "name '%1' in table '%2' is specified more than "
                                                "once.")
                                     .arg(column.Name, LastName(select.Into)),
                                 2705, 16);
        TColumnDef definition;
        definition.Name = column.Name;
        definition.Type = column.Type;
        // Types the result leaves open are made concrete: unknown becomes nvarchar(4000), a column
        // of only NULL becomes int, and a text or binary type of length 0 gets length 1.
        if (definition.Type.Base == TBaseType::Unknown)
            definition.Type = TSqlType::FromName(QStringLiteral("nvarchar"), 4000);
        else if (definition.Type.Base == TBaseType::Null)
            definition.Type = TSqlType::FromName(QStringLiteral("int"));
        else if ((definition.Type.IsText() || definition.Type.IsBinary()) &&
                 definition.Type.Length == 0)
            definition.Type.Length = 1;
        // An IDENTITY column is always NOT NULL.
        definition.NotNull = !column.Nullable || column.Identity;
        definition.Identity = column.Identity; // a column read as it is keeps its IDENTITY
        create.Columns.push_back(std::move(definition));
    }
    // The table is made first and then looked up by name, so its storage name and column order
    // come from the catalog.
    SchemaChange([&] { MakeTable(create, translator); });
    const TTableMeta* table = m_session.Catalog().FindTable(select.Into);
    if (!table)
        throw ServerErrors::InvalidObject(JoinName(select.Into));
    QStringList names;
    for (const TColumnMeta& column : table->Columns)
        names.append(TTranslator::Quote(column.Name));
    // The INSERT reuses the select's SQL and binds unchanged, listing the columns in the order
    // they were created, which is the order of the select's output.
    auto prepared = m_session.Prepare(frame.Batch, &statement, [&] {
        TTranslation insert;
        insert.Sql = QStringLiteral("INSERT INTO ") + TTranslator::Quote(table->Storage) +
                     QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                     QStringLiteral(") ") + rows.Sql;
        insert.Binds = rows.Binds;
        insert.Target = table;
        return insert;
    });
    Bind(*prepared, frame);
    try {
        // One step runs the whole INSERT … SELECT. On failure, the statement is reset before the
        // error is passed on.
        prepared->Statement.Step();
    } catch (...) {
        prepared->Statement.Reset();
        throw;
    }
    // The count is read before Reset and becomes the row count, which is returned as a result
    // unless NOCOUNT is on.
    const qint64 changes = sqlite3_changes64(m_session.Db());
    prepared->Statement.Reset();
    m_session.RowCount = changes;
    if (!m_session.NoCount)
        PushResult(std::make_unique<TResultSet>(changes));
}

} // namespace Digest::Embedded
