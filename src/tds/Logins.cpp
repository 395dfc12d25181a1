/*
 * Holds login names with their passwords and checks a client's credentials against them. Entries
 * come one at a time through Add, or line by line from a file through AddFile, which hands each
 * line to Add and relabels any error with the file name and line number. Accepts scans the
 * entries, matching the name without regard to case and comparing the password with SameSecret,
 * whose running time does not depend on where two texts first differ.
 */
#include "tds/Logins.h"

#include <QFile>
#include <stdexcept>

namespace Digest::Tds {

namespace {

// Compares without stopping at the first difference, so the time taken tells nothing.
bool SameSecret(const QString& a, const QString& b) {
    // The XOR of the lengths seeds the difference, so "ab" against "abc" fails even though the
    // loop only compares their shared prefix.
    unsigned difference = unsigned(a.size() ^ b.size());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        difference |= unsigned(a[i].unicode() ^ b[i].unicode());
    return difference == 0;
}

} // namespace

void TLoginTable::Add(const QString& entry) {
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    // This refuses both a missing colon (-1) and a leading one (0), so ":pw" fails while "name:"
    // is taken with an empty password. Only the first colon splits, so "a:b:c" gives name "a" and
    // password "b:c".
    if (colon <= 0)
        throw std::invalid_argument("a login is NAME:PASSWORD with a name before the ':'");
    m_logins.emplace_back(entry.left(colon), entry.mid(colon + 1));
}

void TLoginTable::AddFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::invalid_argument(QStringLiteral("cannot read the logins file %1: %2")
                                        .arg(path, file.errorString())
                                        .toStdString());
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        QString line = QString::fromUtf8(file.readLine());
        // Only line ends are stripped here, both characters of "\r\n". A line that is not blank
        // keeps its leading and trailing spaces in the name and password.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        try {
            Add(line);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument(QStringLiteral("%1:%2: %3")
                                            .arg(path)
                                            .arg(lineNumber)
                                            .arg(QString::fromUtf8(error.what()))
                                            .toStdString());
        }
    }
}

bool TLoginTable::Accepts(const QString& name, const QString& password) const {
    bool accepted = false;
    // There is no break on a match, so every entry is compared whatever its position. When a name
    // appears twice, either password is accepted.
    for (const auto& [login, secret] : m_logins) {
        if (login.compare(name, Qt::CaseInsensitive) == 0 && SameSecret(secret, password))
            accepted = true;
    }
    return accepted;
}

} // namespace Digest::Tds
