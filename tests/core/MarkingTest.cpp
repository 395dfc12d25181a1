// Marks of a digest: single records, all records with and without the progress window, ranges,
// conditions and painting.
#include "DigestFixture.h"
#include "core/CommonSelector.h"
#include "data/Field.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <QPainter>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

// This fixture adds a product digest that is already open and a helper that fills a numbered table
// with plain SQL.
class Marking : public DigestFixture {
protected:
    // Reload(true) opens the result, so the cursor is on the first record, the one with ProductID
    // 1.
    TCommonDigest& Products(const QString& base = u"select ProductID, Name from "
                                                  u"Production.Product order by ProductID"_s) {
        TCommonDigest& d = MakeDigest(base, u"Production.Product"_s);
        d.Reload(true);
        return d;
    }
    // A table of Count numbered rows, without going through a digest.
    void Numbers(int count) {
        Exec(u"create table dbo.Digits (D int not null primary key)"_s);
        Exec(u"create table dbo.Numbers (N int not null primary key, Label nvarchar(10) null)"_s);
        QString digits;
        // The ten inserts go to the server as one batch.
        for (int i = 0; i < 10; ++i)
            digits += u"insert into dbo.Digits values ("_s + QString::number(i) + u") "_s;
        Exec(digits);
        Exec(u"insert into dbo.Numbers (N, Label) select a.D * 1000 + b.D * 100 + c.D * 10 + "
             u"e.D + 1, N'n' from dbo.Digits a, dbo.Digits b, dbo.Digits c, dbo.Digits e "
             u"where a.D * 1000 + b.D * 100 + c.D * 10 + e.D < "_s +
             QString::number(count));
    }
};

// Marking an already marked record changes nothing, and unmarking an unmarked one changes nothing.
// SelectOne toggles: on record 2 it adds ProductID 2, and called again it removes that mark. The
// condition and the list follow marking order.
TEST_F(Marking, SingleRecordsAreMarkedOnceAndUnmarkedOnce) {
    TCommonDigest& d = Products();
    d.SelectRecord();
    d.SelectRecord();
    EXPECT_EQ(d.GetSelectedCount(), 1);
    EXPECT_TRUE(d.IsSelected());
    m_query.Next();
    EXPECT_FALSE(d.IsSelected());
    d.UnSelectRecord();
    EXPECT_EQ(d.GetSelectedCount(), 1);
    d.SelectOne();
    EXPECT_EQ(d.GetSelectedCondition(), u"(ProductID = 1) or (ProductID = 2)"_s);
    EXPECT_EQ(d.GetSelectedList(), (QStringList{u"ProductID = 1"_s, u"ProductID = 2"_s}));
    d.SelectOne();
    EXPECT_EQ(d.GetSelectedCount(), 1);

    // Marks are key values: they survive a reload that keeps them.
    d.SetOrderByPart(u"order by ProductID desc"_s);
    d.Reload(false);
    m_query.Last();
    EXPECT_TRUE(d.IsSelected());
    d.Reload(true);
    EXPECT_EQ(d.GetSelectedCount(), 0);
}

// Toggling reads the record's keys first, so the before-hook of the first mark sees them too.
TEST_F(Marking, MarkingHooksSeeTheCurrentRecordsKeys) {
    TCommonDigest& d = Products();
    // The hook lambda captures nothing, so it records into a static list that is cleared at the
    // start of each run.
    static QStringList seen;
    seen.clear();
    d.Hooks().SelectHooks.OnBefore = [](TCommonDigest*, TArrayFields* fields) {
        seen.append(fields->FieldByName(u"ProductID"_s)->Value());
        return true;
    };
    // Record 3 and record 5 are marked, the second SelectOne on 5 unmarks it, and UnSelectAll
    // removes all marks. Only the three marking calls reach SelectHooks.OnBefore, which gives 3,
    // 5, 7.
    m_query.SetRecNo(3);
    d.SelectOne();
    m_query.SetRecNo(5);
    d.SelectOne();
    d.SelectOne();
    d.UnSelectAll();
    m_query.SetRecNo(7);
    d.SelectOne();
    EXPECT_EQ(seen, (QStringList{u"3"_s, u"5"_s, u"7"_s}));
}

