/*
 * Wraps one ODBC handle so that it is freed once: the constructor allocates it, a move hands it
 * over and leaves the source empty, and Reset disconnects a connected handle before freeing it.
 * The destructor and move assignment both go through Reset, and Reset clears the handle and the
 * connected flag so a second call does nothing.
 */
#include "odbc/OdbcHandle.h"

#include "data/DataError.h"

#include <QString>
#include <utility>

namespace Digest {

TOdbcHandle::TOdbcHandle(SQLSMALLINT type, SQLHANDLE parent)
    : m_type(type) {
    const SQLRETURN rc = SQLAllocHandle(type, parent, &m_handle);
    if (!SQL_SUCCEEDED(rc)) {
        m_handle = SQL_NULL_HANDLE;
        throw EDataError(QStringLiteral("The ODBC driver manager could not allocate a handle."));
    }
}

TOdbcHandle::TOdbcHandle(TOdbcHandle&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_type(other.m_type)
    , m_connected(std::exchange(other.m_connected, false)) {}

TOdbcHandle& TOdbcHandle::operator=(TOdbcHandle&& other) noexcept {
    if (this != &other) {
        // Frees what this object held before it takes Other's handle, so the old handle is not
        // leaked.
        Reset();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_type = other.m_type;
        m_connected = std::exchange(other.m_connected, false);
    }
    return *this;
}

TOdbcHandle::~TOdbcHandle() {
    Reset();
}

void TOdbcHandle::Reset() {
    if (m_handle == SQL_NULL_HANDLE)
        return;
    if (m_connected)
        SQLDisconnect(m_handle);
    SQLFreeHandle(m_type, m_handle);
    m_handle = SQL_NULL_HANDLE;
    m_connected = false;
}

} // namespace Digest
