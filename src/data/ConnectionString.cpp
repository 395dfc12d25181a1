#include "data/ConnectionString.h"

#include "data/DataError.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace Digest {

namespace {

bool SameKey(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/// Where a fault lies, for parse errors: the character's position (from 1) and the key whose
/// value it concerns or follows. Text after a password key may belong to the password (a value
/// with an unquoted ';'), so no key read after one is named there, only the position.
class TFaultPlace {
public:
    /// Key was read, its value starting at character Pos.
    void Key(const QString& key) {
        m_key = key;
        m_afterSecret = m_afterSecret || m_keyIsSecret;
        m_keyIsSecret = TConnectionString::IsPasswordKey(key);
    }

    /// A password key came before the last key.
    bool AfterSecret() const { return m_afterSecret; }

    /// " at character N (the value of 'Key')", without the key where it may be secret.
    QString InValue(qsizetype pos) const { return Describe(pos, QString()); }
    /// " at character N (after the value of 'Key')", the same way.
    QString AfterValue(qsizetype pos) const { return Describe(pos, QStringLiteral("after ")); }

private:
    QString Describe(qsizetype pos, const QString& relation) const {
        QString text = QStringLiteral(" at character %1").arg(pos + 1);
        if (!m_key.isEmpty() && (m_keyIsSecret || !m_afterSecret))
            text += QStringLiteral(" (%1the value of '%2')").arg(relation, m_key);
        return text;
    }

    QString m_key;
    bool m_keyIsSecret = false;
    bool m_afterSecret = false;
};

// Reads a quoted value starting at Pos (on the quote); returns it and leaves Pos after the
// closing quote.
QString ReadQuoted(const QString& text, qsizetype& pos, const TFaultPlace& place) {
    const qsizetype start = pos;
    const QChar quote = text[pos++];
    QString value;
    for (;;) {
        if (pos >= text.size())
            throw EDataError(QStringLiteral("Connection string: unterminated quote%1.")
                                 .arg(place.InValue(start)));
        const QChar c = text[pos++];
        if (c == quote) {
            if (pos < text.size() && text[pos] == quote) {
                value += quote;
                ++pos;
                continue;
            }
            return value;
        }
        value += c;
    }
}

} // namespace

TConnectionString::TConnectionString(const QString& text) {
    // Parse errors quote no text of the string: any of it may be a password.
    TFaultPlace place;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), pos);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), pos);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            const QString part = text.mid(pos, semi < 0 ? -1 : semi - pos);
            if (!part.trimmed().isEmpty()) {
                qsizetype start = pos;
                while (text[start].isSpace())
                    ++start;
                throw EDataError(
                    QStringLiteral("Connection string: the text%1 is not of the form key=value.")
                        .arg(place.AfterValue(start)));
            }
            pos = semi < 0 ? n : semi + 1;
            continue;
        }
        const QString key = text.mid(pos, eq - pos).trimmed();
        if (key.isEmpty())
            throw EDataError(
                QStringLiteral("Connection string: a value without a key at character %1.")
                    .arg(eq + 1));
        place.Key(key);
        if (place.AfterSecret())
            m_readAfterPassword << key;
        pos = eq + 1;
        while (pos < n && text[pos].isSpace())
            ++pos;
        QString value;
        if (pos < n && (text[pos] == QLatin1Char('"') || text[pos] == QLatin1Char('\''))) {
            value = ReadQuoted(text, pos, place);
            while (pos < n && text[pos].isSpace())
                ++pos;
            if (pos < n && text[pos] != QLatin1Char(';'))
                throw EDataError(
                    QStringLiteral("Connection string: unexpected text after the closing quote%1.")
                        .arg(place.InValue(pos)));
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), pos);
            value = text.mid(pos, end < 0 ? -1 : end - pos).trimmed();
            pos = end < 0 ? n : end;
        }
        if (pos < n)
            ++pos; // the ';'
        SetValue(key, value);
    }
}

QString TConnectionString::Value(const QString& key) const {
    for (const auto& [k, v] : m_items)
        if (SameKey(k, key))
            return v;
    return {};
}

bool TConnectionString::Contains(const QString& key) const {
    for (const auto& item : m_items)
        if (SameKey(item.first, key))
            return true;
    return false;
}

void TConnectionString::SetValue(const QString& key, const QString& value) {
    for (auto& item : m_items)
        if (SameKey(item.first, key)) {
            item.second = value;
            return;
        }
    m_items.emplace_back(key, value);
}

void TConnectionString::Remove(const QString& key) {
    std::erase_if(m_items, [&](const auto& item) { return SameKey(item.first, key); });
}

