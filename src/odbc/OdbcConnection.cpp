#include "odbc/OdbcConnection.h"

#include "odbc/OdbcDiagnostics.h"

#include <sqlucode.h>

namespace Digest {

TOdbcConnection::TOdbcConnection(TOdbcConnectSpec spec)
    : m_spec(std::move(spec))
    , m_env(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
    CheckOdbc(SQLSetEnvAttr(m_env.Get(), SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), 0),
              SQL_HANDLE_ENV, m_env.Get(), m_spec, QStringLiteral("Setting the ODBC version"));
    m_dbc = TOdbcHandle(SQL_HANDLE_DBC, m_env.Get());
    if (m_spec.ConnectTimeout > 0)
        SQLSetConnectAttr(m_dbc.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(m_spec.ConnectTimeout)),
                          0);

    const std::u16string text = m_spec.Text.toStdU16String();
    std::vector<SQLWCHAR> in(text.begin(), text.end());
    in.push_back(0);
    const SQLRETURN rc = SQLDriverConnectW(m_dbc.Get(), nullptr, in.data(), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
        throw DiagnosticsError(SQL_HANDLE_DBC, m_dbc.Get(), m_spec,
                               QStringLiteral("Could not connect to the ODBC data source."));
    m_dbc.SetConnected();

    SQLUINTEGER extensions = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(m_dbc.Get(), SQL_GETDATA_EXTENSIONS, &extensions,
                                  sizeof(extensions), nullptr)))
        m_getDataExtensions = extensions;
}

TOdbcConnection::~TOdbcConnection() = default;

} // namespace Digest
