// Composed statements, counts, searches and positions of a digest on the sample database.
#include "DigestFixture.h"
#include "data/Field.h"
#include "support/QtPrinters.h"

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

// Helpers for digests over the product table; the tests read what a digest loads from the
// fixture's m_query.
class Reading : public DigestFixture {
protected:
    // The default base limits the digest to 10 of the table's rows and includes SellStartDate for
    // the time criteria.
    TCommonDigest& Products(const QString& base = u"select top 10 ProductID, Name, Color, "
                                                  u"SellStartDate from Production.Product"_s) {
        return MakeDigest(base, u"Production.Product"_s);
    }
    // ProductID of m_query's current row, narrowed to int.
    int CurrentId() { return static_cast<int>(m_query.FieldByName(u"ProductID"_s).AsInteger()); }
};

// With no criteria the statement is the select part plus four blanks; a find condition follows
// where, or, when the base already filters, is joined with and inside parentheses so its or cannot
// loosen the ListPrice filter.
TEST_F(Reading, ConditionsJoinTheBaseQueryAsAWhole) {
    TCommonDigest& d = Products();
    d.Reload(true);
    EXPECT_EQ(d.LastSQL(), d.SelectPart() + u"    "_s);
    EXPECT_EQ(m_query.RecordCount(), 10);

    d.SetFindCondition(u"Color = N'Red'"_s);
    d.Reload(true);
    EXPECT_EQ(d.LastSQL(), d.SelectPart() + u"  where Color = N'Red'   "_s);
    EXPECT_EQ(d.LastSelect(), d.LastSQL());

    TCommonDigest& w = Products(u"select ProductID, Name, Color from Production.Product where "
                                u"ListPrice > 100"_s);
    w.SetFindCondition(u"Color = N'Red' or Color = N'Black'"_s);
    w.Reload(true);
    EXPECT_EQ(w.LastSQL(), w.SelectPart() + u"  and (Color = N'Red' or Color = N'Black')   "_s);
    // Checked against the same filter counted by the server.
    EXPECT_EQ(QString::number(m_query.RecordCount()),
              Scalar(u"select count(*) from Production.Product where ListPrice > 100 and "
                     u"(Color = N'Red' or Color = N'Black')"_s));
    // CountRecords(true) ignores any limit; this base has none, so it equals the rows loaded.
    EXPECT_EQ(w.CountRecords(true), m_query.RecordCount());
}

// The colons of the time literals must not be read as parameter markers: the text reaches LastSQL
// intact and the query opens.
TEST_F(Reading, TimeCriteriaKeepTheirColonsAndParametersStay) {
    TCommonDigest& d = Products();
    d.SetFindCondition(u"SellStartDate between '01.01.1990 00:00:00' and '31.12.2030 23:59:59'"_s);
    d.Reload(true);
    EXPECT_TRUE(d.LastSQL().contains(u"'01.01.1990 00:00:00' and '31.12.2030 23:59:59'"_s));
    EXPECT_TRUE(m_query.Active());
    EXPECT_EQ(m_query.RecordCount(), 10);
}

// SortByFields builds order by from the fields whose param is set, in field order; a copy with
// Color desc added also writes that param back to the digest's own sort fields, and ClearSort
// empties the clause and resets the params to sortNone.
TEST_F(Reading, SortingByOneAndTwoFields) {
    TCommonDigest& d = Products();
    TArrayFields& sort = d.SLFields().SortFields();
    sort.FieldByName(u"Name"_s)->SetParam(sortAsc);
    d.SortByFields(sort);
    EXPECT_EQ(d.OrderByPart(), u"order by  Name asc "_s);
    EXPECT_TRUE(d.LastSQL().endsWith(u"order by  Name asc  "_s));

    TArrayFields clicked(sort);
    clicked.FieldByName(u"Color"_s)->SetParam(sortDesc);
    d.SortByFields(clicked);
    EXPECT_EQ(d.OrderByPart(), u"order by  Name asc , Color desc "_s);
    EXPECT_EQ(d.SLFields().SortFields().FieldByName(u"Color"_s)->Param(), sortDesc);
    EXPECT_TRUE(m_query.Active());

    d.ClearSort();
    EXPECT_TRUE(d.OrderByPart().isEmpty());
    EXPECT_EQ(d.SLFields().SortFields().FieldByName(u"Name"_s)->Param(), sortNone);
}

