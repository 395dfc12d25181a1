#pragma once

#include <QString>
#include <QStringList>

namespace Digest {

/// The server sections of freetds.conf text, in file order ([global] is no server).
QStringList FreeTdsServers(const QString& confText);

/// The freetds.conf files FreeTDS reads, in its order of precedence.
QStringList FreeTdsConfigFiles();

/// True when Name is a server section of the freetds.conf files FreeTDS reads (compared
/// case-insensitively, as FreeTDS looks sections up).
bool IsFreeTdsServer(const QString& name);

} // namespace Digest
