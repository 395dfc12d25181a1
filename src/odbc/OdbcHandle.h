#pragma once

#include <sql.h>
#include <sqlext.h>

namespace Digest {

/// Owns one ODBC handle (environment, connection or statement) and frees it on destruction.
/// A connection handle is disconnected first when it was connected.
class TOdbcHandle {
public:
    TOdbcHandle() = default;
    /// Allocates a handle of Type under Parent (SQL_NULL_HANDLE for an environment).
    /// \throws EDataError when the driver manager cannot allocate it
    TOdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    TOdbcHandle(const TOdbcHandle&) = delete;
    TOdbcHandle& operator=(const TOdbcHandle&) = delete;
    TOdbcHandle(TOdbcHandle&& other) noexcept;
    TOdbcHandle& operator=(TOdbcHandle&& other) noexcept;
    ~TOdbcHandle();

    SQLHANDLE Get() const { return m_handle; }
    SQLSMALLINT Type() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }

    /// Marks a connection handle as connected, so that it is disconnected before it is freed.
    void SetConnected() { m_connected = true; }

    void Reset();

private:
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
    SQLSMALLINT m_type = 0;
    bool m_connected = false;
};

} // namespace Digest
