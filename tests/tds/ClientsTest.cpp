// Real SQL Server clients against digest-server, each on a server of its own.
#include "TdsServerProcess.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using Digest::Testing::TTdsServerProcess;

namespace {

struct TRun {
    QString Output;
    int ExitCode = -1;
};

TRun RunProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
    }
    return {QString::fromUtf8(process.readAll()), process.exitCode()};
}

QString Client(const char* name) {
    return QStringLiteral(DIGEST_TDS_CLIENTS "/") + QString::fromLatin1(name);
}

} // namespace

TEST(TdsClients, PythonTdsRunsEveryCheck) {
    if (!QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/pytds/__init__.py")))
        GTEST_SKIP() << "python3-tds is not installed (scripts/setup.sh installs it)";
    TTdsServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    const TRun run = RunProgram(QStringLiteral("/usr/bin/python3"),
                                {Client("pytds_client.py"), QString::number(server.Port()),
                                 server.Login(), server.Password()});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << server.Log().toStdString();
    EXPECT_EQ(server.Stop(), 0);
}
