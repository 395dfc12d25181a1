#pragma once

#include "embedded/ResultSet.h"
#include "embedded/SqlTree.h"

#include <QHash>
#include <deque>
#include <memory>
#include <optional>

namespace Digest::Embedded {

class TEmbeddedSession;
struct TParsedBatch;
struct TPreparedStatement;

struct TVariable {
    TSqlType Type;
    QVariant Value;
};

/// The scope of a batch or of a procedure call: its variables, "?" values and identity.
struct TFrame {
    std::shared_ptr<const TParsedBatch> Batch; ///< the tree the frame's statements belong to
    QHash<QString, TVariable> Variables;       ///< by lower-case name
    std::vector<QVariant> Parameters;          ///< values of "?", top-level batch only
    QVariant ScopeIdentity;                    ///< SCOPE_IDENTITY()
    bool Returned = false;
    QVariant ReturnValue;
};

/// Runs statements: translated ones on SQLite, procedural ones itself. Results go to a queue in
/// order; a select at the top of a batch streams its rows, others are read into memory.
class TInterpreter {
public:
    TInterpreter(TEmbeddedSession& session, std::deque<std::unique_ptr<TResultSet>>& results);

    /// Runs one statement in Frame. Stream lets a select's rows stay in SQLite until read.
    /// \throws EDataError
    void Run(const TStatement& statement, TFrame& frame, bool stream);

private:
    void RunSelect(const TSelectStatement& statement, TFrame& frame, bool stream);
    void RunChange(const TStatement& statement, TFrame& frame);
    void RunCreateTable(const TCreateTableStatement& statement, TFrame& frame);
    void RunAlterTable(const TAlterTableStatement& statement, TFrame& frame);
    void RunDropTable(const TDropTableStatement& statement);
    void RunCreateIndex(const TCreateIndexStatement& statement, TFrame& frame);
    void RunCreateProcedure(const TCreateProcedureStatement& statement, TFrame& frame);
    void RunDropProcedure(const TDropProcedureStatement& statement);
    void RunSetOption(const TSetOptionStatement& statement);
    void RunDeclare(const TDeclareStatement& statement, TFrame& frame);
    void RunSetVariable(const TSetVariableStatement& statement, TFrame& frame);
    void RunExec(const TExecStatement& statement, TFrame& frame);
    void RunTransaction(const TTransactionStatement& statement);

    /// Calls a stored procedure; its return value.
    QVariant CallProcedure(const TExecStatement& statement, TFrame& frame);
    void ExecuteSql(const TExecStatement& statement, TFrame& frame);
    /// The value of an expression in Frame, converted to Target when given.
    QVariant Evaluate(const TExpr& expr, TFrame& frame, const TSqlType* target = nullptr);
    bool IsTrue(const TExpr& condition, TFrame& frame);
    /// Binds the translation's values from Frame and the session.
    void Bind(TPreparedStatement& prepared, const TFrame& frame);
    /// Runs Body in a transaction of its own (or a savepoint inside the caller's).
    void Atomically(const std::function<void()>& body);
    /// Runs a schema change and the catalog's record of it as one step.
    void SchemaChange(const std::function<void()>& body);

    TEmbeddedSession& m_session;
    std::deque<std::unique_ptr<TResultSet>>& m_results;
    int m_depth = 0; // nesting of procedure calls
};

} // namespace Digest::Embedded
