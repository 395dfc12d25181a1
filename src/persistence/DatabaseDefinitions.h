#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace Digest {

/// A named database definition: an alias and a parameter list ("USER NAME", "PASSWORD",
/// "ODBC DSN", …). Keys compare case-insensitively.
struct TDatabaseDefinition {
    /// The definition's name.
    QString AliasName;
    /// Its parameters, in order.
    std::vector<std::pair<QString, QString>> Params;

    /// The value of Key, empty when absent.
    QString Param(const QString& key) const;
};

/// The ODBC-provider connection string of a definition:
/// "Provider=MSDASQL.1;Password=…;Persist Security Info=True;User ID=…;Data Source=…;", the data
/// source being the alias or, without one, the "ODBC DSN" parameter. A value holding ";", quotes or
/// edge blanks is quoted, so it cannot add keys of its own.
QString ConnectionStringFromDatabase(const TDatabaseDefinition& database);

/// The user's file of database definitions: "digest/databases.ini" in the configuration folder.
/// Each section names a database; its keys are "ALIAS NAME" and the parameters.
QString DatabaseDefinitionsFileName();

/// The definition of the database named Name (case-insensitive) in the definitions file;
/// nothing when the file or the section is missing.
std::optional<TDatabaseDefinition> FindDatabaseDefinition(const QString& name);

/// The definition of Name in INI text (sections "[name]", lines "key=value", comments ";" / "#").
std::optional<TDatabaseDefinition> ParseDatabaseDefinition(const QString& iniText,
                                                           const QString& name);

} // namespace Digest
