#include "embedded/EmbeddedSession.h"

#include "data/ConnectionString.h"
#include "embedded/DatabaseFile.h"
#include "embedded/DatabaseList.h"
#include "embedded/Functions.h"
#include "embedded/Interpreter.h"
#include "embedded/Parser.h"
#include "embedded/ServerErrors.h"
#include "embedded/Translator.h"
#include "sample/SampleDatabase.h"

#include <QFileInfo>
#include <deque>
#include <optional>

namespace Digest {

namespace Embedded {

namespace {

/// A column's default translated again from the text it was written as.
QString DefaultSql(const TCatalog& catalog, const TColumnMeta& column) {
    // The stored default is wrapped in a select so the ordinary batch parser reads it as one
    // select item.
    const std::vector<TStatementPtr> batch =
        ParseBatch(QStringLiteral("select ") + column.DefaultText);
    const auto* select = batch.size() == 1 && batch[0]->Kind == TStatementKind::Select
                             ? static_cast<const TSelectStatement*>(batch[0].get())
                             : nullptr;
    // Anything but a single select with one expression item means the stored text is not a lone
    // expression.
    if (!select || select->Select->Items.size() != 1 || !select->Select->Items[0].Expr)
        throw ServerErrors::Storage(
            QStringLiteral("the default of column %1 cannot be read").arg(column.Name));
    // The lookup passed here finds no type for any name.
    TTranslator translator(
        catalog, [](const QString&) { return std::optional<TSqlType>(); }, QString());
    // The column's own type guides the translation, whose SQL starts with "SELECT "; mid drops
    // those seven characters, so "SELECT 0" would leave "0".
    return translator.Scalar(*select->Select->Items[0].Expr, &column.Type)
        .Sql.mid(QStringLiteral("SELECT ").size());
}

/// A check of Table translated again from the text it was written as.
QString CheckSql(const TCatalog& catalog, const TTableMeta& table, const QString& check) {
    // The check is put in a where clause so the parser reads it as a condition.
    const std::vector<TStatementPtr> batch = ParseBatch(QStringLiteral("select 1 where ") + check);
    const auto* select = batch.size() == 1 && batch[0]->Kind == TStatementKind::Select
                             ? static_cast<const TSelectStatement*>(batch[0].get())
                             : nullptr;
    if (!select || !select->Select->Where)
        throw ServerErrors::Storage(
            QStringLiteral("a check of table %1 cannot be read").arg(table.Name));
    TTranslator translator(
        catalog, [](const QString&) { return std::optional<TSqlType>(); }, QString());
    return translator.CheckCondition(table, *select->Select->Where);
}

// When a cache reaches its cap it is cleared whole rather than losing one entry.
constexpr qsizetype MaxCachedBatches = 512;
constexpr qsizetype MaxCachedStatements = 4096;

/// The cursor over one batch: it runs the batch's statements as their results are asked for.
class TEmbeddedCursor : public TDriverCursor {
public:
    // m_output is declared before m_interpreter, so the deque already exists when the interpreter
    // is given it.
    TEmbeddedCursor(TEmbeddedSession& session, std::shared_ptr<const TParsedBatch> batch,
                    std::vector<QVariant> params)
        : m_session(session)
        , m_interpreter(session, m_output) {
        m_frame.Batch = std::move(batch);
        m_frame.Parameters = std::move(params);
    }

    bool HasColumns() const override { return m_current && m_current->HasColumns(); }

    std::vector<TColumnInfo> Columns() const override {
        return m_current ? m_current->Columns() : std::vector<TColumnInfo>();
    }

    std::vector<TSqlType> ColumnTypes() const {
        return m_current ? m_current->ColumnTypes() : std::vector<TSqlType>();
    }

    void FetchAll(TRecordBuffer& into) override {
        if (m_current && m_current->HasColumns())
            m_current->FetchAll(into);
    }

    bool Fetch(TRecordBuffer& into, qsizetype maxRows) override {
        return m_current && m_current->HasColumns() && m_current->Fetch(into, maxRows);
    }

    qint64 RowsAffected() const override { return m_current ? m_current->RowsAffected() : -1; }

    // An error Start held back is thrown here first; the call after that moves on to the next
    // result.
    bool NextResult() override {
        if (m_deferred) {
            const EDataError error = *m_deferred;
            m_deferred.reset();
            throw error;
        }
        return Advance();
    }

    /// Runs the batch up to its first result. A first statement that failed while the batch
    /// went on leaves the cursor on an empty result, its error coming with the next one, so the
    /// caller still reaches what followed. \throws EDataError
    void Start() {
        try {
            // An error with nothing queued before it escapes to Execute; otherwise the queued
            // result is shown first.
            Advance();
        } catch (const EDataError& error) {
            if (m_output.empty())
                throw;
            m_deferred = error;
        }
    }

