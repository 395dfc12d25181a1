// The quick-locate bar: which fields it keeps, how its panels are laid out, typing that
// positions the grid at most every 300 ms, Enter that filters, and clearing.
#include "ViewFixture.h"
#include "browser/FrameDigest.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/ControlCreator.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

using FastLocate = ViewFixture;

// Input procedure that never yields a value; the tests only need one to be set so that the field
// gets an input button and a wider panel.
bool AskNothing(QVariant&, QVariant&, TCommonDigest*) {
    return false;
}

// Field names in list order, so that a whole field list can be compared with one QStringList in a
// single expectation.
QStringList Names(const TArrayFields& fields) {
    QStringList names;
    for (const auto& field : fields)
        names.append(field->Name());
    return names;
}

// The first row (0-based) whose product number begins with Prefix, -1 if none.
int FirstRowStartingWith(TQuery& query, const QString& prefix) {
    // Scans from the first row and leaves the query on the match or at Eof, so callers must put
    // the position back themselves; RecNo counts from 1, hence the minus one.
    for (query.First(); !query.Eof(); query.Next())
        if (query.FieldByName(u"ProductNumber"_s)
                .AsString()
                .startsWith(prefix, Qt::CaseInsensitive))
            return query.RecNo() - 1;
    return -1;
}

