#pragma once

#include "odbc/OdbcConnectSpec.h"
#include "odbc/OdbcHandle.h"

#include <QString>

namespace Digest {

class TOdbcCursor;

/// An environment and a connected connection handle. Shared by the session and its cursors, so
/// a cursor stays readable when the session object goes first.
class TOdbcConnection {
public:
    /// Connects as Spec says. \throws EDataError with the driver's message, without secrets
    explicit TOdbcConnection(TOdbcConnectSpec spec);
    TOdbcConnection(const TOdbcConnection&) = delete;
    TOdbcConnection& operator=(const TOdbcConnection&) = delete;
    ~TOdbcConnection();

    SQLHDBC Handle() const { return m_dbc.Get(); }
    const TOdbcConnectSpec& Spec() const { return m_spec; }
    /// The driver's SQL_GETDATA_EXTENSIONS bits.
    SQLUINTEGER GetDataExtensions() const { return m_getDataExtensions; }

    /// The cursor that still holds results on this connection, if any. Most servers serve one
    /// pending result stream per connection, so a new statement first makes it read the rest.
    TOdbcCursor* ActiveCursor() const { return m_activeCursor; }
    void SetActiveCursor(TOdbcCursor* cursor) { m_activeCursor = cursor; }

private:
    TOdbcConnectSpec m_spec;
    // Declared in this order so that the connection is freed before its environment.
    TOdbcHandle m_env;
    TOdbcHandle m_dbc;
    SQLUINTEGER m_getDataExtensions = 0;
    TOdbcCursor* m_activeCursor = nullptr; // owned by the caller of Execute
};

} // namespace Digest
