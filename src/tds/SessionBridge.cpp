/*
 * Bridges one client connection's requests to an embedded engine session. It opens a catalog as a
 * database file, runs SQL batches and the statements built for RPC calls, and streams their
 * results as tokens. It also turns begin, commit, rollback and save requests into engine
 * statements, with the matching environment changes. A running statement is stopped through the
 * engine's progress handler, which polls the attention callback, or through Interrupt; after that
 * m_attended or m_interrupted stops further output, and an error of fatal class sets m_fatal. Open
 * must have succeeded before a batch, RPC or transaction request, which use m_session directly,
 * and m_sessionMutex guards replacing and destroying m_session against Interrupt.
 */
#include "tds/SessionBridge.h"

#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "data/Driver.h"
#include "data/RecordBuffer.h"
#include "embedded/DatabaseFile.h"
#include "embedded/EmbeddedSession.h"
#include "tds/ServerConfig.h"
#include "tds/WireTypes.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <chrono>
#include <optional>
#include <sqlite3.h>

namespace Digest::Tds {

namespace {

constexpr int ProgressSteps = 1000;     // virtual machine steps between looks at the clock
constexpr qint64 AttentionPollMs = 50;  // how often a running statement looks for a cancel
constexpr qsizetype RowsPerFetch = 256; // rows read from the engine at a time
// An error of this class or higher sets m_fatal, which stops the current request.
constexpr int FatalClass = 20;

// A steady clock, so the attention poll interval is not thrown off by changes to the wall clock.
qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The name becomes part of a file path, so path separators, a colon, control characters, a leading
// dot and names over 128 characters are refused. Example: "../x" fails on its leading dot, while
// "sales" passes.
bool IsPlainName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.size() > 128)
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    return true;
}

// These catalogs open even when no file exists yet; any other name needs its file.
bool MadeOnFirstUse(const QString& name) {
    return name.compare(u"master", Qt::CaseInsensitive) == 0 ||
           name.compare(u"AdventureWorks", Qt::CaseInsensitive) == 0;
}

EDataError CannotOpen(const QString& name) {
    return EDataError(
        QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.")
            .arg(name),
        4060, 11);
}

// Strips one pair of enclosing brackets: "[my db]" becomes "my db".
QString Unbracket(const QString& name) {
    if (name.startsWith(u'[') && name.endsWith(u']'))
        return name.mid(1, name.size() - 2);
    return name;
}

// Eight bytes, least significant first: 1 gives 01 00 00 00 00 00 00 00.
QByteArray Descriptor(quint64 value) {
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace

// Picks the wire type from the engine's declared column type where the plain column kind would
// lose it: money, real, the date and time types, and the large text and image types. Any other
// type, or no type at all, is sent by its kind.
TWireColumn EngineWireColumn(TColumnInfo info, const Embedded::TSqlType* type, quint32 version) {
    if (!type)
        return WireColumn(info, version);
    using Embedded::TBaseType;
    TDeclaredType declared = TDeclaredType::AsKind;
    switch (type->Base) {
    case TBaseType::Money:
        declared = TDeclaredType::Money;
        break;
    case TBaseType::SmallMoney:
        declared = TDeclaredType::SmallMoney;
        break;
    case TBaseType::Real:
        declared = TDeclaredType::Real;
        break;
    case TBaseType::DateTime:
        declared = TDeclaredType::DateTime;
        break;
    case TBaseType::SmallDateTime:
        declared = TDeclaredType::SmallDateTime;
        break;
    case TBaseType::DateTime2:
    case TBaseType::Time:
        declared = type->Base == TBaseType::Time ? TDeclaredType::Time : TDeclaredType::DateTime2;
        info.Scale = type->Scale; // the digits of the second's fraction
        break;
    case TBaseType::Text:
        declared = TDeclaredType::Text;
        break;
    case TBaseType::NText:
        declared = TDeclaredType::NText;
        break;
    case TBaseType::Image:
        declared = TDeclaredType::Image;
        break;
    default:
        break;
    }
    return WireColumn(info, version, declared);
}

TSessionBridge::TSessionBridge(const TServerConfig& config, std::function<bool()> attention)
    : m_config(config)
    , m_attention(std::move(attention))
    // Unguessable, so no select of the client's is ever taken for the bridge's own.
    , m_outputMarker(QStringLiteral("digest output %1")
                         .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))) {
}

