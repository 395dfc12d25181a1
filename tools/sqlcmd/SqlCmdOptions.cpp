#include "SqlCmdOptions.h"

#include "data/ConnectionString.h"

#include <stdexcept>

namespace Digest {

TSqlCmdOptions TSqlCmdOptions::Parse(const QStringList& arguments) {
    TSqlCmdOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(
                    QStringLiteral("Sqlcmd: '%1': Missing argument. Enter '-?' for help.")
                        .arg(argument)
                        .toStdString());
            return arguments[++i];
        };
        if (argument == QLatin1String("-S"))
            options.Server = value();
        else if (argument == QLatin1String("-d"))
            options.Database = value();
        else if (argument == QLatin1String("-E"))
            options.Trusted = true;
        else if (argument == QLatin1String("-U"))
            options.User = value();
        else if (argument == QLatin1String("-P")) {
            options.Password = value();
            options.PasswordGiven = true;
        } else if (argument == QLatin1String("-Q"))
            options.Query = value();
        else if (argument == QLatin1String("-i"))
            options.InputFiles << value();
        else if (argument == QLatin1String("-h")) {
            const QString headers = value();
            if (headers != QLatin1String("-1") && headers.toInt() <= 0)
                throw std::invalid_argument(
                    "Sqlcmd: '-h': Only -1 (no headers) is supported by this shell.");
            options.NoHeaders = headers == QLatin1String("-1");
        } else if (argument == QLatin1String("-s"))
            options.Separator = value();
        else if (argument == QLatin1String("-W"))
            options.Trim = true;
        else if (argument == QLatin1String("-b"))
            options.ExitOnError = true;
        else if (argument == QLatin1String("-?") || argument == QLatin1String("--help"))
            options.ShowHelp = true;
        else
            throw std::invalid_argument(
                QStringLiteral("Sqlcmd: '%1': Unknown Option. Enter '-?' for help.")
                    .arg(argument)
                    .toStdString());
    }
    if (options.Separator.size() != 1)
        throw std::invalid_argument("Sqlcmd: '-s': The column separator must be one character.");
    return options;
}

void TSqlCmdOptions::CompletePassword(const char* environment,
                                      const std::function<QString()>& ask) {
    const bool embedded = Server.compare(QStringLiteral("(embedded)"), Qt::CaseInsensitive) == 0;
    if (embedded || Trusted || User.isEmpty() || PasswordGiven)
        return;
    if (environment)
        Password = QString::fromLocal8Bit(environment);
    else if (ask)
        Password = ask();
}

QString TSqlCmdOptions::ConnectionString() const {
    TConnectionString text;
    const bool embedded = Server.compare(QStringLiteral("(embedded)"), Qt::CaseInsensitive) == 0;
    if (!embedded)
        text.SetValue(QStringLiteral("Provider"), QStringLiteral("SQLOLEDB.1"));
    text.SetValue(QStringLiteral("Data Source"), Server);
    if (!Database.isEmpty())
        text.SetValue(QStringLiteral("Initial Catalog"), Database);
    if (!embedded) {
        if (Trusted || User.isEmpty()) {
            text.SetValue(QStringLiteral("Integrated Security"), QStringLiteral("SSPI"));
        } else {
            text.SetValue(QStringLiteral("User ID"), User);
            text.SetValue(QStringLiteral("Password"), Password);
        }
    }
    return text.ToString();
}

QString TSqlCmdOptions::Usage() {
    return QStringLiteral(
        "usage: digest-sqlcmd [-S server] [-d database] [-E | -U login [-P password]]\n"
        "                     [-Q \"batch\" | -i file ...] [-h -1] [-s separator] [-W] [-b]\n"
        "\n"
        "  -S  server: (embedded) for the embedded server (default); else a SQL Server as host,\n"
        "      host,port, host\\instance or tcp:host,port, or a server named in freetds.conf\n"
        "  -d  database (catalog); with (embedded) a database file in DIGEST_DATA_DIR\n"
        "  -E  trusted connection (Kerberos)   -U, -P  login and password (better:\n"
        "      SQLCMDPASSWORD, or -U alone to be asked for it without echo: -P shows it to\n"
        "      other users); -U DOMAIN\\user logs in through NTLM\n"
        "  -Q  run the batch and exit    -i      run the files' batches (separated by GO lines)\n"
        "  -h -1  no column headers      -s      column separator      -W  trim trailing spaces\n"
        "  -b  exit code 1 after an error\n"
        "Without -Q or -i, batches are read from standard input; GO runs a batch, exit or quit "
        "leaves.\n");
}

} // namespace Digest
