/*
 * Turns the server's command line into TServerOptions and provides its usage text. Parse reads the
 * arguments in order, and each option takes the following argument as its value. Help returns at
 * once. Otherwise, after the loop, at least one login is required. The data folder comes from
 * --data-dir, else DIGEST_DATA_DIR, else the standard data location followed by "/digest". It is
 * created and made canonical. Every error is thrown as std::invalid_argument carrying the message
 * to show.
 */
#include "ServerOptions.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace Digest {

TServerOptions TServerOptions::Parse(const QStringList& arguments) {
    TServerOptions options;
    // The lambda moves i past the value it returns. For example, a lone "--port" has i = 0 and a
    // size of 1, so it throws "--port needs a value".
    const auto value = [&](qsizetype& i) {
        if (i + 1 >= arguments.size())
            throw std::invalid_argument(
                QStringLiteral("%1 needs a value").arg(arguments[i]).toStdString());
        return arguments[++i];
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--port") {
            bool ok = false;
            const int port = value(i).toInt(&ok);
            // A value such as "80x" fails toInt. Port 0 is allowed, because it asks for a free
            // port.
            if (!ok || port < 0 || port > 65535)
                throw std::invalid_argument("--port takes a number from 0 to 65535");
            options.Port = port;
        } else if (argument == u"--data-dir") {
            options.DataDir = value(i);
        } else if (argument == u"--login") {
            // Both --login and --logins add to the same list, so they can be repeated and mixed.
            options.Logins.Add(value(i));
        } else if (argument == u"--logins") {
            options.Logins.AddFile(value(i));
        } else if (argument == u"--help" || argument == u"-h") {
            options.ShowHelp = true;
            // Returning here skips the login check, so --help works without any login.
            return options;
        } else {
            throw std::invalid_argument(
                QStringLiteral("unknown option %1 (see --help)").arg(argument).toStdString());
        }
    }
    // The check runs after the loop, so a login given anywhere on the line counts.
    if (options.Logins.Empty())
        throw std::invalid_argument("digest-server: no login given; name at least one with "
                                    "--logins FILE (lines NAME:PASSWORD) or --login "
                                    "NAME:PASSWORD. There is no built-in password.");
    if (options.DataDir.isEmpty())
        options.DataDir = qEnvironmentVariable("DIGEST_DATA_DIR");
    if (options.DataDir.isEmpty())
        options.DataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/digest");
    if (!QDir().mkpath(options.DataDir))
        throw std::invalid_argument(
            QStringLiteral("cannot create the data folder %1").arg(options.DataDir).toStdString());
    // canonicalPath gives an empty string for a path that does not exist, so it has to come after
    // mkpath. It also turns a relative path or a symbolic link into an absolute path.
    options.DataDir = QDir(options.DataDir).canonicalPath();
    return options;
}

QString TServerOptions::Usage() {
    return QStringLiteral(
        "usage: digest-server [--port N] [--data-dir DIR] --logins FILE | --login NAME:PASSWORD\n"
        "Serves the embedded databases of DIR to SQL Server clients (TDS 7.1-7.4) on this\n"
        "machine only (127.0.0.1), without encryption.\n"
        "  --port N             the port to listen on (1433; 0 picks a free one)\n"
        "  --data-dir DIR       the embedded data folder (else DIGEST_DATA_DIR)\n"
        "  --logins FILE        logins accepted, one NAME:PASSWORD a line (preferred: passwords\n"
        "                       on the command line show in the process list)\n"
        "  --login NAME:PASSWORD  a login accepted (repeatable)\n");
}

} // namespace Digest
