#pragma once

#include "data/ColumnInfo.h"
#include "embedded/SqliteStatement.h"
#include "embedded/Translator.h"

#include <QVariant>
#include <memory>
#include <vector>

namespace Digest {
class TRecordBuffer;
}

namespace Digest::Embedded {

/// One result of a batch: rows read straight from a SQLite statement (a select at the top of
/// the batch), rows kept in memory (results of procedures and system procedures), or only a
/// count of affected rows.
class TResultSet {
public:
    /// A count of rows affected.
    explicit TResultSet(qint64 rowsAffected);
    /// Rows streamed from Statement, which has already been stepped onto its first row
    /// (HasRow tells whether there is one). Release is called with the rows read when the
    /// statement is done.
    TResultSet(std::vector<TOutputColumn> columns, sqlite3_stmt* statement, bool hasRow,
               std::function<void(qint64 rows)> release);
    /// Rows held in memory.
    TResultSet(std::vector<TOutputColumn> columns, std::vector<std::vector<QVariant>> rows);
    TResultSet(const TResultSet&) = delete;
    TResultSet& operator=(const TResultSet&) = delete;
    ~TResultSet();

    bool HasColumns() const { return m_hasColumns; }
    /// For a row set: the rows fetched when counts are reported (SetCountsRows), else -1.
    qint64 RowsAffected() const { return m_rowsAffected; }
    /// Makes the row set report its rows as affected once fetched, as a server does while
    /// "set nocount" is off.
    void SetCountsRows() { m_countsRows = true; }
    /// The columns as the data-access layer sees them.
    std::vector<TColumnInfo> Columns() const;
    /// The columns' types as the engine declares them, which the field kinds fold together.
    std::vector<TSqlType> ColumnTypes() const;
    /// Appends every remaining row to Into. \throws EDataError
    void FetchAll(TRecordBuffer& into);
    /// Appends at most MaxRows of the remaining rows to Into; true while rows remain.
    /// \throws EDataError
    bool Fetch(TRecordBuffer& into, qsizetype maxRows);
    /// Reads the remaining rows into memory, so the statement can be released.
    void Materialize();
    /// Ends reading: the statement is released.
    void Finish();

    /// The value of a SQLite column as a variant: integer, double, text or bytes.
    static QVariant ValueOf(sqlite3_value* value);

private:
    void ResolveUnknownTypes();

    std::vector<TOutputColumn> m_columns;
    bool m_hasColumns = false;
    qint64 m_rowsAffected = -1;
    sqlite3_stmt* m_statement = nullptr; // borrowed from the session's statement cache
    bool m_hasRow = false;
    std::function<void(qint64 rows)> m_release;
    qint64 m_rowsRead = 0; ///< rows read from the statement
    std::vector<std::vector<QVariant>> m_rows;
    size_t m_nextRow = 0;
    bool m_countsRows = false;
};

} // namespace Digest::Embedded
