// Marking every row of a large result against a bare walk over the same rows, and the cost of
// the marked-row check that painting asks for each cell, with few and with many marks.
#include "NumbersDigest.h"
#include "core/CommonSelector.h"
#include "data/Field.h"

#include <benchmark/benchmark.h>

using namespace Digest;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;

TNumbersDigest& Numbers() {
    static TNumbersDigest numbers;
    return numbers;
}

void BareWalk(benchmark::State& state) {
    TQuery& query = Numbers().Query;
    for (auto _ : state) {
        qint64 sum = 0;
        for (query.First(); !query.Eof(); query.Next())
            sum += query.FieldByName(u"N"_s).AsString().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BareWalk)->Unit(benchmark::kMillisecond);

void SelectAll(benchmark::State& state) {
    TCommonDigest& digest = *Numbers().Digest;
    for (auto _ : state) {
        // Dropping the previous run's marks is not part of marking.
        state.PauseTiming();
        digest.ClearSelection();
        state.ResumeTiming();
        digest.SelectAll(false);
        if (digest.GetSelectedCount() != kRows)
            state.SkipWithError("not every row was marked");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    digest.ClearSelection();
}
BENCHMARK(SelectAll)->Unit(benchmark::kMillisecond);

// A screen of 40 rows by 10 cells asks whether its row is marked once per cell.
void PaintCheck(benchmark::State& state) {
    TNumbersDigest& numbers = Numbers();
    TCommonDigest& digest = *numbers.Digest;
    digest.ClearSelection();
    const int marks = static_cast<int>(state.range(0));
    for (numbers.Query.First(); numbers.Query.RecNo() <= marks && !numbers.Query.Eof();
         numbers.Query.Next())
        digest.SelectRecord();
    for (auto _ : state) {
        int marked = 0;
        numbers.Query.SetRecNo(kRows / 2);
        for (int row = 0; row < 40; ++row, numbers.Query.Next())
            for (int cell = 0; cell < 10; ++cell)
                marked += digest.IsSelected() ? 1 : 0;
        benchmark::DoNotOptimize(marked);
    }
    state.SetItemsProcessed(state.iterations() * 400);
    digest.ClearSelection();
}
BENCHMARK(PaintCheck)->Arg(1)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