// Locks so that Interrupt never reaches a session while it is being destroyed.
TSessionBridge::~TSessionBridge() {
    const std::lock_guard lock(m_sessionMutex);
    // An open transaction ends undone as the session closes.
    m_session.reset();
}

QString TSessionBridge::DatabasePath(const QString& name) const {
    return Embedded::CatalogFile(m_config.DataDir, name);
}

// Opens the named catalog, or master when none is given, and makes it the current database,
// replacing any open session. Throws the error from CannotOpen, number 4060, for a name that is
// not plain, or whose file is missing when the name is not made on first use.
void TSessionBridge::Open(const QString& requested) {
    const QString name = requested.isEmpty() ? QStringLiteral("master") : requested;
    if (!IsPlainName(name))
        throw CannotOpen(name);
    const QString path = DatabasePath(name);
    if (!QFileInfo::exists(path) && !MadeOnFirstUse(name))
        throw CannotOpen(name);
    TConnectionString connection;
    connection.SetValue(QStringLiteral("Data Source"), QStringLiteral("(embedded)"));
    connection.SetValue(QStringLiteral("AttachDbFilename"), path);
    connection.SetValue(QStringLiteral("Initial Catalog"), name);
    std::unique_ptr<TDriverSession> opened = OpenEmbeddedSession(connection);
    // The driver returns a generic session; the bridge needs the embedded one for its engine
    // handle and transaction count.
    auto* embedded = dynamic_cast<Embedded::TEmbeddedSession*>(opened.get());
    if (!embedded)
        throw EDataError(QStringLiteral("The embedded engine did not open %1.").arg(name));
    // Ownership moves from the generic pointer to the typed one, so the session is deleted only
    // once.
    opened.release();
    std::unique_ptr<Embedded::TEmbeddedSession> session(embedded);
    // The handler receives this bridge as its argument, so the session must not outlive the
    // bridge; the destructor resets it first.
    sqlite3_progress_handler(session->Db(), ProgressSteps, &TSessionBridge::OnProgress, this);
    // The lock covers only the swap, so Interrupt sees either the old session or the new one.
    const std::lock_guard lock(m_sessionMutex);
    m_session = std::move(session);
    m_database = name;
}

// The flag is set before taking the lock, so CheckAttention stops the work even when no session is
// open.
void TSessionBridge::Interrupt() {
    m_interrupted = true;
    const std::lock_guard lock(m_sessionMutex);
    if (m_session)
        sqlite3_interrupt(m_session->Db());
}

// A nonzero return makes the engine abort the running statement.
int TSessionBridge::OnProgress(void* bridge) {
    return static_cast<TSessionBridge*>(bridge)->CheckAttention() ? 1 : 0;
}

// Returns true once a cancel is seen and keeps returning true, since nothing here clears
// m_attended. The attention callback is asked at most once per AttentionPollMs; calls between
// polls return false unless a flag is already set.
bool TSessionBridge::CheckAttention() {
    if (m_attended || m_interrupted)
        return true;
    const qint64 now = NowMs();
    if (now - m_lastPoll < AttentionPollMs)
        return false;
    m_lastPoll = now;
    if (m_attention())
        m_attended = true;
    return m_attended;
}

// A begin request not yet started in the engine counts as open.
bool TSessionBridge::InTransaction() const {
    return m_beginRequested || (m_session && m_session->TranCount > 0);
}

// The flag is cleared before BEGIN runs, so a BEGIN that throws is not tried again later. Every
// result is read so the statement completes.
void TSessionBridge::StartRequestedTransaction() {
    if (!m_beginRequested)
        return;
    m_beginRequested = false;
    auto cursor = m_session->Execute(QStringLiteral("BEGIN TRANSACTION"), {});
    while (cursor->NextResult()) {
    }
}

void TSessionBridge::ReportTransaction(bool wasOpen, bool rolledBack, TTokenWriter& out) {
    // Example: TranCount 2 while the engine is back in autocommit means the engine's transaction
    // is gone, so the count is reset and the end is reported as a rollback.
    if (m_session && m_session->TranCount > 0 && sqlite3_get_autocommit(m_session->Db())) {
        // The engine's transaction ended beneath it (an interrupted change undoes it).
        m_session->TranCount = 0;
        rolledBack = true;
    }
    const bool open = InTransaction();
    // Only a change between before and after is reported. An opening gets a fresh 8-byte
    // descriptor; a closing sends the old descriptor and clears it.
    if (!wasOpen && open) {
        m_transaction = m_nextTransaction++;
        out.EnvChangeBytes(TEnvChange::BeginTransaction, Descriptor(m_transaction), {});
    } else if (wasOpen && !open) {
        out.EnvChangeBytes(rolledBack ? TEnvChange::RollbackTransaction
                                      : TEnvChange::CommitTransaction,
                           {}, Descriptor(m_transaction));
        m_transaction = 0;
    }
}

