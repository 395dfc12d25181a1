// Rows per second of a 100,000-row select read to the end: in the process (the embedded driver,
// as the shell reads it) and through digest-server with tsql and python3-tds. The ratio of the
// items_per_second figures is the cost of the wire.
#include "data/ConnectionString.h"
#include "data/Driver.h"
#include "data/RecordBuffer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace Digest;

constexpr int RowCount = 100000;
const char* const Select = "select Id, Name, Price, Created from Items";

/// A data folder with the rows, and digest-server serving it.
struct TBenchServer {
    QTemporaryDir Folder;
    QProcess Server;
    int Port = 0;

    TBenchServer() {
        const QString data = Folder.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        {
            auto session = OpenEmbeddedSession(
                TConnectionString(QStringLiteral("Data Source=(embedded);AttachDbFilename=") +
                                  data + QStringLiteral("/bench.sqlite")));
            const auto run = [&](const QString& sql, const std::vector<QVariant>& params = {}) {
                auto cursor = session->Execute(sql, params);
                while (cursor->NextResult()) {
                }
            };
            run(QStringLiteral("create table Items (Id int not null primary key, Name "
                               "nvarchar(50) not null, Price money null, Created datetime not "
                               "null)"));
            run(QStringLiteral("begin transaction"));
            for (int i = 0; i < RowCount; ++i)
                run(QStringLiteral("insert into Items values (?, ?, ?, ?)"),
                    {i, QStringLiteral("Item number %1").arg(i), i * 0.25,
                     QStringLiteral("2004-03-11 10:01:36.827")});
            run(QStringLiteral("commit transaction"));
        }
        QFile logins(Folder.filePath(QStringLiteral("logins")));
        logins.open(QIODevice::WriteOnly);
        logins.write("bench:Bench-Secret-1\n");
        logins.close();
        Server.setStandardErrorFile(QProcess::nullDevice());
        Server.start(QStringLiteral(DIGEST_SERVER_PATH),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                      data, QStringLiteral("--logins"), logins.fileName()});
        Server.waitForReadyRead(30000);
        Port = QString::fromUtf8(Server.readLine()).trimmed().section(u':', -1).toInt();
    }
    ~TBenchServer() {
        Server.terminate();
        Server.waitForFinished();
    }
    QString DataFile() const { return Folder.filePath(QStringLiteral("data/bench.sqlite")); }
};

TBenchServer& Data() {
    static TBenchServer data;
    return data;
}

void BM_EmbeddedSelect(benchmark::State& state) {
    auto session = OpenEmbeddedSession(TConnectionString(
        QStringLiteral("Data Source=(embedded);AttachDbFilename=") + Data().DataFile()));
    for (auto _ : state) {
        auto cursor = session->Execute(QString::fromLatin1(Select), {});
        TRecordBuffer rows(cursor->Columns());
        cursor->FetchAll(rows);
        if (rows.RowCount() != RowCount)
            state.SkipWithError("wrong row count");
        while (cursor->NextResult()) {
        }
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BM_EmbeddedSelect)->Unit(benchmark::kMillisecond);

// Runs a client program to the end, timing it from start to exit.
void TimeClient(benchmark::State& state, const QString& program, const QStringList& arguments,
                const QByteArray& input, const QProcessEnvironment& environment) {
    for (auto _ : state) {
        QProcess client;
        client.setProcessEnvironment(environment);
        client.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        client.start(program, arguments);
        client.write(input);
        client.closeWriteChannel();
        client.waitForFinished(-1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (client.exitCode() != 0)
            state.SkipWithError("the client failed");
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}

void BM_ServerSelectTsql(benchmark::State& state) {
    if (!QFile::exists(QStringLiteral("/usr/bin/tsql"))) {
        state.SkipWithError("tsql is not installed");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TDSVER"), QStringLiteral("7.4"));
    TimeClient(state, QStringLiteral("/usr/bin/tsql"),
               {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                QString::number(Data().Port), QStringLiteral("-U"), QStringLiteral("bench"),
                QStringLiteral("-P"), QStringLiteral("Bench-Secret-1"), QStringLiteral("-D"),
                QStringLiteral("bench"), QStringLiteral("-o"), QStringLiteral("q")},
               QByteArray(Select) + "\ngo\nexit\n", environment);
}
BENCHMARK(BM_ServerSelectTsql)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ServerSelectPythonTds(benchmark::State& state) {
    const QString script =
        QStringLiteral("import pytds, sys\n"
                       "with pytds.connect(server='127.0.0.1', port=%1, user='bench', "
                       "password='Bench-Secret-1', database='bench') as c:\n"
                       "    cur = c.cursor(); cur.execute(sys.argv[1]); n = len(cur.fetchall())\n"
                       "    assert n == %2, n\n")
            .arg(Data().Port)
            .arg(RowCount);
    TimeClient(state, QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), script, QString::fromLatin1(Select)}, {},
               QProcessEnvironment::systemEnvironment());
}
BENCHMARK(BM_ServerSelectPythonTds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
