#pragma once

#include <QString>

struct sqlite3;

namespace Digest::Embedded {

/// The file name ending of an embedded database: catalog "pubs" is pubs.sqlite.
inline constexpr const char* DatabaseFileSuffix = ".sqlite";

/// Registers __databases(), a JSON array of the databases beside Db's file (master first), and
/// the connection's temporary view __digest_databases over it, which sysdatabases and
/// sys.databases read. \throws EDataError
void RegisterDatabaseList(sqlite3* db);

/// Connections of this process to each database file, so DROP DATABASE can refuse one in use.
void NoteDatabaseOpened(sqlite3* db);
void NoteDatabaseClosed(sqlite3* db);
/// How many connections of this process have the file Path open.
int OpenConnections(const QString& path);

} // namespace Digest::Embedded
