#pragma once

#include <QString>
#include <QStringList>

namespace Digest {

/// The name of the embedded server in connection strings and server lists.
inline constexpr char16_t EmbeddedServerName[] = u"(embedded)";

/// Fills ServerNames with the SQL servers this machine is set up to reach, without asking the
/// network: the embedded server first, then DefaultServer when given, then the servers of FreeTDS's
/// configuration (~/.freetds.conf, and the file FREETDSCONF names or the system's freetds.conf)
/// and the ODBC data sources of SQL Server drivers (unixODBC's user and system sources), sorted.
/// Names occur once (compared case-insensitively). The list is replaced, never extended.
/// \returns false, ServerNames untouched, when the ODBC driver manager cannot be asked
bool ListSqlServers(QStringList& serverNames, const QString& defaultServer = QString());

/// The server sections of freetds.conf text, in file order ([global] is no server). (Defined
/// with the ODBC driver, which looks sections up too.)
QStringList FreeTdsServers(const QString& confText);

/// The freetds.conf files FreeTDS reads, in its order of precedence.
QStringList FreeTdsConfigFiles();

/// The ODBC data sources whose driver reaches SQL Server (FreeTDS or a SQL Server driver).
/// \returns false when the driver manager cannot be asked
bool OdbcSqlServerSources(QStringList& names);

} // namespace Digest