void TSessionBridge::WriteError(const EDataError& error, TTokenWriter& out) {
    TServerMessage message;
    // An error with no number is sent as 50000.
    message.Number = error.Number() != 0 ? error.Number() : 50000;
    message.Class = error.Severity();
    message.State = error.State();
    message.Line = error.Line();
    message.Text = error.Message();
    out.Message(message, true);
    if (message.Class >= FatalClass)
        m_fatal = true;
}

// Queued engine messages go out as informational, with class 0.
void TSessionBridge::WriteMessages(TTokenWriter& out) {
    if (!m_session)
        return;
    for (const QString& text : m_session->TakeMessages()) {
        TServerMessage message;
        message.Text = text;
        message.Class = 0;
        out.Message(message, false);
    }
}

// Sends the column metadata, then the rows in chunks of RowsPerFetch, sending the reply after each
// chunk. Returns false when a cancel is seen, leaving the remaining rows unread. rowCount grows by
// the rows sent.
bool TSessionBridge::StreamRows(TDriverCursor& cursor, TTokenWriter& out, TReplyStream& reply,
                                quint64* rowCount) {
    const std::vector<TColumnInfo> columns = cursor.Columns();
    const std::vector<Embedded::TSqlType> types = Embedded::ColumnTypes(cursor);
    std::vector<TWireColumn> wire;
    wire.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        wire.push_back(
            EngineWireColumn(columns[i], i < types.size() ? &types[i] : nullptr, out.Version()));
    WriteColumnMetadata(out.Out(), wire, out.Version());
    TRecordBuffer rows(columns);
    bool more = true;
    while (more) {
        more = cursor.Fetch(rows, RowsPerFetch);
        for (qsizetype r = 0; r < rows.RowCount(); ++r)
            WriteRow(out.Out(), wire, rows, r);
        *rowCount += quint64(rows.RowCount());
        rows.Clear();
        reply.SendFull();
        if (CheckAttention())
            return false;
    }
    return true;
}

// Runs one SQL text and writes the tokens of each result. Each DONE is held in pending and written
// only when something follows, flagged DoneMore; the last one is handed back through last so the
// caller can close it with its own flags. A result set whose first column is named with the output
// marker is not sent but kept in returns. Returns false when any statement failed.
bool TSessionBridge::RunStatements(const QString& sql, const std::vector<QVariant>& params,
                                   bool inProc, TTokenWriter& out, TReplyStream& reply,
                                   TDoneInfo* last, TCallReturns* returns) {
    const TDoneKind kind = inProc ? TDoneKind::DoneInProc : TDoneKind::Done;
    std::optional<TDoneInfo> pending;
    bool ok = true;
    const auto flush = [&](bool more) {
        if (pending)
            out.Done(kind, quint16(pending->Status | (more ? DoneMore : 0)), pending->Command,
                     pending->Count);
        pending.reset();
    };
    // The failed statement gets a DONE flagged DoneError, held back like the others.
    const auto fail = [&](const EDataError& error) {
        flush(true);
        WriteMessages(out);
        if (m_attended || m_interrupted)
            return; // the statement was stopped on request: its error is not the client's
        WriteError(error, out);
        pending = TDoneInfo{DoneError, 0, 0};
        ok = false;
    };
    const auto failOther = [&](const std::exception& error) {
        fail(EDataError(QString::fromUtf8(error.what()), 50000, 16));
    };

    // Restarts the poll clock, so the first attention poll comes one interval after the statements
    // start.
    m_lastPoll = NowMs();
    std::unique_ptr<TDriverCursor> cursor;
    try {
        cursor = m_session->Execute(sql, params);
    } catch (const EDataError& error) {
        fail(error);
    } catch (const std::exception& error) {
        failOther(error);
    }
    // A fatal error ends the loop before the next result.
    while (cursor && !m_fatal) {
        try {
            if (!m_session->Messages.isEmpty())
                flush(true);
            WriteMessages(out);
            std::vector<TColumnInfo> columns;
            if (returns && cursor->HasColumns())
                columns = cursor->Columns();
            if (!columns.empty() && columns[0].Name == m_outputMarker) {
                // The bridge's own select: its row goes back as the call's returns.
                returns->Types = Embedded::ColumnTypes(*cursor);
                returns->Row = std::make_shared<TRecordBuffer>(columns);
                returns->Columns = std::move(columns);
                // Reads until the cursor reports no more rows, leaving the captured row in
                // returns->Row.
                while (cursor->Fetch(*returns->Row, 1)) {
                }
            } else if (cursor->HasColumns()) {
                flush(true);
                quint64 count = 0;
                const bool whole = StreamRows(*cursor, out, reply, &count);
                // DoneCount is set only when the engine reports an affected-row count, but the
                // count sent is the number of rows streamed.
                pending = TDoneInfo{quint16(cursor->RowsAffected() >= 0 ? DoneCount : 0),
                                    CommandSelect, count};
                if (!whole)
                    break;
            } else if (cursor->RowsAffected() >= 0) {
                flush(true);
                pending = TDoneInfo{DoneCount, 0, quint64(cursor->RowsAffected())};
            }
        } catch (const EDataError& error) {
            fail(error);
        } catch (const std::exception& error) {
            failOther(error);
        }
        // Also checked between results, so a cancel stops before the next statement's result.
        if (CheckAttention())
            break;
        try {
            if (!cursor->NextResult())
                break;
        } catch (const EDataError& error) {
            fail(error);
        } catch (const std::exception& error) {
            failOther(error);
        }
    }
    cursor.reset();
    if (!m_session->Messages.isEmpty())
        flush(true);
    WriteMessages(out);
    // After a cancel, the held DONE goes out with DoneMore and last is left as it was.
    if (m_attended) {
        flush(true);
        return ok;
    }
    *last = pending.value_or(TDoneInfo{});
    return ok;
}

