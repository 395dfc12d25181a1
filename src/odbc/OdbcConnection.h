#pragma once

#include "odbc/OdbcConnectInfo.h"
#include "odbc/OdbcHandle.h"

#include <QString>
#include <QStringList>

namespace Digest {

class TOdbcCursor;

/// An environment and a connected connection handle. Shared by the session and its cursors, so
/// a cursor stays readable when the session object goes first.
class TOdbcConnection {
public:
    /// Connects as Info says. \throws EDataError with the driver's message, without secrets
    explicit TOdbcConnection(TOdbcConnectInfo info);
    TOdbcConnection(const TOdbcConnection&) = delete;
    TOdbcConnection& operator=(const TOdbcConnection&) = delete;
    ~TOdbcConnection();

    SQLHDBC Handle() const { return m_dbc.Get(); }
    const TOdbcConnectInfo& Info() const { return m_info; }
    /// True when a value longer than its bound buffer can be read again after a block fetch
    /// (SQLSetPos and SQLGetData on a row of the block).
    bool CanReadBackInBlock() const;
    /// True when SQLGetData may read a column that is also bound.
    bool CanReadBackBound() const;
    /// True when the server keeps every value within its column's declared size, so a bound
    /// buffer of that size never truncates (SQL Server; SQLite, say, does not).
    bool TrustsDeclaredSizes() const { return m_trustsSizes; }
    /// False for FreeTDS: its block fetch drops the informational messages that follow a row set.
    bool FetchesInBlocks() const { return !m_freeTds; }
    /// True for FreeTDS: it sends a batch with bound parameters as one procedure call and folds
    /// the counts of its statements into the last, so values go into the text as literals.
    bool SendsParametersInText() const { return m_freeTds; }

    /// The cursor that still holds results on this connection, if any. Most servers serve one
    /// pending result stream per connection, so a new statement first makes it read the rest.
    TOdbcCursor* ActiveCursor() const { return m_activeCursor; }
    void SetActiveCursor(TOdbcCursor* cursor) { m_activeCursor = cursor; }

    /// The informational messages (PRINT) of the running batch read so far and not yet taken.
    QStringList& Messages() { return m_messages; }

private:
    TOdbcConnectInfo m_info;
    // Declared in this order so that the connection is freed before its environment.
    TOdbcHandle m_env;
    TOdbcHandle m_dbc;
    SQLUINTEGER m_getDataExtensions = 0;
    bool m_canSetPos = false;
    bool m_trustsSizes = false;
    bool m_freeTds = false;
    TOdbcCursor* m_activeCursor = nullptr; // owned by the caller of Execute
    QStringList m_messages;
};

} // namespace Digest