// In these cases CheckLocateFields ends with at least three fields: fields with values stay,
// fields without one stay only while there are fewer than three, hidden ones are dropped, and a
// short list is topped up from the visible find fields in their order.
TEST_F(FastLocate, TheBarKeepsThreeDistinctVisibleFields) {
    struct Case {
        const char* what;
        QStringList locate;
        QStringList values;
        // Locate fields made invisible, then find fields made invisible.
        QStringList hiddenLocate;
        QStringList hiddenFind;
        QStringList expected;
    };
    const QStringList five = {u"ProductID"_s, u"Name"_s, u"ProductNumber"_s, u"Color"_s,
                              u"ListPrice"_s};
    // Second case traced: ProductID and ListPrice hold values and stay, and Name is the first
    // empty field and takes the third place, so ProductNumber and Color drop out; in the last case
    // the hidden Name leaves the locate list but comes back from the find fields, where it is
    // visible.
    const Case cases[] = {
        {"five of which the first two have values",
         five,
         {u"1"_s, u"B"_s},
         {},
         {},
         {u"ProductID"_s, u"Name"_s, u"ProductNumber"_s}},
        {"five with values in the first and the last",
         five,
         {u"1"_s, {}, {}, {}, u"9"_s},
         {},
         {},
         {u"ProductID"_s, u"Name"_s, u"ListPrice"_s}},
        {"five, all with values", five, {u"1"_s, u"B"_s, u"F"_s, u"R"_s, u"9"_s}, {}, {}, five},
        {"one, filled up from the find fields",
         {u"Color"_s},
         {},
         {},
         {},
         {u"Color"_s, u"ProductID"_s, u"Name"_s}},
        {"an invisible find field is not taken",
         {u"Color"_s},
         {},
         {},
         {u"Name"_s},
         {u"Color"_s, u"ProductID"_s, u"ProductNumber"_s}},
        {"an invisible locate field goes",
         {u"Name"_s, u"Color"_s},
         {},
         {u"Name"_s},
         {},
         {u"Color"_s, u"ProductID"_s, u"Name"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // MakeDigest is called for each case, and the locate list is filled from that digest's
        // find fields.
        TSimpleDigest& d = MakeDigest(nullptr);
        TArrayFields& locate = d.SLFields().LocateFields();
        for (int i = 0; i < c.locate.size(); ++i) {
            TFieldInfo* field = locate.Add(d.SLFields().FindFields().FieldByName(c.locate[i]));
            // Values past the end of the case's list stay empty, so the given values line up with
            // the first locate fields only.
            field->SetValue(i < c.values.size() ? c.values[i] : QString());
            field->SetVisible(!c.hiddenLocate.contains(c.locate[i]));
        }
        for (const QString& name : c.hiddenFind)
            d.SLFields().FindFields().FieldByName(name)->SetVisible(false);
        d.CheckLocateFields();
        EXPECT_EQ(Names(locate), c.expected);

        // The bar's panels are checked only once the digest is shown, after CheckLocateFields has
        // settled the list.
        ShowDigest();
        TFrameDigest& frame = *d.Frame();
        EXPECT_TRUE(frame.FastLocateBar()->isVisible());
        ASSERT_EQ(d.FastLocatePanels().size(), size_t(c.expected.size()));
        for (int i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            QFrame* panel = d.FastLocatePanels()[size_t(i)];
            EXPECT_EQ(panel->parentWidget(), frame.FastLocatePanel());
            // Panels are 130 wide with a 5-pixel gap, so each starts 135 further right from x 27;
            // the third starts at 27 + 2 * 135 = 297.
            EXPECT_EQ(panel->geometry().topLeft(), QPoint(27 + i * 135, 0));
            EXPECT_EQ(panel->width(), 130);
            QLabel* label = d.FastLocateEditors()->Labels(i);
            EXPECT_EQ(label->parentWidget(), panel);
            EXPECT_EQ(label->text(), locate.Item(i)->DisplayName());
            EXPECT_TRUE(label->font().bold());
            EXPECT_EQ(label->pos(), QPoint(5, 2));
            QWidget* editor = d.FastLocateEditors()->Editors(i);
            EXPECT_EQ(editor->parentWidget(), panel);
            // The 120-wide editor leaves 5 pixels on each side inside the 130-wide panel, below
            // the label at y 2.
            EXPECT_EQ(editor->geometry(), QRect(5, 16, 120, TControlCreator::ControlHeight));
            EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(Qt::cyan));
            EXPECT_TRUE(editor->isVisible());
        }
    }
}

// A user-mode input procedure widens the panel from 130 to 158 to hold the tool button at x 130,
// just right of the 120-wide editor that starts at 5; the next panel starts at 27 + 158 + 5 = 190.
TEST_F(FastLocate, AFieldWithAnInputProcedureGetsAWiderPanel) {
    TSimpleDigest& d = MakeDigest(nullptr);
    TArrayFields& locate = d.SLFields().LocateFields();
    TFieldInfo* color = locate.Add(d.SLFields().FindFields().FieldByName(u"Color"_s));
    color->SetProcInput(&AskNothing);
    color->SetProcMode(modeUser);
    d.CheckLocateFields();
    ShowDigest();
    // Color plus two fields topped up from the find fields.
    ASSERT_EQ(d.FastLocatePanels().size(), size_t(3));
    EXPECT_EQ(d.FastLocatePanels()[0]->geometry(), QRect(27, 0, 158, 40));
    QToolButton* more = d.FastLocateEditors()->InputButtons(0);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->parentWidget(), d.FastLocatePanels()[0].data());
    EXPECT_EQ(more->pos(), QPoint(130, 16));
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(d.FastLocatePanels()[1]->x(), 27 + 158 + 5);
}

TEST_F(FastLocate, WithoutTheFindButtonThereIsNoBar) {
    // Hiding and disabling the find button are both tried, each on its own digest.
    const std::function<void(TSimpleDigest&)> removals[] = {
        [](TSimpleDigest& d) { d.GetButton(TSimpleDigest::sbFind)->SetVisible(false); },
        [](TSimpleDigest& d) { d.GetButton(TSimpleDigest::sbFind)->SetEnabled(false); },
    };
    for (const auto& remove : removals) {
        TSimpleDigest& d = MakeDigest(nullptr);
        // ApplyFields builds the bar first, so CheckLocateFields is seen tearing down a bar that
        // exists, not just declining to build one.
        d.ApplyFields();
        ASSERT_EQ(d.FastLocatePanels().size(), size_t(3));
        remove(d);
        d.CheckLocateFields();
        EXPECT_TRUE(d.Frame()->FastLocateBar()->isHidden());
        EXPECT_EQ(d.FastLocateEditors(), nullptr);
        EXPECT_EQ(d.FastLocateTimer(), nullptr);
        EXPECT_TRUE(d.FastLocatePanels().empty());
        // No editor may remain as a child of the panel area once the bar is gone.
        EXPECT_TRUE(d.Frame()->FastLocatePanel()->findChildren<QLineEdit*>().isEmpty());
    }
}

