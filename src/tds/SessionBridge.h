#pragma once

#include "data/ColumnInfo.h"
#include "embedded/SqlType.h"
#include "tds/ReplyStream.h"
#include "tds/Requests.h"

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Digest {
class EDataError;
class TDriverCursor;
class TRecordBuffer;
namespace Embedded {
class TEmbeddedSession;
}
} // namespace Digest

namespace Digest::Tds {

struct TServerConfig;
struct TWireColumn;

/// The wire form of a result column of the engine, whose declared Type (when known) tells more
/// than the field kind: money from decimal, datetime from datetime2, a time's scale.
TWireColumn EngineWireColumn(TColumnInfo info, const Embedded::TSqlType* type, quint32 version);

/// One client's engine session, and the requests run on it turned into tokens: batches, RPC calls,
/// transaction requests, USE and CREATE DATABASE (which the engine leaves to its host).
class TSessionBridge {
public:
    /// Attention is asked, while a request runs, whether the client has cancelled it.
    TSessionBridge(const TServerConfig& config, std::function<bool()> attention);
    ~TSessionBridge();
    TSessionBridge(const TSessionBridge&) = delete;
    TSessionBridge& operator=(const TSessionBridge&) = delete;

    /// Opens the catalog Name (master when empty). \throws EDataError 4060 for a catalog that is
    /// not there (AdventureWorks and master are made on first use), or a name that is not a plain
    /// file name
    void Open(const QString& name);
    QString Database() const { return m_database; }

    /// Runs a SQLBatch's text; the reply's tokens go to Out.
    void RunBatch(const QString& text, TTokenWriter& out, TReplyStream& reply);
    /// Runs the calls of an RPC request.
    void RunRpc(const std::vector<TRpcCall>& calls, TTokenWriter& out, TReplyStream& reply);
    /// Runs a transaction-manager request.
    void RunTransaction(const TTransactionRequest& request, TTokenWriter& out);

    /// True once a request was cancelled by the client; cleared by TakeAttention().
    bool TakeAttention() { return std::exchange(m_attended, false); }
    /// True when an error of class 20 or more ended the session: the connection is closed.
    bool Fatal() const { return m_fatal; }
    /// From another thread: interrupts the statement running now, for a server that stops.
    void Interrupt();

private:
    /// A DONE token to be written.
    struct TDoneInfo {
        quint16 Status = DoneFinal;
        quint16 Command = 0;
        quint64 Count = 0;
    };
    /// What a call hands back after its results: the procedure's return status and its output
    /// parameters, read from a last select the bridge adds to the call's statements (its first
    /// column named by m_outputMarker), never shown to the client as a result.
    struct TCallReturns {
        std::optional<qint32> Status;  ///< when the call's code reported one
        std::vector<quint16> Ordinals; ///< of each output parameter among the call's parameters
        std::vector<QString> Names;    ///< as RETURNVALUE names them
        bool StatusCaptured = false;   ///< the captured row's second column is the status
        std::vector<TColumnInfo> Columns;
        std::vector<Embedded::TSqlType> Types;
        std::shared_ptr<TRecordBuffer> Row; ///< the captured row, once read
        std::optional<qint32> Handle;       ///< a prepared statement's handle, to be returned
        quint16 HandleOrdinal = 0;
        QString HandleName;
    };
    /// A statement kept by sp_prepare for sp_execute.
    struct TPrepared {
        QString Declarations;
        QString Statement;
    };

    /// Runs Sql with Params, writing results, messages and the DONE (DONEINPROC) tokens of each
    /// statement but the last, whose DONE is left in Last (without MORE) for the caller to write
    /// after what it adds; true when no statement failed. After an attention Last is not set.
    /// With Returns, the bridge's own last select is read into it instead of being sent.
    bool RunStatements(const QString& sql, const std::vector<QVariant>& params, bool inProc,
                       TTokenWriter& out, TReplyStream& reply, TDoneInfo* last,
                       TCallReturns* returns = nullptr);
    static int OnProgress(void* bridge);
    bool StreamRows(TDriverCursor& cursor, TTokenWriter& out, TReplyStream& reply,
                    quint64* rowCount);
    void WriteError(const EDataError& error, TTokenWriter& out);
    void WriteMessages(TTokenWriter& out);
    /// USE or CREATE DATABASE as the whole batch: handled here; false for any other text.
    bool RunDatabaseStatement(const QString& text, TTokenWriter& out);
    bool RunExecuteSql(const TRpcCall& call, TTokenWriter& out, TReplyStream& reply,
                       TCallReturns* returns);
    /// sp_prepare (Execute false) and sp_prepexec.
    bool RunPrepare(const TRpcCall& call, bool execute, TTokenWriter& out, TReplyStream& reply,
                    TCallReturns* returns);
    bool RunPrepared(const TRpcCall& call, TTokenWriter& out, TReplyStream& reply,
                     TCallReturns* returns);
    bool RunUnprepare(const TRpcCall& call, TTokenWriter& out);
    /// Binds the call's parameters from First on to the variables Declarations declares (by
    /// name, else in order), runs Statement after them and asks back the outputs the call wants.
    bool RunBound(const QString& procedure, const QString& declarations, const QString& statement,
                  const TRpcCall& call, size_t first, TTokenWriter& out, TReplyStream& reply,
                  TCallReturns* returns);
    bool RunProcedure(const TRpcCall& call, TTokenWriter& out, TReplyStream& reply,
                      TCallReturns* returns);
    /// The select that reads back Values (variables) at the end of a call's statements.
    QString CaptureSelect(const QStringList& values) const;
    /// RETURNSTATUS and the RETURNVALUE tokens of a call.
    void WriteReturns(const TCallReturns& returns, bool ok, TTokenWriter& out);
    /// The handle of a prepared statement given as the call's parameter Index; 0 (the error
    /// written) when there is none by that handle.
    qint32 PreparedHandle(const TRpcCall& call, size_t index, TTokenWriter& out);
    /// ENVCHANGE for a transaction begun or ended by what just ran.
    void ReportTransaction(bool wasOpen, bool rolledBack, TTokenWriter& out);
    bool InTransaction() const;
    /// Begins the transaction a client asked for, when it first runs a statement in it.
    void StartRequestedTransaction();
    QString DatabasePath(const QString& name) const;
    bool CheckAttention();

    const TServerConfig& m_config;
    std::function<bool()> m_attention;
    std::unique_ptr<Embedded::TEmbeddedSession> m_session;
    std::mutex m_sessionMutex; // guards m_session against Interrupt() from another thread
    QString m_database;
    quint64 m_transaction = 0;     ///< the descriptor told to the client, 0 outside
    quint64 m_nextTransaction = 1; ///< descriptors are never reused within a connection
    /// A transaction manager's begin not yet carried out: the engine's transactions hold the
    /// database's write lock, so a client that keeps one open between statements (autocommit off)
    /// takes it only once it runs something.
    bool m_beginRequested = false;
    QString m_outputMarker; ///< names the column that marks the bridge's own last select
    std::map<qint32, TPrepared> m_prepared;
    qsizetype m_preparedChars = 0; ///< of the kept statements and declarations
    qint32 m_nextHandle = 1;
    bool m_attended = false;
    bool m_fatal = false;
    std::atomic<bool> m_interrupted = false;
    qint64 m_lastPoll = 0;
};

} // namespace Digest::Tds
