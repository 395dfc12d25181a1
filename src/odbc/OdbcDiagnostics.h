#pragma once

#include "data/DataError.h"

#include <QString>
#include <QStringList>
#include <sql.h>
#include <vector>

namespace Digest {

struct TOdbcConnectInfo;

/// One diagnostic record of a handle.
struct TOdbcDiagnostic {
    QString State;        ///< SQLSTATE, five characters
    int Native = 0;       ///< the server's message number
    QString Message;      ///< the text without the driver manager's "[vendor][driver]" prefixes
    int Severity = 0;     ///< the server's class, 0 when the driver does not tell
    int MessageState = 0; ///< the server's state of the message, 0 when not told
    int Line = 0;         ///< the line of the batch, 0 when not told

    /// True for a server's informational message (PRINT, class 10 and below).
    bool IsServerMessage() const;
};

/// The diagnostic records a call left on Handle.
std::vector<TOdbcDiagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

/// Appends the server's informational messages among Handle's records to Messages, scrubbed of
/// the connection's secrets. Called after every call that reads from the server, as the next
/// call on the handle clears its records.
void CollectMessages(SQLSMALLINT handleType, SQLHANDLE handle, const TOdbcConnectInfo& info,
                     QStringList& messages);

/// The error a failed call left on Handle: the messages of its records, one a line, scrubbed of
/// the connection's secrets, with the first server error's number, class, state and line.
/// Fallback is the text when the driver left no record. Informational messages that came with
/// the error go to Messages when given.
EDataError DiagnosticsError(SQLSMALLINT handleType, SQLHANDLE handle, const TOdbcConnectInfo& info,
                            const QString& fallback, QStringList* messages = nullptr);

/// Throws DiagnosticsError when Rc is not a success (SQL_NO_DATA counts as success).
void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const TOdbcConnectInfo& info,
               const QString& what);

} // namespace Digest
