// The program itself: its options, its stop, and what it does with bad input and load.
#include "TdsServerProcess.h"
#include "data/Connection.h"
#include "data/ConnectionString.h"
#include "data/Driver.h"
#include "data/RecordBuffer.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Digest;
using Digest::Testing::TTdsServerProcess;

namespace {

// This looks for the pytds module at its packaged location. Tests that drive a Python client skip
// themselves when it is absent.
bool HavePythonTds() {
    return QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/pytds/__init__.py"));
}

// The folder is fixed by the build, so Client("load.py") gives that folder followed by "/load.py".
QString Client(const char* name) {
    return QStringLiteral(DIGEST_TDS_CLIENTS "/") + QString::fromLatin1(name);
}

// Runs a client script against Server; its output when it fails.
void RunScript(TTdsServerProcess& server, const char* script) {
    QProcess process;
    // Merging the channels lets the failure message carry everything the script wrote to standard
    // output and to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        QStringLiteral("/usr/bin/python3"),
        {Client(script), QString::number(server.Port()), server.Login(), server.Password()});
    // ASSERT_TRUE here returns from RunScript only, so the test that called it goes on to its own
    // checks.
    ASSERT_TRUE(process.waitForFinished(240000));
    // The script's exit code 0 is the pass signal. On failure the message shows the client's
    // output first and then the server log.
    EXPECT_EQ(process.exitCode(), 0)
        << process.readAll().toStdString() << server.Log().toStdString();
}

} // namespace

// Only a port is given, with no --login or --logins, so the option parser refuses to start and its
// message contains "no login given".
TEST(TdsServer, RefusesToStartWithoutALogin) {
    QProcess process;
    process.start(TTdsServerProcess::ProgramPath(),
                  {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(u"no login given"))
        << "the message names what is missing";
}

// SIGTERM while a client holds a transaction: exit code 0, the open work undone, the committed
// row kept.
TEST(TdsServer, StopsCleanlyRollingBackOpenTransactions) {
    if (!HavePythonTds())
        GTEST_SKIP() << "python3-tds is not installed";
    TTdsServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("/usr/bin/python3"),
                 {Client("open_transaction.py"), QString::number(server.Port()), server.Login(),
                  server.Password()});
    // SIGTERM is sent only after the client has printed "ready", so the stop meets a transaction
    // that is still open.
    ASSERT_TRUE(client.waitForReadyRead(60000));
    ASSERT_TRUE(client.readAll().startsWith("ready")) << server.Log().toStdString();
    // Stop returns 0 only for a normal exit with exit code 0.
    EXPECT_EQ(server.Stop(), 0) << server.Log().toStdString();
    client.kill();
    client.waitForFinished();

    // The master database file is opened directly through the embedded driver after the server has
    // ended, so the check sees what the server left on disk.
    TConnectionString connection;
    connection.SetValue(QStringLiteral("Data Source"), QStringLiteral("(embedded)"));
    connection.SetValue(QStringLiteral("AttachDbFilename"),
                        server.DataDir() + QStringLiteral("/master.sqlite"));
    const auto session = OpenEmbeddedSession(connection);
    const auto cursor = session->Execute(QStringLiteral("select v from Pending"), {});
    TRecordBuffer rows(cursor->Columns());
    cursor->FetchAll(rows);
    // Exactly one row with v = 1 must remain: the committed row. The row from the open transaction
    // must be gone.
    ASSERT_EQ(rows.RowCount(), 1);
    EXPECT_EQ(rows.AsInteger(0, 0), 1);
}

// Malformed, cut and oversized packets, a login flood, a client that vanishes mid-result and
// cancels: each drops or answers only its own connection.
TEST(TdsServer, SurvivesBadInputAndCancels) {
    if (!HavePythonTds())
        GTEST_SKIP() << "python3-tds is not installed";
    TTdsServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    RunScript(server, "bad_input.py");
    // The log is read while the server still runs, from its standard-error file.
    const QString log = server.Log();
    EXPECT_TRUE(log.contains(u"dropped")) << log.toStdString();
    EXPECT_FALSE(log.contains(server.Password())) << "no password in the log";
    EXPECT_EQ(server.Stop(), 0);
}

TEST(TdsServer, AnswersTwentyConnectionsAtOnce) {
    if (!HavePythonTds())
        GTEST_SKIP() << "python3-tds is not installed";
    TTdsServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    RunScript(server, "load.py");
    // The load itself is in load.py, and the test passes when that script exits with 0 and the
    // server then stops with 0.
    EXPECT_EQ(server.Stop(), 0);
}
