// CREATE TRIGGER … FOR / AFTER INSERT, UPDATE, DELETE: the body runs after each statement that
// changes its table, reading the statement's rows in "inserted" and "deleted". SQLite triggers
// of the connection's temporary schema copy the rows there while the statement runs.
#include "embedded/EmbeddedSession.h"
#include "embedded/Interpreter.h"
#include "embedded/ParserImpl.h"

#include <QScopeGuard>

namespace Digest::Embedded {

namespace {

// Picks the target table of an INSERT, UPDATE or DELETE statement; any kind other than Insert or
// Update is read as a DELETE statement, so only these three kinds may be passed.
QStringList ChangedTable(const TStatement& statement) {
    switch (statement.Kind) {
    case TStatementKind::Insert:
        return static_cast<const TInsertStatement&>(statement).Table;
    case TStatementKind::Update:
        return static_cast<const TUpdateStatement&>(statement).Table;
    default:
        return static_cast<const TDeleteStatement&>(statement).Table;
    }
}

// Reads the event flag for the statement's kind; as in ChangedTable, any kind other than Insert or
// Update is answered with OnDelete.
bool FiresOn(const TCreateTriggerStatement& trigger, TStatementKind kind) {
    switch (kind) {
    case TStatementKind::Insert:
        return trigger.OnInsert;
    case TStatementKind::Update:
        return trigger.OnUpdate;
    default:
        return trigger.OnDelete;
    }
}

/// "inserted" or "deleted" of Table: its columns, its rows in a temporary table.
TTableMeta RowsTable(const TTableMeta& table, const QString& name) {
    // The id is the changed table's negated (table 12 gives -12 to both inserted and deleted), and
    // the storage name joins the pseudo-table's name and the table id, e.g. "__inserted_12". The
    // columns are copied, so the trigger body sees the table's column list.
    TTableMeta rows;
    rows.Id = -table.Id;
    rows.Owner = QStringLiteral("dbo");
    rows.Name = name;
    rows.Storage = QStringLiteral("__%1_%2").arg(name).arg(table.Id);
    rows.Columns = table.Columns;
    return rows;
}

/// Makes the temporary tables and the SQLite triggers that fill them for one statement.
void StartCapture(sqlite3* db, const TTableMeta& table, const TTableMeta& inserted,
                  const TTableMeta& deleted) {
    // NEW.col and OLD.col lists in catalog column order; the INSERT … VALUES below depends on this
    // order matching the SELECT * column order of the temporary tables.
    QStringList fresh;
    QStringList old;
    for (const TColumnMeta& column : table.Columns) {
        fresh.append(QStringLiteral("NEW.") + TTranslator::Quote(column.Name));
        old.append(QStringLiteral("OLD.") + TTranslator::Quote(column.Name));
    }
    const QString source = QStringLiteral("main.") + TTranslator::Quote(table.Storage);
    // Each capture table is dropped if an earlier run left it, then made empty with the changed
    // table's columns: WHERE 0 copies the shape and no rows.
    for (const TTableMeta* rows : {&inserted, &deleted}) {
        ExecSqlite(
            db,
            QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(TTranslator::Quote(rows->Storage)));
        ExecSqlite(db, QStringLiteral("CREATE TEMP TABLE %1 AS SELECT * FROM %2 WHERE 0")
                           .arg(TTranslator::Quote(rows->Storage), source));
    }
    const QString into = QStringLiteral("INSERT INTO %1 VALUES (%2);"); // no schema in a trigger
    // The insert bodies the SQLite triggers run: NEW values go to the inserted table, OLD values
    // to the deleted table.
    const QString toInserted =
        into.arg(TTranslator::Quote(inserted.Storage), fresh.join(QStringLiteral(", ")));
    const QString toDeleted =
        into.arg(TTranslator::Quote(deleted.Storage), old.join(QStringLiteral(", ")));
    // SQLite triggers fire once per row, so each changed row adds one row. INSERT fills inserted,
    // DELETE fills deleted, and UPDATE fills both with the old and the new row. All three names
    // derive from the inserted table's storage name plus _i, _u or _d.
    const QString trigger = QStringLiteral("CREATE TEMP TRIGGER %1 AFTER %2 ON %3 BEGIN %4 END");
    ExecSqlite(db, trigger.arg(TTranslator::Quote(inserted.Storage + QStringLiteral("_i")),
                               QStringLiteral("INSERT"), source, toInserted));
    ExecSqlite(db, trigger.arg(TTranslator::Quote(inserted.Storage + QStringLiteral("_u")),
                               QStringLiteral("UPDATE"), source, toDeleted + toInserted));
    ExecSqlite(db, trigger.arg(TTranslator::Quote(inserted.Storage + QStringLiteral("_d")),
                               QStringLiteral("DELETE"), source, toDeleted));
}

/// After the statement: the trigger's own changes are not the statement's rows.
void StopCapture(sqlite3* db, const TTableMeta& inserted) {
    // Drops the three temporary triggers by the names StartCapture gave them. The capture tables
    // stay, because the trigger bodies still read them.
    for (const char* suffix : {"_i", "_u", "_d"})
        ExecSqlite(db, QStringLiteral("DROP TRIGGER IF EXISTS temp.%1")
                           .arg(TTranslator::Quote(inserted.Storage + QLatin1StringView(suffix))));
}

// Drops both capture tables; it runs only after every trigger body has finished.
void DropCapture(sqlite3* db, const TTableMeta& inserted, const TTableMeta& deleted) {
    for (const TTableMeta* rows : {&inserted, &deleted})
        ExecSqlite(
            db,
            QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(TTranslator::Quote(rows->Storage)));
}

} // namespace

// Starts at the TRIGGER keyword and reads the trigger name, its table, the event list and the
// body.
TStatementPtr TParser::ParseCreateTrigger() {
    ExpectKeyword("trigger");
    auto statement = std::make_unique<TCreateTriggerStatement>();
    statement->Name = ParseMultiPartName();
    ExpectKeyword("on");
    statement->Table = ParseMultiPartName();
    // INSTEAD OF is refused before the FOR/AFTER check and reports the line of its own token.
    if (IsKeyword("instead"))
        throw ServerErrors::NotSupported(QStringLiteral("INSTEAD OF triggers"), Peek().Line);
    // FOR and AFTER mean the same here, and one of them is required.
    if (!AcceptKeyword("for"))
        ExpectKeyword("after");
    // At least one event is needed. A repeated event just sets its flag again, so "INSERT, INSERT"
    // is accepted; any other word fails.
    do {
        if (AcceptKeyword("insert"))
            statement->OnInsert = true;
        else if (AcceptKeyword("update"))
            statement->OnUpdate = true;
        else if (AcceptKeyword("delete"))
            statement->OnDelete = true;
        else
            Fail();
    } while (AcceptOperator(","));
    SkipNotForReplication();
    ExpectKeyword("as");
    statement->Body = ParseAll(); // the body runs to the end of the batch
    return statement;
}

TStatementPtr TParser::ParseDropTrigger() {
    ExpectKeyword("trigger");
    auto statement = std::make_unique<TDropTriggerStatement>();
    // IF EXISTS counts only as the two-word pair, and both tokens are consumed before the
    // comma-separated names.
    if (IsKeyword("if") && IsKeyword("exists", 1)) {
        Next();
        Next();
        statement->IfExists = true;
    }
    do {
        statement->Triggers.push_back(ParseMultiPartName());
    } while (AcceptOperator(","));
    return statement;
}

void TInterpreter::RunCreateTrigger(const TCreateTriggerStatement& statement, TFrame& frame) {
    // The stored text is the batch text from this statement's offset, so the statement must open
    // its batch; otherwise error 111, severity 15.
    if (!frame.Batch || frame.Batch->Statements.empty() ||
        frame.Batch->Statements.front().get() != &statement)
        throw EDataError(QStringLiteral("'CREATE TRIGGER' must be the first statement in a query "
                                        "batch."),
                         111, 15);
    const TTableMeta* table = m_session.Catalog().FindTable(statement.Table);
    // A missing table and a system table give the same invalid-object error.
    if (!table || table->System)
        throw ServerErrors::InvalidObject(JoinName(statement.Table));
    if (table->View)
        throw ServerErrors::NotSupported(QStringLiteral("triggers on views"), statement.Line);
    TTriggerMeta meta;
    meta.Name = statement.Name.last();
    // Owner is taken from the table, not from any schema part in the trigger's name. The name
    // check below therefore tests table owner plus trigger name against every object, so a table
    // dbo.X blocks a trigger X on a dbo table.
    meta.Owner = table->Owner;
    meta.TableId = table->Id;
    // The whole CREATE TRIGGER text through the end of the batch is stored and parsed again each
    // time the trigger fires.
    meta.Text = frame.Batch->Text.mid(statement.Offset);
    SchemaChange([&] {
        if (m_session.Catalog().ObjectId(meta.Owner + QLatin1Char('.') + meta.Name))
            throw ServerErrors::ObjectExists(meta.Name);
        m_session.Catalog().AddTrigger(meta);
    });
}

void TInterpreter::RunDropTrigger(const TDropTriggerStatement& statement) {
    SchemaChange([&] {
        // Names are handled in order. With IF EXISTS a missing name is skipped; without it, error
        // 3701 stops at that name. The catalog is reloaded after each drop, before the next name
        // is looked up.
        for (const QStringList& name : statement.Triggers) {
            const TTriggerMeta* trigger = m_session.Catalog().FindTrigger(name);
            if (!trigger) {
                if (statement.IfExists)
                    continue;
                throw EDataError(QStringLiteral("Cannot drop the trigger '%1', because it does "
                                                "not exist or you do not have permission.")
                                     .arg(JoinName(name)),
                                 3701, 11);
            }
            m_session.Catalog().DropProcedure(trigger->Id);
            m_session.Catalog().Reload();
        }
    });
}

void TInterpreter::RunChangeWithTriggers(const TStatement& statement, TFrame& frame) {
    const TTableMeta* table = m_session.Catalog().FindTable(ChangedTable(statement));
    std::vector<std::pair<std::shared_ptr<const TParsedBatch>, const TCreateTriggerStatement*>>
        firing;
    if (table && m_triggerDepth == 0) // a trigger's own changes fire no triggers
        for (const TTriggerMeta* trigger : m_session.Catalog().Triggers(table->Id)) {
            // Each trigger's stored text is parsed again. Texts whose first statement is not a
            // CREATE TRIGGER are skipped without error.
            std::shared_ptr<const TParsedBatch> parsed = m_session.Parse(trigger->Text);
            if (parsed->Statements.empty() ||
                parsed->Statements.front()->Kind != TStatementKind::CreateTrigger)
                continue;
            const auto* definition =
                static_cast<const TCreateTriggerStatement*>(parsed->Statements.front().get());
            // Only triggers whose event list includes this statement's kind fire. The parsed batch
            // is kept with the definition, because the definition points into it.
            if (FiresOn(*definition, statement.Kind))
                firing.emplace_back(std::move(parsed), definition);
        }
    // With no trigger to fire, the change runs without capture tables.
    if (firing.empty()) {
        RunChange(statement, frame);
        return;
    }
    const TTableMeta inserted = RowsTable(*table, QStringLiteral("inserted"));
    const TTableMeta deleted = RowsTable(*table, QStringLiteral("deleted"));
    const TTableMeta changed = *table;
    try {
        Atomically([&] {
            sqlite3* db = m_session.Db();
            StartCapture(db, changed, inserted, deleted);
            // Marks the output length, so the entry the change itself adds, if any, can be found
            // and moved after the trigger bodies' output.
            const size_t queued = m_output.size();
            RunChange(statement, frame);
            StopCapture(db, inserted);
            // The statement's count follows what its triggers send, as on SQL Server.
            std::optional<TBatchOutput> count;
            if (m_output.size() > queued) {
                count = std::move(m_output.back());
                m_output.pop_back();
            }
            // The change's RowCount is saved; each trigger body starts from it, and it is restored
            // after all bodies have run.
            const qint64 rows = m_session.RowCount;
            // Makes inserted and deleted resolvable by name while the bodies run; the scope guard
            // clears them.
            m_session.Catalog().SetTriggerTables(&inserted, &deleted);
            // A nonzero m_triggerDepth stops nested firing; see the check at the top. m_depth has
            // already dropped back when the catch below reads it.
            ++m_depth;
            ++m_triggerDepth;
            // SET options a trigger changes last until it ends.
            const auto restore =
                qScopeGuard([&, noCount = m_session.NoCount, xactAbort = m_session.XactAbort,
                             rowLimit = m_session.RowLimit] {
                    --m_depth;
                    --m_triggerDepth;
                    m_session.Catalog().SetTriggerTables(nullptr, nullptr);
                    m_session.NoCount = noCount;
                    m_session.XactAbort = xactAbort;
                    m_session.RowLimit = rowLimit;
                });
            // Triggers run in the order the catalog listed them. Each gets a fresh frame bound to
            // its own parsed batch, so a RETURN ends only that body.
            for (const auto& [parsed, definition] : firing) {
                TFrame body;
                body.Batch = parsed;
                m_session.RowCount = rows;
                for (const TStatementPtr& inner : definition->Body) {
                    if (body.Returned)
                        break;
                    Run(*inner, body, false);
                }
            }
            // Runs only when every body succeeded. After a throw the capture tables remain until
            // the next StartCapture drops them.
            DropCapture(db, inserted, deleted);
            m_session.RowCount = rows;
            if (count)
                m_output.push_back(std::move(*count));
        });
    } catch (const EDataError& error) {
        // A trigger's ROLLBACK undoes the caller's whole transaction too.
        if (error.Number() == 3609 && m_depth == 0 && m_session.TranCount > 0) {
            TTransactionStatement rollback;
            rollback.Action = QStringLiteral("rollback");
            RunTransaction(rollback);
        }
        throw;
    }
}

} // namespace Digest::Embedded
