// A large result side by side with what a Qt developer writes without us: QSqlQueryModel over
// Qt's SQLite driver in a QTableView, both on the same database file, ten mixed columns.
//
// For 10k, 100k and 1M rows: the first screen painted after opening, the whole result read
// with the last row painted, the memory held at the first screen, and a sort by a Cyrillic
// text column to its first screen (the peer with a case-insensitive collation of its own, since
// SQLite's NOCASE folds ASCII only). The counters "mb" give the memory growth at the first
// screen; "bytes_per_row" and "raw_per_row" compare our buffer with the data it holds.
//
// The large-result figures at 1M rows: the longest freeze of the window while the rest arrives,
// alone and beside two busy processes (BM_OursEventGaps/0 and /2, "max_gap_ms"); the memory per
// row against its raw bytes ("mem_ratio"); the whole read into the buffer against a bare
// sqlite3_step walk of the same select (BM_ReadAgainstStep: "ratio" by the wall clock,
// "cpu_ratio" by the process's CPU time, which a loaded machine does not skew); and the first
// screen of a new order given while the old result is still arriving (BM_OursRequeryWhileReading,
// "requery_ms" against "first_open_ms").
#include "browser/DBGridExt.h"
#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <csignal>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Digest;
using namespace Qt::StringLiterals;

namespace {

const QString Columns = u"ID, Name, Code, Qty, Price, Amount, Created, Active, Note, Category"_s;

QString TableOf(qint64 rows) {
    return u"Big"_s + QString::number(rows);
}

// The tables Big10000, Big100000 and Big1000000 made by the engine itself, so the file holds
// what the engine stores. Names are built from syllables picked by different digits of the ID,
// so their order has nothing to do with the IDs'.
struct TDatabase {
    QTemporaryDir Dir;
    QString Path;