// CountRecords(false) honours the top 10, and true ignores it, giving all 40 products; once the
// limit is gone and the query is open, the count comes from the loaded rows without replacing the
// work query or showing anything.
TEST_F(Reading, CountsHonourTheRowLimitUnlessIgnored) {
    TCommonDigest& d = Products();
    EXPECT_EQ(d.CountRecords(false), 10);
    EXPECT_EQ(d.CountRecords(true), 40);
    d.SetTopCount(-1);
    d.Reload(true);
    EXPECT_EQ(d.GetTopCount(), -1);
    // Saved to check that counting leaves the work query's statement as it was.
    const QString workSql = d.WorkQuery().SQL();
    EXPECT_EQ(d.CountRecords(false), 40);
    EXPECT_EQ(d.WorkQuery().SQL(), workSql) << "an open query without limit is counted locally";
    EXPECT_TRUE(m_ui.Calls().isEmpty());
}

// A row limit followed by a line break, and columns whose names hold keywords (Nowhere,
// OptionCode, DateFrom): construction, limits, criteria and counts all work.
TEST_F(Reading, KeywordsAndRowLimitsAreFoundAsWholeWords) {
    // The line break after the limit must still let it be found and replaced: 5 rows after
    // SetTopCount(5), 40 when counted without limit.
    TCommonDigest& d = Products(u"select top 10\r\n* from Production.Product"_s);
    d.Reload(true);
    EXPECT_EQ(m_query.RecordCount(), 10);
    d.SetTopCount(5);
    d.Reload(true);
    EXPECT_EQ(m_query.RecordCount(), 5);
    EXPECT_EQ(d.CountRecords(true), 40);

    // Column names containing where, option and from check that these keywords match as whole
    // words only.
    Exec(u"create table dbo.Periods (ID int not null primary key, Nowhere int null, OptionCode "
         u"nvarchar(10) null, DateFrom datetime null)"_s);
    Exec(u"insert into dbo.Periods values (1, 1, N'a', '01.01.2020') insert into dbo.Periods "
         u"values (2, 0, N'b', '01.02.2020') insert into dbo.Periods values (3, 1, N'c', "
         u"'01.03.2020')"_s);
    TCommonDigest& p =
        MakeDigest(u"select ID, Nowhere, OptionCode, DateFrom from dbo.Periods order by ID asc"_s,
                   u"dbo.Periods"_s);
    // The base's own order by is split off as the last clause, so it has no trailing blank, and
    // OptionCode yields no option part.
    EXPECT_EQ(p.OrderByPart(), u"order by ID asc"_s);
    EXPECT_TRUE(p.OptionPart().isEmpty());
    p.SetFindCondition(u"Nowhere = 1"_s);
    p.Reload(true);
    EXPECT_TRUE(p.LastSQL().contains(u" where Nowhere = 1"_s));
    // Rows 1 and 3 have Nowhere = 1, hence 2.
    EXPECT_EQ(m_query.RecordCount(), 2);
    EXPECT_EQ(p.CountRecords(true), 2);
    EXPECT_TRUE(m_ui.CallsOf(ucDetailedMessage).isEmpty());
}

// A server error on open or count is shown as a detailed message rather than thrown: the open's
// message comes first with the statement in its details, then the count's; the count returns 0,
// and its statement drops the top 10 but keeps the criterion.
TEST_F(Reading, FailedOpenAndCountAreShownAndAbsorbed) {
    TCommonDigest& d = Products();
    d.SetFindCondition(u"NoSuchColumn = 1"_s);
    d.Reload(true);
    EXPECT_FALSE(m_query.Active());
    EXPECT_EQ(d.CountRecords(true), 0);
    const QList<TUiCall> shown = m_ui.CallsOf(ucDetailedMessage);
    ASSERT_EQ(shown.size(), 2);
    const QString server = u"Invalid column name 'NoSuchColumn'."_s;
    EXPECT_EQ(shown[0].Text, u"При выполнении запроса произошла ошибка: "_s + server);
    EXPECT_EQ(shown[0].Details,
              u"Запрос \r\n"_s + d.LastSQL() + u"\r\nПроизошла ошибка: \r\n"_s + server);
    EXPECT_EQ(shown[0].Kind, dkError);
    EXPECT_EQ(shown[1].Text, u"При подсчете кол-ва записей возникла ошибка: "_s + server);
    EXPECT_EQ(shown[1].Details, u"Запрос: set nocount off select count(*) from "
                                u"Production.Product  where NoSuchColumn = 1"_s);
}

