#pragma once

#include "data/DataError.h"

#include <QString>
#include <sql.h>

namespace Digest {

struct TOdbcConnectInfo;

/// One diagnostic record of a handle.
struct TOdbcDiagnostic {
    QString State;   ///< SQLSTATE, five characters
    int Native = 0;  ///< the server's message number
    QString Message; ///< the text without the driver manager's "[vendor][driver]" prefixes
};

/// The diagnostic records a call left on Handle.
std::vector<TOdbcDiagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

/// The error a failed call left on Handle: the messages of its records, one a line, scrubbed of
/// the connection's secrets, with the first server message number. Fallback is the text when the
/// driver left no record.
EDataError DiagnosticsError(SQLSMALLINT handleType, SQLHANDLE handle, const TOdbcConnectInfo& info,
                            const QString& fallback);

/// Throws DiagnosticsError when Rc is not a success (SQL_NO_DATA counts as success).
void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const TOdbcConnectInfo& info,
               const QString& what);

} // namespace Digest