// With a two-column key, each marked record becomes its key columns joined by "and". String keys
// are written as N'...' with inner quotes doubled.
TEST_F(Marking, TwoFieldKeysNullKeysAndQuotes) {
    Exec(u"create table dbo.Pair (A int not null, B nvarchar(10) not null, Note nvarchar(10) "
         u"null, constraint PK_Pair primary key (A, B))"_s);
    Exec(u"insert into dbo.Pair values (1, N'x', null) insert into dbo.Pair values (2, N'y', "
         u"null) insert into dbo.Pair values (3, N'O''Brien', null)"_s);
    TCommonDigest& d = MakeDigest(u"select A, B, Note from dbo.Pair order by A"_s, u"dbo.Pair"_s);
    d.Reload(true);
    d.SelectAll(false);
    EXPECT_EQ(d.GetSelectedCondition(), u"(A = 1 and B = N'x') or (A = 2 and B = N'y') or "
                                        u"(A = 3 and B = N'O''Brien')"_s);
    EXPECT_EQ(m_query.RecNo(), 1) << "the walk returns to the record it started from";

    // Shown alone within a base query's own where.
    TCommonDigest& w = MakeDigest(u"select A, B from dbo.Pair where A > 1"_s, u"dbo.Pair"_s);
    w.Reload(true);
    w.SelectAll(false);
    w.FindSelected();
    EXPECT_EQ(w.FindCondition(), u"(A = 2 and B = N'y') or (A = 3 and B = N'O''Brien')"_s);
    EXPECT_EQ(m_query.RecordCount(), 2);

    // A key column that admits NULL: such a record cannot be marked.
    Exec(u"create table dbo.Loose (Code nvarchar(10) null, Title nvarchar(10) null)"_s);
    Exec(u"insert into dbo.Loose values (null, N'a') insert into dbo.Loose values (N'k', N'b')"_s);
    TCommonDigest& loose = MakeDigest(u"select * from dbo.Loose order by Title"_s, u"dbo.Loose"_s);
    loose.Reload(true);
    // Sorted by Title, the first record has a null Code, so it cannot be marked and SelectAll
    // skips it. With no primary key, both columns form the condition.
    loose.SelectRecord();
    EXPECT_EQ(loose.GetSelectedCount(), 0);
    loose.SelectAll(false);
    EXPECT_EQ(loose.GetSelectedCondition(), u"(Code = N'k' and Title = N'b')"_s);
}

// 999 rows are marked with no question and no UI call at all. At 1000 rows SelectAll(true) asks
// first: Cancel marks nothing, while Ok marks every row behind a progress window that counts all
// 1000 and then closes.
TEST_F(Marking, LargeResultsAskFirstAndShowProgress) {
    Numbers(1000);
    TCommonDigest& d = MakeDigest(u"select top 999 N, Label from dbo.Numbers"_s, u"dbo.Numbers"_s);
    d.Reload(true);
    d.SelectAll(true);
    EXPECT_EQ(d.GetSelectedCount(), 999);
    EXPECT_TRUE(m_ui.Calls().isEmpty());

    // Raising the row limit to 1000 is what makes the result large enough to trigger the question.
    d.SetTopCount(1000);
    d.Reload(true);
    m_ui.AnswerMessage(mrCancel);
    d.SelectAll(true);
    EXPECT_EQ(d.GetSelectedCount(), 0);
    m_ui.AnswerMessage(mrOk);
    d.SelectAll(true);
    EXPECT_EQ(d.GetSelectedCount(), 1000);
    const QList<TUiCall> asked = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].Text, u"Выбрано 1000 записей.\r\nВсе равно пометить?"_s);
    EXPECT_EQ(asked[1].Kind, dkConfirmation);
    ASSERT_EQ(m_ui.Progresses().size(), 1);
    EXPECT_EQ(m_ui.Progresses()[0].AllCount, 1000);
    EXPECT_EQ(m_ui.Progresses()[0].ProcCount, 1000);
    EXPECT_TRUE(m_ui.Progresses()[0].Closed);

    d.UnSelectAll();
    EXPECT_EQ(d.GetSelectedCount(), 0);
}

