/*
 * Resolves a connection string to the SQLite file of a catalog and opens a connection to it only
 * after a read-only connection has checked that the file is empty, marked as the engine's, or
 * holds the older schema. EmbeddedDatabasePath chooses the path: an explicit file, or a catalog
 * name that must be a plain file name and is matched case-insensitively by CatalogFile in the data
 * folder. TDatabaseFile then judges read-only from the effective user's access to the file and its
 * folder, probes an existing file, and either keeps the probing connection or opens a read-write
 * one in write-ahead-log mode. Every raw handle is held by TDbHandle until it is handed over, so a
 * throw on any path closes it.
 */
#include "embedded/DatabaseFile.h"

#include "data/ConnectionString.h"
#include "embedded/Catalog.h"
#include "embedded/ServerErrors.h"
#include "embedded/SqliteStatement.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace Digest::Embedded {

namespace {

// Used by Configure: a locked database is retried for up to this long before the call fails as
// busy.
constexpr int BusyTimeoutMs = 5000;

struct TCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using TDbHandle = std::unique_ptr<sqlite3, TCloser>;

/// What an existing file is to the engine.
enum class TFileKind { Empty, Ours, Older, Foreign };

// Rejects any name that could leave the data folder or name a hidden file: a leading dot covers
// "." and "..", and separators, colons and control characters are refused, so "../x" and "a/b"
// both fail.
bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.size() > 128)
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() < 0x20)
            return false;
    return true;
}

EDataError CannotOpen(const QString& name, const QString& reason) {
    return EDataError(
        QStringLiteral("Cannot open database \"%1\" requested by the login. %2").arg(name, reason),
        4060, 11);
}

