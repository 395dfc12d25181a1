/*
 * Executes parsed T-SQL statements for an embedded session on SQLite. Run applies SQL Server's
 * rules for what an error ends, RunStatement dispatches on the statement kind, and the Run*
 * methods translate through TTranslator into SQLite SQL. The session prepares that SQL, keyed by
 * batch and syntax node, and Bind fills it from a TFrame. A TFrame holds one scope's variables,
 * parameters, loop and return flags; procedures and sp_executesql get a fresh one. Results and
 * messages go in order to the shared output deque, while @@ROWCOUNT, @@ERROR, identities and the
 * transaction count live on the session. Schema changes and procedure calls run inside savepoints
 * or transactions and reload the catalog afterwards.
 */
#include "embedded/Interpreter.h"

#include "embedded/ChangeErrors.h"
#include "embedded/EmbeddedSession.h"
#include "embedded/Parser.h"
#include "embedded/ServerErrors.h"
#include "embedded/SystemProcedures.h"
#include "embedded/TableColumns.h"
#include "embedded/TableConstraints.h"

#include <QScopeGuard>

namespace Digest::Embedded {

namespace {

// This is the deepest nesting CallProcedure allows. m_depth counts calls in progress, and a call
// made while 32 are already running fails with 217.
constexpr int MaxNesting = 32;

// Names the verb in messages about a change statement. Any kind other than Insert and Update reads
// as DELETE.
QString Verb(TStatementKind kind) {
    switch (kind) {
    case TStatementKind::Insert:
        return QStringLiteral("INSERT");
    case TStatementKind::Update:
        return QStringLiteral("UPDATE");
    default:
        return QStringLiteral("DELETE");
    }
}

/// Errors after which SQL Server goes on with the next statement (XACT_ABORT off).
bool EndsStatementOnly(int number) {
    switch (number) {
    case 220:  // arithmetic overflow for a small integer type
    case 512:  // a sub-query gave more than one value
    case 515:  // NULL into a NOT NULL column
    case 544:  // explicit value for an identity column
    case 547:  // check and reference constraints
    case 2601: // unique index
    case 2627: // primary key and unique constraints
    case 3902: // COMMIT without BEGIN
    case 3903: // ROLLBACK without BEGIN
    case 8115: // arithmetic overflow
    case 8134: // divide by zero
    case 8152: // string or binary data would be truncated
        return true;
    default:
        return false;
    }
}

// These statements contain others. Run does not clear @@ERROR after them, so the value their last
// inner statement left stays.
bool IsCompound(TStatementKind kind) {
    return kind == TStatementKind::Block || kind == TStatementKind::If ||
           kind == TStatementKind::While || kind == TStatementKind::TryCatch;
}

// Compares a name with an ASCII literal, ignoring case. It is used for procedure and parameter
// names.
bool IsName(const QString& a, const char* b) {
    return a.compare(QLatin1StringView(b), Qt::CaseInsensitive) == 0;
}

/// Arguments of a call matched to parameter names, positional ones first.
std::vector<std::pair<QString, const TExecArgument*>>
MatchArguments(const TExecStatement& statement, const QStringList& parameters,
               const QString& procedure) {
    std::vector<std::pair<QString, const TExecArgument*>> matched;
    size_t position = 0;
    // named turns true at the first @name = value argument. A positional argument after that fails
    // with 119, and the message numbers it from 1.
    bool named = false;
    for (const TExecArgument& argument : statement.Arguments) {
        QString name;
        if (argument.Name.isEmpty()) {
            if (named)
                throw EDataError(QStringLiteral("Must pass parameter number %1 and subsequent "
                                                "parameters as '@name = value'. After the form "
                                                "'@name = value' has been used, all subsequent "
                                                "parameters must be passed in the form '@name = "
                                                "value'.")
                                     .arg(position + 1),
                                 119, 15);
            // More positional arguments than parameters fail as too many arguments.
            if (position >= static_cast<size_t>(parameters.size()))
                throw ServerErrors::TooManyArguments(procedure);
            name = parameters[static_cast<qsizetype>(position++)];
        } else {
            named = true;
            // The declared spelling of the parameter is kept as the key, so callers can compare it
            // with their parameter names exactly.
            for (const QString& parameter : parameters)
                if (parameter.compare(argument.Name, Qt::CaseInsensitive) == 0)
                    name = parameter;
            if (name.isEmpty())
                throw ServerErrors::NotAParameter(argument.Name, procedure);
        }
        // For example, parameters @a, @b, @c with arguments 1 and @c = 3 give (@a, 1) and (@c, 3).
        // @b is left to the caller to default or to report as missing.
        matched.emplace_back(name, &argument);
    }
    return matched;
}

} // namespace

// Only references are kept, so the session and the output deque must outlive the interpreter.
TInterpreter::TInterpreter(TEmbeddedSession& session, std::deque<TBatchOutput>& output)
    : m_session(session)
    , m_output(output) {}

void TInterpreter::Run(const TStatement& statement, TFrame& frame, bool stream) {
    // The flag is reset for each statement, so only an Unsupported statement reached during this
    // run marks its error as statement-only.
    m_unsupportedFailed = false;
    try {
        RunStatement(statement, frame, stream);
        // A simple statement that succeeds clears @@ERROR. RAISERROR leaves it as it stands, and
        // compound statements keep what their inner statements set.
        if (!IsCompound(statement.Kind) && statement.Kind != TStatementKind::RaiseError)
            m_session.LastError = 0;
    } catch (const EDataError& error) {
        // Errors carry the line of the statement that failed, as SQL Server reports it.
        const int line = error.Line() <= 1 && statement.Line > 1 ? statement.Line : error.Line();
        EDataError located(error.Message(), error.Number(), error.Severity(), error.State(), line);
        // Inside a procedure the error ends the whole call, which is undone: a call is atomic,
        // and it is the call that ends as the caller's statement.
        // A statement the engine cannot run fails as a run-time error of its own.
        const bool statementOnly = EndsStatementOnly(error.Number()) || m_unsupportedFailed;
        // The error is rethrown to the enclosing caller in these cases: it is not statement-only,
        // or it occurs inside a procedure or a TRY block, or XACT_ABORT is ON. The caller may be
        // an outer Run, Atomically in CallProcedure, or the TRY handling.
        if (!statementOnly || m_depth > 0 || m_tryDepth > 0 || m_session.XactAbort) {
            // XACT_ABORT ON: the error ends the batch and undoes the transaction; inside TRY the
            // CATCH block decides.
            if (m_session.XactAbort && m_depth == 0 && m_tryDepth == 0 && m_session.TranCount > 0) {
                // The rollback goes through RunTransaction, so the transaction count, the doomed
                // flag, saved identities and the catalog are reset together with SQLite's
                // transaction.
                TTransactionStatement rollback;
                rollback.Action = QStringLiteral("rollback");
                RunTransaction(rollback);
            }
            throw located;
        }
        // SQLite has undone the statement's changes; the batch goes on, as on SQL Server.
        m_session.LastError = error.Number();
        // A failed statement leaves @@ROWCOUNT at 0. Its error joins the output in order with the
        // results, and the caller goes on with the next statement.
        m_session.RowCount = 0;
        TBatchOutput output;
        output.Error = located;
        m_output.push_back(std::move(output));
    }
}

// Each case static_casts to the statement type that matches Kind, so the parser's Kind must agree
// with the object's real type.
void TInterpreter::RunStatement(const TStatement& statement, TFrame& frame, bool stream) {
    // Once the transaction is doomed, RefuseWhenDoomed checks each statement first and may throw
    // before it runs.
    if (m_session.Doomed)
        RefuseWhenDoomed(statement);
    switch (statement.Kind) {
    case TStatementKind::Select:
        RunSelect(static_cast<const TSelectStatement&>(statement), frame, stream);
        return;
    case TStatementKind::Insert:
    case TStatementKind::Update:
    case TStatementKind::Delete:
        RunChangeWithTriggers(statement, frame);
        return;
    case TStatementKind::Database:
        RunDatabase(static_cast<const TDatabaseStatement&>(statement));
        return;
    case TStatementKind::CreateTrigger:
        RunCreateTrigger(static_cast<const TCreateTriggerStatement&>(statement), frame);
        return;
    case TStatementKind::DropTrigger:
        RunDropTrigger(static_cast<const TDropTriggerStatement&>(statement));
        return;
    case TStatementKind::CreateTable:
        RunCreateTable(static_cast<const TCreateTableStatement&>(statement), frame);
        return;
    case TStatementKind::RaiseError:
        RunRaiseError(static_cast<const TRaiseErrorStatement&>(statement), frame);
        return;
    // An accepted statement is parsed but has no effect here.
    case TStatementKind::Accepted:
        return;
    case TStatementKind::Unsupported:
        // The error stored at parse time is thrown only now, when the statement is reached. The
        // flag lets Run treat it as ending this statement only.
        m_unsupportedFailed = true;
        throw static_cast<const TUnsupportedStatement&>(statement).Error;
    case TStatementKind::CreateView:
        RunCreateView(static_cast<const TCreateViewStatement&>(statement), frame);
        return;
    case TStatementKind::DropView:
        RunDropView(static_cast<const TDropViewStatement&>(statement));
        return;
    case TStatementKind::AddType:
        RunAddType(static_cast<const TAddTypeStatement&>(statement));
        return;
    case TStatementKind::AlterTable:
        RunAlterTable(static_cast<const TAlterTableStatement&>(statement), frame);
        return;
    case TStatementKind::DropTable:
        RunDropTable(static_cast<const TDropTableStatement&>(statement));
        return;
    case TStatementKind::CreateIndex:
        RunCreateIndex(static_cast<const TCreateIndexStatement&>(statement), frame);
        return;
    case TStatementKind::CreateProcedure:
        RunCreateProcedure(static_cast<const TCreateProcedureStatement&>(statement), frame);
        return;
    case TStatementKind::DropProcedure:
        RunDropProcedure(static_cast<const TDropProcedureStatement&>(statement));
        return;
    case TStatementKind::SetOption:
        RunSetOption(static_cast<const TSetOptionStatement&>(statement));
        return;
    case TStatementKind::Declare:
        RunDeclare(static_cast<const TDeclareStatement&>(statement), frame);
        return;
    case TStatementKind::SetVariable:
        RunSetVariable(static_cast<const TSetVariableStatement&>(statement), frame);
        return;
    case TStatementKind::If: {
        const auto& branch = static_cast<const TIfStatement&>(statement);
        const bool holds = IsTrue(*branch.Condition, frame);
        // IF also clears @@ERROR, so the chosen branch starts with 0.
        m_session.LastError = 0;
        m_session.RowCount = 0; // IF resets @@ROWCOUNT once its condition has read it
        if (holds)
            Run(*branch.Then, frame, false);
        else if (branch.Else)
            Run(*branch.Else, frame, false);
        return;
    }
    case TStatementKind::While:
        RunWhile(static_cast<const TWhileStatement&>(statement), frame);
        return;
    case TStatementKind::Break:
    case TStatementKind::Continue:
        // BREAK and CONTINUE outside any loop of this frame are ignored. Inside a loop they only
        // set a flag, which Block and RunWhile act on.
        if (frame.Loops > 0)
            (statement.Kind == TStatementKind::Break ? frame.Breaking : frame.Continuing) = true;
        return;
    case TStatementKind::Block:
        // Each inner statement goes through Run, so it gets the statement-level error rules. A
        // RETURN, BREAK or CONTINUE flag stops the rest of the block.
        for (const TStatementPtr& inner : static_cast<const TBlockStatement&>(statement).Body) {
            if (frame.Returned || frame.Breaking || frame.Continuing)
                return;
            Run(*inner, frame, false);
        }
        return;
    case TStatementKind::Return: {
        const auto& ret = static_cast<const TReturnStatement&>(statement);
        if (ret.Value) {
            // RETURN's value is converted to int before it becomes the frame's return value.
            const TSqlType type = TSqlType::FromName(QStringLiteral("int"));
            frame.ReturnValue = Evaluate(*ret.Value, frame, &type);
        }
        frame.Returned = true;
        return;
    }
    case TStatementKind::Exec:
        RunExec(static_cast<const TExecStatement&>(statement), frame);
        return;
    case TStatementKind::Print:
        Print(static_cast<const TPrintStatement&>(statement), frame);
        return;
    case TStatementKind::Transaction:
        RunTransaction(static_cast<const TTransactionStatement&>(statement));
        return;
    case TStatementKind::TryCatch:
        RunTryCatch(static_cast<const TTryCatchStatement&>(statement), frame);
        return;
    case TStatementKind::Throw:
        RunThrow(static_cast<const TThrowStatement&>(statement), frame);
        return;
    }
}

// Loops counts the enclosing WHILEs of this frame, so BREAK and CONTINUE know they are inside one.
// The condition is checked before each round. CONTINUE only ends the current round and BREAK ends
// the loop. RETURN stops the loop at the next check.
void TInterpreter::RunWhile(const TWhileStatement& loop, TFrame& frame) {
    ++frame.Loops;
    while (!frame.Returned && IsTrue(*loop.Condition, frame)) {
        m_session.LastError = 0;
        Run(*loop.Body, frame, false);
        frame.Continuing = false;
        if (frame.Breaking) {
            frame.Breaking = false;
            break;
        }
    }
    --frame.Loops;
}

void TInterpreter::Print(const TPrintStatement& statement, TFrame& frame) {
    // The static type is built once and reused. PRINT's value is converted to nvarchar(4000)
    // before it becomes a message.
    static const TSqlType text = TSqlType::FromName(QStringLiteral("nvarchar"), 4000);
    TBatchOutput output;
    output.Message = Evaluate(*statement.Value, frame, &text).toString();
    m_output.push_back(std::move(output));
    m_session.RowCount = 0;
}

void TInterpreter::PushResult(std::unique_ptr<TResultSet> result) {
    TBatchOutput output;
    output.Result = std::move(result);
    m_output.push_back(std::move(output));
}

// ---- values -------------------------------------------------------------------------------------

void TInterpreter::Bind(TPreparedStatement& prepared, const TFrame& frame) {
    int index = 1;
    for (const TBindSource& source : prepared.Translation.Binds) {
        switch (source.Kind) {
        case TBindSource::Parameter:
            // Batch parameters are indexed from 0. A placeholder past the supplied ones fails with
            // 8178, and the message numbers it from 1.
            if (source.Index >= static_cast<int>(frame.Parameters.size()))
                throw EDataError(QStringLiteral("No value given for parameter %1 of the batch.")
                                     .arg(source.Index + 1),
                                 8178, 16);
            prepared.Statement.Bind(index, frame.Parameters[static_cast<size_t>(source.Index)]);
            break;
        case TBindSource::Variable:
            // Variables are keyed in lower case. A name missing from the frame binds the Value of
            // a default-constructed TVariable.
            prepared.Statement.Bind(index, frame.Variables.value(source.Name.toLower()).Value);
            break;
        case TBindSource::ScopeIdentity:
            prepared.Statement.Bind(index, frame.ScopeIdentity);
            break;
        case TBindSource::Identity:
            prepared.Statement.Bind(index, m_session.Identity);
            break;
        case TBindSource::RowCount:
            prepared.Statement.BindInt(index, m_session.RowCount);
            break;
        case TBindSource::TranCount:
            prepared.Statement.BindInt(index, m_session.TranCount);
            break;
        case TBindSource::Error:
            prepared.Statement.BindInt(index, m_session.LastError);
            break;
        case TBindSource::XactState:
            // @@XACT_STATE is -1 when the transaction is doomed, 1 inside a transaction, and 0
            // otherwise.
            prepared.Statement.BindInt(index, m_session.Doomed          ? -1
                                              : m_session.TranCount > 0 ? 1
                                                                        : 0);
            break;
        }
        ++index;
    }
}

// Gives the translator the declared type of an @name, or nullopt when this frame does not declare
// it.
static std::optional<TSqlType> VariableType(const TFrame& frame, const QString& name) {
    const auto found = frame.Variables.find(name.toLower());
    if (found == frame.Variables.end())
        return std::nullopt;
    return found->Type;
}

// Runs a scalar expression as a one-column SQLite query. target, when given, lets the translator
// convert the result to that type. Only the first row is read, and no row yields a null QVariant.
// The reset lets the prepared statement run again.
QVariant TInterpreter::Evaluate(const TExpr& expr, TFrame& frame, const TSqlType* target) {
    auto prepared = m_session.Prepare(frame.Batch, &expr, [&] {
        TTranslator translator(
            m_session.Catalog(), [&](const QString& name) { return VariableType(frame, name); },
            m_session.DatabaseName());
        return translator.Scalar(expr, target);
    });
    Bind(*prepared, frame);
    QVariant value;
    const bool row = prepared->Statement.Step();
    if (row)
        value = TResultSet::ValueOf(sqlite3_column_value(prepared->Statement.Handle(), 0));
    prepared->Statement.Reset();
    return value;
}

// The condition holds only when the query returns a row whose first column is nonzero. No row
// counts as false.
bool TInterpreter::IsTrue(const TExpr& condition, TFrame& frame) {
    auto prepared = m_session.Prepare(frame.Batch, &condition, [&] {
        TTranslator translator(
            m_session.Catalog(), [&](const QString& name) { return VariableType(frame, name); },
            m_session.DatabaseName());
        return translator.Condition(condition);
    });
    Bind(*prepared, frame);
    const bool row = prepared->Statement.Step();
    const bool result = row && prepared->Statement.Int(0) != 0;
    prepared->Statement.Reset();
    return result;
}

// ---- queries and changes ------------------------------------------------------------------------

void TInterpreter::RunSelect(const TSelectStatement& statement, TFrame& frame, bool stream) {
    // SELECT … INTO takes its own path through RunSelectInto, with a fresh translator and without
    // Prepare.
    if (!statement.Select->Into.isEmpty()) {
        TTranslator translator(
            m_session.Catalog(), [&](const QString& name) { return VariableType(frame, name); },
            m_session.DatabaseName());
        RunSelectInto(statement, translator, frame);
        return;
    }
    auto prepared = m_session.Prepare(frame.Batch, &statement, [&] {
        TTranslator translator(
            m_session.Catalog(), [&](const QString& name) { return VariableType(frame, name); },
            m_session.DatabaseName());
        return translator.Select(*statement.Select);
    });
    Bind(*prepared, frame);
    sqlite3_stmt* handle = prepared->Statement.Handle();
    // The first step runs before anything is pushed. An error here, such as __single's 512, throws
    // before any result reaches the output.
    int rc = sqlite3_step(handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(handle);
        ThrowSqliteError(m_session.Db());
    }
    const std::vector<QString>& assigned = prepared->Translation.AssignVariables;
    if (!assigned.empty()) {
        // select @v = …: each row assigns, so the last one stays.
        qint64 rows = 0;
        // For example, with three rows, the variables take row 1, then row 2, then row 3, and keep
        // row 3. With no rows they keep their old values.
        while (rc == SQLITE_ROW) {
            ++rows;
            for (size_t i = 0; i < assigned.size(); ++i) {
                TVariable& variable = frame.Variables[assigned[i].toLower()];
                variable.Value =
                    TResultSet::ValueOf(sqlite3_column_value(handle, static_cast<int>(i)));
            }
            rc = sqlite3_step(handle);
        }
        sqlite3_reset(handle);
        if (rc != SQLITE_DONE)
            ThrowSqliteError(m_session.Db());
        // @@ROWCOUNT counts the rows that assigned.
        m_session.RowCount = rows;
        return;
    }
    if (m_session.RowLimit > 0) {
        // SET ROWCOUNT: the first rows only.
        std::vector<std::vector<QVariant>> rows;
        const int count = sqlite3_column_count(handle);
        // Rows past the limit are never stepped. The statement is reset with the rest unread, and
        // @@ROWCOUNT is the number kept.
        while (rc == SQLITE_ROW && qint64(rows.size()) < m_session.RowLimit) {
            std::vector<QVariant> row;
            for (int i = 0; i < count; ++i)
                row.push_back(TResultSet::ValueOf(sqlite3_column_value(handle, i)));
            rows.push_back(std::move(row));
            rc = sqlite3_step(handle);
        }
        sqlite3_reset(handle);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            ThrowSqliteError(m_session.Db());
        m_session.RowCount = qint64(rows.size());
        auto result = std::make_unique<TResultSet>(prepared->Translation.Columns, std::move(rows));
        if (!m_session.NoCount)
            result->SetCountsRows();
        PushResult(std::move(result));
        return;
    }
    // On the streaming path the prepared statement is marked in use while the result set holds its
    // handle. The callback resets it, frees it for reuse and sets @@ROWCOUNT once the rows have
    // been read.
    prepared->InUse = true;
    // @@ROWCOUNT is the rows the select gave, known once they are read.
    m_session.RowCount = 0;
    auto result =
        std::make_unique<TResultSet>(prepared->Translation.Columns, handle, rc == SQLITE_ROW,
                                     [prepared, session = &m_session](qint64 rows) {
                                         sqlite3_reset(prepared->Statement.Handle());
                                         prepared->InUse = false;
                                         session->RowCount = rows;
                                     });
    if (!m_session.NoCount)
        result->SetCountsRows();
    // Without stream the result is materialized before it is pushed. Every nested Run passes
    // false, so only a top-level SELECT can stream.
    if (!stream)
        result->Materialize();
    PushResult(std::move(result));
}

void TInterpreter::RunChange(const TStatement& statement, TFrame& frame) {
    // A change statement under SET ROWCOUNT is refused as not supported, rather than run on all
    // rows.
    if (m_session.RowLimit > 0)
        throw ServerErrors::NotSupported(
            QStringLiteral("%1 while SET ROWCOUNT limits rows").arg(Verb(statement.Kind)),
            statement.Line);
    auto prepared = m_session.Prepare(frame.Batch, &statement, [&] {
        TTranslator translator(
            m_session.Catalog(), [&](const QString& name) { return VariableType(frame, name); },
            m_session.DatabaseName());
        switch (statement.Kind) {
        case TStatementKind::Insert:
            return translator.Insert(static_cast<const TInsertStatement&>(statement));
        case TStatementKind::Update:
            return translator.Update(static_cast<const TUpdateStatement&>(statement));
        default:
            return translator.Delete(static_cast<const TDeleteStatement&>(statement));
        }
    });
    // The identity check needs the resolved target table, so it runs after translation and before
    // the statement executes.
    if (statement.Kind == TStatementKind::Insert)
        CheckIdentityInsert(static_cast<const TInsertStatement&>(statement),
                            *prepared->Translation.Target);
    Bind(*prepared, frame);
    sqlite3* db = m_session.Db();
    sqlite3_stmt* handle = prepared->Statement.Handle();
    const int rc = sqlite3_step(handle);
    // ChangeError builds SQL Server's error from SQLite's. It receives a callback that resets,
    // rebinds and runs the statement again, and that throws SQLite's own error when the rerun does
    // not finish.
    if (rc != SQLITE_DONE) {
        const TTableMeta& target = *prepared->Translation.Target;
        const EDataError error = ChangeError(db, m_session.Catalog(), target, Verb(statement.Kind),
                                             m_session.DatabaseName(), [&] {
                                                 sqlite3_reset(handle);
                                                 Bind(*prepared, frame);
                                                 if (sqlite3_step(handle) != SQLITE_DONE) {
                                                     sqlite3_reset(handle);
                                                     ThrowSqliteError(db);
                                                 }
                                             });
        sqlite3_reset(handle);
        // A failed insert into a table with an identity column still uses up an identity value.
        if (statement.Kind == TStatementKind::Insert && target.IdentityColumn())
            IdentityUsedByFailedInsert(target);
        throw error;
    }
    // The change count is read before the reset. For an insert that added rows, the last rowid
    // becomes SCOPE_IDENTITY and @@IDENTITY, and the session notes it under the table's storage
    // name.
    const qint64 changes = sqlite3_changes64(db);
    sqlite3_reset(handle);
    if (statement.Kind == TStatementKind::Insert && changes > 0 &&
        prepared->Translation.Target->IdentityColumn()) {
        const qint64 id = sqlite3_last_insert_rowid(db);
        frame.ScopeIdentity = id;
        m_session.Identity = id;
        m_session.NoteIdentity(prepared->Translation.Target->Storage, id);
    }
    m_session.RowCount = changes;
    // With NOCOUNT off, a rows-affected count joins the output. @@ROWCOUNT is set either way.
    if (!m_session.NoCount)
        PushResult(std::make_unique<TResultSet>(changes));
}

void TInterpreter::IdentityUsedByFailedInsert(const TTableMeta& table) {
    // SQLite undid the counter with the row; SQL Server's value stays used.
    TSqliteStatement current(m_session.Db(),
                             QStringLiteral("SELECT coalesce((SELECT seq FROM "
                                            "sqlite_sequence WHERE name = ?1), 0)"));
    current.BindText(1, table.Storage);
    // coalesce makes the query always return a row, so a table with no sqlite_sequence entry
    // yields 0 + 1 = 1. A stored seq of 7 marks 8 as taken.
    const qint64 used = current.Step() ? current.Int(0) + 1 : 1;
    current.Reset();
    m_session.IdentityTaken(table.Storage, used);
}

// ---- definitions --------------------------------------------------------------------------------

void TInterpreter::SchemaChange(const std::function<void()>& body) {
    sqlite3* db = m_session.Db();
    ExecSqlite(db, QStringLiteral("SAVEPOINT __digest_schema"));
    try {
        body();
        m_session.Catalog().Touch();
        ExecSqlite(db, QStringLiteral("RELEASE __digest_schema"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO __digest_schema", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "RELEASE __digest_schema", nullptr, nullptr, nullptr);
        m_session.Catalog().Reload();
        m_session.CatalogChanged();
        throw;
    }
    m_session.Catalog().Reload();
    m_session.CatalogChanged();
}

void TInterpreter::RunCreateTable(const TCreateTableStatement& statement, TFrame& frame) {
    SchemaChange([&] {
        TTranslator translator(
            m_session.Catalog(), [&](const QString& name) { return VariableType(frame, name); },
            m_session.DatabaseName());
        MakeTable(statement, translator);
    });
}

// CreateTable fills meta and returns the SQLite statements. A name that IsTemporaryName accepts
// goes through MakeTemporary and is registered with AddSessionTable instead of AddTable.
void TInterpreter::MakeTable(const TCreateTableStatement& statement, TTranslator& translator) {
    TTableMeta meta;
    QStringList statements = translator.CreateTable(statement, meta);
    const bool temporary = IsTemporaryName(meta.Name);
    if (temporary)
        MakeTemporary(statements, meta);
    for (const QString& sql : statements)
        ExecSqlite(m_session.Db(), sql);
    if (temporary)
        m_session.Catalog().AddSessionTable(meta);
    else
        m_session.Catalog().AddTable(meta);
}

void TInterpreter::RunAlterTable(const TAlterTableStatement& statement, TFrame& frame) {
    SchemaChange([&] {
        TTranslator translator(
            m_session.Catalog(), [&](const QString& name) { return VariableType(frame, name); },
            m_session.DatabaseName());
        const TTableMeta& table = translator.ResolveTable(statement.Table);
        const qint64 tableId = table.Id;
        // The steps run in a fixed order: switch, add constraints, drop constraints, drop columns,
        // alter a column, then add columns. Each later step sees the catalog as the earlier ones
        // left it.
        if (statement.Switch != TAlterTableStatement::TSwitch::None)
            SwitchConstraints(m_session, table, statement);
        AddConstraints(m_session, translator, table, statement);
        // Each step reads the table again: the one before may have changed the catalog.
        const auto current = [&] { return *m_session.Catalog().TableById(tableId); };
        DropConstraints(m_session, translator, current(), statement);
        DropColumns(m_session, current(), statement);
        if (statement.AlterColumn)
            AlterColumn(m_session, translator, current(), statement);
        for (const TColumnDef& column : statement.AddColumns) {
            // The catalog is read again after each column, so the next sees it.
            const TTableMeta& current = *m_session.Catalog().TableById(tableId);
            TColumnMeta meta;
            std::vector<TConstraintMeta> defaults;
            const QString sql = translator.AddColumn(current, column, meta, defaults);
            try {
                ExecSqlite(m_session.Db(), sql);
            } catch (const EDataError& error) {
                // SQLite refuses a non-constant default in ADD COLUMN, and that message becomes a
                // not-supported error. Every other error passes through unchanged.
                if (error.Message().contains(QStringLiteral("non-constant default")))
                    throw ServerErrors::NotSupported(
                        QStringLiteral("a computed default in ALTER TABLE … ADD"));
                throw;
            }
            m_session.Catalog().AddColumn(current, meta);
            for (TConstraintMeta& constraint : defaults)
                m_session.Catalog().AddConstraint(tableId, constraint);
            // Reloading after each column lets the next column's translation see this one.
            m_session.Catalog().Reload();
            m_session.CatalogChanged();
        }
    });
}

// Drops each named table in turn inside one schema change, so a failure on a later name undoes the
// earlier drops. A missing or system table fails unless IF EXISTS is given, and a view fails with
// 3705.
void TInterpreter::RunDropTable(const TDropTableStatement& statement) {
    SchemaChange([&] {
        for (const QStringList& name : statement.Tables) {
            const TTableMeta* table = m_session.Catalog().FindTable(name);
            if (!table || table->System) {
                if (statement.IfExists)
                    continue;
                throw ServerErrors::CannotDropTable(JoinName(name));
            }
            if (table->View)
                throw EDataError(QStringLiteral("Cannot use DROP TABLE with '%1' because '%1' is "
                                                "a view. Use DROP VIEW.")
                                     .arg(JoinName(name)),
                                 3705, 16);
            // A foreign key from another table blocks the drop. A table's reference to itself does
            // not.
            for (const TTableMeta* child : m_session.Catalog().ReferencingTables(table->Id)) {
                if (child->Id == table->Id)
                    continue;
                for (const TConstraintMeta& key : child->Constraints)
                    if (key.Kind == TKeyKind::ForeignKey && key.RefTableId == table->Id)
                        throw ServerErrors::DropReferenced(table->Name, key.Name);
            }
            ExecSqlite(m_session.Db(),
                       QStringLiteral("DROP TABLE ") + TTranslator::Quote(table->Storage));
            m_session.Catalog().DropTable(table->Id);
        }
    });
}

void TInterpreter::RunCreateIndex(const TCreateIndexStatement& statement, TFrame& frame) {
    SchemaChange([&] {
        TTranslator translator(
            m_session.Catalog(), [&](const QString& name) { return VariableType(frame, name); },
            m_session.DatabaseName());
        const TTableMeta& table = translator.ResolveTable(statement.Table);
        TConstraintMeta constraint;
        const QString sql = translator.CreateIndex(statement, table, constraint);
        try {
            ExecSqlite(m_session.Db(), sql);
        } catch (const EDataError&) {
            // Only a constraint failure, judged by the primary result code in the low byte,
            // becomes 1505 about duplicate keys. Other errors are rethrown.
            if ((sqlite3_extended_errcode(m_session.Db()) & 0xFF) != SQLITE_CONSTRAINT)
                throw;
            throw EDataError(QStringLiteral("The CREATE UNIQUE INDEX statement terminated because "
                                            "a duplicate key was found for the object name '%1' "
                                            "and the index name '%2'.")
                                 .arg(table.FullName(), statement.Name),
                             1505, 16);
        }
        // The index is recorded in the catalog only after SQLite has built it.
        m_session.Catalog().AddConstraint(table.Id, constraint);
    });
}

void TInterpreter::RunCreateProcedure(const TCreateProcedureStatement& statement, TFrame& frame) {
    // The procedure must open its batch, because the text kept for it runs from the statement's
    // offset to the end of the batch.
    if (!frame.Batch || frame.Batch->Statements.empty() ||
        frame.Batch->Statements.front().get() != &statement)
        throw EDataError(QStringLiteral("'CREATE/ALTER PROCEDURE' must be the first statement in "
                                        "a query batch."),
                         111, 15);
    const QStringList& parts = statement.Name;
    TProcedureMeta meta;
    meta.Name = parts.last();
    // The owner is the second-to-last name part, or dbo when that part is missing or empty. Any
    // spelling of dbo is normalized, so x.DBO.p gives owner dbo and name p.
    meta.Owner = parts.size() >= 2 && !parts[parts.size() - 2].isEmpty() ? parts[parts.size() - 2]
                                                                         : QStringLiteral("dbo");
    if (IsName(meta.Owner, "dbo"))
        meta.Owner = QStringLiteral("dbo");
    // CallProcedure parses this stored text again on every call.
    meta.Text = frame.Batch->Text.mid(statement.Offset);
    SchemaChange([&] {
        // The name check and the insert share the savepoint, so a clash leaves the catalog
        // unchanged.
        if (m_session.Catalog().ObjectId(meta.Owner + QLatin1Char('.') + meta.Name))
            throw ServerErrors::ObjectExists(meta.Name);
        m_session.Catalog().AddProcedure(meta);
    });
}

void TInterpreter::RunDropProcedure(const TDropProcedureStatement& statement) {
    SchemaChange([&] {
        for (const QStringList& name : statement.Procedures) {
            // A missing name fails with 3701, and the savepoint undoes the procedures already
            // dropped by this statement.
            const TProcedureMeta* procedure = m_session.Catalog().FindProcedure(name);
            if (!procedure)
                throw EDataError(QStringLiteral("Cannot drop the procedure '%1', because it does "
                                                "not exist or you do not have permission.")
                                     .arg(JoinName(name)),
                                 3701, 11);
            m_session.Catalog().DropProcedure(procedure->Id);
        }
    });
}

// ---- session settings and variables -------------------------------------------------------------

void TInterpreter::RunDeclare(const TDeclareStatement& statement, TFrame& frame) {
    for (const TVariableDecl& declaration : statement.Variables) {
        const QString key = declaration.Name.toLower();
        const auto found = frame.Variables.constFind(key);
        // A declaration in a loop runs again each round: it keeps the value, and sets it again
        // when it has an initial one.
        if (found != frame.Variables.constEnd() && found->DeclaredBy != &declaration)
            throw ServerErrors::VariableRedeclared(declaration.Name);
        // A new variable starts as a null QVariant, that is, SQL NULL.
        if (found == frame.Variables.constEnd())
            frame.Variables.insert(key, TVariable{declaration.Type, QVariant(), &declaration});
        // An initial value is converted to the declared type.
        if (declaration.Initial)
            frame.Variables[key].Value = Evaluate(*declaration.Initial, frame, &declaration.Type);
    }
}

void TInterpreter::RunSetVariable(const TSetVariableStatement& statement, TFrame& frame) {
    const TAssignment& assignment = statement.Assignment;
    const QString key = assignment.Target.toLower();
    if (!frame.Variables.contains(key))
        throw ServerErrors::UndeclaredVariable(assignment.Target);
    const TSqlType type = frame.Variables.value(key).Type;
    if (assignment.Operator == QLatin1StringView("=")) {
        // Plain = evaluates the expression with the variable's type as the target.
        frame.Variables[key].Value = Evaluate(*assignment.Value, frame, &type);
        m_session.RowCount = 1; // a simple assignment sets @@ROWCOUNT to 1
        return;
    }
    // set @v += expr and its kin
    auto prepared = m_session.Prepare(frame.Batch, &assignment, [&] {
        TTranslator translator(
            m_session.Catalog(), [&](const QString& name) { return VariableType(frame, name); },
            m_session.DatabaseName());
        // The translator gets only the operator's first character, so += passes + and *= passes *.
        return translator.Compound(assignment.Target, assignment.Operator.left(1),
                                   *assignment.Value, type);
    });
    Bind(*prepared, frame);
    QVariant value;
    // If the query returns no row, the variable becomes NULL.
    if (prepared->Statement.Step())
        value = TResultSet::ValueOf(sqlite3_column_value(prepared->Statement.Handle(), 0));
    prepared->Statement.Reset();
    frame.Variables[key].Value = value;
    m_session.RowCount = 1;
}

void TInterpreter::RunTransaction(const TTransactionStatement& statement) {
    sqlite3* db = m_session.Db();
    m_session.RowCount = 0;
    // Nested BEGINs only raise the count. SQLite's transaction starts only at a BEGIN with a count
    // of 0, outside any procedure, while SQLite is in autocommit. BEGIN IMMEDIATE takes the write
    // lock at once.
    if (statement.Action == QLatin1StringView("begin")) {
        if (m_session.TranCount == 0 && m_depth == 0 && sqlite3_get_autocommit(db))
            ExecSqlite(db, QStringLiteral("BEGIN IMMEDIATE"));
        ++m_session.TranCount;
        return;
    }
    // ROLLBACK inside a trigger fails with 3609.
    if (m_triggerDepth > 0 && statement.Action == QLatin1StringView("rollback"))
        throw EDataError(QStringLiteral("The transaction ended in the trigger. The batch has been "
                                        "aborted."),
                         3609, 16);
    // COMMIT or ROLLBACK with a count of 0 fails with 3902 or 3903, which Run treats as ending the
    // statement only.
    if (m_session.TranCount == 0)
        throw EDataError(QStringLiteral("The %1 TRANSACTION request has no corresponding BEGIN "
                                        "TRANSACTION.")
                             .arg(statement.Action.toUpper()),
                         statement.Action == QLatin1StringView("commit") ? 3902 : 3903, 16);
    if (statement.Action == QLatin1StringView("commit")) {
        // Each COMMIT lowers the count. Only the one that reaches 0 at top level commits SQLite
        // and forgets the identity values saved during the transaction.
        if (--m_session.TranCount == 0 && m_depth == 0 && !sqlite3_get_autocommit(db)) {
            ExecSqlite(db, QStringLiteral("COMMIT"));
            m_session.ForgetIdentities();
        }
        return;
    }
    // ROLLBACK undoes every level at once. The count and the doomed flag are cleared before the
    // procedure check.
    m_session.TranCount = 0;
    m_session.Doomed = false;
    if (m_depth > 0)
        throw ServerErrors::NotSupported(QStringLiteral("ROLLBACK inside a procedure"));
    if (!sqlite3_get_autocommit(db))
        ExecSqlite(db, QStringLiteral("ROLLBACK"));
    // Saved identity counters are restored after SQLite's rollback.
    m_session.RestoreIdentities();
    // Tables made inside the transaction are gone again.
    m_session.Catalog().Reload();
    m_session.CatalogChanged();
}

// ---- procedures ---------------------------------------------------------------------------------

void TInterpreter::RestoreIdentitiesQuietly() {
    // Called while another error is on its way out: that error is the one to report.
    try {
        m_session.RestoreIdentities();
    } catch (const EDataError&) {
    }
}

// Runs body as one unit. It uses a transaction of its own when SQLite is in autocommit, and a
// savepoint inside the open transaction otherwise. On any exception, SQLite's changes and the
// identity values are undone, the catalog is reloaded and the exception is rethrown. On success
// the transaction is committed or the savepoint released.
void TInterpreter::Atomically(const std::function<void()>& body) {
    sqlite3* db = m_session.Db();
    const bool own = sqlite3_get_autocommit(db) != 0;
    ExecSqlite(db,
               own ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT __digest_call"));
    try {
        body();
    } catch (...) {
        if (own) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            RestoreIdentitiesQuietly();
        } else {
            sqlite3_exec(db, "ROLLBACK TO __digest_call", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "RELEASE __digest_call", nullptr, nullptr, nullptr);
            RestoreIdentitiesQuietly();
        }
        m_session.Catalog().Reload();
        m_session.CatalogChanged();
        throw;
    }
    ExecSqlite(db, own ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE __digest_call"));
    if (own)
        m_session.ForgetIdentities();
}

void TInterpreter::RunExec(const TExecStatement& statement, TFrame& frame) {
    // A few system procedures are recognized by their last name part alone, whatever prefix
    // precedes it. Any other name is a stored procedure call. result stays 0 for the system ones,
    // so EXEC @r = sp_columns … stores 0.
    const QString name = statement.Procedure.last();
    QVariant result = 0;
    if (IsName(name, "sp_executesql")) {
        ExecuteSql(statement, frame);
    } else if (IsName(name, "sp_dboption")) {
        RunDbOption(statement, frame);
    } else if (IsName(name, "sp_addtype")) {
        QHash<QString, QString> values;
        for (const auto& [parameter, argument] :
             MatchArguments(statement,
                            {QStringLiteral("@typename"), QStringLiteral("@phystype"),
                             QStringLiteral("@nulltype"), QStringLiteral("@owner")},
                            name))
            values.insert(parameter, Evaluate(*argument->Value, frame).toString());
        // All argument values are read as text. A missing @typename or @phystype fails naming the
        // missing one, and @typename is reported when both are missing.
        if (!values.contains(QStringLiteral("@typename")) ||
            !values.contains(QStringLiteral("@phystype")))
            throw ServerErrors::MissingParameter(name, values.contains(QStringLiteral("@typename"))
                                                           ? QStringLiteral("@phystype")
                                                           : QStringLiteral("@typename"));
        RunAddType(AddTypeCall(values.value(QStringLiteral("@typename")),
                               values.value(QStringLiteral("@phystype")),
                               values.value(QStringLiteral("@nulltype"))));
    } else if (IsName(name, "sp_columns") || IsName(name, "sp_pkeys")) {
        // sp_columns takes @column_name as a fourth parameter; sp_pkeys takes only the first
        // three.
        const bool columns = IsName(name, "sp_columns");
        QStringList parameters = {QStringLiteral("@table_name"), QStringLiteral("@table_owner"),
                                  QStringLiteral("@table_qualifier")};
        if (columns)
            parameters.append(QStringLiteral("@column_name"));
        QHash<QString, QString> values;
        for (const auto& [parameter, argument] : MatchArguments(statement, parameters, name))
            values.insert(parameter, Evaluate(*argument->Value, frame).toString());
        if (!values.contains(QStringLiteral("@table_name")))
            throw ServerErrors::MissingParameter(name, QStringLiteral("@table_name"));
        const QString table = values.value(QStringLiteral("@table_name"));
        const QString owner = values.value(QStringLiteral("@table_owner"));
        PushResult(columns ? ColumnsProcedure(m_session.Catalog(), m_session.DatabaseName(), table,
                                              owner, values.value(QStringLiteral("@column_name")))
                           : PrimaryKeysProcedure(m_session.Catalog(), m_session.DatabaseName(),
                                                  table, owner));
    } else {
        result = CallProcedure(statement, frame);
    }
    // EXEC @r = … stores the return value. @r must already be declared in the caller's frame.
    if (!statement.ReturnVariable.isEmpty()) {
        const QString key = statement.ReturnVariable.toLower();
        if (!frame.Variables.contains(key))
            throw ServerErrors::UndeclaredVariable(statement.ReturnVariable);
        frame.Variables[key].Value = result;
    }
}

QVariant TInterpreter::CallProcedure(const TExecStatement& statement, TFrame& frame) {
    const TProcedureMeta* meta = m_session.Catalog().FindProcedure(statement.Procedure);
    if (!meta) {
        // Another connection may have created it a moment ago.
        m_session.Catalog().Reload();
        m_session.CatalogChanged();
        meta = m_session.Catalog().FindProcedure(statement.Procedure);
    }
    if (!meta)
        throw ServerErrors::UnknownProcedure(JoinName(statement.Procedure));
    // The depth check runs before parsing, so a call past the limit fails with 217 without running
    // anything.
    if (m_depth >= MaxNesting)
        throw EDataError(QStringLiteral("Maximum stored procedure, function, trigger, or view "
                                        "nesting level exceeded (limit 32)."),
                         217, 16);
    const QString procedureName = meta->Name;
    // The stored text is parsed on every call. Its first statement must be the CREATE PROCEDURE,
    // or the call fails as a storage error.
    std::shared_ptr<const TParsedBatch> parsed = m_session.Parse(meta->Text);
    if (parsed->Statements.empty() ||
        parsed->Statements.front()->Kind != TStatementKind::CreateProcedure)
        throw ServerErrors::Storage(
            QStringLiteral("the text of procedure %1 is damaged").arg(procedureName));
    const auto& definition =
        static_cast<const TCreateProcedureStatement&>(*parsed->Statements.front());

    // The callee gets its own frame. It sees only its parameters, not the caller's variables.
    TFrame callee;
    callee.Batch = parsed;
    QStringList names;
    for (const TProcedureParameter& parameter : definition.Parameters)
        names.append(parameter.Name);
    const auto matched = MatchArguments(statement, names, procedureName);
    // Arguments are evaluated in the caller's frame and converted to the parameter's type.
    for (const auto& [name, argument] : matched) {
        for (const TProcedureParameter& parameter : definition.Parameters) {
            if (parameter.Name != name)
                continue;
            callee.Variables.insert(
                name.toLower(),
                TVariable{parameter.Type, Evaluate(*argument->Value, frame, &parameter.Type)});
        }
    }
    // An unmatched parameter takes its default, evaluated in the callee's frame. An OUTPUT
    // parameter without a default starts as NULL. Any other unmatched parameter fails as missing.
    for (const TProcedureParameter& parameter : definition.Parameters) {
        if (callee.Variables.contains(parameter.Name.toLower()))
            continue;
        if (!parameter.Default && !parameter.Output)
            throw ServerErrors::MissingParameter(procedureName, parameter.Name);
        callee.Variables.insert(parameter.Name.toLower(), TVariable{parameter.Type, QVariant()});
        if (parameter.Default)
            callee.Variables[parameter.Name.toLower()].Value =
                Evaluate(*parameter.Default, callee, &parameter.Type);
    }

    // #tables the procedure makes are dropped when it ends.
    const std::vector<qint64> temporaryTables = TemporaryTableIds();
    // SET options a procedure changes last until it returns, as on SQL Server.
    const auto restore =
        qScopeGuard([this, xactAbort = m_session.XactAbort, rowLimit = m_session.RowLimit] {
            m_session.XactAbort = xactAbort;
            m_session.RowLimit = rowLimit;
        });
    // m_depth is raised only while the body runs and is lowered on both paths. Inside, Run
    // therefore rethrows every error, which ends the whole call and lets Atomically undo it.
    Atomically([&] {
        ++m_depth;
        try {
            for (const TStatementPtr& inner : definition.Body) {
                // RETURN sets callee.Returned, and the loop stops at the next statement.
                if (callee.Returned)
                    break;
                Run(*inner, callee, false);
            }
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
    });
    // This line is reached only when the body did not throw.
    DropTemporaryTablesSince(temporaryTables);

    for (const auto& [name, argument] : matched) {
        // A value is copied back only for an argument marked OUTPUT whose expression is a plain
        // variable. The callee's final value replaces the caller's.
        if (!argument->Output || argument->Value->Kind != TExprKind::Variable)
            continue;
        const QString key = argument->Value->Text.toLower();
        if (!frame.Variables.contains(key))
            throw ServerErrors::UndeclaredVariable(argument->Value->Text);
        frame.Variables[key].Value = callee.Variables.value(name.toLower()).Value;
    }
    // No RETURN, or a RETURN without a value or with NULL, gives 0.
    return callee.ReturnValue.isNull() ? QVariant(0) : callee.ReturnValue;
}

// For sp_executesql, the first positional argument or @statement is the text, and the second
// positional argument or @params holds the declarations. All other arguments are values for those
// parameters and must be named.
void TInterpreter::ExecuteSql(const TExecStatement& statement, TFrame& frame) {
    QString text;
    QString definitions;
    bool hasStatement = false;
    std::vector<const TExecArgument*> values;
    size_t position = 0;
    for (const TExecArgument& argument : statement.Arguments) {
        const bool isStatement =
            argument.Name.isEmpty() ? position == 0 : IsName(argument.Name, "@statement");
        const bool isParams =
            argument.Name.isEmpty() ? position == 1 : IsName(argument.Name, "@params");
        if (argument.Name.isEmpty())
            ++position;
        if (isStatement) {
            text = Evaluate(*argument.Value, frame).toString();
            hasStatement = true;
        } else if (isParams) {
            definitions = Evaluate(*argument.Value, frame).toString();
        } else {
            values.push_back(&argument);
        }
    }
    if (!hasStatement)
        throw ServerErrors::MissingParameter(QStringLiteral("sp_executesql"),
                                             QStringLiteral("@statement"));
    // The dynamic batch runs in a new frame and sees only its declared parameters, not the
    // caller's variables.
    TFrame inner;
    inner.Batch = m_session.Parse(text);
    if (!definitions.trimmed().isEmpty()) {
        // The declarations are parsed by putting DECLARE in front, so '@a int, @b nvarchar(10)'
        // must form exactly one DECLARE statement. Anything else is a syntax error.
        auto declared = m_session.Parse(QStringLiteral("declare ") + definitions);
        if (declared->Statements.size() != 1 ||
            declared->Statements.front()->Kind != TStatementKind::Declare)
            throw ServerErrors::Syntax(definitions);
        QStringList names;
        const auto& declaration = static_cast<const TDeclareStatement&>(*declared->Statements[0]);
        for (const TVariableDecl& variable : declaration.Variables) {
            names.append(variable.Name);
            inner.Variables.insert(variable.Name.toLower(), TVariable{variable.Type, QVariant()});
        }
        for (const TExecArgument* argument : values) {
            if (argument->Name.isEmpty())
                throw ServerErrors::NotSupported(
                    QStringLiteral("positional values of sp_executesql parameters"));
            const QString key = argument->Name.toLower();
            if (!inner.Variables.contains(key))
                throw ServerErrors::NotAParameter(argument->Name, QStringLiteral("sp_executesql"));
            const TSqlType type = inner.Variables.value(key).Type;
            inner.Variables[key].Value = Evaluate(*argument->Value, frame, &type);
        }
    } else if (!values.empty()) {
        throw ServerErrors::TooManyArguments(QStringLiteral("sp_executesql"));
    }
    // Each inner statement goes through Run at the caller's m_depth. At top level, a
    // statement-only error is reported and the dynamic batch goes on.
    for (const TStatementPtr& inside : inner.Batch->Statements) {
        if (inner.Returned)
            break;
        Run(*inside, inner, false);
    }
}

} // namespace Digest::Embedded