// Commands that come while a long walk serves window events are refused before their hooks
// run: the walk's cursor, the criteria, the sort, the row limit and the marks stay as they were.
TEST_F(Marking, CommandsDuringALongWalkAreRefused) {
    Numbers(1200);
    TCommonDigest& d =
        MakeDigest(u"select N, Label from dbo.Numbers order by N asc"_s, u"dbo.Numbers"_s);
    d.SetDialogs(&m_dialogs);
    d.Reload(true);
    // A static counter is used because the hooks are captureless lambdas; any hook that ran during
    // the walk would raise it above zero.
    static int hooks = 0;
    hooks = 0;
    const TBeforeHook before = [](TCommonDigest*, TArrayFields*) {
        ++hooks;
        return true;
    };
    const TExecuteHook execute = [](TCommonDigest*) { ++hooks; };
    TDigestHooks& h = d.Hooks();
    h.SortHooks.OnBefore = h.FindHooks.OnBefore = h.LocateHooks.OnBefore = before;
    h.UnSelectHooks.OnBefore = h.UnSelectAllHooks.OnBefore = before;
    h.InsertHooks.OnExecute = h.UpdateHooks.OnExecute = execute;
    h.GroupUpdateHooks.OnExecute = h.DeleteHooks.OnExecute = execute;

    int row = 0;
    // The callback fires during the walk. The test expects it at row 10 and issues every command
    // there, each of which must be refused.
    m_ui.ServeDuringProgress(10, [&] {
        row = m_query.RecNo();
        d.SelectOneAndMove(true);
        d.SelectOne();
        d.UnSelectRecord();
        d.UnSelectAll();
        d.ClearSelection();
        TArrayFields sort(d.SLFields().SortFields());
        sort.FieldByName(u"N"_s)->SetParam(sortDesc);
        d.SortByFields(sort);
        TArrayFields criteria(u"find"_s);
        criteria.AddField(u"N"_s, {}, ftSLInteger, true, 0, false, modeNotCall, nullptr, nullptr,
                          {}, u"5"_s, {}, 0, nullptr);
        // Refused FindByFields and LocateByFields calls report false.
        EXPECT_FALSE(d.FindByFields(criteria));
        EXPECT_FALSE(d.LocateByFields(criteria));
        d.Find();
        d.FastFind();
        d.Locate();
        d.GoToRecord();
        d.Sort();
        d.FindSelected();
        d.ClearFind();
        d.ClearSort();
        d.SetTopCount(5);
        d.ApplyFields();
        d.RefreshDigest(true);
        d.DeleteRecord();
        EXPECT_FALSE(d.InsertRecord());
        EXPECT_FALSE(d.UpdateRecord());
        EXPECT_FALSE(d.GroupUpdate());
        // No refused command may move the walk's cursor.
        EXPECT_EQ(m_query.RecNo(), row);
    });
    // With confirmation off, 1200 rows are marked without a question, though a progress window
    // still counts them.
    d.SelectAll(false);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(d.GetSelectedCount(), 1200);
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(m_dialogs.Runs(), 0);
    EXPECT_EQ(d.OrderByPart(), u"order by N asc"_s);
    EXPECT_EQ(d.SLFields().SortFields().FieldByName(u"N"_s)->Param(), sortNone);
    EXPECT_TRUE(d.FindCondition().isEmpty());
    EXPECT_EQ(d.GetTopCount(), -1);
    EXPECT_EQ(m_query.RecordCount(), 1200);
    EXPECT_EQ(m_ui.Calls().size(), 1) << "only the progress window";
    EXPECT_EQ(m_ui.Progresses().value(0).ProcCount, 1200);
}

// The question quotes the row limit of 5000, not the 40 rows the result actually holds, and all 40
// get marked. Without confirmation no second question appears.
TEST_F(Marking, RowLimitAboveTheResultAsksAboutTheLimit) {
    TCommonDigest& d = Products(u"select top 5000 ProductID, Name from Production.Product"_s);
    m_ui.AnswerMessage(mrOk);
    d.SelectAll(true);
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).value(0).Text,
              u"Выбрано 5000 записей.\r\nВсе равно пометить?"_s);
    EXPECT_EQ(d.GetSelectedCount(), 40);
    // Without confirmation nothing is asked.
    d.UnSelectAll();
    d.SelectAll(false);
    EXPECT_EQ(d.GetSelectedCount(), 40);
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).size(), 1);
}

