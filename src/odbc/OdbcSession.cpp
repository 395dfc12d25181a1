/*
 * Runs statements on one TOdbcConnection that the session shares with its cursors. Execute
 * detaches any earlier cursor and clears the connection's message list. It then allocates a
 * statement handle and sends the SQL, with parameters either bound or written into the text as
 * literals. It hands the handle and the parameter buffers to a new TOdbcCursor. Informational
 * messages collect on the connection until TakeMessages takes them. FreeTdsDriver finds the
 * FreeTDS driver once per process, and OpenOdbcSession connects with it and scrubs any connection
 * error of the ADO connection string's secrets.
 */
#include "odbc/OdbcSession.h"

#include "data/ConnectionString.h"
#include "odbc/OdbcConnection.h"
#include "odbc/OdbcCursor.h"
#include "odbc/OdbcDiagnostics.h"
#include "odbc/OdbcInlineParameters.h"
#include "odbc/OdbcParameters.h"

#include <QFileInfo>
#include <sqlucode.h>
#include <utility>

namespace Digest {

TOdbcSession::TOdbcSession(const TOdbcConnectInfo& info)
    : m_connection(std::make_shared<TOdbcConnection>(info)) {}

TOdbcSession::~TOdbcSession() = default;

std::unique_ptr<TDriverCursor> TOdbcSession::Execute(const QString& sql,
                                                     const std::vector<QVariant>& params) {
    // The server serves one pending result stream per connection: an earlier cursor still
    // holding one reads it into memory first.
    if (TOdbcCursor* active = m_connection->ActiveCursor())
        active->Detach();

    // Messages of earlier statements are dropped, so TakeMessages returns only those gathered from
    // this call onward.
    m_connection->Messages().clear();
    const TOdbcConnectInfo& info = m_connection->Info();
    TOdbcHandle statement(SQL_HANDLE_STMT, m_connection->Handle());
    // With no parameters neither path is needed, and the SQL goes as it is.
    const bool inText = !params.empty() && m_connection->SendsParametersInText();
    auto parameters = params.empty() || inText
                          ? nullptr
                          : std::make_unique<TOdbcParameters>(statement.Get(), params, info);
    // The text must stay alive until SQLExecDirectW returns. Its length is passed in UTF-16 units,
    // so no terminator is needed.
    std::u16string text = (inText ? InlineParameters(sql, params) : sql).toStdU16String();
    const SQLRETURN rc = SQLExecDirectW(statement.Get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                                        static_cast<SQLINTEGER>(text.size()));
    // SQL_NO_DATA, as from a searched update or delete that touches no rows, does not count as a
    // failure.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throw DiagnosticsError(SQL_HANDLE_STMT, statement.Get(), info,
                               QStringLiteral("The statement failed."), &m_connection->Messages());
    // SQL_SUCCESS_WITH_INFO or SQL_NO_DATA may leave records such as PRINT output. They are read
    // now, before the next call on the handle clears them.
    if (rc != SQL_SUCCESS)
        CollectMessages(SQL_HANDLE_STMT, statement.Get(), info, m_connection->Messages());
    // The cursor takes the statement handle and the parameter buffers, which must outlive
    // execution, and shares ownership of the connection.
    return std::make_unique<TOdbcCursor>(m_connection, std::move(statement), std::move(parameters));
}

QString TOdbcSession::DatabaseName() const {
    SQLWCHAR name[256] = {};
    SQLINTEGER length = 0;
    // The buffer length is in bytes and one character short of the array, leaving room for a
    // terminator. Length also comes back in bytes, so 20 bytes are 10 characters, capped at 255.
    if (SQL_SUCCEEDED(SQLGetConnectAttrW(m_connection->Handle(), SQL_ATTR_CURRENT_CATALOG, name,
                                         sizeof(name) - sizeof(SQLWCHAR), &length)) &&
        length > 0) {
        const qsizetype chars = std::min<qsizetype>(length / 2, 255);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(name), chars);
    }
    // When the driver reports no catalog, the database named in the connect info is returned.
    return m_connection->Info().Database;
}

QStringList TOdbcSession::TakeMessages() {
    // Returns the collected messages and leaves an empty list in their place.
    return std::exchange(m_connection->Messages(), {});
}

QString TOdbcSession::FreeTdsDriver() {
    // A static local, so the lookup runs once per process and every later call returns the same
    // text.
    static const QString driver = [] {
        const QString name = QStringLiteral("FreeTDS");
        SQLHENV env = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
            return name;
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(SQL_OV_ODBC3)), 0);
        QString found;
        SQLWCHAR description[256];
        SQLWCHAR attributes[1024];
        SQLSMALLINT descriptionLength = 0;
        SQLSMALLINT attributesLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        while (SQL_SUCCEEDED(SQLDriversW(env, direction, description, 256, &descriptionLength,
                                         attributes, 1024, &attributesLength))) {
            direction = SQL_FETCH_NEXT;
            const QString registered =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(description),
                                   std::min<qsizetype>(descriptionLength, 255));
            // An exact name match replaces any earlier find. Otherwise only the first registered
            // name containing "FreeTDS" is kept.
            if (registered.compare(name, Qt::CaseInsensitive) == 0 ||
                (found.isEmpty() && registered.contains(name, Qt::CaseInsensitive)))
                found = registered;
        }
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        if (!found.isEmpty())
            return found;
        // When the driver is not registered, known library paths are tried in order and the first
        // one that exists is used as the driver.
        for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
                                 "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so",
                                 "/usr/local/lib/libtdsodbc.so", "/usr/lib/libtdsodbc.so"})
            if (QFileInfo::exists(QString::fromLatin1(path)))
                return QString::fromLatin1(path);
        // When nothing is found, the plain name is returned and the driver manager resolves or
        // rejects it.
        return name;
    }();
    return driver;
}

std::unique_ptr<TDriverSession> OpenOdbcSession(const TConnectionString& connection) {
    // Only the OdbcSqlServer kind looks the driver up; any other kind uses the plain name.
    const TDriverKind kind = SelectDriver(connection);
    const TOdbcConnectInfo info = TOdbcConnectInfo::FromAdo(
        connection, kind == TDriverKind::OdbcSqlServer ? TOdbcSession::FreeTdsDriver()
                                                       : QStringLiteral("FreeTDS"));
    try {
        return std::make_unique<TOdbcSession>(info);
    } catch (const EDataError& error) {
        // The connection's own scrubbing knows the ODBC forms; this one the ADO ones.
        throw EDataError(connection.Scrub(error.Message()), error.Number(), error.Severity(),
                         error.State(), error.Line());
    }
}

} // namespace Digest
