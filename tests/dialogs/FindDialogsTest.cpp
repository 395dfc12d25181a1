// The find, go-to and locate dialogs and the quick-locate bar of a digest over the sample
// products, used through the digest's keys and the dialogs' editors.
#include "DialogFixture.h"
#include "DigestDialogsFixture.h"
#include "browser/FrameDigest.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/CustomFilter.h"
#include "dialogs/CustomLocate.h"
#include "dialogs/MaskEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

// Drives a digest of the sample products through its keyboard shortcuts and its dialogs' own
// editors. Each test compares the condition, filter or position a dialog produces with counts
// taken straight from the database. The fixture builds the digest from FindSql, turns Color into a
// list field and makes ProductID a sub-request field whose criterion DocumentedProducts supplies,
// then shows it. Each test registers the form's answer with AnswerForm before pressing the
// shortcut that opens the form. Most tests end by checking that no message was left on screen.
const QString FindSql = u"select ProductID, Name, ProductNumber, Color, ListPrice, SellStartDate "
                        u"from Production.Product order by ProductID"_s;

// The criterion of a sub-request field: the products that have documents.
bool DocumentedProducts(QVariant& subQuery, QVariant& column, TCommonDigest*) {
    // Only the column named GetSubRequest is rewritten; for any other column the callback returns
    // false and leaves both outputs untouched.
    if (column.toString() != u"GetSubRequest"_s)
        return false;
    // Replaces the marker with the real column and supplies the sub-select, which gives the
    // "ProductID in (select ...)" condition the sub-request case expects.
    column = u"ProductID"_s;
    subQuery = u"select ProductID from Production.ProductDocument"_s;
    return true;
}

// Extends the digest fixture with the setup of a find-ready digest and with helpers that set check
// boxes and list editors by keyboard and mouse, as a user would.
class FindDialogs : public DigestDialogsFixture {
protected:
    /// Clicks Box when it is not in the wanted state; the boxes remember the last search.
    static void Tick(QCheckBox* box, bool ticked) {
        if (box && box->isChecked() != ticked)
            ClickBox(box);
        // Checks the state after the click, so a box that ignores the click fails here rather than
        // in a later comparison of conditions.
        EXPECT_EQ(box->isChecked(), ticked);
    }

    // The field changes are made before ApplyFields and Reload, so the digest that is shown is
    // built with them.
    TSimpleDigest& ShowFindDigest() {
        TSimpleDigest& d = MakeDigest(nullptr, FindSql);
        d.SetDialogs(d.StandardDialogs());
        TArrayFields& find = d.SLFields().FindFields();
        TFieldInfo* color = find.FieldByName(u"Color"_s);
        color->SetFieldType(ftSLList);
        // The list values are separated by CR LF and start with an empty item, so the list can
        // also be left blank; Silver/Black holds the slash that the escape case checks.
        color->SetListValues(u"\r\nBlack\r\nSilver\r\nRed\r\nSilver/Black"_s);
        TFieldInfo* id = find.FieldByName(u"ProductID"_s);
        // The sub-request bit is OR-ed into the existing parameters, so the from-start bit that
        // the second test expects stays set.
        id->SetParam(id->Param() | findSubRequest);
        id->SetProcInput(DocumentedProducts);
        d.ApplyFields();
        d.Reload(true);
        ShowDigest();
        return d;
    }

    // Counts the products that match a hand-written where clause; this count is the independent
    // reference for every found row count.
    int Count(const QString& where) {
        return Scalar(u"select count(*) from Production.Product where "_s + where).toInt();
    }

    // Moves the combo box to its first item with Home and steps down until the text matches or the
    // last index is reached, so a missing item ends the loop and fails the final expectation
    // instead of looping forever.
    void PickItem(QWidget* editor, const QString& item) {
        auto* list = qobject_cast<QComboBox*>(editor);
        ASSERT_NE(list, nullptr);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        while (list->currentText() != item && list->currentIndex() < list->count() - 1)
            QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentText(), item);
    }
};