// The progress is interrupted at step 10. Answering Cancel to the interrupt question goes on, so
// all 40 rows get marked and the cursor ends at the last record. Answering Ok stops after 10 rows
// and drops every mark, including the one made before the walk.
TEST_F(Marking, InterruptingTheProgressDropsEveryMark) {
    TCommonDigest& d = Products(u"select top 5000 ProductID, Name from Production.Product"_s);
    m_query.Last();
    d.SelectRecord();
    m_ui.InterruptProgressAt(10);
    m_ui.AnswerMessage(mrCancel); // "Прервать обработку": no, go on
    d.SelectAll(false);
    EXPECT_EQ(d.GetSelectedCount(), 40);
    EXPECT_EQ(m_query.RecNo(), 40);

    d.UnSelectAll();
    m_query.Last();
    d.SelectRecord();
    m_ui.InterruptProgressAt(10);
    m_ui.AnswerMessage(mrOk);
    d.SelectAll(false);
    EXPECT_EQ(d.GetSelectedCount(), 0);
    EXPECT_EQ(m_ui.Progresses().value(1).ProcCount, 10);
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).value(1).Text, ProgressInterruptQuestion());
}

// UnSelectAll clears marks on rows 40 and 39 without moving the cursor, and each of its hooks runs
// exactly once.
TEST_F(Marking, UnSelectAllClearsMarksWhereverTheyAre) {
    TCommonDigest& d = Products();
    static int before = 0;
    static int after = 0;
    before = after = 0;
    d.Hooks().UnSelectAllHooks.OnBefore = [](TCommonDigest*, TArrayFields*) {
        ++before;
        return true;
    };
    d.Hooks().UnSelectAllHooks.OnAfter = [](TCommonDigest*, TArrayFields*) { ++after; };
    m_query.Last();
    d.SelectRecord();
    m_query.Prior();
    d.SelectRecord();
    d.UnSelectAll();
    EXPECT_EQ(d.GetSelectedCount(), 0);
    EXPECT_EQ(m_query.RecNo(), 39);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

// SelectRange toggles every record from the current one to the anchor, both included, walking
// toward the anchor. From 8 to 5 that marks 8, 7, 6, 5, and the cursor returns to 8.
TEST_F(Marking, RangesToggleUpToTheAnchorWithinReach) {
    Numbers(300);
    TCommonDigest& d = MakeDigest(u"select N from dbo.Numbers order by N"_s, u"dbo.Numbers"_s);
    d.Reload(true);
    m_query.SetRecNo(5);
    const QString anchor = m_query.Bookmark();
    m_query.SetRecNo(8);
    d.SelectRange(anchor);
    EXPECT_EQ(d.GetSelectedCondition(), u"(N = 8) or (N = 7) or (N = 6) or (N = 5)"_s);
    EXPECT_EQ(m_query.RecNo(), 8);

    // Toggling again, from above the anchor downwards, unmarks those inside.
    m_query.SetRecNo(3);
    const QString above = m_query.Bookmark();
    m_query.SetRecNo(6);
    // From 6 up to anchor 3 the records 6, 5, 4, 3 are toggled: 6 and 5 lose their marks, while 4
    // and 3 gain one.
    d.SelectRange(above);
    EXPECT_EQ(d.GetSelectedCondition(), u"(N = 8) or (N = 7) or (N = 4) or (N = 3)"_s);

    d.ClearSelection();
    m_query.SetRecNo(10);
    d.SelectRange(m_query.Bookmark());
    EXPECT_EQ(d.GetSelectedCount(), 1) << "the anchor itself";
    m_query.SetRecNo(160);
    // From 160 to the anchor at 5 is 155 rows, too far for a range, so nothing is toggled.
    d.SelectRange(anchor);
    EXPECT_EQ(d.GetSelectedCount(), 1) << "150 rows away is out of reach";
    m_query.SetRecNo(1);
    d.SelectRange(m_query.Bookmark());
    EXPECT_EQ(d.GetSelectedCount(), 2);
}

// A marked row is drawn with a blue font on a light yellow brush, and an unmarked row is not drawn
// at all.
TEST_F(Marking, MarkedRowsArePaintedInTheMarkColours) {
    TRecordingGrid grid;
    TCommonDigest& d = Products();
    d.SetGrid(&grid);
    TGridCell cell;
    cell.FieldName = u"Name"_s;
    d.DrawSelectedCell(cell);
    EXPECT_TRUE(grid.m_drawn.isEmpty());
    d.SelectRecord();
    d.DrawSelectedCell(cell);
    ASSERT_EQ(grid.m_drawn.size(), 1);
    EXPECT_EQ(grid.m_drawn[0].FontColor, QColor(0, 0, 255));
    EXPECT_EQ(grid.m_drawn[0].BrushColor, QColor(255, 255, 0xB9));

    // A grid paints rows by their buffer index while the current record stays where it is.
    m_query.SetRecNo(3);
    cell.Row = 0;
    d.DrawSelectedCell(cell);
    EXPECT_EQ(grid.m_drawn.size(), 2) << "row 0 is marked though not current";
    cell.Row = 2;
    d.DrawSelectedCell(cell);
    cell.Row = 1000;
    d.DrawSelectedCell(cell);
    EXPECT_EQ(grid.m_drawn.size(), 2) << "the current row 2 and a row past the end are unmarked";
    EXPECT_EQ(m_query.RecNo(), 3);
}

// With marking disabled, SelectOneAndMove neither marks nor moves and SelectAll marks nothing, yet
// the SelectAll after hook still runs once. After marking is enabled again, the same call marks
// record 1 and moves to 2.
TEST_F(Marking, DisabledMarkingNeitherMarksNorMovesButWalksRunTheirHooks) {
    TCommonDigest& d = Products();
    static int walks = 0;
    walks = 0;
    d.Hooks().SelectAllHooks.OnAfter = [](TCommonDigest*, TArrayFields*) { ++walks; };
    d.SetSelectDisabled(true);
    d.SelectOneAndMove(true);
    EXPECT_EQ(m_query.RecNo(), 1);
    d.SelectAll(false);
    EXPECT_EQ(d.GetSelectedCount(), 0);
    EXPECT_EQ(walks, 1);
    d.SetSelectDisabled(false);
    d.SelectOneAndMove(true);
    EXPECT_EQ(m_query.RecNo(), 2);
    EXPECT_EQ(d.GetSelectedCount(), 1);
}

} // namespace