    /// Runs statements until the next result is there. Once a statement has failed, the rest of
    /// the batch runs at once, as the server finishes a batch whether or not the client reads on.
    bool Advance() {
        // The previous result is dropped before any further statement runs.
        m_current.reset();
        const auto& statements = m_frame.Batch->Statements;
        try {
            // Messages alone do not stop the loop; Last tells the interpreter which statement ends
            // the batch.
            while (!HasResultOrError() && m_next < statements.size() && !m_frame.Returned) {
                const bool last = m_next + 1 == statements.size();
                m_interpreter.Run(*statements[m_next++], m_frame, last);
            }
            // The remaining statements run with Last false.
            if (HasResultOrError(true)) {
                while (m_next < statements.size() && !m_frame.Returned)
                    m_interpreter.Run(*statements[m_next++], m_frame, false);
            }
        } catch (const EDataError& error) {
            // An error escaping the interpreter skips the rest of the batch and is queued behind
            // earlier output, so results produced before it still come first.
            m_next = statements.size();
            TBatchOutput failure;
            failure.Error = error;
            m_output.push_back(std::move(failure));
        }
        // The batch is over when every statement ran or a RETURN was hit.
        if (m_next >= statements.size() || m_frame.Returned)
            EndBatch();
        // Queued output is taken front to back: messages go to the session, the first error is
        // thrown, and the first result becomes current; an empty queue means no more results.
        while (!m_output.empty()) {
            TBatchOutput next = std::move(m_output.front());
            m_output.pop_front();
            if (next.Message) {
                m_session.Messages.append(*next.Message);
            } else if (next.Error) {
                throw *next.Error;
            } else {
                m_current = std::move(next.Result);
                return true;
            }
        }
        return false;
    }

private:
    /// A doomed transaction does not outlive its batch.
    void EndBatch() {
        try {
            // The interpreter's end-of-batch step can both return and throw an error; each becomes
            // a queued error.
            if (std::optional<EDataError> error = m_interpreter.EndBatch()) {
                TBatchOutput output;
                output.Error = std::move(error);
                m_output.push_back(std::move(output));
            }
        } catch (const EDataError& error) {
            TBatchOutput output;
            output.Error = error;
            m_output.push_back(std::move(output));
        }
    }

    /// A result or an error waits in the output; with ErrorsOnly, an error.
    bool HasResultOrError(bool errorsOnly = false) const {
        for (const TBatchOutput& output : m_output)
            if (output.Error || (!errorsOnly && output.Result))
                return true;
        return false;
    }