// LocateByFields looks among the loaded rows first and otherwise searches the server, leaving only
// the match; an upper-cased name still matches.
TEST_F(Reading, SearchesForGivenValues) {
    TCommonDigest& d = Products();
    d.Reload(true);
    const QString thirtieth = Scalar(u"select Name from Production.Product where ProductID = 30"_s);

    TArrayFields wanted(u"mas"_s);
    wanted.AddField(u"Name"_s, u"Name"_s, ftSLString, true, 0, false, modeNotCall, nullptr, nullptr,
                    {}, thirtieth.toUpper(), {}, 0, nullptr);
    // Not among the ten loaded rows: found by a search.
    EXPECT_TRUE(d.LocateByFields(wanted));
    EXPECT_EQ(CurrentId(), 30);
    EXPECT_EQ(m_query.RecordCount(), 1);

    // ClearFind and a reload bring back the ten unfiltered rows before the second lookup.
    d.ClearFind();
    d.Reload(true);
    wanted.Item(0)->SetValue(Scalar(u"select Name from Production.Product where ProductID = 4"_s));
    EXPECT_TRUE(d.LocateByFields(wanted));
    EXPECT_EQ(CurrentId(), 4);
    EXPECT_EQ(m_query.RecordCount(), 10) << "found among the loaded rows";

    // A FindByFields that matches nothing returns false and leaves the digest unfiltered with a
    // limit of 1000, so all 40 products load.
    wanted.Item(0)->SetValue(u"No such product"_s);
    EXPECT_FALSE(d.FindByFields(wanted));
    EXPECT_TRUE(d.FindCondition().isEmpty());
    EXPECT_EQ(d.GetTopCount(), 1000);
    EXPECT_EQ(m_query.RecordCount(), 40);
}

// MoveBy(6) from the first row lands on the seventh; a refresh keeps that row current, and a saved
// bookmark finds it again after the order is reversed.
TEST_F(Reading, BookmarksFollowTheRecordAcrossReloads) {
    TCommonDigest& d = Products(u"select ProductID, Name from Production.Product"_s);
    d.Reload(true);
    m_query.MoveBy(6);
    const int id = CurrentId();
    d.RefreshDigest(true);
    EXPECT_EQ(CurrentId(), id);

    d.SaveBookmark();
    d.SetOrderByPart(u"order by Name desc"_s);
    d.Reload(true);
    d.RestoreBookmark();
    EXPECT_EQ(CurrentId(), id);

    // The saved row is gone: the position stays where the reload put it.
    Exec(u"delete from Production.ProductDocument where ProductID = "_s + QString::number(id));
    Exec(u"delete from Production.Product where ProductID = "_s + QString::number(id));
    d.Reload(true);
    d.RestoreBookmark();
    // RecNo counts from 1, so this is the first row.
    EXPECT_EQ(m_query.RecNo(), 1);
    d.ClearBookmark();
    EXPECT_TRUE(d.Bookmark().isEmpty());
}