TEST_F(FastLocate, ADigestStartsWithoutABarAndFreesItsPanels) {
    TSimpleDigest& d = MakeDigest(nullptr);
    EXPECT_TRUE(d.Frame()->FastLocateBar()->isHidden());
    EXPECT_TRUE(d.SLFields().LocateFields().Count() == 0);
    d.ApplyFields();
    EXPECT_FALSE(d.Frame()->FastLocateBar()->isHidden());
    // Copied before freeing; each QPointer becomes null when its panel is deleted, which is what
    // the loop below checks.
    const std::vector<QPointer<QFrame>> panels = d.FastLocatePanels();
    d.FreeFastLocatePanel();
    for (const auto& panel : panels)
        EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(d.FastLocateEditors(), nullptr);
    // Clearing with no editors left is only required to return.
    d.ClearFastLocate();
}

TEST_F(FastLocate, TypingTwoLettersPositionsOnceOnBoth) {
    TSimpleDigest& d = MakeDigest(nullptr);
    d.SLFields().LocateFields().Add(d.SLFields().FindFields().FieldByName(u"ProductNumber"_s));
    d.CheckLocateFields();
    d.Reload(true);
    TQuery& query = *d.Query();
    // Two letters whose first row lies after the first row of the first letter alone, so the
    // position tells which of them it was made on.
    QString prefix;
    int target = -1;
    for (query.First(); !query.Eof() && prefix.isEmpty(); query.Next()) {
        const QString two = query.FieldByName(u"ProductNumber"_s).AsString().left(2).toLower();
        TQuery& q = query;
        // Each pass moves the query through the helper, so its row is saved here and put back for
        // the outer loop to go on from.
        const int recNo = q.RecNo();
        const int one = FirstRowStartingWith(q, two.left(1));
        const int both = FirstRowStartingWith(q, two);
        q.SetRecNo(recNo);
        // both > one means positioning on the first letter alone would land earlier, and both > 0
        // keeps the target off row 0, where the query already stands; for example, with one at 2
        // and both at 6, only positioning on both letters reaches row 6.
        if (both > one && both > 0) {
            prefix = two;
            target = both;
        }
    }
    ASSERT_FALSE(prefix.isEmpty());
    // Back on row 1, so any move after this comes from the bar.
    query.First();
    ShowDigest();

    int moves = 0;
    // Each AfterScroll counts as one positioning.
    QObject::connect(&query, &TQuery::AfterScroll, [&moves] { ++moves; });
    QWidget* editor = d.FastLocateEditors()->Editors(0);
    editor->setFocus();
    QTimer& timer = *d.FastLocateTimer();
    QTest::keyClicks(editor, prefix.left(1));
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(timer.isSingleShot());
    EXPECT_EQ(timer.interval(), 300);
    // The second letter comes 30 ms later; the remaining time must not have grown, so that
    // keystroke does not restart the 300 ms timer.
    QTest::qSleep(30);
    const int remaining = timer.remainingTime();
    QTest::keyClicks(editor, prefix.mid(1, 1));
    // Typing on does not put the positioning off.
    EXPECT_LE(timer.remainingTime(), remaining);
    EXPECT_EQ(moves, 0);
    // Nothing moves before the timer fires.
    EXPECT_EQ(query.RecNo(), 1);

    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 2000));
    Settle();
    EXPECT_EQ(moves, 1);
    // target is 0-based and RecNo is 1-based.
    EXPECT_EQ(query.RecNo(), target + 1);
    EXPECT_EQ(d.FastLocateIndex(), 0);
    EXPECT_EQ(d.SLFields().LocateFields().Item(0)->Value(), prefix);
    EXPECT_EQ(d.SLFields().LocateFields().Item(0)->DisplayValue(), prefix);
    // The find fields take the value over, for the next search.
    EXPECT_EQ(d.SLFields().FindFields().FieldByName(u"ProductNumber"_s)->Value(), prefix);
    // Waiting past another interval shows that no second positioning was queued.
    QTest::qWait(350);
    EXPECT_EQ(moves, 1);
}

