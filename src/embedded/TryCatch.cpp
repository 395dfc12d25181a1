// BEGIN TRY … END TRY BEGIN CATCH … END CATCH, THROW, and the ERROR_…() functions a CATCH block
// reads.
#include "embedded/EmbeddedSession.h"
#include "embedded/Interpreter.h"
#include "embedded/ParserImpl.h"

namespace Digest::Embedded {

// ---- parsing ------------------------------------------------------------------------------

std::vector<TStatementPtr> TParser::ParseStatementsUntilEnd(const char* word, int line) {
    // Parses statements until END followed by the given word, and consumes both. Running out of
    // tokens first raises a syntax error at the block's starting line.
    std::vector<TStatementPtr> statements;
    SkipSemicolons();
    while (!(IsKeyword("end") && IsKeyword(word, 1))) {
        if (AtEnd())
            throw ServerErrors::SyntaxAtEnd(line);
        statements.push_back(ParseStatement());
        SkipSemicolons();
    }
    Next();
    Next();
    return statements;
}

// Begins at TRY, so BEGIN has already been consumed. The line of the TRY token is used for errors
// in both blocks.
TStatementPtr TParser::ParseTryCatch() {
    const int line = Peek().Line;
    ExpectKeyword("try");
    auto statement = std::make_unique<TTryCatchStatement>();
    statement->Try = ParseStatementsUntilEnd("try", line);
    // Semicolons between END TRY and BEGIN CATCH are allowed.
    SkipSemicolons();
    ExpectKeyword("begin");
    ExpectKeyword("catch");
    statement->Catch = ParseStatementsUntilEnd("catch", line);
    return statement;
}

TStatementPtr TParser::ParseThrow() {
    ExpectKeyword("throw");
    auto statement = std::make_unique<TThrowStatement>();
    // A bare THROW ends at the end of input, a semicolon, the start of the next statement or END;
    // otherwise it needs exactly three comma-separated expressions.
    if (AtEnd() || IsOperator(";") || IsStatementStart() || IsKeyword("end"))
        return statement;
    statement->Number = ParseExpression();
    ExpectOperator(",");
    statement->Message = ParseExpression();
    ExpectOperator(",");
    statement->State = ParseExpression();
    return statement;
}

// ---- running ------------------------------------------------------------------------------

namespace {

/// Errors a CATCH block at the same level never sees: the statement could not be compiled (a
/// name that resolves to nothing), or the engine lacks what it asks for.
bool IsCatchable(const EDataError& error) {
    // These numbers always pass by the CATCH block. Every other error is caught only above
    // severity 10, so a severity-10 error also leaves the TRY.
    switch (error.Number()) {
    case 137:   // undeclared variable
    case 195:   // unknown function
    case 207:   // invalid column
    case 208:   // invalid object
    case 209:   // ambiguous column
    case 4104:  // unbound multi-part name
    case 40001: // not supported here
    case 40002: // the database file failed
        return false;
    default:
        return error.Severity() > 10;
    }
}

} // namespace

void TInterpreter::RunTryCatch(const TTryCatchStatement& statement, TFrame& frame) {
    std::optional<EDataError> caught;
    // m_tryDepth counts TRY parts now running. It drops on both exits before CATCH runs, so CATCH
    // statements run at the outer depth.
    ++m_tryDepth;
    // Cleared first, so it reflects only an error raised inside this TRY.
    m_raisedByRaiseError = false;
    try {
        for (const TStatementPtr& inner : statement.Try) {
            // A RETURN, BREAK or CONTINUE set by an inner statement stops the block, and its flag
            // is left for the enclosing body or loop.
            if (frame.Returned || frame.Breaking || frame.Continuing)
                break;
            Run(*inner, frame, false);
        }
    } catch (const EDataError& error) {
        // An unsupported statement fails as a run-time error does: CATCH sees it.
        if (!IsCatchable(error) && !std::exchange(m_unsupportedFailed, false)) {
            --m_tryDepth;
            throw;
        }
        caught = error;
    }
    --m_tryDepth;
    if (!caught)
        return;
    // The failed statement is undone; a transaction it ran in stays open, committable unless
    // XACT_ABORT dooms it (XACT_STATE() -1: only a rollback is left). RAISERROR dooms nothing.
    if (m_session.XactAbort && m_session.TranCount > 0 && !m_raisedByRaiseError)
        m_session.Doomed = true;
    m_raisedByRaiseError = false;
    // LastError takes the caught number before any CATCH statement runs.
    m_session.LastError = caught->Number();
    std::optional<EDataError>& current = m_session.Context().CaughtError;
    // The caught error replaces the context's current one. The outer one is restored when CATCH
    // ends normally or by any exception, so a THROW in a nested CATCH rethrows the innermost
    // error.
    const std::optional<EDataError> outer = std::exchange(current, caught);
    try {
        for (const TStatementPtr& inner : statement.Catch) {
            if (frame.Returned || frame.Breaking || frame.Continuing)
                break;
            Run(*inner, frame, false);
        }
    } catch (...) {
        current = outer;
        throw;
    }
    current = outer;
}

void TInterpreter::RefuseWhenDoomed(const TStatement& statement) const {
    // SELECT INTO, COMMIT and the listed DML and DDL kinds count as writes and raise 3930.
    // ROLLBACK, a plain SELECT and every other kind pass.
    bool writes = false;
    switch (statement.Kind) {
    case TStatementKind::Select:
        writes = !static_cast<const TSelectStatement&>(statement).Select->Into.isEmpty();
        break;
    case TStatementKind::Transaction:
        writes = static_cast<const TTransactionStatement&>(statement).Action ==
                 QLatin1StringView("commit");
        break;
    case TStatementKind::Insert:
    case TStatementKind::Update:
    case TStatementKind::Delete:
    case TStatementKind::CreateTable:
    case TStatementKind::AlterTable:
    case TStatementKind::DropTable:
    case TStatementKind::CreateIndex:
    case TStatementKind::CreateProcedure:
    case TStatementKind::DropProcedure:
    case TStatementKind::CreateView:
    case TStatementKind::DropView:
    case TStatementKind::AddType:
    case TStatementKind::CreateTrigger:
    case TStatementKind::DropTrigger:
    case TStatementKind::Database:
        writes = true;
        break;
    default:
        break;
    }
    if (writes)
        throw EDataError(QStringLiteral("The current transaction cannot be committed and cannot "
                                        "support operations that write to the log file. Roll back "
                                        "the transaction."),
                         3930, 16);
}

// Without a doomed transaction nothing happens. Otherwise it rolls back and returns error 3998
// rather than throwing it.
std::optional<EDataError> TInterpreter::EndBatch() {
    if (!m_session.Doomed)
        return std::nullopt;
    TTransactionStatement rollback;
    rollback.Action = QStringLiteral("rollback");
    RunTransaction(rollback);
    return EDataError(QStringLiteral("Uncommittable transaction is detected at the end of the "
                                     "batch. The transaction is rolled back."),
                      3998, 16, 2);
}

void TInterpreter::RunThrow(const TThrowStatement& statement, TFrame& frame) {
    // A bare THROW rethrows the error of the innermost running CATCH; outside any CATCH it raises
    // 10704.
    if (!statement.Number) {
        const std::optional<EDataError>& caught = m_session.Context().CaughtError;
        if (!caught)
            throw EDataError(QStringLiteral("THROW without parameters should be used inside a "
                                            "CATCH block."),
                             10704, 15);
        throw *caught;
    }
    const QVariant number = Evaluate(*statement.Number, frame);
    const QVariant message = Evaluate(*statement.Message, frame);
    const QVariant state = Evaluate(*statement.State, frame);
    // The range check is done in 64 bits, so 3000000000 fails with 35100 instead of wrapping. NULL
    // fails, and so does text that does not convert, since it becomes 0.
    const qint64 value = number.toLongLong();
    if (number.isNull() || value < 50000 || value > INT32_MAX)
        throw EDataError(QStringLiteral("Error number %1 in the THROW statement is outside the "
                                        "valid range. Specify an error number in the valid range "
                                        "of 50000 to 2147483647.")
                             .arg(number.isNull() ? QStringLiteral("NULL") : number.toString()),
                         35100, 16);
    const qint64 stateValue = state.toLongLong();
    // The state must be 0 to 255; 256 or NULL raises 35101.
    if (state.isNull() || stateValue < 0 || stateValue > 255)
        throw EDataError(QStringLiteral("The state %1 given in the THROW statement is outside "
                                        "the valid range. Specify a state in the valid range of "
                                        "0 to 255.")
                             .arg(state.isNull() ? QStringLiteral("NULL") : state.toString()),
                         35101, 16);
    // A THROW always has severity 16 and carries the line of the THROW statement.
    throw EDataError(message.toString(), static_cast<int>(value), 16, static_cast<int>(stateValue),
                     statement.Line);
}

} // namespace Digest::Embedded
