// A digest over a result whose rows are still being read: whatever needs the whole result reads
// the rest first, a long wait shows the progress window, and an interrupted read is counted by
// the server rather than taken for whole.
#include "DigestFixture.h"
#include "core/ReadProgress.h"
#include "data/Field.h"
#include "data/ResultReader.h"
#include "support/QtPrinters.h"
#include "support/TestBackend.h"

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 5000;

class ResultBeingRead : public DigestFixture {
protected:
    void SetUp() override {
        DigestFixture::SetUp();
        // Only the test of the window lets it show, however slow the machine.
        TReadProgress::SetShowDelay(600000);
        Exec(u"create table dbo.Digits (D int not null primary key)"_s);
        Exec(u"insert into dbo.Digits values (0) insert into dbo.Digits values (1) insert into "
             u"dbo.Digits values (2) insert into dbo.Digits values (3) insert into dbo.Digits "
             u"values (4) insert into dbo.Digits values (5) insert into dbo.Digits values (6) "
             u"insert into dbo.Digits values (7) insert into dbo.Digits values (8) insert into "
             u"dbo.Digits values (9)"_s);
        Exec(u"create table dbo.Numbers (N int not null primary key, Label nvarchar(20) null)"_s);
        Exec(u"insert into dbo.Numbers (N, Label) select a.D * 1000 + b.D * 100 + c.D * 10 + "
             u"e.D + 1, N'Строка' from dbo.Digits a, dbo.Digits b, dbo.Digits c, dbo.Digits e "
             u"where a.D < 5"_s);
    }

    void TearDown() override {
        TReadProgress::SetShowDelay(300);
        DigestFixture::TearDown();
    }

    // The digest reloaded over every row, its read still going on.
    TCommonDigest& Numbers(const QString& order = u" order by N"_s) {
        TCommonDigest& d =
            MakeDigest(u"select N, Label from dbo.Numbers"_s + order, u"dbo.Numbers"_s);
        d.Reload(true);
        EXPECT_TRUE(m_query.Reading());
        return d;
    }

    qint64 CurrentN() { return m_query.FieldByName(u"N"_s).AsInteger(); }
};

TEST_F(ResultBeingRead, CountAndLastRowReadTheRestFirst) {
    TCommonDigest& d = Numbers();
    EXPECT_EQ(d.CountRecords(true), Rows);
    EXPECT_FALSE(m_query.Reading());

    d.Reload(true);
    ASSERT_TRUE(m_query.Reading());
    m_query.Last();
    EXPECT_EQ(CurrentN(), Rows);
}

TEST_F(ResultBeingRead, LocateFindsRowsNotReadYet) {
    TCommonDigest& d = Numbers();
    TArrayFields wanted(u"mas"_s);
    wanted.AddField(u"N"_s, u"N"_s, ftSLInteger, true, 0, false, modeNotCall, nullptr, nullptr, {},
                    u"4990"_s, {}, 0, nullptr);
    EXPECT_TRUE(d.LocateByFields(wanted));
    EXPECT_EQ(CurrentN(), 4990);
    EXPECT_TRUE(d.FindCondition().isEmpty()) << "found among the rows, not by a search";
    EXPECT_EQ(m_query.RecordCount(), Rows);
}

TEST_F(ResultBeingRead, MarkingAllMarksEveryRow) {
    TCommonDigest& d = Numbers();
    d.SelectAll(false);
    EXPECT_EQ(d.GetSelectedCount(), Rows);
    ASSERT_EQ(m_ui.Progresses().size(), 1);
    EXPECT_EQ(m_ui.Progresses()[0].AllCount, Rows);
    EXPECT_EQ(m_query.RecNo(), 1);
}

TEST_F(ResultBeingRead, SortingReplacesTheResultBeingRead) {
    TCommonDigest& d = Numbers({});
    // As a click on the column's title asks for it.
    TArrayFields sort(u"sort"_s);
    sort.AddField(u"N"_s, u"N"_s, ftSLInteger, true, 0, false, modeNotCall, nullptr, nullptr, {},
                  {}, {}, 0, nullptr);
    sort.Item(0)->SetParam(sortDesc);
    d.SortByFields(sort);
    EXPECT_EQ(d.OrderByPart(), u"order by  N desc "_s);
    EXPECT_EQ(CurrentN(), Rows);
    EXPECT_EQ(m_query.RecordCount(), Rows);
    m_query.Last();
    EXPECT_EQ(CurrentN(), 1);
}

TEST_F(ResultBeingRead, ClosingWhileReadingLeavesTheConnectionFree) {
    TCommonDigest& d = Numbers();
    d.CloseDigest();
    EXPECT_FALSE(m_query.Active());
    EXPECT_FALSE(m_query.Reading());
    EXPECT_EQ(m_connection.Reader(), nullptr);
    d.Reload(true);
    EXPECT_EQ(m_query.RecordCount(), Rows);
}

// The digest's own statements share the main query's connection: the rest is read first, so the
// driver never runs two statements and the result stays whole.
TEST_F(ResultBeingRead, ASecondStatementOnTheConnectionReadsTheRestFirst) {
    TCommonDigest& d = Numbers();
    d.WorkQuery().SetSQL(u"select count(*) from dbo.Numbers"_s);
    d.WorkQuery().Open();
    EXPECT_EQ(d.WorkQuery().Field(0).AsInteger(), Rows);
    EXPECT_FALSE(m_query.Reading());
    EXPECT_EQ(m_query.RowsRead(), Rows);
    EXPECT_FALSE(m_query.Partial());
}

TEST_F(ResultBeingRead, AnInterruptedWaitLeavesAPartialResultCountedByTheServer) {
    TReadProgress::SetShowDelay(0);
    // The worker reads a block each time the window reports, so the interruption comes mid-read.
    struct THeld {
        THeld() { TResultReader::Hold(); }
        ~THeld() { TResultReader::Unhold(); }
    } held;
    QObject::connect(&m_query, &TQuery::ReadWaiting, &m_query,
                     [](int) { TResultReader::Allow(1); });
    TCommonDigest& d = Numbers();
    m_ui.InterruptProgressAt(2000);
    m_ui.AnswerMessage(mrOk);
    EXPECT_EQ(d.GetRecordCount(), Rows);
    EXPECT_TRUE(m_query.Partial());
    EXPECT_GE(m_query.RowsRead(), 2000);
    EXPECT_LT(m_query.RowsRead(), Rows);
    ASSERT_EQ(m_ui.Progresses().size(), 1);
    EXPECT_EQ(m_ui.Progresses()[0].Caption, u"Загрузка записей"_s);
    EXPECT_EQ(m_ui.Progresses()[0].AllCount, -1);
    EXPECT_TRUE(m_ui.Progresses()[0].Closed);
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox)[0].Text, ProgressInterruptQuestion());

    // A wait that is not interrupted closes its window at the end.
    d.Reload(true);
    EXPECT_EQ(m_query.RecordCount(), Rows);
    EXPECT_FALSE(m_query.Partial());
    ASSERT_EQ(m_ui.Progresses().size(), 2);
    EXPECT_GT(m_ui.Progresses()[1].ProcCount, 2000);
    EXPECT_TRUE(m_ui.Progresses()[1].Closed);
}

} // namespace
