#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace Digest::Tds {

/// The logins the server accepts: names with their passwords, given at start.
class TLoginTable {
public:
    /// Adds "NAME:PASSWORD", split at the first ":". \throws std::invalid_argument for an entry
    /// without ":" or with an empty name
    void Add(const QString& entry);
    /// Adds each non-empty line of the file at Path. \throws std::invalid_argument naming the
    /// file and line at fault, or the file that cannot be read
    void AddFile(const QString& path);

    bool Empty() const { return m_logins.empty(); }
    /// True when Name (case-insensitive, as SQL Server's logins) has Password.
    bool Accepts(const QString& name, const QString& password) const;

private:
    std::vector<std::pair<QString, QString>> m_logins;
};

} // namespace Digest::Tds
