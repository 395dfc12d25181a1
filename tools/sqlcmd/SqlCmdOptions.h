#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace Digest {

/// The command line of the shell, in sqlcmd's terms.
struct TSqlCmdOptions {
    QString Server = QStringLiteral("(embedded)"); ///< -S
    QString Database;                              ///< -d
    bool Trusted = false;                          ///< -E
    QString User;                                  ///< -U
    QString Password;                              ///< -P, or SQLCMDPASSWORD, or asked for
    bool PasswordGiven = false;                    ///< -P was on the command line
    QString Query;                                 ///< -Q: run and exit
    QStringList InputFiles;                        ///< -i
    bool NoHeaders = false;                        ///< -h -1
    QString Separator = QStringLiteral(" ");       ///< -s
    bool Trim = false;                             ///< -W
    bool ExitOnError = false;                      ///< -b
    bool ShowHelp = false;                         ///< -?

    /// Reads Arguments (without the program name). \throws std::invalid_argument with a message
    static TSqlCmdOptions Parse(const QStringList& arguments);
    /// A login (-U) to a server without -P takes its password from the SQLCMDPASSWORD variable
    /// (Environment, null when unset), else from Ask (the terminal, without echo) where Ask is
    /// given: the command line, which other users can read, need not carry it.
    void CompletePassword(const char* environment, const std::function<QString()>& ask);
    /// The connection string the options describe.
    QString ConnectionString() const;
    static QString Usage();
};

} // namespace Digest
