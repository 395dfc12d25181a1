#pragma once

#include <QSet>
#include <QString>

namespace Digest {

class TConnection;

/// The databases a process has looked into for one kind of server object, so that the look-up
/// runs once per database rather than once per process: a program that switches servers gets
/// the objects looked for in each.
class TCheckedDatabases {
public:
    /// True the first time it is asked about the database Connection works in, false after.
    /// Opens the connection when needed. \throws EDataError when it cannot be opened
    bool FirstCheck(TConnection& connection);

    /// Names the database: server (or data source), database file and catalog.
    /// \throws EDataError when the connection cannot be opened
    static QString DatabaseKey(TConnection& connection);

private:
    QSet<QString> m_keys;
};

} // namespace Digest
