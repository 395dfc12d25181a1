#pragma once

#include "data/Driver.h"
#include "embedded/Catalog.h"
#include "embedded/DatabaseFile.h"
#include "embedded/Parser.h"
#include "embedded/SessionContext.h"
#include "embedded/SqlTree.h"
#include "embedded/SqliteStatement.h"
#include "embedded/Translator.h"

#include <QHash>
#include <functional>
#include <memory>
#include <utility>

namespace Digest::Embedded {

/// A batch as parsed once and kept for the next time the same text comes.
struct TParsedBatch {
    QString Text;
    std::vector<TStatementPtr> Statements;
};

/// A translated statement prepared on the connection, reused while its text and the catalog stay
/// the same.
struct TPreparedStatement {
    std::shared_ptr<const TParsedBatch> Owner; ///< keeps the tree, and so the key, alive
    TTranslation Translation;
    TSqliteStatement Statement;
    bool InUse = false; ///< a streamed result is reading from it
};

/// One connection to an embedded database: the SQLite handle with the engine's functions, the
/// catalog, the session settings, and caches of parsed batches and prepared statements.
class TEmbeddedSession : public TDriverSession {
public:
    /// Opens (creating when missing) the database file at Path, read-only when the user may
    /// only read it. \throws EDataError, naming the file when it is not one the engine may use
    TEmbeddedSession(const QString& path, const QString& databaseName);
    ~TEmbeddedSession() override;

    std::unique_ptr<TDriverCursor> Execute(const QString& sql,
                                           const std::vector<QVariant>& params) override;
    QString DatabaseName() const override { return m_context.Database; }
    QStringList TakeMessages() override { return std::exchange(Messages, {}); }

    // For the interpreter.
    sqlite3* Db() const { return m_db; }
    TCatalog& Catalog() { return *m_catalog; }
    TSessionContext& Context() { return m_context; }
    /// The file or its folder cannot be written: changes fail with SQL Server's 3906.
    bool ReadOnly() const { return m_readOnly; }
    /// The batch parsed from Text, from the cache when it was seen before. \throws EDataError
    std::shared_ptr<const TParsedBatch> Parse(const QString& text);
    /// The prepared statement for Key (a node of a cached tree), translated by Translate on
    /// first use. A statement in use by a streamed result is not shared: a fresh one is made.
    std::shared_ptr<TPreparedStatement> Prepare(const std::shared_ptr<const TParsedBatch>& owner,
                                                const void* key,
                                                const std::function<TTranslation()>& translate);
    /// Forgets every translation, after the catalog changed.
    void CatalogChanged();
    /// The alias types of the database, read again when the catalog changed (AliasTypes.cpp).
    const TAliasTypes& AliasTypes();
    /// USE: the session goes on in another database of the same folder (Databases.cpp).
    /// \throws EDataError 911 for one that does not exist
    void UseDatabase(const QString& name);
    /// The file of database Name in this session's folder (Databases.cpp). \throws EDataError
    QString DatabaseFile(const QString& name) const;
    /// Records that Table (its storage name) handed out identity values up to Value, and keeps
    /// its counter there: identity values are never given twice, even when the statement or the
    /// transaction that took them is undone, as on SQL Server. \throws EDataError
    void IdentityTaken(const QString& table, qint64 value);
    /// Records an identity value an insert inside a transaction took.
    void NoteIdentity(const QString& table, qint64 value);
    /// After a rollback: puts back the identity counters the undone work had moved.
    void RestoreIdentities();
    /// After a commit: the counters are kept by the commit itself.
    void ForgetIdentities() { m_identities.clear(); }

    bool NoCount = false;
    bool XactAbort = false;    ///< SET XACT_ABORT
    qint64 RowLimit = 0;       ///< SET ROWCOUNT; 0 for every row
    qint64 IdentityInsert = 0; ///< the table SET IDENTITY_INSERT is ON for, 0 for none
    QVariant Identity;         ///< @@IDENTITY
    qint64 RowCount = 0;       ///< @@ROWCOUNT
    int TranCount = 0;         ///< @@TRANCOUNT: depth of explicit transactions
    bool Doomed = false;       ///< XACT_STATE() -1: the transaction can only be rolled back
    int LastError = 0;    ///< @@ERROR: the number of the last statement's error, 0 after success
    QStringList Messages; ///< PRINT texts the client has not taken yet

private:
    sqlite3* m_db = nullptr;
    bool m_readOnly = false;
    TSessionContext m_context;
    std::unique_ptr<TCatalog> m_catalog;
    QHash<QString, std::shared_ptr<const TParsedBatch>> m_batches;
    QHash<const void*, std::shared_ptr<TPreparedStatement>> m_prepared;
    QHash<QString, qint64> m_identities; // taken inside the open transaction, by table
    TAliasTypes m_aliasTypes;
    int m_aliasTypesVersion = -2; // the catalog version m_aliasTypes was read at
};

/// The declared types of the columns of Cursor's current result, when the cursor is one an
/// embedded session made (empty otherwise): money, real, datetime and text, which the field kinds
/// fold into decimal, float, datetime2 and varchar(max), stay apart here.
std::vector<TSqlType> ColumnTypes(const TDriverCursor& cursor);

} // namespace Digest::Embedded