    TDatabase() {
        Path = qEnvironmentVariable("DIGEST_BENCH_DB");
        if (Path.isEmpty())
            Path = Dir.filePath(u"large.db"_s);
        if (QFile::exists(Path))
            return;
        TConnection connection;
        connection.SetConnectionString(u"Data Source=(embedded);AttachDbFilename="_s + Path);
        connection.Execute(u"create table Digits (D int not null primary key, "
                           u"S nvarchar(10) not null, L nvarchar(10) not null)"_s);
        const char16_t* syllables[] = {u"Ка", u"ло", u"Ми", u"ер", u"Ас",
                                       u"ть", u"Юн", u"ящ", u"Об", u"ёж"};
        const char* latin[] = {"al", "Be", "co", "De", "ex", "Fo", "gu", "Hi", "iz", "Jo"};
        QString fill;
        for (int i = 0; i < 10; ++i)
            fill += u"insert into Digits values (%1, N'%2', N'%3') "_s.arg(i).arg(
                QString::fromUtf16(syllables[i]), QString::fromLatin1(latin[i]));
        connection.Execute(fill);
        for (const int digits : {4, 5, 6}) {
            qint64 rows = 1;
            for (int i = 0; i < digits; ++i)
                rows *= 10;
            const QString table = TableOf(rows);
            connection.Execute(u"create table "_s + table +
                               u" (ID int not null primary key, Name nvarchar(60) not null, "
                               u"Code varchar(20) not null, Qty int null, Price float not null, "
                               u"Amount decimal(12, 2) not null, Created datetime not null, "
                               u"Active bit not null, Note nvarchar(100) null, "
                               u"Category nvarchar(30) not null)"_s);
            QString id, from;
            qint64 factor = 1;
            const QString names = u"abcdef"_s;
            for (int i = 0; i < digits; ++i) {
                id += (i ? u" + "_s : QString()) + u"%1 * %2.D"_s.arg(factor).arg(names[i]);
                from += (i ? u", "_s : QString()) + u"Digits "_s + names[i];
                factor *= 10;
            }
            const QString last = names.mid(digits - 1, 1);
            connection.Execute(
                u"insert into "_s + table + u" ("_s + Columns + u") select "_s + id + u", "_s +
                u"b.S + lower(a.S) + c.S + d.S + N' ' + cast("_s + id + u" as nvarchar(10)), "_s +
                u"a.L + b.L + c.L + d.L, "_s + id + u" % 977, ("_s + id + u") * 0.25, ("_s + id +
                u") % 100000 / 7.0, dateadd(minute, "_s + id + u", '20200101'), "_s + id +
                u" % 2, case when a.D = 3 then null else N'Примечание ' + c.L + d.S end, "_s +
                last + u".S + N' группа'"_s + u" from "_s + from);
        }
    }
};

TDatabase& Database() {
    static TDatabase database;
    return database;
}

// Resident memory in bytes, after the heap gave back what it could.
qint64 Resident() {
    malloc_trim(0);
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

QString SelectText(qint64 rows, bool sorted) {
    return u"select "_s + Columns + u" from "_s + TableOf(rows) +
           (sorted ? u" order by Name"_s : QString());
}

// Ours: a query, its data source and the grid, shown.
struct TOurs {
    TConnection Connection;
    TQuery Query;
    TDataSource Source;
    TDBGridExt Grid;

    TOurs() {
        Connection.SetConnectionString(u"Data Source=(embedded);AttachDbFilename="_s +
                                       Database().Path);
        Connection.Open();
        Query.SetConnection(&Connection);
        Source.SetDataSet(&Query);
        Grid.SetDataSource(&Source);
        Grid.resize(1000, 600);
        Grid.show();
        QApplication::processEvents();
    }

    void Open(const QString& sql) {
        Query.SetSQL(sql);
        Query.Open();
        Grid.viewport()->repaint();
    }

    void Close() {
        Query.Close();
        QApplication::processEvents();
    }
};

// The peer: QSqlQueryModel in a QTableView.
struct TPeer {
    QSqlDatabase Db;
    QSqlQueryModel Model;
    QTableView View;

    TPeer() {
        Db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"peer"_s);
        Db.setDatabaseName(Database().Path);
        if (!Db.open())
            qFatal("the peer cannot open the database");
        // What a developer adds for a case-insensitive order of Cyrillic names.
        auto* handle = *static_cast<sqlite3**>(Db.driver()->handle().data());
        sqlite3_create_collation(handle, "PEER_CI", SQLITE_UTF8, nullptr,
                                 [](void*, int lengthA, const void* a, int lengthB, const void* b) {
                                     const QString x =
                                         QString::fromUtf8(static_cast<const char*>(a), lengthA);
                                     const QString y =
                                         QString::fromUtf8(static_cast<const char*>(b), lengthB);
                                     return x.compare(y, Qt::CaseInsensitive);
                                 });
        View.setModel(&Model);
        View.resize(1000, 600);
        View.show();
        QApplication::processEvents();
    }

    void Open(const QString& sql) {
        Model.setQuery(QSqlQuery(sql, Db));
        View.viewport()->repaint();
    }

    void Close() {
        Model.clear();
        QApplication::processEvents();
    }
};

std::unique_ptr<TOurs>& Ours() {
    static std::unique_ptr<TOurs> ours;
    if (!ours)
        ours = std::make_unique<TOurs>();
    return ours;
}

std::unique_ptr<TPeer>& Peer() {
    static std::unique_ptr<TPeer> peer;
    if (!peer)
        peer = std::make_unique<TPeer>();
    return peer;
}

template <typename TSide>
void FirstScreen(benchmark::State& state, TSide& side, bool sorted) {
    const qint64 rows = state.range(0);
    const QString sql = SelectText(rows, sorted);
    side.Close();
    const qint64 before = Resident();
    double megabytes = 0;
    for (auto _ : state) {
        side.Open(sql);
        state.PauseTiming();
        megabytes = double(Resident() - before) / (1 << 20);
        side.Close();
        state.ResumeTiming();
    }
    state.counters["mb"] = megabytes;
}

void BM_OursFirstScreen(benchmark::State& state) {
    FirstScreen(state, *Ours(), false);
}

void BM_PeerFirstScreen(benchmark::State& state) {
    FirstScreen(state, *Peer(), false);
}

void BM_OursSortedFirstScreen(benchmark::State& state) {
    FirstScreen(state, *Ours(), true);
}

void BM_PeerSortedFirstScreen(benchmark::State& state) {
    const qint64 rows = state.range(0);
    TPeer& peer = *Peer();
    const QString sql = SelectText(rows, false) + u" order by Name collate PEER_CI"_s;
    for (auto _ : state) {
        peer.Open(sql);
        state.PauseTiming();
        peer.Close();
        state.ResumeTiming();
    }
}

// Opened, then the last row made current and painted: everything read.
void BM_OursWholeResult(benchmark::State& state) {
    TOurs& ours = *Ours();
    const QString sql = SelectText(state.range(0), false);
    for (auto _ : state) {
        ours.Open(sql);
        ours.Query.Last();
        ours.Grid.viewport()->repaint();
        state.PauseTiming();
        if (ours.Query.RecordCount() != state.range(0))
            state.SkipWithError("not every row was read");
        // What the rows take against the bytes they hold, measured on the whole result.
        const qint64 rowCount = ours.Query.RecordCount();
        const double held = double(ours.Query.Buffer().MemoryUsage());
        qint64 raw = 0;
        for (qint64 row = 0; row < rowCount; row += 97)
            for (int column = 0; column < ours.Query.FieldCount(); ++column) {
                const TColumnInfo& info = ours.Query.FieldDefs()[size_t(column)];
                if (ours.Query.Buffer().IsNull(row, column))
                    continue;
                switch (StorageKindOf(info.DataType)) {
                case TStorageKind::Text:
                case TStorageKind::Bytes:
                    raw += ours.Query.Buffer().AsString(row, column).toUtf8().size();
                    break;
                case TStorageKind::Boolean:
                    raw += 1;
                    break;
                case TStorageKind::Int32:
                    raw += 4;
                    break;
                default:
                    raw += 8;
                    break;
                }
            }
        state.counters["bytes_per_row"] = held / double(rowCount);
        state.counters["raw_per_row"] = double(raw) / double((rowCount + 96) / 97);
        state.counters["mem_ratio"] =
            state.counters["bytes_per_row"] / state.counters["raw_per_row"];
        ours.Close();
        state.ResumeTiming();
    }
}

void BM_PeerWholeResult(benchmark::State& state) {
    TPeer& peer = *Peer();
    const QString sql = SelectText(state.range(0), false);
    for (auto _ : state) {
        peer.Open(sql);
        while (peer.Model.canFetchMore())
            peer.Model.fetchMore();
        peer.View.scrollToBottom();
        peer.View.viewport()->repaint();
        state.PauseTiming();
        if (peer.Model.rowCount() != state.range(0))
            state.SkipWithError("not every row was read");
        peer.Close();
        state.ResumeTiming();
    }
}

// CPU time of the whole process in milliseconds: unlike the wall clock it does not count the
// time other programs of a loaded machine take, and it counts the worker thread's reading.
double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Processes that keep a core busy while they live, as other work on the machine does.
class TBusyProcesses {
public:
    explicit TBusyProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    TBusyProcesses(const TBusyProcesses&) = delete;
    TBusyProcesses& operator=(const TBusyProcesses&) = delete;
    ~TBusyProcesses() {
        for (const pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_pids;
};

// The window while the rest is read: the longest wait of a precise 1 ms timer between its
// ticks, from the first screen to the last row read, with the grid repainting as rows arrive;
// the argument is the number of busy processes beside it.
void BM_OursEventGaps(benchmark::State& state) {
    TOurs& ours = *Ours();
    const QString sql = SelectText(1000000, false);
    double worst = 0;
    double readMs = 0;
    for (auto _ : state) {
        const TBusyProcesses busy(int(state.range(0)));
        ours.Open(sql);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 gap = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        tick.start(1);
        while (ours.Query.Reading())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        readMs = double(clock.elapsed());
        worst = std::max(worst, double(gap));
        state.PauseTiming();
        ours.Close();
        state.ResumeTiming();
    }
    state.counters["max_gap_ms"] = worst;
    state.counters["read_ms"] = readMs;
}

// The whole result read into a query's buffer (no view), against a bare walk of the same
// select with sqlite3_step on the same file.
void BM_ReadAgainstStep(benchmark::State& state) {
    const qint64 rows = state.range(0);
    TConnection connection;
    connection.SetConnectionString(u"Data Source=(embedded);AttachDbFilename="_s + Database().Path);
    connection.Open();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Database().Path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        qFatal("cannot open the database");
    const QByteArray bare = SelectText(rows, false).toUtf8();
    double readMs = 0;
    double stepMs = 0;
    double readCpuMs = 0;
    double stepCpuMs = 0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer clock;
        clock.start();
        double cpu = ProcessCpuMs();
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, bare.constData(), -1, &statement, nullptr);
        qint64 stepped = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++stepped;
        sqlite3_finalize(statement);
        stepMs += double(clock.nsecsElapsed()) / 1e6;
        stepCpuMs += ProcessCpuMs() - cpu;
        if (stepped != rows)
            state.SkipWithError("the bare walk missed rows");
        state.ResumeTiming();
        clock.restart();
        cpu = ProcessCpuMs();
        {
            TQuery query;
            query.SetConnection(&connection);
            query.SetSQL(SelectText(rows, false));
            query.Open();
            if (query.RecordCount() != rows)
                state.SkipWithError("not every row was read");
            readMs += double(clock.nsecsElapsed()) / 1e6;
            readCpuMs += ProcessCpuMs() - cpu;
            state.PauseTiming();
        }
        state.ResumeTiming();
        ++iterations;
    }
    sqlite3_close(db);
    state.counters["read_ms"] = readMs / iterations;
    state.counters["step_ms"] = stepMs / iterations;
    state.counters["ratio"] = readMs / stepMs;
    state.counters["cpu_ratio"] = readCpuMs / stepCpuMs;
}

// A new order asked for while the old result still arrives (a click on a column's title): the
// time to its first screen, against the first screen of a first open.
void BM_OursRequeryWhileReading(benchmark::State& state) {
    TOurs& ours = *Ours();
    const QString sql = SelectText(state.range(0), false);
    const QString sorted = sql + u" order by ID desc"_s;
    double requeryMs = 0;
    double firstMs = 0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ours.Close();
        QElapsedTimer clock;
        clock.start();
        ours.Open(sorted);
        firstMs += double(clock.nsecsElapsed()) / 1e6;
        ours.Close();
        ours.Open(sql);
        QApplication::processEvents();
        if (!ours.Query.Reading())
            state.SkipWithError("the result was read before the new order came");
        state.ResumeTiming();
        clock.restart();
        ours.Query.Close();
        ours.Open(sorted);
        requeryMs += double(clock.nsecsElapsed()) / 1e6;
        ++iterations;
    }
    ours.Close();
    state.counters["requery_ms"] = requeryMs / iterations;
    state.counters["first_open_ms"] = firstMs / iterations;
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OursFirstScreen)->Apply(Sizes);
BENCHMARK(BM_PeerFirstScreen)->Apply(Sizes);
BENCHMARK(BM_OursWholeResult)->Apply(Sizes);
BENCHMARK(BM_PeerWholeResult)->Apply(Sizes);
BENCHMARK(BM_OursSortedFirstScreen)->Apply(Sizes);
BENCHMARK(BM_PeerSortedFirstScreen)->Apply(Sizes);
BENCHMARK(BM_OursEventGaps)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAgainstStep)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OursRequeryWhileReading)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Database();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ours().reset();
    Peer().reset();
    QSqlDatabase::removeDatabase(u"peer"_s);
    return 0;
}
