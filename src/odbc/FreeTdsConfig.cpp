/*
 * Scans freetds.conf text for server sections and decides whether a name is one of them.
 * FreeTdsServers parses a single text, FreeTdsConfigFiles picks the files to read, and
 * IsFreeTdsServer reads each of those files in turn.
 */
#include "odbc/FreeTdsConfig.h"

#include <QDir>
#include <QFile>

namespace Digest {

using namespace Qt::StringLiterals;

QStringList FreeTdsServers(const QString& confText) {
    QStringList servers;
    for (QStringView line : QStringView(confText).split(u'\n')) {
        line = line.trimmed();
        if (!line.startsWith(u'[') || !line.endsWith(u']'))
            continue;
        // The brackets are stripped and the name trimmed, so "[ db1 ]" gives "db1"; an empty "[]"
        // gives no name and is skipped.
        const QString name = line.mid(1, line.size() - 2).trimmed().toString();
        if (!name.isEmpty() && name.compare(u"global"_s, Qt::CaseInsensitive) != 0)
            servers.append(name);
    }
    return servers;
}

QStringList FreeTdsConfigFiles() {
    // The home file comes first. FREETDSCONF replaces the system search, and otherwise only the
    // first system file that exists is added.
    QStringList files{QDir::homePath() + u"/.freetds.conf"_s};
    const QString named = qEnvironmentVariable("FREETDSCONF");
    if (!named.isEmpty()) {
        files.append(named);
    } else {
        for (const QString& path : {u"/etc/freetds/freetds.conf"_s, u"/etc/freetds.conf"_s,
                                    u"/usr/local/etc/freetds.conf"_s})
            if (QFile::exists(path)) {
                files.append(path);
                break;
            }
    }
    return files;
}

bool IsFreeTdsServer(const QString& name) {
    if (name.trimmed().isEmpty())
        return false;
    for (const QString& path : FreeTdsConfigFiles()) {
        QFile file(path);
        // A missing or unreadable file, often the home one, is skipped rather than failing.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        if (FreeTdsServers(QString::fromUtf8(file.readAll()))
                .contains(name.trimmed(), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace Digest