// Runs one SQL batch. A lone USE or CREATE DATABASE is handled on its own; anything else runs
// through RunStatements. It then reports a database change made inside the batch and any
// transaction opened or closed, and ends with a DONE built from the last result.
void TSessionBridge::RunBatch(const QString& text, TTokenWriter& out, TReplyStream& reply) {
    if (RunDatabaseStatement(text, out))
        return;
    // Taken before the requested BEGIN starts, so a begin already reported is not reported again.
    const bool wasOpen = InTransaction();
    TDoneInfo last;
    try {
        StartRequestedTransaction();
    } catch (const EDataError& error) {
        WriteError(error, out);
        out.Done(TDoneKind::Done, DoneError, 0, 0);
        return;
    }
    RunStatements(text, {}, false, out, reply, &last);
    if (m_attended)
        return;
    if (m_session && m_session->DatabaseName() != m_database) { // a USE inside the batch
        const QString old = std::exchange(m_database, m_session->DatabaseName());
        out.EnvChange(TEnvChange::Database, m_database, old);
    }
    // The batch counts as rolled back when its text contains "rollback" anywhere, in any case;
    // this only picks which kind of end is reported when the transaction closed.
    ReportTransaction(wasOpen, text.contains(u"rollback", Qt::CaseInsensitive), out);
    out.Done(TDoneKind::Done, last.Status, last.Command, last.Count);
}

