/*
 * Builds a connected ODBC handle pair. The environment gets version 3 before the connection handle
 * is allocated from it. The login timeout is set before SQLDriverConnectW, which must succeed.
 * Then the connection text is wiped, and driver capabilities and names are queried into flags that
 * the header's accessors read. A failed query leaves its flag at the member default.
 */
#include "odbc/OdbcConnection.h"

#include "odbc/OdbcDiagnostics.h"

#include <algorithm>
#include <sqlucode.h>

namespace Digest {

TOdbcConnection::TOdbcConnection(TOdbcConnectInfo info)
    : m_info(std::move(info))
    , m_env(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
    CheckOdbc(SQLSetEnvAttr(m_env.Get(), SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), 0),
              SQL_HANDLE_ENV, m_env.Get(), m_info, QStringLiteral("Setting the ODBC version"));
    m_dbc = TOdbcHandle(SQL_HANDLE_DBC, m_env.Get());
    // A timeout of 0 or less sets nothing and leaves the driver's own login timeout in force.
    if (m_info.ConnectTimeout > 0)
        SQLSetConnectAttr(m_dbc.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(m_info.ConnectTimeout)),
                          0);

    const std::u16string text = m_info.Text.toStdU16String();
    // The text is copied into a null-terminated buffer, passed as SQL_NTS, so this buffer can be
    // zeroed after connecting.
    std::vector<SQLWCHAR> in(text.begin(), text.end());
    in.push_back(0);
    const SQLRETURN rc = SQLDriverConnectW(m_dbc.Get(), nullptr, in.data(), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
        throw DiagnosticsError(SQL_HANDLE_DBC, m_dbc.Get(), m_info,
                               QStringLiteral("Could not connect to the ODBC data source."));
    m_dbc.SetConnected();

    // The connection string is not needed any more; it holds the password.
    std::fill(in.begin(), in.end(), SQLWCHAR{0});
    m_info.Text.fill(QLatin1Char(' '));
    m_info.Text.clear();

    SQLUINTEGER extensions = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(m_dbc.Get(), SQL_GETDATA_EXTENSIONS, &extensions,
                                  sizeof(extensions), nullptr)))
        m_getDataExtensions = extensions;
    SQLUSMALLINT setPos = SQL_FALSE;
    if (SQL_SUCCEEDED(SQLGetFunctions(m_dbc.Get(), SQL_API_SQLSETPOS, &setPos)))
        m_canSetPos = setPos == SQL_TRUE;

    SQLWCHAR name[128] = {};
    SQLSMALLINT length = 0;
    // The size passed is in bytes with one SQLWCHAR held back. The returned length is also in
    // bytes, so it is halved and capped at 127 characters: 20 bytes gives 10 characters.
    if (SQL_SUCCEEDED(SQLGetInfoW(m_dbc.Get(), SQL_DBMS_NAME, name, sizeof(name) - sizeof(SQLWCHAR),
                                  &length))) {
        const QString dbms = QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                                std::min<qsizetype>(length / 2, 127));
        m_trustsSizes = dbms.contains(QStringLiteral("SQL Server"), Qt::CaseInsensitive);
    }
    length = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(m_dbc.Get(), SQL_DRIVER_NAME, name,
                                  sizeof(name) - sizeof(SQLWCHAR), &length))) {
        const QString driver = QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                                  std::min<qsizetype>(length / 2, 127));
        // A driver name holding "tdsodbc" turns off block fetches and makes parameters go into the
        // statement text.
        m_freeTds = driver.contains(QStringLiteral("tdsodbc"), Qt::CaseInsensitive);
    }
}

bool TOdbcConnection::CanReadBackInBlock() const {
    // All three are needed: SQLSetPos to position on a row of the block, and SQL_GD_BLOCK and
    // SQL_GD_BOUND for SQLGetData there. When the extensions query failed, the mask stays 0 and
    // this returns false.
    return m_canSetPos && (m_getDataExtensions & SQL_GD_BLOCK) != 0 &&
           (m_getDataExtensions & SQL_GD_BOUND) != 0;
}

bool TOdbcConnection::CanReadBackBound() const {
    return (m_getDataExtensions & SQL_GD_BOUND) != 0;
}

TOdbcConnection::~TOdbcConnection() = default;

} // namespace Digest