namespace {

QString QuoteValue(const QString& value) {
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
                       !value.contains(QLatin1Char('\'')) && value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString TConnectionString::ToString() const {
    QStringList parts;
    for (const auto& [k, v] : m_items)
        parts << k + QLatin1Char('=') + QuoteValue(v);
    return parts.join(QLatin1Char(';'));
}

namespace {

// A password inside a value that is itself a connection string ("Extended Properties" of an
// ODBC source), with ODBC's {…} quoting as well as ours.
const QRegularExpression& NestedPasswordPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(
            R"((^|;)(\s*(?:PWD|Password)\s*=\s*)(\{(?:[^}]|\}\})*\}|"[^"]*"|'[^']*'|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString MaskNestedPasswords(const QString& value) {
    QString result = value;
    result.replace(NestedPasswordPattern(), QStringLiteral("\\1\\2********"));
    return result;
}

} // namespace

QString TConnectionString::ToDisplayString() const {
    QStringList parts;
    for (const auto& [k, v] : m_items)
        if (!IsPasswordKey(k))
            parts << k + QLatin1Char('=') + QuoteValue(MaskNestedPasswords(v));
    return parts.join(QLatin1Char(';'));
}

bool TConnectionString::IsPasswordKey(const QString& key) {
    return SameKey(key, QStringLiteral("Password")) || SameKey(key, QStringLiteral("PWD"));
}

bool TConnectionString::MayHoldSecret(const QString& key) const {
    return IsPasswordKey(key) ||
           std::any_of(m_readAfterPassword.cbegin(), m_readAfterPassword.cend(),
                       [&](const QString& read) { return SameKey(read, key); });
}

QString TConnectionString::Scrub(const QString& text) const {
    QStringList secrets;
    for (const auto& [k, v] : m_items) {
        if (IsPasswordKey(k)) {
            secrets << v;
            continue;
        }
        for (auto it = NestedPasswordPattern().globalMatch(v); it.hasNext();) {
            const QString raw = it.next().captured(3);
            secrets << raw;
            if (raw.size() >= 2 && QStringLiteral("{\"'").contains(raw[0]))
                secrets << raw.mid(1, raw.size() - 2); // without its quotes or braces
        }
    }
    secrets.removeIf([](const QString& secret) { return secret.trimmed().isEmpty(); });
    return MaskSecrets(text, std::move(secrets));
}

QString MaskSecrets(const QString& text, QStringList secrets) {
    secrets.removeAll(QString());
    // Longest first, so a password that contains another is replaced whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // Replacing one secret after another would let the next find itself in the masks already
    // written (a password "*"), and the text would grow with each.
    QString result;
    const QStringView rest(text);
    const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    // A secret that runs into a word on either side is a piece of that word.
    const auto whole = [&](qsizetype at, const QString& secret) {
        const qsizetype end = at + secret.size();
        return !(wordChar(secret.front()) && at > 0 && wordChar(rest[at - 1])) &&
               !(wordChar(secret.back()) && end < rest.size() && wordChar(rest[end]));
    };
    for (qsizetype i = 0; i < rest.size();) {
        const auto hit = std::find_if(secrets.cbegin(), secrets.cend(), [&](const QString& s) {
            return s.front() == rest[i] && rest.mid(i).startsWith(s) && whole(i, s);
        });
        if (hit == secrets.cend()) {
            result.append(rest[i]);
            ++i;
        } else {
            result.append(QStringLiteral("********"));
            i += hit->size();
        }
    }
    return result;
}

TDriverKind SelectDriver(const TConnectionString& cs) {
    const QString source = cs.Value(QStringLiteral("Data Source"));
    if (source.compare(QStringLiteral("(embedded)"), Qt::CaseInsensitive) == 0)
        return TDriverKind::Embedded;
    const QString provider = cs.Value(QStringLiteral("Provider"));
    const bool msdasql =
        provider.isEmpty() || provider.startsWith(QStringLiteral("MSDASQL"), Qt::CaseInsensitive);
    if (msdasql) {
        if (source.isEmpty() && cs.Value(QStringLiteral("Extended Properties")).isEmpty())
            throw EDataError(QStringLiteral("Connection string: the data source is empty."));
        return TDriverKind::OdbcDsn;
    }
    if (provider.startsWith(QStringLiteral("SQLOLEDB"), Qt::CaseInsensitive) ||
        provider.startsWith(QStringLiteral("MSOLEDBSQL"), Qt::CaseInsensitive) ||
        provider.startsWith(QStringLiteral("SQLNCLI"), Qt::CaseInsensitive)) {
        if (source.isEmpty() && cs.Value(QStringLiteral("Server")).isEmpty())
            throw EDataError(QStringLiteral("Connection string: the data source is empty."));
        return TDriverKind::OdbcSqlServer;
    }
    if (cs.MayHoldSecret(QStringLiteral("Provider")))
        throw EDataError(QStringLiteral("Connection string: unknown provider."));
    throw EDataError(QStringLiteral("Connection string: unknown provider '%1'.").arg(provider));
}

} // namespace Digest