TEST_F(FastLocate, EnterFiltersAndClearingShowsAllAgain) {
    TSimpleDigest& d = MakeDigest(nullptr);
    d.ApplyFields();
    ASSERT_EQ(Names(d.SLFields().LocateFields()),
              (QStringList{u"ProductID"_s, u"Name"_s, u"ProductNumber"_s}));
    d.Reload(true);
    ShowDigest();
    TQuery& query = *d.Query();
    // The first three characters of row 5 give a prefix that matches at least that row.
    query.SetRecNo(5);
    const QString prefix = query.FieldByName(u"ProductNumber"_s).AsString().left(3);
    query.First();

    QWidget* editor = d.FastLocateEditors()->Editors(2);
    editor->setFocus();
    QTest::keyClicks(editor, prefix);
    // Return runs the fast-find dialog, which the fixture records as ddFastFind, and leaves the
    // timer stopped.
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    EXPECT_FALSE(d.FastLocateTimer()->isActive());
    EXPECT_EQ(m_dialogs.m_runs, QList<TDigestDialogKind>{ddFastFind});
    // The filter is a like with an N-prefixed literal and a trailing %, so it matches on the
    // prefix.
    EXPECT_EQ(d.FindCondition(), u"ProductNumber like N'"_s + prefix + u"%'"_s);
    ASSERT_GT(query.RecordCount(), 0);
    // Fewer rows than Products, so the filter really narrowed the set.
    EXPECT_LT(query.RecordCount(), Products);
    for (query.First(); !query.Eof(); query.Next())
        EXPECT_TRUE(query.FieldByName(u"ProductNumber"_s).AsString().startsWith(prefix));
    EXPECT_TRUE(d.Frame()->FindInfoPanel()->isVisible());
    // The editors stay as they were, the Enter did not reach them.
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->text(), prefix);

    d.Frame()->Grid()->setFocus();
    // Ctrl+Alt+C is the clear shortcut; it empties the editor and the locate value, drops the
    // condition and brings every row back.
    Press(Qt::CTRL | Qt::ALT | Qt::Key_C);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(editor)->text().isEmpty());
    EXPECT_TRUE(d.SLFields().LocateFields().Item(2)->Value().isEmpty());
    EXPECT_TRUE(d.FindCondition().isEmpty());
    EXPECT_EQ(query.RecordCount(), Products);
    EXPECT_FALSE(d.Frame()->FindInfoPanel()->isVisible());
}

TEST_F(FastLocate, LocateByFieldTakesTextsAndRangeStarts) {
    TSimpleDigest& d = MakeDigest(
        nullptr, u"select ProductID, Name, SellStartDate from Production.Product order by Name"_s);
    d.Reload(true);
    TQuery& query = *d.Query();
    query.Last();
    const QString name = query.FieldByName(u"Name"_s).AsString();
    const QDateTime start = query.FieldByName(u"SellStartDate"_s).AsDateTime();
    query.First();

    TFieldInfo text(*d.SLFields().FindFields().FieldByName(u"Name"_s));
    // Lower case still finds the row, so the match ignores case.
    text.SetValue(name.toLower());
    d.LocateByField(text);
    EXPECT_EQ(query.FieldByName(u"Name"_s).AsString(), name);

    // Nothing to do: no value, or no such column.
    query.First();
    // An empty value, and a name that is not a column of the query, both leave the query on row 1.
    text.SetValue({});
    d.LocateByField(text);
    EXPECT_EQ(query.RecNo(), 1);
    TFieldInfo other(text);
    other.SetName(u"p.Weight"_s);
    other.SetValue(u"1"_s);
    d.LocateByField(other);
    EXPECT_EQ(query.RecNo(), 1);

    TFieldInfo date(*d.SLFields().FindFields().FieldByName(u"SellStartDate"_s));
    // A range value whose end is left as mask placeholders; the digest moves to the row with the
    // range's start.
    date.SetValue(u"с "_s + start.toString(u"dd.MM.yyyy HH:mm:ss"_s) +
                  u" по __.__.____ __:__:__"_s);
    d.LocateByField(date);
    EXPECT_EQ(query.FieldByName(u"SellStartDate"_s).AsDateTime(), start);
    // No call reached the fixture's user interface.
    EXPECT_TRUE(m_ui.Calls().isEmpty());
}

