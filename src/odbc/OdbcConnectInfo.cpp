#include "odbc/OdbcConnectInfo.h"

#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "odbc/FreeTdsConfig.h"

#include <QSysInfo>
#include <initializer_list>
#include <vector>

namespace Digest {

namespace {

QString FirstValue(const TConnectionString& cs, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QString name = QString::fromLatin1(key);
        if (cs.Contains(name))
            return cs.Value(name);
    }
    return {};
}

bool IsTrue(const QString& value) {
    const QString v = value.trimmed();
    return v.compare(QStringLiteral("SSPI"), Qt::CaseInsensitive) == 0 ||
           v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
           v.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}

void Append(QString& text, const QString& key, const QString& value) {
    if (!text.isEmpty() && !text.endsWith(QLatin1Char(';')))
        text += QLatin1Char(';');
    text += key + QLatin1Char('=') + TOdbcConnectInfo::QuoteValue(value);
}

// FreeTDS ends a braced value at the first "};" and takes "}}" as two braces, so a value is
// braced as it is; one holding "};" cannot be written for it at all.
QString FreeTdsValue(const QString& value) {
    if (TOdbcConnectInfo::QuoteValue(value) == value)
        return value;
    if (value.contains(QStringLiteral("};")))
        // The value is not shown: it may be the password.
        throw EDataError(QStringLiteral("Connection string: a value holding \"};\" cannot be "
                                        "passed to the FreeTDS driver."));
    return QLatin1Char('{') + value + QLatin1Char('}');
}

// Every value is followed by another pair (TDS_Version comes last), so each braced value ends
// with "};" as FreeTDS looks for.
void AppendFreeTds(QString& text, const QString& key, const QString& value) {
    if (!text.isEmpty() && !text.endsWith(QLatin1Char(';')))
        text += QLatin1Char(';');
    text += key + QLatin1Char('=') + FreeTdsValue(value);
}

// Splits an ODBC connection string into its pairs, braces honoured ("}}" inside braces is "}").
std::vector<std::pair<QString, QString>> ParseOdbc(const QString& text) {
    std::vector<std::pair<QString, QString>> items;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), pos);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), pos);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            pos = semi < 0 ? n : semi + 1;
            continue;
        }
        const QString key = text.mid(pos, eq - pos).trimmed();
        pos = eq + 1;
        while (pos < n && text[pos] == QLatin1Char(' '))
            ++pos;
        QString value;
        if (pos < n && text[pos] == QLatin1Char('{')) {
            ++pos;
            while (pos < n) {
                if (text[pos] == QLatin1Char('}')) {
                    if (pos + 1 < n && text[pos + 1] == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += text[pos++];
            }
            const qsizetype end = text.indexOf(QLatin1Char(';'), pos);
            pos = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), pos);
            value = text.mid(pos, end < 0 ? -1 : end - pos).trimmed();
            pos = end < 0 ? n : end + 1;
        }
        items.emplace_back(key, value);
    }
    return items;
}

QString OdbcValue(const std::vector<std::pair<QString, QString>>& items, const QString& key) {
    for (const auto& [k, v] : items)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool OdbcContains(const std::vector<std::pair<QString, QString>>& items, const QString& key) {
    for (const auto& item : items)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void AddSecret(TOdbcConnectInfo& info, const QString& secret) {
    if (secret.isEmpty())
        return;
    const QString braced = QLatin1Char('{') + secret + QLatin1Char('}');
    for (const QString& form : {secret, TOdbcConnectInfo::QuoteValue(secret), braced})
        if (!info.Secrets.contains(form))
            info.Secrets << form;
}

int ConnectTimeoutOf(const TConnectionString& ado) {
    const QString text = FirstValue(ado, {"Connect Timeout", "Connection Timeout", "Timeout"});
    if (text.trimmed().isEmpty())
        return 15;
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    if (!ok || seconds < 0)
        // The value is not shown: it may be the rest of a password with an unquoted ';'.
        throw EDataError(
            QStringLiteral("Connection string: the connect timeout is not a number of seconds."));
    return seconds;
}

// Where FreeTDS finds the server of an ADO data source.
struct TServerAddress {
    QString Host;    ///< host name or address, with "\instance" when one is named
    QString Port;    ///< empty for the default
    QString Section; ///< a server section of freetds.conf, in place of Host and Port
};

// "host", "host,port", "host\instance", optionally with a "tcp:" prefix, or a server section of
// FreeTDS's configuration, which FreeTDS reads only when it is named by "Servername". The local
// server's aliases mean the loopback address for a login, but this machine's name for
// integrated security: Kerberos finds the server's principal by its host name.
TServerAddress ServerAddressOf(QString source, bool integrated) {
    source = source.trimmed();
    TServerAddress address;
    if (!source.startsWith(QStringLiteral("tcp:"), Qt::CaseInsensitive) &&
        !source.contains(QLatin1Char(',')) && !source.contains(QLatin1Char('\\')) &&
        IsFreeTdsServer(source)) {
        address.Section = source;
        return address;
    }
    if (source.startsWith(QStringLiteral("tcp:"), Qt::CaseInsensitive))
        source = source.mid(4).trimmed();
    const qsizetype comma = source.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        address.Port = source.mid(comma + 1).trimmed();
        source = source.left(comma).trimmed();
    }
    QString host = source;
    QString instance;
    const qsizetype slash = source.indexOf(QLatin1Char('\\'));
    if (slash >= 0) {
        host = source.left(slash);
        instance = source.mid(slash);
    }
    if (host == QStringLiteral(".") ||
        host.compare(QStringLiteral("(local)"), Qt::CaseInsensitive) == 0)
        host = integrated ? QSysInfo::machineHostName() : QStringLiteral("127.0.0.1");
    if (!address.Port.isEmpty()) {
        bool ok = false;
        const int number = address.Port.toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            throw EDataError(
                QStringLiteral("Connection string: the port of the data source is not a port "
                               "number."));
    }
    address.Host = host + instance;
    return address;
}

} // namespace

