#pragma once

#include <QString>
#include <QStringList>

namespace Digest {

/// The command line of the shell, in sqlcmd's terms.
struct TSqlCmdOptions {
    QString Server = QStringLiteral("(embedded)"); ///< -S
    QString Database;                              ///< -d
    bool Trusted = false;                          ///< -E
    QString User;                                  ///< -U
    QString Password;                              ///< -P
    QString Query;                                 ///< -Q: run and exit
    QStringList InputFiles;                        ///< -i
    bool NoHeaders = false;                        ///< -h -1
    QString Separator = QStringLiteral(" ");       ///< -s
    bool Trim = false;                             ///< -W
    bool ExitOnError = false;                      ///< -b
    bool ShowHelp = false;                         ///< -?

    /// Reads Arguments (without the program name). \throws std::invalid_argument with a message
    static TSqlCmdOptions Parse(const QStringList& arguments);
    /// The connection string the options describe.
    QString ConnectionString() const;
    static QString Usage();
};

} // namespace Digest
