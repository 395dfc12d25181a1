#pragma once

#include "data/DataError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace Digest::Embedded {

/// A prepared SQLite statement that finalizes itself.
class TSqliteStatement {
public:
    TSqliteStatement() = default;
    /// Prepares Sql on Db. \throws EDataError with SQLite's message
    TSqliteStatement(sqlite3* db, const QString& sql);
    TSqliteStatement(TSqliteStatement&& other) noexcept;
    TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;
    ~TSqliteStatement();

    sqlite3_stmt* Handle() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

    void Bind(int index, const QVariant& value);
    void BindText(int index, const QString& value);
    void BindInt(int index, qint64 value);
    /// Steps once: true for a row, false when done. \throws EDataError
    bool Step();
    void Reset();

    QString Text(int column) const;
    qint64 Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

/// Runs Sql (one or more statements without results) on Db. \throws EDataError
void ExecSqlite(sqlite3* db, const QString& sql);

/// The error of Db's last failed call as an EDataError of the storage kind.
[[noreturn]] void ThrowSqliteError(sqlite3* db);
/// Db's last failed call with Text (SQLite's message) as SQL Server reports it: an error the
/// engine packed into the message, a lock timeout, a change to a read-only database, else a
/// storage error.
EDataError SqliteError(sqlite3* db, const QString& text);

} // namespace Digest::Embedded
