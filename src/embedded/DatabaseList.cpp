/*
 * Provides two things around database files. An SQL function, __databases, with a temporary view
 * over it, lists the catalog files in the folder of a connection's main database as rows of name,
 * id, creation time and path. A process-wide table counts open connections per file under a mutex,
 * keyed by canonical path. Each NoteDatabaseOpened must be paired with a NoteDatabaseClosed for
 * the same connection so OpenConnections stays accurate.
 */
#include "embedded/DatabaseList.h"

#include "embedded/ServerErrors.h"
#include "embedded/SqliteStatement.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <sqlite3.h>

namespace Digest::Embedded {

namespace {

// Suffixes are stripped, any master in any case is dropped and "master" is put first, so it always
// gets dbid 1 and the rest follow in case-insensitive name order. crdate is the birth time where
// the filesystem keeps one, else the last change, and empty when the file does not exist yet. A
// main database with no file name gives "[]".
void DatabasesFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    const char* file = sqlite3_db_filename(sqlite3_context_db_handle(ctx), "main");
    QJsonArray list;
    if (file && *file) {
        const QFileInfo main(QString::fromUtf8(file));
        const QString suffix = QString::fromLatin1(DatabaseFileSuffix);
        QStringList names = main.dir().entryList({QLatin1Char('*') + suffix}, QDir::Files,
                                                 QDir::Name | QDir::IgnoreCase);
        for (QString& name : names)
            name.chop(suffix.size());
        names.removeIf([](const QString& name) {
            return name.compare(QLatin1StringView("master"), Qt::CaseInsensitive) == 0;
        });
        names.prepend(QStringLiteral("master"));
        int id = 0;
        for (const QString& name : names) {
            const QFileInfo info(main.dir().filePath(name + suffix));
            QJsonObject row;
            row.insert(QStringLiteral("name"), name);
            row.insert(QStringLiteral("dbid"), ++id);
            row.insert(QStringLiteral("crdate"),
                       info.exists() ? info.birthTime().isValid()
                                           ? info.birthTime().toString(Qt::ISODateWithMs)
                                           : info.lastModified().toString(Qt::ISODateWithMs)
                                     : QString());
            row.insert(QStringLiteral("filename"), info.absoluteFilePath());
            list.append(row);
        }
    }
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    // SQLITE_TRANSIENT makes SQLite copy the text, since json is freed when the function returns.
    sqlite3_result_text(ctx, json.constData(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
}

} // namespace

void RegisterDatabaseList(sqlite3* db) {
    if (sqlite3_create_function_v2(db, "__databases", 0, SQLITE_UTF8, nullptr, DatabasesFunction,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ServerErrors::Storage(QString::fromUtf8(sqlite3_errmsg(db)));
    // The view unpacks each JSON object with ->>, shows dbid again as database_id and crdate again
    // as create_date, and keeps the first 23 characters of the time (date and time to
    // milliseconds) with the T replaced by a space.
    ExecSqlite(db, QStringLiteral(
                       "CREATE TEMP VIEW IF NOT EXISTS __digest_databases AS SELECT value ->> "
                       "'name' AS name, value ->> 'dbid' AS dbid, replace(substr(value ->> "
                       "'crdate', 1, 23), 'T', ' ') AS crdate, value ->> 'filename' AS filename, "
                       "value ->> 'dbid' AS database_id, replace(substr(value ->> 'crdate', 1, "
                       "23), 'T', ' ') AS create_date FROM json_each(__databases())"));
}

namespace {

QString FileKey(const QString& path) {
    const QFileInfo info(path);
    // A canonical path resolves links and "..", so different spellings of one file share a count;
    // it is empty for a missing file, hence the absolute path.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

struct TOpenFiles {
    QMutex Mutex;
    QHash<QString, int> Counts;
};

TOpenFiles& OpenFiles() {
    // A function-local static is built once, thread-safely, on first use.
    static TOpenFiles files;
    return files;
}

QString MainFile(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    return name && *name ? QString::fromUtf8(name) : QString();
}

} // namespace

void NoteDatabaseOpened(sqlite3* db) {
    // Databases in memory or temporary ones have no file name and are not counted.
    const QString path = MainFile(db);
    if (path.isEmpty())
        return;
    TOpenFiles& files = OpenFiles();
    const QMutexLocker lock(&files.Mutex);
    ++files.Counts[FileKey(path)];
}

void NoteDatabaseClosed(sqlite3* db) {
    const QString path = MainFile(db);
    if (path.isEmpty())
        return;
    TOpenFiles& files = OpenFiles();
    const QMutexLocker lock(&files.Mutex);
    const QString key = FileKey(path);
    // operator[] inserts 0 for an unknown key; the entry is removed at zero or below, so an
    // unmatched close leaves nothing behind.
    if (--files.Counts[key] <= 0)
        files.Counts.remove(key);
}

int OpenConnections(const QString& path) {
    TOpenFiles& files = OpenFiles();
    const QMutexLocker lock(&files.Mutex);
    // value() gives 0 for a file with no open connections.
    return files.Counts.value(FileKey(path));
}

} // namespace Digest::Embedded