// Each case fills the find form and checks the built condition, the row counts of the query and
// the grid, the info panel and the status text. It then clears the condition with Ctrl+Alt+C and
// checks that every row comes back.
TEST_F(FindDialogs, CriteriaBecomeTheWhereTextAndClearingBringsAllRowsBack) {
    // Products 1 and 2 get names that differ only where the pattern below has an underscore, so
    // the escaped pattern matches product 1 alone.
    Exec(u"update Production.Product set Name = N'50% off [x]_^/''y' where ProductID = 1; "
         u"update Production.Product set Name = N'50% off [x]a^/''y' where ProductID = 2"_s);
    TSimpleDigest& d = ShowFindDigest();
    // Each case pairs a way of filling the form with the exact condition the digest should build,
    // and with an equivalent where clause that is used only to count the expected rows.
    struct Case {
        const char* What;
        std::function<void(TfmChange&)> Fill;
        QString Condition;
        QString Where;
    };
    const Case cases[] = {
        {"prefix",
         [](TfmChange& f) {
             // With the box cleared, the value is matched from the start, so Road-4 becomes
             // 'Road-4%'.
             Retype(Editor(f, u"Name"_s), u"Road-4"_s);
             Tick(Box(f, u"Name"_s), false);
         },
         u"Name like 'Road-4%' escape('/')"_s, u"Name like 'Road-4%'"_s},
        {"anywhere",
         [](TfmChange& f) {
             // With the box ticked, the value may occur anywhere, so wheel becomes '%wheel%'; the
             // reference where clause spells it Wheel.
             Retype(Editor(f, u"Name"_s), u"wheel"_s);
             Tick(Box(f, u"Name"_s), true);
         },
         u"Name like '%wheel%' escape('/')"_s, u"Name like '%Wheel%'"_s},
        {"pattern characters",
         [](TfmChange& f) {
             // Each of %, [, ], _, ^ and / gets the escape slash in front of it and the quote is
             // doubled, giving '%/% off /[x/]/_/^//''%'; only the outer % signs stay wildcards.
             Retype(Editor(f, u"Name"_s), u"% off [x]_^/'"_s);
             Tick(Box(f, u"Name"_s), true);
         },
         u"Name like '%/% off /[x/]/_/^//''%' escape('/')"_s, u"ProductID = 1"_s},
        {"list", [this](TfmChange& f) { PickItem(Editor(f, u"Color"_s), u"Silver"_s); },
         u"Color like 'Silver' escape('/')"_s, u"Color = 'Silver'"_s},
        {"slash in a list value",
         [this](TfmChange& f) { PickItem(Editor(f, u"Color"_s), u"Silver/Black"_s); },
         u"Color like 'Silver//Black' escape('/')"_s, u"Color = 'Silver/Black'"_s},
        {"date range",
         [](TfmChange& f) {
             // The mask takes the digits as day, month, year and time, first for the start and
             // then for the end. This gives 01.01.2002 00:00:00 to 31.12.2002 23:59:59 in a
             // between condition, and the reference uses a half-open range over the same year.
             Retype(Editor(f, u"SellStartDate"_s), u"0101200200000031122002235959"_s);
         },
         u"SellStartDate between ' 01.01.2002 00:00:00' and '31.12.2002 23:59:59'"_s,
         u"SellStartDate >= '2002-01-01' and SellStartDate < '2003-01-01'"_s},
        {"two criteria",
         [this](TfmChange& f) {
             // Two filled fields are joined with and, Name first and then Color.
             Retype(Editor(f, u"Name"_s), u"Road-"_s);
             Tick(Box(f, u"Name"_s), false);
             PickItem(Editor(f, u"Color"_s), u"Silver"_s);
         },
         u"Name like 'Road-%' escape('/') and Color like 'Silver' escape('/')"_s,
         u"Name like 'Road-%' and Color = 'Silver'"_s},
        {"sub-request", [](TfmChange& f) { Retype(Editor(f, u"ProductID"_s), u"1"_s); },
         u"ProductID in (select ProductID from Production.ProductDocument)"_s,
         u"ProductID in (select ProductID from Production.ProductDocument)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The script checks the form's title, fills the form for this case and accepts it with
        // Enter.
        AnswerForm([&c](TfmChange& form) {
            EXPECT_EQ(form.windowTitle(), u"Поиск"_s);
            c.Fill(form);
            PressEnter(form);
        });
        Press(Qt::CTRL | Qt::Key_F);
        // On a mismatch the shown messages are printed, to help tell why a different condition was
        // built.
        EXPECT_EQ(d.FindCondition(), c.Condition) << Shown().join(u'\n').toStdString();
        const int expected = Count(c.Where);
        // Each case must find some products but not all of them; otherwise a working filter could
        // not be told apart from an ignored one.
        EXPECT_GT(expected, 0);
        EXPECT_LT(expected, Products);
        EXPECT_EQ(d.Query()->RecordCount(), expected);
        EXPECT_EQ(d.Frame()->Grid()->model()->rowCount(), expected);
        EXPECT_TRUE(d.Frame()->FindInfoPanel()->isVisible());
        // After Ctrl+H the first status panel is expected to carry the filtered count.
        Press(Qt::CTRL | Qt::Key_H);
        EXPECT_EQ(d.Frame()->StatusText(0), u"Всего записей: "_s + QString::number(expected));

        // Ctrl+Alt+C clears the condition, restores every row and hides the info panel, so each
        // case starts from the unfiltered digest.
        Press(Qt::CTRL | Qt::ALT | Qt::Key_C);
        EXPECT_TRUE(d.FindCondition().isEmpty());
        EXPECT_EQ(d.Query()->RecordCount(), Products);
        EXPECT_FALSE(d.Frame()->FindInfoPanel()->isVisible());
    }
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
}

// Records the hook calls of the test below; the hooks capture nothing, so they write into this
// global.
QStringList g_findHooks;

TEST_F(FindDialogs, TheCriteriaComeBackAndLeadTheQuickLocateBar) {
    TSimpleDigest& d = ShowFindDigest();
    // Cleared first, because the global outlives each test.
    g_findHooks.clear();
    // The before hook sees the typed Name value while the digest's condition is still empty; it
    // returns true, and the after hook is then expected to run as well.
    d.Hooks().FindHooks.OnBefore = [](TCommonDigest* digest, TArrayFields* fields) {
        g_findHooks << u"before "_s + fields->FieldByName(u"Name"_s)->Value() + u" | "_s +
                           digest->FindCondition();
        return true;
    };
    d.Hooks().FindHooks.OnAfter = [](TCommonDigest* digest, TArrayFields*) {
        g_findHooks << u"after "_s + digest->FindCondition();
    };
    AnswerForm([this](TfmChange& form) {
        EXPECT_EQ(form.btnOk()->toolTip(), u"Отбор записей (Enter)"_s);
        EXPECT_EQ(Box(form, u"Name"_s)->toolTip(), u"Поиск в произвольном месте поля \"Name\""_s);
        EXPECT_EQ(Editor(form, u"Name"_s)->toolTip(), u"Критерий отбора по полю \"Name\""_s);
        // ad-4 with the box clicked is searched for anywhere in the name, combined with Black and
        // a range from 2001 to 2003.
        Retype(Editor(form, u"Name"_s), u"ad-4"_s);
        ClickBox(Box(form, u"Name"_s));
        PickItem(Editor(form, u"Color"_s), u"Black"_s);
        Retype(Editor(form, u"SellStartDate"_s), u"0101200100000031122003235959"_s);
        // Saved next to the test executable.
        Screenshot(form, u"dialogs_find.png"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_F);
    const int found = d.Query()->RecordCount();
    // There is exactly one call before and one after; the after text is checked only up to the
    // Name part, which leaves the Color and date parts unchecked.
    ASSERT_EQ(g_findHooks.size(), 2);
    EXPECT_EQ(g_findHooks[0], u"before ad-4 | "_s) << "before the condition is set";
    EXPECT_TRUE(g_findHooks[1].startsWith(u"after Name like '%ad-4%' escape('/') and "_s))
        << g_findHooks[1].toStdString();
    EXPECT_EQ(found, Count(u"Name like '%ad-4%' and Color = 'Black'"_s));
    // The box states are kept in the criteria.
    const TArrayFields& find = d.SLFields().FindFields();
    // Clicking the box leaves Name with the anywhere bit only, while ProductID keeps the
    // sub-request and from-start bits.
    EXPECT_EQ(find.FieldByName(u"Name"_s)->Param(), findAnywhere);
    EXPECT_EQ(find.FieldByName(u"ProductID"_s)->Param(), findSubRequest | findFromStart);
    EXPECT_EQ(find.FieldByName(u"Name"_s)->Value(), u"ad-4"_s) << "kept as typed";
    // The new criteria lead the quick-locate bar.
    QStringList locate;
    // The locate list is expected to hold exactly the three fields given criteria, in this order,
    // and the bar's editors at indexes 0 and 2 are expected to show their values.
    for (const auto& field : d.SLFields().LocateFields())
        locate << field->Name();
    EXPECT_EQ(locate, (QStringList{u"Color"_s, u"SellStartDate"_s, u"Name"_s}));
    EXPECT_EQ(Shown(d.FastLocateEditors()->Editors(0)), u"Black"_s);
    EXPECT_EQ(Shown(d.FastLocateEditors()->Editors(2)), u"ad-4"_s);

    // Opened again, the dialog shows what was typed; Escape changes nothing.
    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(Shown(Editor(form, u"Name"_s)), u"ad-4"_s);
        EXPECT_TRUE(Box(form, u"Name"_s)->isChecked());
        EXPECT_EQ(Shown(Editor(form, u"Color"_s)), u"Black"_s);
        // The date editor shows the stored range in its display form, not the raw digits that were
        // typed.
        EXPECT_EQ(Shown(Editor(form, u"SellStartDate"_s)),
                  u"с 01.01.2001 00:00:00 по 31.12.2003 23:59:59"_s);
        PressEscape(form);
    });
    Press(Qt::CTRL | Qt::Key_F);
    EXPECT_EQ(d.Query()->RecordCount(), found);
    EXPECT_EQ(g_findHooks.size(), 2) << "a cancelled find runs no hook";

    // Ctrl+H in the form clears it; the digest then shows every row.
    AnswerForm([](TfmChange& form) {
        // Ctrl+H inside the form empties the criterion and also clears the box.
        QTest::keyClick(Editor(form, u"Name"_s), Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(Shown(Editor(form, u"Name"_s)).isEmpty());
        EXPECT_FALSE(Box(form, u"Name"_s)->isChecked());
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_F);
    EXPECT_TRUE(d.FindCondition().isEmpty());
    EXPECT_EQ(d.Query()->RecordCount(), Products);
}

// Typing into the bar moves the record only after the bar's timer fires; Enter turns the typed
// text into a from-start find condition.
TEST_F(FindDialogs, TheQuickLocateBarPositionsAndFiltersWithTheTypedValues) {
    TSimpleDigest& d = ShowStandardDigest();
    TQuery& query = *d.Query();
    // Index 2 of the bar is ProductNumber, which the next line checks before the editor is used.
    QWidget* editor = d.FastLocateEditors()->Editors(2);
    ASSERT_EQ(d.SLFields().LocateFields().Item(2)->Name(), u"ProductNumber"_s);
    editor->setFocus();
    TypeText(editor, u"se-r"_s);
    // Right after typing, the query is still on record 1 because positioning waits for the timer;
    // the 400 ms wait lets the timer fire.
    EXPECT_EQ(query.RecNo(), 1) << "not before the timer";
    QTest::qWait(400);
    EXPECT_EQ(query.FieldByName(u"ProductNumber"_s).AsString(), u"SE-R0011"_s);

    QTest::keyClick(editor, Qt::Key_Return);
    // The condition keeps the lower-case text as typed, while the reference count uses upper case;
    // one product number starts that way.
    EXPECT_EQ(d.FindCondition(), u"ProductNumber like 'se-r%' escape('/')"_s);
    EXPECT_EQ(query.RecordCount(), Count(u"ProductNumber like 'SE-R%'"_s));
    EXPECT_EQ(query.RecordCount(), 1);

    // Emptied and Enter again: all rows.
    QTest::keyClick(editor, Qt::Key_End);
    // Four backspaces remove the four typed characters, which leaves the editor empty, so Enter
    // clears the condition.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(d.FindCondition().isEmpty());
    EXPECT_EQ(query.RecordCount(), Products);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
}

// Go-to only moves the current record: it sets a filter string on the query, yet every row is
// still counted, and a value with no match leaves the position where it was.
TEST_F(FindDialogs, GoToPositionsWithoutFilteringAndTakesQuotes) {
    // Product 12 gets a name with a quote and product 15 a name ending in a literal star, for the
    // quote and star cases.
    Exec(u"update Production.Product set Name = N'Tom''s pump' where ProductID = 12"_s);
    Exec(u"update Production.Product set Name = N'Tom*' where ProductID = 15"_s);
    TSimpleDigest& d = ShowStandardDigest();
    TQuery& query = *d.Query();
    // Starts at record 3, so a position that has not moved can be told apart from the first row.
    query.SetRecNo(3);
    struct Case {
        const char* What;
        QString Typed;
        bool FullMatch;
        QString Filter;
        int Id; // 0: the position stays
    };
    // Without full match the filter ends with a star wildcard; a typed star is bracketed as [*],
    // and a quote is doubled.
    const Case cases[] = {
        {"prefix", u"road-450 f"_s, false, u"[Name] = 'road-450 f*'"_s, 31},
        {"quote", u"tom's"_s, false, u"[Name] = 'tom''s*'"_s, 12},
        {"full match", u"Road-450 Fram"_s, true, u"[Name] = 'Road-450 Fram'"_s, 0},
        {"nothing", u"zzz"_s, false, u"[Name] = 'zzz*'"_s, 0},
        // A star the user types is a character of the value, not a pattern.
        {"star with full match", u"tom*"_s, true, u"[Name] = 'tom[*]'"_s, 15},
        {"star with full match, no such name", u"Road-450 F*"_s, true,
         u"[Name] = 'Road-450 F[*]'"_s, 0},
        {"star as a prefix", u"tom*"_s, false, u"[Name] = 'tom[*]*'"_s, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Kept so that the cases with Id 0 can check that the position did not move.
        const QString before = query.FieldByName(u"ProductID"_s).AsString();
        AnswerForm([&c](TfmChange& form) {
            EXPECT_EQ(form.windowTitle(), u"Переход на запись"_s);
            EXPECT_EQ(form.btnOk()->toolTip(), u"Осуществить переход"_s);
            EXPECT_EQ(Box(form, u"Name"_s)->toolTip(),
                      u"Полное совпадение значения для поля \"Name\""_s);
            Retype(Editor(form, u"Name"_s), c.Typed);
            // The box keeps its state from the previous run, so it is clicked only when that state
            // differs from the case.
            if (Box(form, u"Name"_s)->isChecked() != c.FullMatch)
                ClickBox(Box(form, u"Name"_s));
            PressEnter(form);
        });
        Press(Qt::CTRL | Qt::Key_L);
        EXPECT_EQ(query.Filter(), c.Filter);
        EXPECT_EQ(query.RecordCount(), Products) << "no rows filtered";
        EXPECT_EQ(query.FieldByName(u"ProductID"_s).AsString(),
                  c.Id ? QString::number(c.Id) : before);
    }
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
}

// Builds a separate digest over a new float table. It checks that a comma typed as the decimal
// separator works like a point, both in the find condition and in quick-locate positioning.
TEST_F(FindDialogs, ADecimalCommaFindsAndLocatesNumbers) {
    Exec(u"create table dbo.Measure (MeasureID int not null primary key, Val float null)"_s);
    // Only row 2 holds 1.5, so like '1.5%' finds that row alone; 15 does not start with 1.5.
    Exec(u"insert into dbo.Measure values (1, 15), (2, 1.5), (3, 2.25), (4, 0.5)"_s);
    TSimpleDigest& d = MakeDigest(
        nullptr, u"select MeasureID, Val from dbo.Measure order by MeasureID"_s, u"dbo.Measure"_s);
    d.SetDialogs(d.StandardDialogs());
    // The test relies on Val being a float field.
    ASSERT_EQ(d.SLFields().FindFields().FieldByName(u"Val"_s)->FieldType(), ftSLFloat);
    d.ApplyFields();
    d.Reload(true);
    ShowDigest();
    // Both separators are expected to give the same condition.
    for (const QString& typed : {u"1,5"_s, u"1.5"_s}) {
        SCOPED_TRACE(typed.toStdString());
        AnswerForm([&typed](TfmChange& form) {
            Retype(Editor(form, u"Val"_s), typed);
            PressEnter(form);
        });
        Press(Qt::CTRL | Qt::Key_F);
        EXPECT_EQ(d.FindCondition(), u"Val like '1.5%' escape('/')"_s);
        ASSERT_EQ(d.Query()->RecordCount(), 1);
        EXPECT_EQ(d.Query()->FieldByName(u"MeasureID"_s).AsString(), u"2"_s);
        Press(Qt::CTRL | Qt::ALT | Qt::Key_C);
        EXPECT_EQ(d.Query()->RecordCount(), 4);
    }

    // Typed into the quick-locate bar, the comma positions the grid as well.
    int bar = -1;
    // Looks up the bar index of Val by name rather than assuming its position.
    for (int i = 0; i < d.SLFields().LocateFields().Count(); ++i)
        if (d.SLFields().LocateFields().Item(i)->Name() == u"Val"_s)
            bar = i;
    ASSERT_GE(bar, 0);
    QWidget* editor = d.FastLocateEditors()->Editors(bar);
    editor->setFocus();
    TypeText(editor, u"2,2"_s);
    // Waits up to two seconds for the locate timer to stop, then lets queued events settle before
    // the position is read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.FastLocateTimer()->isActive(); }, 2000));
    Settle();
    // The typed 2,2 is read as 2.2, and the grid lands on 2.25, which is row 3.
    EXPECT_EQ(d.Query()->FieldByName(u"MeasureID"_s).AsString(), u"3"_s);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
}

// Uses a TCustomLocate directly to inspect the names and values it passes, then uses the digest's
// own locate through the form.
TEST_F(FindDialogs, LocatePassesOneValueOrAnArrayInFieldOrder) {
    TSimpleDigest& d = ShowStandardDigest();
    TQuery& query = *d.Query();
    const TArrayFields& locate = d.SLFields().LocateFields();
    // Editors 0 and 2 are ProductID and ProductNumber, as the joined names checked below show.
    ASSERT_EQ(locate.Count(), 3);

    {
        TCustomLocate dialog(locate, &d, {}, 20);
        EXPECT_EQ(dialog.Form().windowTitle(), u"Переход на запись"_s);
        // With nothing entered, no record is located and no values are produced.
        EXPECT_FALSE(dialog.AcceptInput(true) && dialog.LocateRecord()) << "no criterion";
        EXPECT_TRUE(dialog.GetLocateValues().isNull());
        dialog.Creator().MaskEditor(0)->SetText(u"33"_s);
        dialog.Creator().MaskEditor(2)->SetText(u"ch-r0038"_s);
        // Two filled fields give their names joined with a semicolon and a list of values in the
        // same order.
        ASSERT_TRUE(dialog.AcceptInput(true));
        EXPECT_EQ(dialog.GetLocateFieldNames(), u"ProductID;ProductNumber"_s);
        EXPECT_EQ(dialog.GetLocateValues(), QVariant(QVariantList{u"33"_s, u"ch-r0038"_s}));
        // Both values must match the same record, so 33 with ch-r0038 finds nothing; with 38 they
        // agree, even though ch-r0038 is typed in lower case.
        EXPECT_FALSE(dialog.LocateRecord()) << "33 is not CH-R0038";
        dialog.Creator().MaskEditor(0)->SetText(u"38"_s);
        ASSERT_TRUE(dialog.AcceptInput(true));
        EXPECT_TRUE(dialog.LocateRecord());
        EXPECT_EQ(query.FieldByName(u"ProductID"_s).AsString(), u"38"_s);
        // Clearing editor 0 leaves a single value, which is passed as a plain value rather than as
        // a one-element list.
        dialog.Creator().MaskEditor(0)->SetText({});
        ASSERT_TRUE(dialog.AcceptInput(true));
        EXPECT_EQ(dialog.GetLocateValues(), QVariant(u"ch-r0038"_s)) << "one value, no array";
    }

    // The digest's locate: partial values, position unchanged when nothing matches.
    query.SetRecNo(2);
    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"Name"_s), u"road-450 h"_s);
        PressEnter(form);
    });
    d.Locate();
    EXPECT_EQ(query.FieldByName(u"Name"_s).AsString(), u"Road-450 Handlebars"_s);
    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"Name"_s), u"nothing like it"_s);
        PressEnter(form);
    });
    d.Locate();
    EXPECT_EQ(query.FieldByName(u"Name"_s).AsString(), u"Road-450 Handlebars"_s);
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
}

