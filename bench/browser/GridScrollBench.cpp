// Scrolling and repainting a screen of the grid over a thousand and over a million rows: the cost
// of a screen must not grow with the rows behind it.
#include "browser/DBGridExt.h"
#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Query.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace Digest;

namespace {

// A database of ten digits; the rows of a result are their cross product.
struct TDatabase {
    QTemporaryDir Dir;
    TConnection Connection;

    TDatabase() {
        Connection.SetConnectionString(QStringLiteral("Data Source=(embedded);AttachDbFilename=") +
                                       Dir.filePath(QStringLiteral("bench.db")));
        QString batch =
            QStringLiteral("create table D (N int not null, Name nvarchar(20) not null) "
                           "begin transaction ");
        for (int i = 0; i < 10; ++i)
            batch +=
                QStringLiteral("insert into D (N, Name) values (%1, N'Товар номер %1') ").arg(i);
        batch += QStringLiteral("commit transaction");
        Connection.Execute(batch);
    }
};

TDatabase& Database() {
    static TDatabase database;
    return database;
}

// A shown grid over a result of 10^Digits rows, kept for the whole run.
struct TScreen {
    TQuery Query;
    TDataSource Source;
    TDBGridExt Grid;

    explicit TScreen(int digits) {
        QString sql = QStringLiteral("select a.N");
        QString from = QStringLiteral(" from D a");
        const QString names = QStringLiteral("abcdef");
        qlonglong factor = 1;
        for (int i = 1; i < digits; ++i) {
            factor *= 10;
            sql += QStringLiteral(" + %1 * %2.N").arg(factor).arg(names[i]);
            from += QStringLiteral(", D %1").arg(names[i]);
        }
        sql += QStringLiteral(" as ID, a.Name, b.N * 1.5 as Price, c.Name as Other") + from;
        Query.SetConnection(&Database().Connection);
        Query.SetSQL(sql);
        Query.Open();
        Source.SetDataSet(&Query);
        Grid.SetDataSource(&Source);
        Grid.resize(800, 600);
        Grid.show();
        QApplication::processEvents();
    }
};

// Grids must go before the application object does.
std::map<int, std::unique_ptr<TScreen>>& Screens() {
    static std::map<int, std::unique_ptr<TScreen>> screens;
    return screens;
}

TScreen& Screen(int digits) {
    auto& screen = Screens()[digits];
    if (!screen)
        screen = std::make_unique<TScreen>(digits);
    return *screen;
}

// One page down per iteration (wrapping at the end), painted at once.
void BM_ScrollPage(benchmark::State& state) {
    TScreen& screen = Screen(int(state.range(0)));
    QScrollBar* bar = screen.Grid.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        screen.Grid.viewport()->repaint();
    }
    state.counters["rows"] = double(screen.Query.RecordCount());
}

// One wheel notch: the next record, the view following, painted at once.
void BM_WheelRecord(benchmark::State& state) {
    TScreen& screen = Screen(int(state.range(0)));
    for (auto _ : state) {
        if (screen.Query.Eof() || screen.Query.RecNo() >= screen.Query.RecordCount())
            screen.Query.First();
        screen.Grid.MouseWheelScroll(-120);
        screen.Grid.viewport()->repaint();
    }
}

// A jump far away (the query's cursor moved by code), painted at once.
void BM_JumpFar(benchmark::State& state) {
    TScreen& screen = Screen(int(state.range(0)));
    const int count = screen.Query.RecordCount();
    int recNo = 1;
    for (auto _ : state) {
        recNo = int((qint64(recNo) * 7919 + 104729) % count) + 1;
        screen.Query.SetRecNo(recNo);
        screen.Grid.viewport()->repaint();
    }
}

// The view taking a new result of the same size: the only step that may grow with the rows.
void BM_ResetView(benchmark::State& state) {
    TScreen& screen = Screen(int(state.range(0)));
    for (auto _ : state) {
        screen.Query.DisableControls();
        screen.Query.EnableControls();
        screen.Grid.viewport()->repaint();
    }
}

BENCHMARK(BM_ScrollPage)->Arg(3)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelRecord)->Arg(3)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JumpFar)->Arg(3)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResetView)->Arg(3)->Arg(6)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Screens().clear();
    return 0;
}
