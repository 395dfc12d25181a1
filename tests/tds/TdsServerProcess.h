#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace Digest::Testing {

/// A digest-server started for a test: its own temporary data folder, one login given in a
/// logins file, a free port on 127.0.0.1. Stopped (SIGTERM) when the object goes.
class TTdsServerProcess {
public:
    TTdsServerProcess();
    ~TTdsServerProcess();
    TTdsServerProcess(const TTdsServerProcess&) = delete;
    TTdsServerProcess& operator=(const TTdsServerProcess&) = delete;

    /// Starts the server and waits for its "listening on" line; false (Error() says why) when
    /// it did not come. ExtraArguments follow the fixture's own.
    bool Start(const QStringList& extraArguments = {});
    /// Sends SIGTERM and waits; the exit code, -1 when the server had to be killed.
    int Stop();
    bool Running() const;

    int Port() const { return m_port; }
    QString DataDir() const { return m_folder.filePath(QStringLiteral("data")); }
    QString Login() const { return QStringLiteral("tester"); }
    QString Password() const { return QStringLiteral("Tds-Secret-7"); }
    QString Error() const { return m_error; }
    /// What the server logged (its standard error) so far.
    QString Log();

    /// The program under test (the build's digest-server).
    static QString ProgramPath();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
    int m_port = 0;
};

} // namespace Digest::Testing
