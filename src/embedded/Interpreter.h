#pragma once

#include "data/DataError.h"
#include "embedded/ResultSet.h"
#include "embedded/SqlTree.h"

#include <QHash>
#include <deque>
#include <memory>
#include <optional>

namespace Digest::Embedded {

class TEmbeddedSession;
class TTranslator;
struct TTableMeta;

/// True for a temporary table's name: #name, ##name.
bool IsTemporaryName(const QString& name);
/// Makes the statements that create Meta's table create a TEMP table of the connection.
/// \throws EDataError NotSupported for what a TEMP table cannot keep
void MakeTemporary(QStringList& statements, const TTableMeta& meta);
struct TParsedBatch;
struct TTableMeta;
struct TPreparedStatement;

struct TVariable {
    TSqlType Type;
    QVariant Value;
    const void* DeclaredBy = nullptr; ///< the declaration, so a loop may run it again
};

/// sp_addtype's arguments as the CREATE TYPE they stand for (AliasTypes.cpp). \throws EDataError
TAddTypeStatement AddTypeCall(const QString& name, const QString& type, const QString& nulls);

/// What a batch sends back, in order: a result, a PRINT message, or an error that ended only its
/// statement (the batch went on after it).
struct TBatchOutput {
    std::unique_ptr<TResultSet> Result;
    std::optional<EDataError> Error;
    std::optional<QString> Message;
};

/// The scope of a batch or of a procedure call: its variables, "?" values and identity.
struct TFrame {
    std::shared_ptr<const TParsedBatch> Batch; ///< the tree the frame's statements belong to
    QHash<QString, TVariable> Variables;       ///< by lower-case name
    std::vector<QVariant> Parameters;          ///< values of "?", top-level batch only
    QVariant ScopeIdentity;                    ///< SCOPE_IDENTITY()
    bool Returned = false;
    int Loops = 0;           ///< WHILE loops being run
    bool Breaking = false;   ///< a BREAK leaves the innermost WHILE
    bool Continuing = false; ///< a CONTINUE starts its next round
    QVariant ReturnValue;
};

/// Runs statements: translated ones on SQLite, procedural ones itself. Results go to a queue in
/// order; a select at the top of a batch streams its rows, others are read into memory. An error
/// that SQL Server lets end only its statement (a key violation, an arithmetic error) goes to the
/// queue too, with the statement's changes undone, and the batch goes on.
class TInterpreter {
public:
    TInterpreter(TEmbeddedSession& session, std::deque<TBatchOutput>& output);

    /// Runs one statement in Frame. Stream lets a select's rows stay in SQLite until read.
    /// \throws EDataError for an error that ends the batch
    void Run(const TStatement& statement, TFrame& frame, bool stream);
    /// At the end of a batch: a doomed transaction still open is rolled back, with SQL Server's
    /// 3998 to say so (TryCatch.cpp).
    std::optional<EDataError> EndBatch();

private:
    void RunSelect(const TSelectStatement& statement, TFrame& frame, bool stream);
    void RunChange(const TStatement& statement, TFrame& frame);
    void RunCreateTable(const TCreateTableStatement& statement, TFrame& frame);
    /// Creates Statement's table (a #table as the connection's own) and records it.
    void MakeTable(const TCreateTableStatement& statement, TTranslator& translator);
    void RunAlterTable(const TAlterTableStatement& statement, TFrame& frame);
    void RunDropTable(const TDropTableStatement& statement);
    void RunCreateIndex(const TCreateIndexStatement& statement, TFrame& frame);
    void RunCreateProcedure(const TCreateProcedureStatement& statement, TFrame& frame);
    void RunDropProcedure(const TDropProcedureStatement& statement);
    void RunSetOption(const TSetOptionStatement& statement); // SessionSettings.cpp
    /// SET IDENTITY_INSERT table ON / OFF (IdentityInsert.cpp).
    void SetIdentityInsert(const TSetOptionStatement& statement);
    /// An insert naming an identity column needs IDENTITY_INSERT ON for its table.
    void CheckIdentityInsert(const TInsertStatement& statement, const TTableMeta& target) const;
    void RunDeclare(const TDeclareStatement& statement, TFrame& frame);
    void RunSetVariable(const TSetVariableStatement& statement, TFrame& frame);
    void RunExec(const TExecStatement& statement, TFrame& frame);
    void RunTransaction(const TTransactionStatement& statement);
    /// 3930 for a statement that would write while the transaction is doomed (TryCatch.cpp).
    void RefuseWhenDoomed(const TStatement& statement) const;
    void RunRaiseError(const TRaiseErrorStatement& statement, TFrame& frame); // RaiseError.cpp
    void RunCreateView(const TCreateViewStatement& statement, TFrame& frame); // Views.cpp
    void RunDropView(const TDropViewStatement& statement);                    // Views.cpp
    void RunAddType(const TAddTypeStatement& statement);                      // AliasTypes.cpp
    // Triggers.cpp
    void RunCreateTrigger(const TCreateTriggerStatement& statement, TFrame& frame);
    void RunDropTrigger(const TDropTriggerStatement& statement);
    /// An insert, update or delete, followed by the triggers of its table for it.
    void RunChangeWithTriggers(const TStatement& statement, TFrame& frame);
    void RunDatabase(const TDatabaseStatement& statement); // Databases.cpp
    /// sp_dboption: the options of old scripts that mean nothing for an embedded file.
    void RunDbOption(const TExecStatement& statement, TFrame& frame); // Databases.cpp
    void RunTryCatch(const TTryCatchStatement& statement, TFrame& frame);
    /// SELECT … INTO: the table made from the select's columns, then filled.
    void RunSelectInto(const TSelectStatement& statement, TTranslator& translator, TFrame& frame);
    /// Drops the #tables made since Before held the ids there were: a procedure's, at its end.
    void DropTemporaryTablesSince(const std::vector<qint64>& before);
    std::vector<qint64> TemporaryTableIds() const;
    void RunThrow(const TThrowStatement& statement, TFrame& frame);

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
    /// Keeps the identity value a failed insert into Table took as used.
    void IdentityUsedByFailedInsert(const TTableMeta& table);
    /// RestoreIdentities after an undone call, keeping the error that undid it.
    void RestoreIdentitiesQuietly();
    void RunStatement(const TStatement& statement, TFrame& frame, bool stream);
    void RunWhile(const TWhileStatement& loop, TFrame& frame);
    void Print(const TPrintStatement& statement, TFrame& frame);
    void PushResult(std::unique_ptr<TResultSet> result);

    std::deque<TBatchOutput>& m_output;
    int m_depth = 0;                   // nesting of procedure calls
    int m_triggerDepth = 0;            // nesting of triggers being run
    int m_tryDepth = 0;                // TRY blocks running: every error goes to their CATCH
    bool m_unsupportedFailed = false;  // the error on its way is an unsupported statement's
    bool m_raisedByRaiseError = false; // the error on its way to CATCH came from RAISERROR
};

} // namespace Digest::Embedded
