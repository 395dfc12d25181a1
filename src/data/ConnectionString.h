#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace Digest {

/// An ADO-style connection string: "key=value;key=value". Keys compare case-insensitively and keep
/// their order; a value may be quoted with " or ' (the quote doubled inside stands for itself).
class TConnectionString {
public:
    TConnectionString() = default;
    /// Parses Text. \throws EDataError naming the fault (unterminated quote, a part without "=",
    /// an empty key).
    explicit TConnectionString(const QString& text);

    /// The value of Key, empty when absent.
    QString Value(const QString& key) const;
    /// Whether Key is given (keys ignore case).
    bool Contains(const QString& key) const;
    /// Sets or replaces Key's value (appended when new).
    void SetValue(const QString& key, const QString& value);
    /// Drops Key; nothing when absent.
    void Remove(const QString& key);

    /// The keys and values, in the order of the text.
    const std::vector<std::pair<QString, QString>>& Items() const { return m_items; }

    /// The string again, values quoted where they need it.
    QString ToString() const;
    /// The string without any password (passwords of a nested ODBC string masked), for
    /// messages, diagnostics and logs.
    QString ToDisplayString() const;

    /// True for keys that hold a password ("Password", "PWD").
    static bool IsPasswordKey(const QString& key);
    /// True when Key's value may be a password or part of one, so messages must not show it:
    /// Key holds a password, or its value was read after a password key (a password with an
    /// unquoted ';' reads as further keys).
    bool MayHoldSecret(const QString& key) const;
    /// Text with every password of the connection string, nested ones included, replaced, for
    /// messages built from driver texts that might echo it.
    QString Scrub(const QString& text) const;

private:
    std::vector<std::pair<QString, QString>> m_items;
    QStringList m_readAfterPassword; // keys whose values the parser read after a password key
};

/// Text with each whole occurrence of any of Secrets replaced by "********", in one pass over
/// Text: a secret found inside another's mask or inside another secret's place is not replaced
/// again, and at each place the longest secret wins. An occurrence is whole unless a letter, digit
/// or "_" runs on from the secret's own letter, digit or "_" at either end: the "p" in
/// "duplicate" is part of a word, not a shown password. Empty secrets are passed over.
QString MaskSecrets(const QString& text, QStringList secrets);

/// Which driver a connection string selects.
enum class TDriverKind { Embedded, OdbcSqlServer, OdbcDsn };

/// The driver Text selects: "Data Source=(embedded)" is the embedded server; Provider SQLOLEDB… or
/// MSOLEDBSQL… is ODBC with the FreeTDS driver; MSDASQL… (ADO's default when Provider is absent)
/// is ODBC by DSN or by the ODBC string in "Extended Properties".
/// \throws EDataError for an unknown provider or an empty data source.
TDriverKind SelectDriver(const TConnectionString& text);

} // namespace Digest
