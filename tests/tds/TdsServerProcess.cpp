/*
 * Starts the digest-server program as a child process for one test and stops it again. Start
 * writes a one-line logins file into a temporary folder and launches the program with port 0, a
 * data folder inside that temporary folder and that file. It sends the program's standard error to
 * a log file and reads the first line of its standard output to learn the port. Port is 0 and Stop
 * returns -1 until Start has launched a process. The destructor stops a server that is still
 * running, and Log can read the log file at any time, even after the process has ended.
 */
#include "TdsServerProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace Digest::Testing {

namespace {
constexpr int StartTimeoutMs = 30000;
constexpr int StopTimeoutMs = 30000;
} // namespace

TTdsServerProcess::TTdsServerProcess() = default;

// When the server has already exited, or Start never launched one, the destructor only frees the
// QProcess.
TTdsServerProcess::~TTdsServerProcess() {
    if (Running())
        Stop();
}

QString TTdsServerProcess::ProgramPath() {
    return QStringLiteral(DIGEST_SERVER_PATH);
}

// This is false before Start, because there is no process yet, and false once the program has
// exited.
bool TTdsServerProcess::Running() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool TTdsServerProcess::Start(const QStringList& extraArguments) {
    QDir().mkpath(DataDir());
    const QString logins = m_folder.filePath(QStringLiteral("logins"));
    QFile file(logins);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(logins);
        return false;
    }
    // The file holds one line in the form "login:password\n", encoded as UTF-8, and is passed to
    // the server with --logins.
    file.write((Login() + QLatin1Char(':') + Password() + QLatin1Char('\n')).toUtf8());
    file.close();

    m_process = std::make_unique<QProcess>();
    // Standard error goes to a file so that Log can read it after the process has ended, and
    // standard output stays free for the listening line.
    m_process->setStandardErrorFile(m_folder.filePath(QStringLiteral("server.log")));
    // Port 0 lets the server pick a free port. ExtraArguments come after the fixture's own
    // arguments, so "--login short:p" adds a second login.
    m_process->start(ProgramPath(), QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                                QStringLiteral("--data-dir"), DataDir(),
                                                QStringLiteral("--logins"), logins} +
                                        extraArguments);
    static const QRegularExpression ready(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
    QByteArray line;
    // Each wait may take up to 30 seconds, and the limit applies to each wait, not to the whole
    // loop. The loop ends only once a whole line has arrived.
    while (!line.endsWith('\n')) {
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(StartTimeoutMs)) {
            m_error = QStringLiteral("no listening line; the server said: %1").arg(Log());
            return false;
        }
        if (m_process->canReadLine())
            line = m_process->readLine();
    }
    const QRegularExpressionMatch match = ready.match(QString::fromUtf8(line).trimmed());
    if (!match.hasMatch()) {
        m_error = QStringLiteral("unexpected first line: %1").arg(QString::fromUtf8(line));
        return false;
    }
    m_port = match.captured(1).toInt();
    return true;
}

int TTdsServerProcess::Stop() {
    if (!m_process)
        return -1;
    m_process->terminate();
    // Qt's terminate sends SIGTERM on Unix. If the server is still running after 30 seconds it is
    // killed and Stop returns -1.
    if (!m_process->waitForFinished(StopTimeoutMs)) {
        m_process->kill();
        m_process->waitForFinished();
        return -1;
    }
    // A crash gives -1 whatever exit code the process reported.
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QString TTdsServerProcess::Log() {
    QFile file(m_folder.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace Digest::Testing
