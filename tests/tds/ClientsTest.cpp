// Real SQL Server clients against digest-server, each on a server of its own.
#include "TdsServerProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using Digest::Testing::TTdsServerProcess;
using namespace Qt::StringLiterals;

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

// tsql from freetds-bin at each TDS version: rows of several kinds, a PRINT, an error.
TEST(TdsClients, TsqlWorksAtEveryTdsVersion) {
    if (!QFile::exists(QStringLiteral("/usr/bin/tsql")))
        GTEST_SKIP() << "tsql is not installed (scripts/setup.sh installs freetds-bin)";
    TTdsServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    const auto tsql = [&](const char* version, const QString& script) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TDSVER"), QString::fromLatin1(version));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return RunProgram(QStringLiteral("/usr/bin/tsql"),
                          {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                           QString::number(server.Port()), QStringLiteral("-U"), server.Login(),
                           QStringLiteral("-P"), server.Password(), QStringLiteral("-o"),
                           QStringLiteral("q")},
                          (script + QStringLiteral("\nexit\n")).toUtf8(), environment);
    };
    const TRun setup = tsql(
        "7.4",
        QStringLiteral(
            "create table T (i int, n nvarchar(10), v varchar(10), d decimal(5,2), da date, b bit, "
            "vb varbinary(4), m nvarchar(max))\ngo\n"
            "insert into T values (7, N'Ёлка', 'Щи', 12.5, '2024-01-02', 1, 0x0102, "
            "N'длинный')\ngo"));
    ASSERT_EQ(setup.ExitCode, 0) << setup.Output.toStdString();
    const struct {
        const char* Version;
        const char* Logged;
        const char* Date;
    } versions[] = {
        {"7.1", "TDS 71000001", "2024-01-02"},
        {"7.2", "TDS 72090002", "2024-01-02"},
        {"7.3", "TDS 730b0003", "Jan  2 2024"},
        {"7.4", "TDS 74000004", "Jan  2 2024"},
    };
    for (const auto& v : versions) {
        SCOPED_TRACE(v.Version);
        const TRun run = tsql(v.Version, QStringLiteral("select * from T\ngo\nprint 'hello'\ngo\n"
                                                        "select * from NoSuchTable\ngo"));
        EXPECT_TRUE(run.Output.contains(QStringLiteral("7\tЁлка\tЩи\t12.50\t") +
                                        QString::fromLatin1(v.Date)))
            << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(u"\t1\t0102\tдлинный"_s)) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(u"hello"_s));
        EXPECT_TRUE(run.Output.contains(u"Msg 208 (severity 16, state 1)"_s));
        EXPECT_TRUE(server.Log().contains(QString::fromLatin1(v.Logged)));
    }
    EXPECT_EQ(server.Stop(), 0);
}

// unixODBC's isql prepares every statement: FreeTDS's ODBC driver then calls sp_prepexec (by id)
// and reads the handle back from its output parameter.
TEST(TdsClients, FreeTdsOdbcRunsPreparedStatements) {
    if (!QFile::exists(QStringLiteral("/usr/bin/isql")))
        GTEST_SKIP() << "isql is not installed (scripts/setup.sh installs unixodbc and tdsodbc)";
    TTdsServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const QString connection =
        QStringLiteral("Driver=FreeTDS;Server=127.0.0.1;Port=%1;UID=%2;PWD=%3;Database=master;"
                       "TDS_Version=7.4;ClientCharset=UTF-8")
            .arg(server.Port())
            .arg(server.Login(), server.Password());
    const TRun run =
        RunProgram(QStringLiteral("/usr/bin/isql"),
                   {QStringLiteral("-k"), connection, QStringLiteral("-b"), QStringLiteral("-d|")},
                   u"create table P (v int, m money, n nvarchar(10))\n"
                   u"insert into P values (7, 1.5, N'Ёж')\n"
                   u"select v, m, n from P\n"_s.toUtf8(),
                   environment);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(u"7|1.5000|Ёж"_s)) << run.Output.toStdString();
    EXPECT_EQ(server.Stop(), 0);
}

TEST(TdsClients, PythonTdsRunsEveryCheck) {
    if (!QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/pytds/__init__.py")))
        GTEST_SKIP() << "python3-tds is not installed (scripts/setup.sh installs it)";
    TTdsServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    const TRun run = RunProgram(QStringLiteral("/usr/bin/python3"),
                                {Client("pytds_client.py"), QString::number(server.Port()),
                                 server.Login(), server.Password()});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << server.Log().toStdString();
    EXPECT_FALSE(QFile::exists(server.DataDir() + QStringLiteral("/NoSuchCatalog.sqlite")))
        << "a catalog refused at login is not made";
    EXPECT_EQ(server.Stop(), 0);
}

// tedious from npm (scripts/setup.sh installs it into DIGEST_NODE_DIR, else ~/.cache/digest-node).
TEST(TdsClients, TediousRunsEveryCheck) {
    QString folder = qEnvironmentVariable("DIGEST_NODE_DIR");
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.cache/digest-node");
    const QString modules = folder + QStringLiteral("/node_modules");
    if (!QFile::exists(QStringLiteral("/usr/bin/node")) ||
        !QFile::exists(modules + QStringLiteral("/tedious/package.json")))
        GTEST_SKIP() << "node or tedious is not installed (scripts/setup.sh installs them)";
    TTdsServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"), modules);
    const TRun run = RunProgram(QStringLiteral("/usr/bin/node"),
                                {Client("tedious_client.js"), QString::number(server.Port()),
                                 server.Login(), server.Password()},
                                {}, environment);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << server.Log().toStdString();
    EXPECT_EQ(server.Stop(), 0);
}