TEST_F(FindDialogs, ConditionsKeepValuesInsideTheirLiterals) {
    TSimpleDigest& d = ShowStandardDigest();
    // A go-to filter names the result's column, without the table in front of it.
    TArrayFields fields(u"LocateFields"_s, kindLocateFields);
    TFieldInfo* name = fields.AddField(u"p.Name"_s, u"Name"_s, ftSLString, true, 0, false,
                                       modeNotCall, nullptr, nullptr, {}, {}, {}, 0, nullptr);
    fields.AddField(u"p.ProductID"_s, u"ProductID"_s, ftSLInteger, true, 0, false, modeNotCall,
                    nullptr, nullptr, {}, {}, {}, 0, nullptr);
    TCustomFilter filter(fields, &d, {}, 20);
    // The quote in it's is doubled inside the literal, the string gets a star for a partial match,
    // and the integer 7 is still quoted.
    filter.Creator().MaskEditor(0)->SetText(u"it's"_s);
    filter.Creator().MaskEditor(1)->SetText(u"7"_s);
    ASSERT_TRUE(filter.AcceptInput(true));
    EXPECT_EQ(filter.GetFilterText(), u"[Name] = 'it''s*' and [ProductID] = '7'"_s);

    // A range from elsewhere than the mask cannot leave its literal.
    name->SetFieldType(ftSLDate);
    // Sets a value with a quote inside the start date, bypassing the mask.
    name->SetValue(u"с 01.01.200' по 31.12.2002"_s);
    // A size of 26 shows that the value was stored unchanged, quote included.
    ASSERT_EQ(name->Value().size(), 26);
    // The quote is doubled so that it stays inside the literal; the start part keeps its leading
    // blank.
    EXPECT_EQ(TCustomFind::GetBetweenCondition(*name),
              u" between ' 01.01.200''' and '31.12.2002'"_s);
    // A value that is not a range gives two empty literals.
    name->SetValue(u"no range"_s);
    EXPECT_EQ(TCustomFind::GetBetweenCondition(*name), u" between '' and ''"_s);
}

} // namespace
} // namespace Digest::Testing