    TEmbeddedSession& m_session;
    std::deque<TBatchOutput> m_output;
    TInterpreter m_interpreter;
    TFrame m_frame;
    size_t m_next = 0;
    std::unique_ptr<TResultSet> m_current;
    std::optional<EDataError> m_deferred;
};

} // namespace

// Only a cursor an embedded session made can report declared types; any other gives an empty list.
std::vector<TSqlType> ColumnTypes(const TDriverCursor& cursor) {
    const auto* embedded = dynamic_cast<const TEmbeddedCursor*>(&cursor);
    return embedded ? embedded->ColumnTypes() : std::vector<TSqlType>();
}

TEmbeddedSession::TEmbeddedSession(const QString& path, const QString& databaseName) {
    m_context.Database = databaseName;
    TDatabaseFile file(path, databaseName);
    m_readOnly = file.ReadOnly();
    // The session takes over the handle and closes it itself.
    m_db = file.Release();
    NoteDatabaseOpened(m_db);
    // A constructor that throws runs no destructor, so the handle is closed here by hand.
    try {
        ExecSqlite(m_db, QStringLiteral("PRAGMA synchronous = NORMAL"));
        ExecSqlite(m_db, QStringLiteral("PRAGMA foreign_keys = ON"));
        RegisterFunctions(m_db, &m_context);
        m_catalog =
            std::make_unique<TCatalog>(m_db, TCatalog::TRetranslation{DefaultSql, CheckSql});
        m_context.Catalog = m_catalog.get();
    } catch (...) {
        m_prepared.clear();
        m_catalog.reset();
        NoteDatabaseClosed(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

// Prepared statements are dropped before the handle is closed.
TEmbeddedSession::~TEmbeddedSession() {
    m_prepared.clear();
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        // A transaction left open ends undone; the identity values it took stay taken.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        try {
            // Errors while restoring counters are swallowed, as a destructor must not throw.
            RestoreIdentities();
        } catch (const EDataError&) {
        }
    }
    m_catalog.reset();
    if (m_db)
        NoteDatabaseClosed(m_db);
    sqlite3_close_v2(m_db);
}

// A parse error throws before anything is cached; shared ownership keeps a batch alive for its
// cursors even after the cache is cleared.
std::shared_ptr<const TParsedBatch> TEmbeddedSession::Parse(const QString& text) {
    const auto found = m_batches.constFind(text);
    if (found != m_batches.constEnd())
        return found.value();
    auto batch = std::make_shared<TParsedBatch>();
    batch->Text = text;
    batch->Statements = ParseBatch(text, &AliasTypes());
    if (m_batches.size() >= MaxCachedBatches)
        m_batches.clear();
    m_batches.insert(text, batch);
    return batch;
}

std::shared_ptr<TPreparedStatement>
TEmbeddedSession::Prepare(const std::shared_ptr<const TParsedBatch>& owner, const void* key,
                          const std::function<TTranslation()>& translate) {
    const auto found = m_prepared.constFind(key);
    // A cached statement is reused only when no streamed result is reading it; Reset rewinds it
    // for a new run.
    if (found != m_prepared.constEnd() && !found.value()->InUse) {
        found.value()->Statement.Reset();
        return found.value();
    }
    auto prepared = std::make_shared<TPreparedStatement>();
    // The key is a node's address, and Owner keeps that tree alive so the address stays that
    // node's.
    prepared->Owner = owner;
    prepared->Translation = translate();
    prepared->Statement = TSqliteStatement(m_db, prepared->Translation.Sql);
    // When the cached entry is busy, the fresh statement is returned uncached and the busy one
    // stays in the cache.
    if (found == m_prepared.constEnd()) {
        if (m_prepared.size() >= MaxCachedStatements)
            m_prepared.clear();
        m_prepared.insert(key, prepared);
    }
    return prepared;
}

void TEmbeddedSession::CatalogChanged() {
    m_prepared.clear();
}

void TEmbeddedSession::IdentityTaken(const QString& table, qint64 value) {
    // The counter is SQLite's AUTOINCREMENT row; it only ever moves up.
    TSqliteStatement update(m_db, QStringLiteral("UPDATE sqlite_sequence SET seq = ?2 WHERE name = "
                                                 "?1 AND seq < ?2"));
    update.BindText(1, table);
    update.BindInt(2, value);
    update.Step();
    // A row is added only when the table has none yet and the table exists.
    TSqliteStatement insert(m_db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT "
                                                 "?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM "
                                                 "sqlite_sequence WHERE name = ?1) AND EXISTS "
                                                 "(SELECT 1 FROM sqlite_master WHERE type = "
                                                 "'table' AND name = ?1)"));
    insert.BindText(1, table);
    insert.BindInt(2, value);
    insert.Step();
    NoteIdentity(table, value);
}

void TEmbeddedSession::NoteIdentity(const QString& table, qint64 value) {
    // Values are kept only inside a transaction, as the highest per table.
    if (!sqlite3_get_autocommit(m_db)) {
        qint64& kept = m_identities[table];
        kept = std::max(kept, value);
    }
}

void TEmbeddedSession::RestoreIdentities() {
    // Inside a transaction still (a savepoint was undone) the values stay recorded for a later
    // rollback of the whole.
    const QHash<QString, qint64> taken =
        sqlite3_get_autocommit(m_db) ? std::exchange(m_identities, {}) : m_identities;
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it)
        IdentityTaken(it.key(), it.value());
}
std::unique_ptr<TDriverCursor> TEmbeddedSession::Execute(const QString& sql,
                                                         const std::vector<QVariant>& params) {
    // A changed catalog makes every cached translation stale.
    if (m_catalog->Refresh())
        CatalogChanged();
    // Messages the client did not take from the last batch are dropped.
    Messages.clear();
    auto cursor = std::make_unique<TEmbeddedCursor>(*this, Parse(sql), params);
    // The batch runs up to its first result before the cursor is returned.
    cursor->Start();
    return cursor;
}

} // namespace Embedded

std::unique_ptr<TDriverSession> OpenEmbeddedSession(const TConnectionString& connection) {
    QString name;
    const QString path = Embedded::EmbeddedDatabasePath(connection, &name);
    // Existence is checked first because the session's constructor creates a missing file.
    const bool existed = QFileInfo::exists(path);
    auto session = std::make_unique<Embedded::TEmbeddedSession>(path, name);
    if (!existed && name.compare(QLatin1StringView("AdventureWorks"), Qt::CaseInsensitive) == 0) {
        // The sample database is made on first use, so the demonstration works anywhere.
        try {
            CreateSampleDatabase(*session);
        } catch (...) {
            // The session is closed before its file and the -wal and -shm side files are removed.
            session.reset();
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            throw;
        }
    }
    return session;
}

} // namespace Digest
