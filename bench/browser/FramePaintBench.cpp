// Repainting a screen of a digest's frame whose rows are checked for marks cell by cell, without
// marks and with every one of a hundred thousand rows marked: the marks must not slow the screen.
#include "browser/DigestView.h"
#include "browser/FrameDigest.h"
#include "core/CommonDigest.h"
#include "core/CommonSelector.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "support/NumbersTable.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace Digest;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;

class TBenchDigest : public TCommonDigest, public TDigestView {
public:
    explicit TBenchDigest(TFrameDigest& frame)
        : TCommonDigest(&frame.Query(), u"select N, Label, N * 2 as Twice from dbo.Numbers"_s,
                        u"dbo.Numbers"_s, frame.DigestGrid()) {}
    TCommonDigest& Core() override { return *this; }
    void ChooseRecord() override {}
    void CloseHost() override {}
    void ClearFastLocate() override {}
    QWidget* HostForm() const override { return nullptr; }
};

// One frame over numbered rows for the whole run; it goes before the application object.
struct TScreen {
    QTemporaryDir Dir;
    TFrameDigest Frame;
    std::unique_ptr<TBenchDigest> Digest;

    TScreen() {
        Frame.SetConnectionString(u"Data Source=(embedded);AttachDbFilename="_s +
                                  Dir.filePath(u"numbers.db"_s));
        CreateNumbersTable(Frame.Connection());
        Frame.CreateGrid();
        Digest = std::make_unique<TBenchDigest>(Frame);
        Frame.SetDigest(Digest.get());
        Digest->BuildColumns(Digest->SLFields().DisplayFields());
        Digest->Reload(true);
        Frame.resize(800, 600);
        Frame.show();
        QApplication::processEvents();
    }
    ~TScreen() {
        Frame.SetDigest(nullptr);
        Digest.reset();
    }
};

std::unique_ptr<TScreen>& Screen() {
    static std::unique_ptr<TScreen> screen;
    if (!screen)
        screen = std::make_unique<TScreen>();
    return screen;
}

// One page down per iteration (wrapping at the end), painted at once; Arg 1 marks every row.
void BM_FramePage(benchmark::State& state) {
    TScreen& screen = *Screen();
    TCommonDigest& digest = *screen.Digest;
    digest.ClearSelection();
    if (state.range(0) == 1) {
        TQuery& query = screen.Frame.Query();
        for (query.First(); !query.Eof(); query.Next())
            digest.Selector().SelectCurrent();
        query.First();
        if (digest.GetSelectedCount() != kRows)
            state.SkipWithError("not every row was marked");
    }
    TDBGridExt& grid = *screen.Frame.Grid();
    QScrollBar* bar = grid.verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        grid.viewport()->repaint();
    }
    state.counters["marks"] = digest.GetSelectedCount();
    digest.ClearSelection();
}
BENCHMARK(BM_FramePage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Screen().reset();
    return 0;
}
