// Group edit and delete of 100,000 marked rows on the embedded server: the statements go in
// chunks of marks inside one transaction.
#include "NumbersDigest.h"
#include "core/ArrayFields.h"
#include "core/DigestDialogs.h"
#include "data/Field.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace Digest;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;

// The group-edit dialog confirmed with one assignment.
class TConfirmingDialogs : public TDigestDialogs {
public:
    QString Assignment;
    // Confirms every kind of dialog and returns a copy of the given fields with Assignment as the
    // text, so Assignment must be set before each GroupUpdate.
    TDialogResult Run(TDigestDialogKind, TCommonDigest&, const TArrayFields& fields,
                      const TOperationHooks&) override {
        TDialogResult result;
        result.Confirmed = true;
        result.Fields = std::make_unique<TArrayFields>(fields);
        result.Text = Assignment;
        return result;
    }
    QString FindCriteria(TCommonDigest&, const TArrayFields&) override { return {}; }
};

// Runs a statement and returns its first value.
QString Scalar(TConnection& connection, const QString& sql) {
    TQuery query;
    query.SetConnection(&connection);
    query.SetSQL(sql);
    query.Open();
    // Only the first field of the first row is read; a result with no rows is not handled here.
    return query.Field(0).AsString();
}

void GroupUpdateMarked(benchmark::State& state) {
    TConfirmingDialogs dialogs;
    TNumbersDigest numbers(&dialogs);
    TCommonDigest& digest = *numbers.Digest;
    digest.Hooks().GroupUpdateHooks.ClearMarks = false;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // All rows are marked again outside the timed part, so only the group edit itself is
        // measured.
        digest.ClearSelection();
        digest.SelectAll(false);
        // Each round gets a new label (v1, v2, v3), so the count below finds only rows changed in
        // this round.
        const QString label = u"v"_s + QString::number(++round);
        dialogs.Assignment = u"Label = N'"_s + label + u'\'';
        state.ResumeTiming();
        if (!digest.GroupUpdate())
            state.SkipWithError("the group edit failed");
        state.PauseTiming();
        // The count comes back as text and is compared with "100000".
        if (Scalar(numbers.Connection, u"select count(*) from dbo.Numbers where Label = N'"_s +
                                           label + u'\'') != QString::number(kRows))
            state.SkipWithError("not every marked row was changed");
        state.ResumeTiming();
    }
    // Three iterations over 100000 rows report 300000 items.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(GroupUpdateMarked)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
