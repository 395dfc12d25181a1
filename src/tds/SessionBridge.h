#pragma once

#include "tds/ReplyStream.h"
#include "tds/Requests.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Digest {
class EDataError;
class TDriverCursor;
namespace Embedded {
class TEmbeddedSession;
}
} // namespace Digest

namespace Digest::Tds {

struct TServerConfig;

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
    /// Runs Sql with Params, writing results, messages and the DONE (DONEINPROC) tokens of each
    /// statement but the last, whose DONE is left in Last (without MORE) for the caller to write
    /// after what it adds; true when no statement failed. After an attention Last is not set.
    bool RunStatements(const QString& sql, const std::vector<QVariant>& params, bool inProc,
                       TTokenWriter& out, TReplyStream& reply, TDoneInfo* last);
    static int OnProgress(void* bridge);
    bool StreamRows(TDriverCursor& cursor, TTokenWriter& out, TReplyStream& reply,
                    quint64* rowCount);
    void WriteError(const EDataError& error, TTokenWriter& out);
    void WriteMessages(TTokenWriter& out);
    /// USE or CREATE DATABASE as the whole batch: handled here; false for any other text.
    bool RunDatabaseStatement(const QString& text, TTokenWriter& out);
    bool RunExecuteSql(const TRpcCall& call, TTokenWriter& out, TReplyStream& reply);
    bool RunProcedure(const TRpcCall& call, TTokenWriter& out, TReplyStream& reply);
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
    bool m_attended = false;
    bool m_fatal = false;
    std::atomic<bool> m_interrupted = false;
    qint64 m_lastPoll = 0;
};

} // namespace Digest::Tds