// Find, Sort and GoToRecord take their criteria from the dialogs object; each Answer is used by
// one dialog call, as the final Pending() of 0 shows, and a cancelled find skips the after hook.
TEST_F(Reading, DialogOperationsUseWhatTheDialogsReturn) {
    TCommonDigest& d = Products();
    d.Find(); // no dialogs: nothing happens
    EXPECT_FALSE(m_query.Active());

    TRecordingGrid grid;
    d.SetGrid(&grid);
    d.SetDialogs(&m_dialogs);
    // The hook is a captureless lambda, so the counter is static, and it is reset because a static
    // outlives the test.
    static int afterCalls = 0;
    afterCalls = 0;
    d.Hooks().FindHooks.OnAfter = [](TCommonDigest*, TArrayFields*) { ++afterCalls; };
    m_dialogs.Answer(ddFind, [](TArrayFields& fields, QString& text) {
        fields.FieldByName(u"Color"_s)->SetValue(u"Red"_s);
        text = u"Color = N'Red'"_s;
        return true;
    });
    d.Find();
    EXPECT_EQ(d.FindCondition(), u"Color = N'Red'"_s);
    EXPECT_EQ(d.SLFields().FindFields().FieldByName(u"Color"_s)->Value(), u"Red"_s);
    EXPECT_EQ(afterCalls, 1);
    EXPECT_TRUE(m_query.Active());

    m_dialogs.Answer(ddFind, [](TArrayFields&, QString&) { return false; });
    d.Find();
    EXPECT_EQ(d.FindCondition(), u"Color = N'Red'"_s) << "a cancelled dialog changes nothing";
    EXPECT_EQ(afterCalls, 1);

    m_dialogs.Answer(ddSort, [](TArrayFields&, QString& text) {
        text = u"order by Name desc"_s;
        return true;
    });
    d.Sort();
    EXPECT_EQ(d.OrderByPart(), u"order by Name desc"_s);
    // The sort dialog's text becomes order by verbatim, and the grid's sort marks are reset once.
    EXPECT_EQ(grid.m_sortResets, 1);

    d.ClearFind();
    d.Reload(true);
    const QString name = m_query.FieldByName(u"Name"_s).AsString();
    // From the last row, a go-to text matching the first row's name in lower case must move back
    // to row 1.
    m_query.Last();
    m_dialogs.Answer(ddGoTo, [name](TArrayFields&, QString& text) {
        text = u"[Name] = '"_s + name.toLower() + u"'"_s;
        return true;
    });
    d.GoToRecord();
    EXPECT_EQ(m_query.RecNo(), 1);

    m_dialogs.Answer(ddGoTo, [](TArrayFields&, QString& text) {
        text = u"[Nothing] = 'x'"_s;
        return true;
    });
    // A bad column makes go-to show one message box with the error instead of throwing.
    d.GoToRecord();
    const QList<TUiCall> boxes = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].Text.startsWith(u"При переходе на запись произошла ошибка: \r\n"_s));
    EXPECT_EQ(m_dialogs.Pending(), 0);
}

} // namespace

namespace {

// The detail's :ProductID takes the master's current ProductID: locating another product on the
// master alone makes m_query hold that product's documents, and CountRecords(true) counts every
// document despite a limit of 1.
TEST_F(Reading, DetailDigestFollowsItsMaster) {
    const int product = Scalar(u"select min(ProductID) from Production.ProductDocument"_s).toInt();
    TQuery masterQuery;
    masterQuery.SetConnection(&m_connection);
    TCommonDigest master(&masterQuery,
                         u"select ProductID, Name from Production.Product order by ProductID"_s,
                         u"Production.Product"_s);
    master.Reload(true);
    TCommonDigest& detail = MakeDigest(u"select ProductID, DocumentID from "
                                       u"Production.ProductDocument where ProductID = :ProductID"_s,
                                       u"Production.ProductDocument"_s);
    detail.SetMasterSource(master.GetDataSource());
    EXPECT_TRUE(detail.HasMasterSource());
    detail.Reload(true);
    // The master's first product may have no documents, so an empty detail also passes.
    EXPECT_TRUE(m_query.IsEmpty() || m_query.FieldByName(u"ProductID"_s).AsInteger() ==
                                         masterQuery.FieldByName(u"ProductID"_s).AsInteger());

    ASSERT_TRUE(masterQuery.Locate(u"ProductID"_s, product));
    const QString documents =
        Scalar(u"select count(*) from Production.ProductDocument where ProductID = "_s +
               QString::number(product));
    EXPECT_EQ(QString::number(m_query.RecordCount()), documents);
    detail.SetTopCount(1);
    EXPECT_EQ(QString::number(detail.CountRecords(true)), documents)
        << "the count statement takes the master's value too";
    EXPECT_TRUE(m_ui.Calls().isEmpty());
}

} // namespace

