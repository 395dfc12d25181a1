/*
 * Reads named database definitions from an INI file in the user's configuration folder and turns
 * one into an ODBC-provider connection string. FindDatabaseDefinition reads the whole file and
 * hands its text to ParseDatabaseDefinition, whose result ConnectionStringFromDatabase reads
 * through Param lookups.
 */
#include "persistence/DatabaseDefinitions.h"

#include "data/ConnectionString.h"

#include <QFile>
#include <QStandardPaths>

namespace Digest {

using namespace Qt::StringLiterals;

QString TDatabaseDefinition::Param(const QString& key) const {
    // A linear scan, so with duplicate keys the first in file order wins.
    for (const auto& [name, value] : Params)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString ConnectionStringFromDatabase(const TDatabaseDefinition& database) {
    TConnectionString result;
    result.SetValue(u"Provider"_s, u"MSDASQL.1"_s);
    result.SetValue(u"Password"_s, database.Param(u"PASSWORD"_s));
    result.SetValue(u"Persist Security Info"_s, u"True"_s);
    result.SetValue(u"User ID"_s, database.Param(u"USER NAME"_s));
    // An ALIAS NAME value, when present, is the data source and the ODBC DSN parameter is then
    // ignored.
    result.SetValue(u"Data Source"_s, database.AliasName.isEmpty() ? database.Param(u"ODBC DSN"_s)
                                                                   : database.AliasName);
    // The result always ends with a ';' after the last pair.
    return result.ToString() + u';';
}

QString DatabaseDefinitionsFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/digest/databases.ini"_s;
}

std::optional<TDatabaseDefinition> ParseDatabaseDefinition(const QString& iniText,
                                                           const QString& name) {
    std::optional<TDatabaseDefinition> found;
    bool inSection = false;
    for (QStringView line : QStringView(iniText).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // Once the matching section is entered, the next header of any name ends the scan, so a
        // later section of the same name is never read.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // The first section of that name is the definition.
            if (found && inSection)
                break;
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(name, Qt::CaseInsensitive) == 0;
            if (inSection)
                found.emplace();
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without '=' and lines that start with it, which have no key; only the first
        // '=' splits, so "PASSWORD=a=b" gives the value "a=b".
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        const QString value = line.mid(equals + 1).trimmed().toString();
        if (key.compare(u"ALIAS NAME"_s, Qt::CaseInsensitive) == 0)
            found->AliasName = value;
        else
            found->Params.emplace_back(key, value);
    }
    return found;
}

std::optional<TDatabaseDefinition> FindDatabaseDefinition(const QString& name) {
    QFile file(DatabaseDefinitionsFileName());
    // An empty name yields nothing without reading the file.
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    return ParseDatabaseDefinition(QString::fromUtf8(file.readAll()), name);
}

} // namespace Digest
