#pragma once

#include <QString>

struct sqlite3;

namespace Digest {

class TConnectionString;

namespace Embedded {

/// The file of an embedded catalog: AttachDbFilename, else Initial Catalog (or Database) in the
/// data folder (DIGEST_DATA_DIR, else the user's data location), found whatever the case of its
/// name, as SQL Server compares catalog names; a new file takes the case first given. Without a
/// catalog key the catalog is master. DatabaseName receives the catalog's name as stored.
/// \throws EDataError for an empty catalog or one that is not a plain file name
QString EmbeddedDatabasePath(const TConnectionString& connection, QString* databaseName);

/// The file of Catalog in Folder: an existing file whose name matches whatever its case, else a
/// new name in the case given.
QString CatalogFile(const QString& folder, const QString& catalog);

/// A SQLite connection to a database file of the engine, opened after checking, with nothing
/// written, that the file is one the engine may use: new or empty, marked as the engine's, or
/// written by its earlier version (converted by the catalog). A file the user may only read
/// (the file or its folder not writable) opens read-only with nothing created beside it.
class TDatabaseFile {
public:
    /// \throws EDataError naming the file when it belongs to another program, cannot be read,
    /// or can only be read but is not yet a database of the engine
    TDatabaseFile(const QString& path, const QString& databaseName);
    ~TDatabaseFile();
    TDatabaseFile(const TDatabaseFile&) = delete;
    TDatabaseFile& operator=(const TDatabaseFile&) = delete;

    sqlite3* Db() const { return m_db; }
    /// Hands the connection over to the caller, who closes it.
    sqlite3* Release();
    bool ReadOnly() const { return m_readOnly; }

private:
    sqlite3* m_db = nullptr;
    bool m_readOnly = false;
};

} // namespace Embedded
} // namespace Digest