TEST_F(FastLocate, TypingADateMovesToTheFirstRowOnThatDate) {
    // Two rows on one day, the first at midnight (the grid writes no time for it), and a row at
    // a time of day on another.
    Exec(u"update Production.Product set SellStartDate = '2009-05-18T00:00:00' "
         u"where ProductID in (30, 34)"_s);
    Exec(u"update Production.Product set SellStartDate = '2009-05-17T14:30:00' "
         u"where ProductID = 25"_s);
    TSimpleDigest& d = MakeDigest(
        nullptr,
        u"select ProductID, Name, SellStartDate from Production.Product order by ProductID"_s);
    d.SLFields().LocateFields().Add(d.SLFields().FindFields().FieldByName(u"SellStartDate"_s));
    d.CheckLocateFields();
    d.Reload(true);
    ShowDigest();
    TQuery& query = *d.Query();
    QWidget* editor = d.FastLocateEditors()->Editors(0);
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    struct Case {
        QString Typed;
        int Id;
    };
    // 18052009 finds 30, the lower id of the two midnight rows; 17052009 and 1705200914 both find
    // 25 at 14:30; the full 18052009000000 finds 30 again.
    const Case cases[] = {
        {u"18052009"_s, 30},
        {u"17052009"_s, 25},
        {u"1705200914"_s, 25},
        {u"18052009000000"_s, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        query.First();
        editor->setFocus();
        // The editor is emptied and the cursor put at its start, so each case types into a blank
        // field from the first position.
        line->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClicks(editor, c.Typed);
        // Positioning waits on the timer, so the row is checked only once the timer has fired.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.FastLocateTimer()->isActive(); }, 2000));
        Settle();
        EXPECT_EQ(query.FieldByName(u"ProductID"_s).AsInteger(), c.Id)
            << line->text().toStdString();
    }
    EXPECT_TRUE(m_ui.Calls().isEmpty());
}

TEST_F(FastLocate, LocatingByFieldsShowsTheirValuesOnTheBar) {
    TSimpleDigest& d = MakeDigest(nullptr);
    d.ApplyFields();
    d.Reload(true);
    // Kept to prove that the bar is rebuilt: the pointer goes null when the old panel is deleted.
    const QPointer<QFrame> oldPanel = d.FastLocatePanels().front();
    TArrayFields wanted(u"wanted"_s);
    TFieldInfo* number = wanted.Add(d.SLFields().FindFields().FieldByName(u"ProductNumber"_s));
    number->SetValue(u"SE-R0011"_s);
    number->SetDisplayValue(u"SE-R0011"_s);
    EXPECT_TRUE(d.LocateByFields(wanted));
    EXPECT_EQ(d.Query()->FieldByName(u"ProductNumber"_s).AsString(), u"SE-R0011"_s);
    // Item 2 is ProductNumber, the third of the three fields ApplyFields set, and it takes over
    // the wanted value.
    EXPECT_EQ(d.SLFields().LocateFields().Item(2)->Value(), u"SE-R0011"_s);
    // The bar was built again around the new values.
    EXPECT_TRUE(oldPanel.isNull());
    EXPECT_EQ(qobject_cast<QLineEdit*>(d.FastLocateEditors()->Editors(2))->text(), u"SE-R0011"_s);
}

} // namespace
