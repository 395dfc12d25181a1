// digest-sqlcmd: a sqlcmd-style shell over the data-access layer (embedded server or ODBC).
#include "SqlCmdShell.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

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
    Digest::TSqlCmdShell shell(options, out);
    if (!shell.Connect())
        return 1;
    return shell.Run(in, isatty(fileno(stdin)) != 0);
}