QString TOdbcConnectInfo::QuoteValue(const QString& value) {
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
                       !value.contains(QLatin1Char('}')) && !value.contains(QLatin1Char('=')) &&
                       value.trimmed() == value;
    if (plain)
        return value;
    QString braced = value;
    braced.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + braced + QLatin1Char('}');
}

TOdbcConnectInfo TOdbcConnectInfo::FromAdo(const TConnectionString& ado,
                                           const QString& freeTdsDriver) {
    TOdbcConnectInfo info;
    const TDriverKind kind = SelectDriver(ado);
    if (kind == TDriverKind::Embedded)
        throw EDataError(
            QStringLiteral("Connection string: the embedded server is not an ODBC source."));
    info.ConnectTimeout = ConnectTimeoutOf(ado);

    const QString user = FirstValue(ado, {"User ID", "UID", "User"});
    const QString password = FirstValue(ado, {"Password", "PWD"});
    AddSecret(info, password);
    const bool integrated = IsTrue(ado.Value(QStringLiteral("Integrated Security"))) ||
                            IsTrue(ado.Value(QStringLiteral("Trusted_Connection")));

    if (kind == TDriverKind::OdbcSqlServer) {
        AppendFreeTds(info.Text, QStringLiteral("Driver"), freeTdsDriver);
        const TServerAddress address = ServerAddressOf(
            FirstValue(ado, {"Data Source", "Server", "Address", "Addr"}), integrated);
        if (!address.Section.isEmpty()) {
            AppendFreeTds(info.Text, QStringLiteral("Servername"), address.Section);
        } else {
            AppendFreeTds(info.Text, QStringLiteral("Server"), address.Host);
            if (!address.Port.isEmpty())
                AppendFreeTds(info.Text, QStringLiteral("Port"), address.Port);
        }
        info.Database = FirstValue(ado, {"Initial Catalog", "Database"});
        if (!info.Database.isEmpty())
            AppendFreeTds(info.Text, QStringLiteral("Database"), info.Database);
        // A domain login ("DOMAIN\user") is FreeTDS's NTLM, asked for with integrated security
        // as well; integrated security without one is Kerberos.
        const bool domainLogin = user.contains(QLatin1Char('\\'));
        if (integrated && !domainLogin) {
            AppendFreeTds(info.Text, QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
        } else {
            if (!user.isEmpty())
                AppendFreeTds(info.Text, QStringLiteral("UID"), user);
            if (!password.isEmpty())
                AppendFreeTds(info.Text, QStringLiteral("PWD"), password);
        }
        const QString app = ado.Value(QStringLiteral("Application Name"));
        if (!app.isEmpty())
            AppendFreeTds(info.Text, QStringLiteral("APP"), app);
        const QString workstation = ado.Value(QStringLiteral("Workstation ID"));
        if (!workstation.isEmpty())
            AppendFreeTds(info.Text, QStringLiteral("WSID"), workstation);
        // Messages in the language the callers read them in, whatever the login's default.
        const QString language = FirstValue(ado, {"Current Language", "Language"});
        AppendFreeTds(info.Text, QStringLiteral("Language"),
                      language.trimmed().isEmpty() ? QStringLiteral("us_english") : language);
        // 7.3 brings the date and time types; older servers answer with their own version.
        Append(info.Text, QStringLiteral("TDS_Version"), QStringLiteral("7.3"));
        Append(info.Text, QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
        return info;
    }

    const QString extended = ado.Value(QStringLiteral("Extended Properties"));
    if (!extended.trimmed().isEmpty()) {
        // The ODBC string is the user's own; only the ADO login is added when it names none.
        info.Text = extended.trimmed();
        const auto items = ParseOdbc(info.Text);
        for (const auto& [k, v] : items)
            if (TConnectionString::IsPasswordKey(k))
                AddSecret(info, v);
        info.Database = OdbcValue(items, QStringLiteral("Database"));
        if (!integrated && !OdbcContains(items, QStringLiteral("UID")) && !user.isEmpty())
            Append(info.Text, QStringLiteral("UID"), user);
        if (!integrated && !OdbcContains(items, QStringLiteral("PWD")) && !password.isEmpty())
            Append(info.Text, QStringLiteral("PWD"), password);
    } else {
        Append(info.Text, QStringLiteral("DSN"), ado.Value(QStringLiteral("Data Source")));
        info.Database = FirstValue(ado, {"Initial Catalog", "Database"});
        if (!info.Database.isEmpty())
            Append(info.Text, QStringLiteral("Database"), info.Database);
        if (integrated) {
            Append(info.Text, QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
        } else {
            if (!user.isEmpty())
                Append(info.Text, QStringLiteral("UID"), user);
            if (!password.isEmpty())
                Append(info.Text, QStringLiteral("PWD"), password);
        }
    }
    return info;
}

QString TOdbcConnectInfo::Scrub(const QString& text) const {
    return MaskSecrets(text, Secrets);
}

} // namespace Digest