/// Whether this process (its effective user, as the kernel will judge) may do Mode on Path.
bool Allowed(const QString& path, int mode) {
    // AT_EACCESS checks with the effective user and group IDs, not the real ones, which is how the
    // later open is judged.
    return faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// The URI form is needed for the immutable parameter; percent-encoding everything but slashes
// keeps characters such as '?', '#' or '%' in a file name from being read as URI syntax, so
// "/d/a#b.sqlite" becomes "file:/d/a%23b.sqlite".
QByteArray FileUri(const QString& path, bool immutable) {
    QByteArray uri = QByteArrayLiteral("file:") +
                     QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding("/");
    if (immutable)
        uri += QByteArrayLiteral("?immutable=1");
    return uri;
}

void Configure(sqlite3* db) {
    // Extended codes let Probe mask a failure down to its primary code with & 0xFF.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
}

/// A connection that cannot write. Without a write-ahead log beside the file the file holds the
/// whole database, and it is read as unchanging: SQLite would otherwise create the log and its
/// index beside it, which a folder the user may not write does not allow.
TDbHandle OpenForReading(const QString& path) {
    // A -wal file may hold committed pages the main file lacks, so the file is then opened
    // normally so SQLite reads the log.
    const bool immutable = !QFileInfo::exists(path + QStringLiteral("-wal"));
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(FileUri(path, immutable).constData(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    // Wrapped before rc is checked because a failed open can still return a handle that must be
    // closed.
    TDbHandle handle(db);
    if (rc != SQLITE_OK)
        throw ServerErrors::Storage(QStringLiteral("%1: %2").arg(
            path, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory")));
    Configure(db);
    return handle;
}

/// Reads the file's mark and schema through Db, which writes nothing.
TFileKind Probe(sqlite3* db, const QString& path) {
    try {
        TSqliteStatement mark(db, QStringLiteral("PRAGMA application_id"));
        mark.Step();
        const qint64 applicationId = mark.Int(0);
        if (applicationId == TCatalog::FileMark)
            return TFileKind::Ours;
        if (applicationId != 0)
            return TFileKind::Foreign;
        // With no mark, a schema with no rows is Empty, one holding __digest_objects is Older, and
        // anything else is Foreign; coalesce turns the NULL max of zero rows into 0.
        TSqliteStatement schema(
            db, QStringLiteral("SELECT count(*), coalesce(max(name = '__digest_objects'), 0) "
                               "FROM sqlite_master"));
        schema.Step();
        if (schema.Int(0) == 0)
            return TFileKind::Empty;
        return schema.Int(1) != 0 ? TFileKind::Older : TFileKind::Foreign;
    } catch (const EDataError& error) {
        // A file that is not SQLite fails on its first read with SQLITE_NOTADB and counts as
        // Foreign; any other failure becomes a storage error naming the path.
        if ((sqlite3_extended_errcode(db) & 0xFF) == SQLITE_NOTADB)
            return TFileKind::Foreign;
        throw ServerErrors::Storage(QStringLiteral("%1: %2").arg(path, error.Message()));
    }
}

} // namespace

QString EmbeddedDatabasePath(const TConnectionString& connection, QString* databaseName) {
    const QString file = connection.Value(QStringLiteral("AttachDbFilename"));
    QString catalog = connection.Value(QStringLiteral("Initial Catalog")).trimmed();
    if (catalog.isEmpty())
        catalog = connection.Value(QStringLiteral("Database")).trimmed();
    // The explicit file is used as given, without the plain-name check; with no catalog its name
    // comes from the file, so "/x/Sales.v2.sqlite" yields "Sales.v2".
    if (!file.isEmpty()) {
        if (databaseName)
            *databaseName = catalog.isEmpty() ? QFileInfo(file).completeBaseName() : catalog;
        return file;
    }
    if (catalog.isEmpty()) {
        // A catalog asked for by name but left empty is not the login's default database.
        if (connection.Contains(QStringLiteral("Initial Catalog")) ||
            connection.Contains(QStringLiteral("Database")))
            throw CannotOpen(QString(), QStringLiteral("The login failed."));
        // Only when neither catalog key is present at all.
        catalog = QStringLiteral("master");
    }
    if (!IsPlainFileName(catalog))
        throw CannotOpen(catalog, QStringLiteral("The login failed."));
    QString folder = qEnvironmentVariable("DIGEST_DATA_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/digest");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw ServerErrors::Storage(QStringLiteral("cannot create the data folder %1").arg(folder));
    const QString path = CatalogFile(folder, catalog);
    // Taken from the resolved file so it has the stored case: asking for "SALES" when
    // "Sales.sqlite" exists gives "Sales".
    if (databaseName)
        *databaseName = QFileInfo(path).completeBaseName();
    return path;
}

QString CatalogFile(const QString& folder, const QString& catalog) {
    // Catalog names compare as SQL Server's default collation compares them: one file per
    // catalog whatever the case it is asked for in.
    const QString suffix = QStringLiteral(".sqlite");
    const QString fileName = catalog + suffix;
    // The exact name is tried first so the folder is scanned only when it is missing; the scan is
    // sorted by name, so among files differing only in case the first in that order wins.
    if (!QFileInfo::exists(folder + QLatin1Char('/') + fileName)) {
        const QStringList found =
            QDir(folder).entryList({QStringLiteral("*") + suffix}, QDir::Files, QDir::Name);
        for (const QString& name : found)
            if (name.compare(fileName, Qt::CaseInsensitive) == 0)
                return folder + QLatin1Char('/') + name;
    }
    // No match: a new file in the case the catalog was given.
    return folder + QLatin1Char('/') + fileName;
}

TDatabaseFile::TDatabaseFile(const QString& path, const QString& databaseName) {
    if (path == QLatin1StringView(":memory:")) {
        // A database in memory is new and the engine's alone.
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(
            ":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        TDbHandle handle(db);
        if (rc != SQLITE_OK)
            throw ServerErrors::Storage(QStringLiteral("cannot open a database in memory"));
        Configure(db);
        // Ownership passes to m_db only after Configure, so the destructor closes it; m_readOnly
        // stays false.
        m_db = handle.release();
        return;
    }
    const QFileInfo info(path);
    const bool exists = info.exists();
    // Write and search rights on the folder are needed because SQLite creates the log, its index
    // and journals beside the file.
    const bool folderWritable = Allowed(info.absolutePath(), W_OK | X_OK);
    m_readOnly = !folderWritable || (exists && !Allowed(path, W_OK));
    // A missing file can only be created in a writable folder.
    if (!exists && m_readOnly)
        throw CannotOpen(databaseName,
                         QStringLiteral("The file %1 does not exist and its folder cannot be "
                                        "written.")
                             .arg(path));

    TDbHandle handle;
    if (exists) {
        // Nothing is written before the file is known to be the engine's.
        TDbHandle reader = OpenForReading(path);
        const TFileKind kind = Probe(reader.get(), path);
        if (kind == TFileKind::Foreign)
            throw CannotOpen(databaseName,
                             QStringLiteral("The file %1 is not a database of this program; it "
                                            "was left as it was.")
                                 .arg(path));
        // An empty file must be initialised and an older one converted, and neither can be done
        // without writing.
        if (m_readOnly && kind == TFileKind::Empty)
            throw CannotOpen(
                databaseName,
                QStringLiteral("The file %1 is empty and cannot be written.").arg(path));
        if (m_readOnly && kind == TFileKind::Older)
            throw CannotOpen(databaseName,
                             QStringLiteral("The file %1 was written by an earlier version and "
                                            "is converted when first opened by a user who may "
                                            "write it.")
                                 .arg(path));
        // A read-only open keeps the probing connection; otherwise the reader is closed when this
        // block ends, before the read-write open.
        if (m_readOnly)
            handle = std::move(reader);
    }
    if (!handle) {
        sqlite3* db = nullptr;
        // SQLITE_OPEN_CREATE creates a missing file; the path is passed as a plain file name, not
        // a URI.
        const int rc = sqlite3_open_v2(
            QFile::encodeName(path).constData(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        handle.reset(db);
        if (rc != SQLITE_OK)
            throw ServerErrors::Storage(
                QStringLiteral("%1: %2").arg(path, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                                      : QStringLiteral("out of memory")));
        Configure(db);
        // The journal mode is stored in the file, so it also applies to later connections, and
        // readers can proceed while one connection writes.
        ExecSqlite(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    m_db = handle.release();
}

TDatabaseFile::~TDatabaseFile() {
    // sqlite3_close_v2 on a null pointer does nothing, which covers a connection already given
    // away by Release.
    sqlite3_close_v2(m_db);
}

sqlite3* TDatabaseFile::Release() {
    // Clearing m_db stops the destructor from closing the connection the caller now owns.
    return std::exchange(m_db, nullptr);
}

} // namespace Digest::Embedded
