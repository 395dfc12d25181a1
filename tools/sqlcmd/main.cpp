// digest-sqlcmd: a sqlcmd-style shell over the data-access layer (embedded server or ODBC).
#include "SqlCmdShell.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

/// Reads a password line from the terminal on standard input, with echo off while it is typed.
/// Echo goes off before the prompt shows, so nothing typed at the prompt is ever shown.
QString AskPassword(QTextStream& out) {
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    out << "Password: " << Qt::flush;
    QByteArray line;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line += c;
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream in(stdin);
    Digest::TSqlCmdOptions options;
    try {
        options = Digest::TSqlCmdOptions::Parse(app.arguments().mid(1));
    } catch (const std::invalid_argument& error) {
        out << error.what() << '\n';
        return 1;
    }
    if (options.ShowHelp) {
        out << Digest::TSqlCmdOptions::Usage();
        return 0;
    }
    const bool terminal = isatty(fileno(stdin)) != 0;
    options.CompletePassword(std::getenv("SQLCMDPASSWORD"),
                             terminal ? std::function<QString()>([&] { return AskPassword(out); })
                                      : std::function<QString()>());
    Digest::TSqlCmdShell shell(options, out);
    if (!shell.Connect())
        return 1;
    return shell.Run(in, terminal);
}