namespace {

// The seventh row's name, minus its last letter and upper-cased, must bring that row back after
// First(): Locate matches a prefix without regard to case among the loaded rows.
TEST_F(Reading, LocateDialogAcceptsPrefixesInTheLoadedRows) {
    TCommonDigest& d = Products();
    d.SetDialogs(&m_dialogs);
    d.Reload(true);
    m_query.SetRecNo(7);
    const QString name = m_query.FieldByName(u"Name"_s).AsString();
    const int id = CurrentId();
    m_query.First();
    d.SLFields().LocateFields().AddField(u"Name"_s, u"Name"_s, ftSLString, true, 10, false,
                                         modeNotCall, nullptr, nullptr, {}, {}, {}, 0, nullptr);
    m_dialogs.Answer(ddLocate, [name](TArrayFields& fields, QString&) {
        fields.FieldByName(u"Name"_s)->SetValue(name.left(name.size() - 1).toUpper());
        return true;
    });
    d.Locate();
    EXPECT_EQ(CurrentId(), id);
}

} // namespace

namespace {

// The quick-locate panel's values become the criteria; the find hooks decide about the marks.
TEST_F(Reading, FastFindSearchesForTheQuickLocateValues) {
    // Ordered by ProductID without a limit, so all 40 rows load, and a declined search must leave
    // them.
    TCommonDigest& d =
        Products(u"select ProductID, Name, Color from Production.Product order by ProductID"_s);
    d.SetDialogs(&m_dialogs);
    d.SLFields().LocateFields().AddField(u"Color"_s, u"Цвет"_s, ftSLString, true, 15, false,
                                         modeNotCall, nullptr, nullptr, {}, {}, {}, 0, nullptr);
    d.Reload(true);
    // Static so that the captureless dialog answers can read the first row's colour.
    static QString color;
    color = m_query.FieldByName(u"Color"_s).AsString();
    ASSERT_FALSE(color.isEmpty());
    // One row is marked, to see whether the search keeps or clears marks.
    d.SelectRecord();
    static int afterCalls = 0;
    afterCalls = 0;
    d.Hooks().FindHooks.OnAfter = [](TCommonDigest*, TArrayFields*) { ++afterCalls; };
    // Reused for three searches; each Answer call queues it for one dialog.
    const auto answer = [](TArrayFields& fields, QString& text) {
        fields.FieldByName(u"Color"_s)->SetValue(color);
        text = u"Color = N'"_s + color + u"'"_s;
        return true;
    };

    m_dialogs.Answer(ddFastFind, [](TArrayFields&, QString&) { return false; });
    d.FastFind();
    EXPECT_TRUE(d.FindCondition().isEmpty()) << "a declined search changes nothing";
    EXPECT_EQ(m_query.RecordCount(), 40);
    EXPECT_EQ(afterCalls, 0);

    m_dialogs.Answer(ddFastFind, answer);
    d.FastFind();
    EXPECT_EQ(d.FindCondition(), u"Color = N'"_s + color + u"'"_s);
    EXPECT_EQ(d.SLFields().LocateFields().FieldByName(u"Color"_s)->Value(), color);
    EXPECT_EQ(d.SLFields().FindFields().FieldByName(u"Color"_s)->Value(), color)
        << "the find fields take the panel's values";
    EXPECT_EQ(
        QString::number(m_query.RecordCount()),
        Scalar(u"select count(*) from Production.Product where Color = N'"_s + color + u"'"_s));
    for (m_query.First(); !m_query.Eof(); m_query.Next())
        ASSERT_EQ(m_query.FieldByName(u"Color"_s).AsString(), color);
    EXPECT_EQ(d.GetSelectedCount(), 1) << "ClearMarks is off";
    EXPECT_EQ(afterCalls, 1);

    // The dialog's before hook can refuse; with ClearMarks the marks go.
    d.Hooks().FindHooks.OnBefore = [](TCommonDigest*, TArrayFields*) { return false; };
    m_dialogs.Answer(ddFastFind, answer);
    d.SetFindCondition({});
    d.FastFind();
    // The refused search sets no condition and does not reach the after hook, which stays at 1
    // until the next search makes it 2.
    EXPECT_TRUE(d.FindCondition().isEmpty());
    d.Hooks().FindHooks.OnBefore = nullptr;
    d.Hooks().FindHooks.ClearMarks = true;
    m_dialogs.Answer(ddFastFind, answer);
    d.FastFind();
    EXPECT_EQ(d.GetSelectedCount(), 0);
    EXPECT_EQ(afterCalls, 2);
    EXPECT_EQ(m_dialogs.Pending(), 0);
}

} // namespace