namespace {

// DrawMemoCell does nothing for a non-memo field or while ShowMemoText is off. When active, it
// fills the whole rectangle with the brush and writes the memo text near the top left, which the
// pixel scan checks.
TEST_F(Marking, MemoTextIsWrittenIntoItsCell) {
    Exec(u"update Production.Document set DocumentSummary = N'Сводка' where DocumentID = 1"_s);
    TCommonDigest& d = MakeDigest(
        u"select DocumentID, Title, DocumentSummary from Production.Document order by DocumentID"_s,
        u"Production.Document"_s);
    d.Reload(true);
    QImage image(120, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TGridCell cell;
    cell.Painter = &painter;
    cell.Rect = QRect(0, 0, 120, 30);
    cell.FontColor = Qt::black;
    cell.BrushColor = QColor(255, 255, 0xB9);
    cell.FieldName = u"Title"_s;
    d.DrawMemoCell(cell);
    EXPECT_EQ(image.pixelColor(100, 25), QColor(Qt::white)) << "not a memo field";
    cell.FieldName = u"DocumentSummary"_s;
    d.SetShowMemoText(false);
    d.DrawMemoCell(cell);
    EXPECT_EQ(image.pixelColor(100, 25), QColor(Qt::white));
    d.SetShowMemoText(true);
    d.DrawMemoCell(cell);
    painter.end();
    EXPECT_EQ(image.pixelColor(100, 25), cell.BrushColor);
    bool written = false;
    for (int x = 0; x < 60 && !written; ++x)
        for (int y = 0; y < 20 && !written; ++y)
            written = image.pixelColor(x, y) != cell.BrushColor;
    EXPECT_TRUE(written);
}

} // namespace

namespace {

// A range toggle is one walk: the walk hooks run once around it, the single-record hooks once
// per toggled record, and the after hook sees the clicked record current again.
TEST_F(Marking, RangesRunTheWalkHooksAroundTheirToggles) {
    Numbers(300);
    TCommonDigest& d = MakeDigest(u"select N from dbo.Numbers order by N"_s, u"dbo.Numbers"_s);
    d.Reload(true);
    static QStringList log;
    log.clear();
    // The before hook logs the mark count and 1 if it received the selector's own SelectedFields.
    // The after hook logs the count and the cursor row. The single-record hooks log the key of
    // each record toggled.
    d.Hooks().SelectAllHooks.OnBefore = [](TCommonDigest* digest, TArrayFields* fields) {
        log.append(u"before "_s + QString::number(digest->GetSelectedCount()) + u" "_s +
                   QString::number(fields == &digest->Selector().SelectedFields()));
        return true;
    };
    d.Hooks().SelectAllHooks.OnAfter = [](TCommonDigest* digest, TArrayFields*) {
        log.append(u"after "_s + QString::number(digest->GetSelectedCount()) + u" at "_s +
                   QString::number(digest->Query()->RecNo()));
    };
    d.Hooks().SelectHooks.OnAfter = [](TCommonDigest*, TArrayFields* fields) {
        log.append(u"select "_s + fields->Item(0)->Value());
    };
    d.Hooks().UnSelectHooks.OnAfter = [](TCommonDigest*, TArrayFields* fields) {
        log.append(u"unselect "_s + fields->Item(0)->Value());
    };
    // Record 7 is marked beforehand, so the range 8 to 5 marks 8, unmarks 7, marks 6 and 5, and
    // ends with 3 marks and the cursor back at 8.
    m_query.SetRecNo(7);
    d.SelectRecord();
    m_query.SetRecNo(5);
    const QString anchor = m_query.Bookmark();
    m_query.SetRecNo(8);
    log.clear();
    d.SelectRange(anchor);
    EXPECT_EQ(log, (QStringList{u"before 1 1"_s, u"select 8"_s, u"unselect 7"_s, u"select 6"_s,
                                u"select 5"_s, u"after 3 at 8"_s}));

    // Out of reach: nothing is toggled, yet the hooks still run.
    log.clear();
    // 195 rows lie between 200 and the anchor, which is out of reach, yet both walk hooks run with
    // the count unchanged.
    m_query.SetRecNo(200);
    d.SelectRange(anchor);
    EXPECT_EQ(log, (QStringList{u"before 3 1"_s, u"after 3 at 200"_s}));
}

// After the key set changes, ApplyFields starts marking over on the new key: marks, the key
// condition and bookmarks all name records by it.
TEST_F(Marking, ApplyFieldsMarksByTheNewKeySet) {
    TCommonDigest& d = Products();
    d.SelectRecord();
    ASSERT_EQ(d.GetSelectedCount(), 1);
    const QString first = m_query.FieldByName(u"Name"_s).AsString();

    TArrayFields& keys = d.SLFields().CDFields();
    // Name becomes the only key. ApplyFields then builds a new selector, so the old ProductID mark
    // is gone.
    keys.Clear();
    keys.AddField(u"Name"_s, u"Name"_s, ftSLString, true, 0, false, modeNotCall, nullptr, nullptr,
                  {}, {}, {}, IsTableKey, nullptr);
    d.ApplyFields();
    EXPECT_EQ(d.GetSelectedCount(), 0) << "the new selector starts without marks";
    EXPECT_FALSE(d.IsSelected());
    d.SelectRecord();
    // The expected literal doubles any quote in the product name, matching how keys are quoted in
    // conditions.
    const QString literal = u"N'"_s + QString(first).replace(u'\'', u"''"_s) + u"'"_s;
    EXPECT_EQ(d.GetSelectedCondition(), u"(Name = "_s + literal + u")"_s);
    EXPECT_EQ(d.GetKeyCondition(), u"Name = "_s + literal);
    m_query.SetRecNo(3);
    const QString third = m_query.FieldByName(u"Name"_s).AsString();
    // The bookmark is stored by the Name key, so after reordering, RestoreBookmark returns to the
    // same product.
    d.SaveBookmark();
    d.SetOrderByPart(u"order by ProductID desc"_s);
    d.Reload(false);
    d.RestoreBookmark();
    EXPECT_EQ(m_query.FieldByName(u"Name"_s).AsString(), third)
        << "bookmarks follow the new key across a reload";
    m_query.Last();
    // In descending order the last record is ProductID 1, the first record marked by Name.
    EXPECT_TRUE(d.IsSelected()) << "the mark follows its record into the new order";

    // A key the result lacks: nothing can be marked, and nothing breaks.
    keys.Clear();
    keys.AddField(u"ProductNumber"_s, u"ProductNumber"_s, ftSLString, true, 0, false, modeNotCall,
                  nullptr, nullptr, {}, {}, {}, IsTableKey, nullptr);
    // ProductNumber is not a column of the query, so no record can be marked and the key condition
    // is empty, yet a reload still returns all 40 rows.
    d.ApplyFields();
    d.SelectRecord();
    d.SelectAll(false);
    EXPECT_EQ(d.GetSelectedCount(), 0);
    EXPECT_TRUE(d.GetKeyCondition().isEmpty());
    d.Reload(false);
    EXPECT_EQ(m_query.RecordCount(), 40);
}

} // namespace
