/*
 * Remembers, for the life of the object, which databases have been checked, keyed by server,
 * attached file and catalog joined with line feeds, so FirstCheck answers true once per distinct
 * key.
 */
#include "persistence/CheckedDatabases.h"

#include "data/Connection.h"

#include <QFileInfo>

namespace Digest {

using namespace Qt::StringLiterals;

bool TCheckedDatabases::FirstCheck(TConnection& connection) {
    const QString key = DatabaseKey(connection);
    if (m_keys.contains(key))
        return false;
    m_keys.insert(key);
    return true;
}

QString TCheckedDatabases::DatabaseKey(TConnection& connection) {
    // Opening first lets a connection failure throw before any key is formed or stored; Data
    // Source "Srv1", no file and catalog "Main" give the key "srv1\n\nmain".
    connection.Open();
    const TConnectionString& parsed = connection.ParsedConnectionString();
    QString server = parsed.Value(u"Data Source"_s);
    if (server.isEmpty())
        server = parsed.Value(u"Server"_s);
    QString file = parsed.Value(u"AttachDbFilename"_s);
    if (!file.isEmpty())
        file = QFileInfo(file).absoluteFilePath();
    // Server and catalog names compare case-insensitively, as the server does; file paths not.
    return server.toLower() + u'\n' + file + u'\n' + connection.DatabaseName().toLower();
}

} // namespace Digest
