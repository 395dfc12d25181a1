/*
 * Builds the list of SQL Server names this machine can reach from local configuration: ODBC data
 * sources whose driver names point to SQL Server, plus the server sections of FreeTDS
 * configuration files. An RAII wrapper holds the ODBC environment during the enumeration, and
 * ListSqlServers merges, sorts and de-duplicates the names behind the embedded server and the
 * default.
 */
#include "persistence/ServerDiscovery.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <sql.h>
#include <sqlext.h>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Driver names of data sources that reach SQL Server.
bool ReachesSqlServer(const QString& driver) {
    return driver.contains(u"tds"_s, Qt::CaseInsensitive) ||
           driver.contains(u"sql server"_s, Qt::CaseInsensitive);
}

// Frees an ODBC environment handle on every way out.
class TEnvironment {
public:
    TEnvironment() {
        // ODBC 3 needs the version attribute set before the environment is used; if either step
        // fails the handle is left null, which callers treat as failure.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_handle)))
            m_handle = SQL_NULL_HENV;
        else if (!SQL_SUCCEEDED(SQLSetEnvAttr(m_handle, SQL_ATTR_ODBC_VERSION,
                                              reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
            SQLFreeHandle(SQL_HANDLE_ENV, m_handle);
            m_handle = SQL_NULL_HENV;
        }
    }
    ~TEnvironment() {
        if (m_handle != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, m_handle);
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

    SQLHENV Handle() const { return m_handle; }

private:
    SQLHENV m_handle = SQL_NULL_HENV;
};

} // namespace

bool OdbcSqlServerSources(QStringList& names) {
    TEnvironment environment;
    if (environment.Handle() == SQL_NULL_HENV)
        return false;
    SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLWCHAR driver[256];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT driverLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    QStringList found;
    for (;;) {
        const SQLRETURN rc =
            SQLDataSourcesW(environment.Handle(), direction, name, SQLSMALLINT(std::size(name)),
                            &nameLength, driver, SQLSMALLINT(std::size(driver)), &driverLength);
        // SQL_NO_DATA ends the enumeration normally; any other failure returns false before names
        // is assigned, so a partial list is never handed back.
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            return false;
        direction = SQL_FETCH_NEXT;
        // The reported length is that of the full name and can exceed a truncated buffer; clamping
        // to the capacity minus the terminator keeps the read inside it, so a 300-character driver
        // name in the 256-slot buffer yields 255 characters.
        const auto text = [](const SQLWCHAR* chars, SQLSMALLINT length, qsizetype capacity) {
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(chars),
                                      std::clamp<qsizetype>(length, 0, capacity - 1));
        };
        if (ReachesSqlServer(text(driver, driverLength, qsizetype(std::size(driver)))))
            found.append(text(name, nameLength, qsizetype(std::size(name))));
    }
    names = found;
    return true;
}

bool ListSqlServers(QStringList& serverNames, const QString& defaultServer) {
    QStringList sources;
    if (!OdbcSqlServerSources(sources))
        return false;
    for (const QString& file : FreeTdsConfigFiles())
        sources += FreeTdsServers(ReadText(file));
    // The sort is stable, so when two spellings compare equal the ODBC source stays ahead of the
    // FreeTDS one and is the one add keeps.
    std::stable_sort(sources.begin(), sources.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });

    QStringList result;
    QSet<QString> seen;
    const auto add = [&](const QString& name) {
        // Trimmed, case-folded keys decide duplicates; the first trimmed spelling wins and blank
        // names are skipped.
        const QString key = name.trimmed().toCaseFolded();
        if (key.isEmpty() || seen.contains(key))
            return;
        seen.insert(key);
        result.append(name.trimmed());
    };
    add(QString::fromUtf16(EmbeddedServerName));
    add(defaultServer);
    for (const QString& name : sources)
        add(name);
    serverNames = result;
    return true;
}

} // namespace Digest