// Handles a batch that is exactly one USE or CREATE DATABASE statement, with an optional
// semicolon, writes its own DONE and returns true. Any other text returns false without writing
// anything.
bool TSessionBridge::RunDatabaseStatement(const QString& text, TTokenWriter& out) {
    // One of each per thread: every connection runs on a thread of its own.
    thread_local const QRegularExpression use(
        QStringLiteral("^\\s*use\\s+(\\[[^\\]]+\\]|[A-Za-z0-9_#@$]+)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    thread_local const QRegularExpression create(
        QStringLiteral("^\\s*create\\s+database\\s+(\\[[^\\]]+\\]|[A-Za-z0-9_#@$]+)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch useMatch = use.match(text);
    const QRegularExpressionMatch createMatch = create.match(text);
    if (!useMatch.hasMatch() && !createMatch.hasMatch())
        return false;
    try {
        if (useMatch.hasMatch()) {
            const QString name = Unbracket(useMatch.captured(1));
            // Each catalog is its own engine session: a transaction cannot follow the switch.
            if (InTransaction())
                throw EDataError(QStringLiteral("USE cannot change the database while a "
                                                "transaction is open on this connection."),
                                 40001, 16);
            const QString old = m_database;
            try {
                Open(name);
            } catch (const EDataError& error) {
                // Only the cannot-open error is reworded to the missing-database message; other
                // errors pass through unchanged.
                if (error.Number() != 4060)
                    throw;
                throw EDataError(QStringLiteral("Database '%1' does not exist. Make sure that the "
                                                "name is entered correctly.")
                                     .arg(name),
                                 911, 16);
            }
            // Reported only after Open succeeded, so a failed USE keeps the old database and
            // writes no change.
            out.EnvChange(TEnvChange::Database, m_database, old);
            TServerMessage changed;
            changed.Number = 5701;
            changed.Text = QStringLiteral("Changed database context to '%1'.").arg(m_database);
            out.Message(changed, false);
        } else {
            const QString name = Unbracket(createMatch.captured(1));
            if (!IsPlainName(name))
                throw EDataError(
                    QStringLiteral("The database name '%1' is not a plain file name.").arg(name),
                    40001, 16);
            const QString path = DatabasePath(name);
            if (QFileInfo::exists(path))
                throw EDataError(QStringLiteral("Database '%1' already exists. Choose a different "
                                                "database name.")
                                     .arg(name),
                                 1801, 16);
            // A session on the new path is opened and closed at once; the connection stays on its
            // current database.
            Embedded::TEmbeddedSession made(path, name);
        }
        out.Done(TDoneKind::Done, DoneFinal, 0, 0);
    } catch (const EDataError& error) {
        WriteError(error, out);
        out.Done(TDoneKind::Done, DoneError, 0, 0);
    }
    return true;
}

// Carries out one transaction-manager request and ends it with a DONE, or with an error and a DONE
// flagged DoneError. Each statement run reports its own transaction change through
// ReportTransaction, comparing before with after.
void TSessionBridge::RunTransaction(const TTransactionRequest& request, TTokenWriter& out) {
    const bool rollback = request.Kind == TTransactionRequest::Rollback;
    const auto run = [&](const QString& sql) {
        const bool wasOpen = InTransaction();
        auto cursor = m_session->Execute(sql, {});
        while (cursor->NextResult()) {
        }
        cursor.reset();
        ReportTransaction(wasOpen, rollback, out);
    };
    // With no transaction open, BEGIN is only recorded and reported at once, and the engine starts
    // it when the next batch or RPC runs. With a transaction already open, BEGIN runs now and
    // nests.
    const auto requestBegin = [&] {
        const bool wasOpen = InTransaction();
        if (wasOpen) {
            run(QStringLiteral("BEGIN TRANSACTION"));
            return;
        }
        m_beginRequested = true;
        ReportTransaction(false, false, out);
    };
    try {
        switch (request.Kind) {
        case TTransactionRequest::Begin:
            requestBegin();
            break;
        case TTransactionRequest::Commit:
        case TTransactionRequest::Rollback:
            // Ending a begin that never reached the engine only reports the end.
            if (m_beginRequested) {
                // Nothing ran in it: there is nothing to undo or keep.
                m_beginRequested = false;
                ReportTransaction(true, rollback, out);
            } else if (rollback || m_session->TranCount <= 1) {
                // The whole transaction ends, however deeply the client nested it.
                run(rollback ? QStringLiteral("ROLLBACK TRANSACTION")
                             : QStringLiteral("COMMIT TRANSACTION"));
            } else {
                // Example: at TranCount 3, COMMIT runs three times; only the last one closes the
                // transaction, so only it reports a commit.
                while (m_session->TranCount > 0)
                    run(QStringLiteral("COMMIT TRANSACTION"));
            }
            if (request.BeginAfter)
                requestBegin();
            break;
        case TTransactionRequest::Save:
            // A savepoint needs a transaction in the engine, so a pending begin starts first.
            StartRequestedTransaction();
            // Closing brackets in the name are doubled so it stays one bracketed name: "a]b"
            // becomes [a]]b].
            run(QStringLiteral("SAVE TRANSACTION [%1]")
                    .arg(QString(request.Name).replace(QStringLiteral("]"), QStringLiteral("]]"))));
            break;
        default:
            throw EDataError(QStringLiteral("The transaction manager request %1 is not "
                                            "supported.")
                                 .arg(request.Kind),
                             40001, 16);
        }
        WriteMessages(out);
        out.Done(TDoneKind::Done, DoneFinal, 0, 0);
    } catch (const EDataError& error) {
        WriteMessages(out);
        WriteError(error, out);
        out.Done(TDoneKind::Done, DoneError, 0, 0);
    }
}

} // namespace Digest::Tds
