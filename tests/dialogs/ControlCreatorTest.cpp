/*
 * Tests TControlCreator, which builds a label, an editor and optionally an input button and a
 * check box on a parent panel for each field of a TArrayFields, then reads values back from those
 * editors. Each test fills m_fields through Add and then calls Make, which sets the field set's
 * kind and constructs the creator over the panel and the fixture's digest. Tests that rebuild
 * destroy the old creator before clearing or reusing the fields. The free functions below serve as
 * the fields' input and output procedures and record what they received in g_log, which SetUp
 * resets before every test.
 */
#include "dialogs/ControlCreator.h"

#include "DialogFixture.h"
#include "core/DigestError.h"
#include "dialogs/DialogControls.h"
#include "dialogs/MaskEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

// What the procedures below saw, and what they answer.
struct TProcLog {
    // Field the digest reported as active while Input42 ran, so a test can check that the creator
    // sets it before calling the procedure.
    TFieldInfo* ActiveField = nullptr;
    // Field the digest reported as the active output field while OutputUpper ran.
    TFieldInfo* ActiveOutputField = nullptr;
    // Display argument as Input42 received it, before it overwrote it.
    QVariant DisplayArg;
    QVariant ValueArg;
    // Counted by Input42 and InputRefused only, so a test can tell whether a button click reached
    // the procedure.
    int Calls = 0;
} g_log;

// Accepts and returns an empty display with the value "42"; with the display empty, the editor is
// expected to show the value instead.
bool Input42(QVariant& display, QVariant& value, TCommonDigest* digest) {
    ++g_log.Calls;
    g_log.ActiveField = digest->ActiveField();
    g_log.DisplayArg = display;
    g_log.ValueArg = value;
    display = QString();
    value = u"42"_s;
    return true;
}

// Writes to both arguments but returns false, so the test can check that a refused result leaves
// the editor and the field as they were.
bool InputRefused(QVariant& display, QVariant& value, TCommonDigest*) {
    ++g_log.Calls;
    display = u"never"_s;
    value = u"never"_s;
    return false;
}

// Moves the incoming display text into value and returns it upper-cased: for a display of "abc"
// the editor shows "ABC" and the field's Value becomes "abc".
bool OutputUpper(QVariant& display, QVariant& value, TCommonDigest* digest) {
    g_log.ActiveOutputField = digest->ActiveOutputField();
    value = display;
    display = display.toString().toUpper();
    return true;
}

// Leaves value unassigned; the test expects the field's Value to end up empty even though it
// started as "old".
bool OutputNullValue(QVariant& display, QVariant&, TCommonDigest*) {
    display = u"shown"_s;
    return true;
}

// Rejects; the editor is then expected to show the not-received text with three exclamation marks
// while the field keeps its display value.
bool OutputFails(QVariant&, QVariant&, TCommonDigest*) {
    return false;
}

// A std::exception from an output procedure; the editor is expected to show the not-received text
// with a single exclamation mark.
bool OutputThrows(QVariant&, QVariant&, TCommonDigest*) {
    throw std::runtime_error("broken");
}

// An EDigestError from an input procedure; the button click is expected to report it in an error
// message box.
bool InputThrows(QVariant&, QVariant&, TCommonDigest*) {
    throw EDigestError(u"нет связи"_s);
}

class ControlCreatorTest : public DialogFixture {
protected:
    // Clears g_log so counts and captured fields from an earlier test cannot leak into this one.
    void SetUp() override {
        DialogFixture::SetUp();
        g_log = {};
    }

    // The kind decides, among other things, whether date and time fields get range masks.
    // Assigning the unique_ptr destroys any earlier creator before the new one is kept.
    TControlCreator& Make(quint8 kind = kindInsertFields) {
        m_fields.SetKind(kind);
        m_creator = std::make_unique<TControlCreator>(m_fields, &m_panel, m_digest.get());
        m_panel.show();
        return *m_creator;
    }
    // Returns the stored field, which lets a caller set further properties, such as a mask, after
    // adding.
    TFieldInfo* Add(const TFieldInfo& field) { return m_fields.Add(field); }

    // Declared before m_fields and m_creator, so members are destroyed in reverse order and the
    // creator goes first, then the fields, then the panel.
    QWidget m_panel;
    TArrayFields m_fields{u"Test"_s};
    std::unique_ptr<TControlCreator> m_creator;
};

// Each row maps a type, mode and input procedure to the expected controls. A list type gets a
// combo box, a string in modeUser with a procedure gets a read-only editor and a button,
// modeUserWithEdit keeps the editor writable, and without a procedure there is no button even in
// modeUser.
TEST_F(ControlCreatorTest, EditorKindByTypeModeAndProcedure) {
    struct Case {
        ftSL Type;
        TProcMode Mode;
        TFieldProc Input;
        bool List;
        bool ReadOnly;
        bool Button;
    };
    const Case cases[] = {
        {ftSLList, modeUser, Input42, true, false, false},
        {ftSLString, modeUser, Input42, false, true, true},
        {ftSLString, modeUserWithEdit, Input42, false, false, true},
        {ftSLString, modeNotCall, Input42, false, false, false},
        {ftSLString, modeAuto, Input42, false, false, false},
        {ftSLString, modeUser, nullptr, false, false, false},
        {ftSLMemo, modeNotCall, nullptr, false, false, false},
        {ftSLBlob, modeNotCall, nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        // Names are F0, F1, and so on, taken from the current count, so each field name is unique.
        TFieldInfo field = PlainField(u"F"_s + QString::number(m_fields.Count()), c.Type);
        field.SetProcMode(c.Mode);
        field.SetProcInput(c.Input);
        // Every field gets list values because a list field without them is refused when the
        // creator is built.
        field.SetListValues(u"a\r\nb"_s);
        Add(field);
    }
    TControlCreator& creator = Make();
    ASSERT_EQ(creator.EditorCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < creator.EditorCount(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(creator.ListEditor(i) != nullptr, c.List);
        EXPECT_EQ(creator.MaskEditor(i) != nullptr, !c.List);
        if (!c.List) {
            EXPECT_EQ(creator.MaskEditor(i)->isReadOnly(), c.ReadOnly);
        }
        EXPECT_EQ(creator.InputButtons(i) != nullptr, c.Button);
        EXPECT_EQ(creator.CheckBoxes(i), nullptr);
        // Both the editor and the label must be children of the panel and carry the field index as
        // their tag.
        for (const QObject* control : {static_cast<const QObject*>(creator.Editors(i)),
                                       static_cast<const QObject*>(creator.Labels(i))}) {
            EXPECT_EQ(control->parent(), &m_panel);
            EXPECT_EQ(ControlTag(control), i);
        }
        EXPECT_EQ(creator.Editors(i)->width(), TControlCreator::EditorWidth);
        EXPECT_EQ(creator.IndexOfEditor(creator.Editors(i)), i);
        if (QToolButton* button = creator.InputButtons(i)) {
            EXPECT_EQ(button->text(), u"..."_s);
            EXPECT_EQ(ControlTag(button), i);
            EXPECT_EQ(button->width(), TControlCreator::ButtonWidth);
            EXPECT_FALSE(button->font().bold());
        }
    }
    // A widget that is not an editor gives -1, and Editors throws std::out_of_range for an index
    // one past the end.
    EXPECT_EQ(creator.IndexOfEditor(&m_panel), -1);
    EXPECT_THROW(creator.Editors(creator.EditorCount()), std::out_of_range);
}

TEST_F(ControlCreatorTest, LabelsHintsAndVisibility) {
    // Built with 50 and true, this field is expected to get a purple label and a hint that states
    // its 50-character limit; the other labels stay black.
    Add(PlainField(u"Name"_s, ftSLString, 50, true));
    TFieldInfo hidden = PlainField(u"Hidden"_s, ftSLString);
    hidden.SetVisible(false);
    Add(hidden);
    TFieldInfo chosen = PlainField(u"Chosen"_s, ftSLString);
    // The display name replaces the field name both in the label and in the button's hint.
    chosen.SetDisplayName(u"Выбор"_s);
    chosen.SetProcMode(modeUser);
    chosen.SetProcInput(Input42);
    Add(chosen);
    TControlCreator& creator = Make();

    const QColor purple(128, 0, 128);
    EXPECT_EQ(creator.Labels(0)->palette().color(QPalette::WindowText), purple);
    EXPECT_EQ(creator.Labels(1)->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(creator.Labels(2)->text(), u"Выбор"_s);

    EXPECT_EQ(ControlHint(creator.Editors(0)), u"Поле \"Name\". Макс. кол-во символов 50"_s);
    EXPECT_EQ(creator.Editors(0)->statusTip(), ControlHint(creator.Editors(0)));
    EXPECT_EQ(ControlHint(creator.Editors(1)), u"Поле \"Hidden\""_s);
    EXPECT_EQ(ControlHint(creator.InputButtons(2)), u"Задать значение поля \"Выбор\""_s);

    EXPECT_FALSE(creator.Editors(0)->isHidden());
    EXPECT_TRUE(creator.Editors(1)->isHidden());
    EXPECT_TRUE(creator.Labels(1)->isHidden());
    // Only the hidden field's controls are hidden, so two of the three fields count as visible.
    EXPECT_EQ(creator.VisibleCount(), 2);

    // Check boxes are made on request after construction: one per field, tagged with its index,
    // with no text, no tab focus and hidden for the hidden field.
    creator.CreateCheckBoxes();
    for (int i = 0; i < creator.EditorCount(); ++i) {
        QCheckBox* box = creator.CheckBoxes(i);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(ControlTag(box), i);
        EXPECT_EQ(box->width(), TControlCreator::CheckBoxWidth);
        EXPECT_TRUE(box->text().isEmpty());
        EXPECT_FALSE(box->focusPolicy() & Qt::TabFocus);
        EXPECT_EQ(box->isHidden(), i == 1);
    }
}

// A leading empty line becomes an empty first item, giving three items with item 0 selected and an
// empty value. A trailing empty line gives no item, so the next list has two. A display value
// missing from the list selects nothing (-1), and matching is case-sensitive, so the lowercase
// entry at index 1 is chosen.
TEST_F(ControlCreatorTest, ListEditors) {
    TFieldInfo emptyFirst = PlainField(u"EmptyFirst"_s, ftSLList);
    emptyFirst.SetListValues(u"\r\nкрасный\r\nсиний"_s);
    Add(emptyFirst);
    TFieldInfo unknown = PlainField(u"Unknown"_s, ftSLList);
    unknown.SetListValues(u"красный\r\nсиний\r\n"_s);
    unknown.SetDisplayValue(u"зелёный"_s);
    Add(unknown);
    TFieldInfo known = PlainField(u"Known"_s, ftSLList);
    known.SetListValues(u"Красный\r\nкрасный"_s);
    known.SetDisplayValue(u"красный"_s);
    Add(known);
    TControlCreator& creator = Make();

    QComboBox* first = creator.ListEditor(0);
    EXPECT_EQ(first->count(), 3);
    EXPECT_EQ(first->currentIndex(), 0);
    EXPECT_EQ(creator.GetValue(0), QVariant(QString()));
    EXPECT_EQ(creator.ListEditor(1)->count(), 2);
    EXPECT_EQ(creator.ListEditor(1)->currentIndex(), -1);
    EXPECT_EQ(creator.GetValue(1), QVariant(QString()));
    // Exact, case-sensitive match.
    EXPECT_EQ(creator.ListEditor(2)->currentIndex(), 1);
    EXPECT_EQ(creator.GetValue(2), QVariant(u"красный"_s));
    EXPECT_FALSE(creator.ListEditor(2)->isEditable());

    // ClearAll selects the first item of every combo box and empties both Value and DisplayValue,
    // even a value set on the field after the creator was built.
    m_fields.Item(2)->SetValue(u"v"_s);
    creator.ClearAll();
    EXPECT_EQ(creator.ListEditor(1)->currentIndex(), 0);
    EXPECT_EQ(creator.ListEditor(2)->currentIndex(), 0);
    EXPECT_TRUE(m_fields.Item(2)->Value().isEmpty());
    EXPECT_TRUE(m_fields.Item(2)->DisplayValue().isEmpty());
}

// Construction throws EDigestError for a list field with no values; the message gives its
// zero-based index, 1 here.
TEST_F(ControlCreatorTest, ListFieldWithoutValuesIsRefused) {
    Add(PlainField(u"A"_s, ftSLString));
    Add(PlainField(u"B"_s, ftSLList));
    try {
        Make();
        FAIL() << "no error";
    } catch (const EDigestError& e) {
        EXPECT_EQ(e.Message(), u"Для ComboBox не задан набор данных. Поле 1 "_s);
    }
}

// Find and locate sets give date and time fields a two-part range mask, other kinds give a single
// mask, and a string field in a find set gets no mask unless it has its own.
TEST_F(ControlCreatorTest, MasksOfDateAndTimeFieldsBySet) {
    struct Case {
        quint8 Kind;
        ftSL Type;
        QString Mask;
    };
    const Case cases[] = {
        {kindFindFields, ftSLDate, u"с !99.99.9999 по !99.99.9999;1;_"_s},
        {kindFindFields, ftSLTime, u"с !99:99:99 по !99:99:99;1;_"_s},
        {kindLocateFields, ftSLDateTime, u"с !99.99.9999 99:99:99 по !99.99.9999 99:99:99;1;_"_s},
        {kindFindFields, ftSLString, u""_s},
        {kindInsertFields, ftSLDate, u"!99.99.9999;1;_"_s},
        {kindUpdateFields, ftSLTime, u"!99:99:99;1;_"_s},
        {kindOther, ftSLDateTime, u"!99.99.9999 99:99:99;1;_"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mask.toStdString());
        m_creator.reset();
        m_fields.Clear();
        Add(PlainField(u"F"_s, c.Type));
        EXPECT_EQ(Make(c.Kind).MaskEditor(0)->EditMask(), c.Mask);
    }
    // A search field keeps a mask of its own where no range applies.
    m_creator.reset();
    m_fields.Clear();
    Add(PlainField(u"Code"_s, ftSLString))->SetMaskEdit(u">LL-000;1;_"_s);
    EXPECT_EQ(Make(kindFindFields).MaskEditor(0)->EditMask(), u">LL-000;1;_"_s);
}

// Keys are typed into the empty editor from position 0. An untouched editor gives the empty
// string, and partial input keeps underscores: "0503" in a date editor gives "05.03.____".
TEST_F(ControlCreatorTest, ValuesOfDateAndTimeEditorsPlainAndAsRanges) {
    struct Case {
        quint8 Kind;
        ftSL Type;
        QString Typed; // keys typed into the empty editor
        QString Value;
    };
    const Case cases[] = {
        {kindInsertFields, ftSLDate, u""_s, u""_s},
        {kindInsertFields, ftSLDate, u"05032024"_s, u"05.03.2024"_s},
        {kindInsertFields, ftSLDate, u"0503"_s, u"05.03.____"_s},
        {kindInsertFields, ftSLTime, u""_s, u""_s},
        {kindInsertFields, ftSLTime, u"0930"_s, u"09:30:__"_s},
        {kindInsertFields, ftSLDateTime, u""_s, u""_s},
        {kindInsertFields, ftSLDateTime, u"31122023235958"_s, u"31.12.2023 23:59:58"_s},
        {kindFindFields, ftSLDate, u""_s, u""_s},
        {kindFindFields, ftSLDate, u"0102202031122020"_s, u"с 01.02.2020 по 31.12.2020"_s},
        {kindFindFields, ftSLTime, u""_s, u""_s},
        {kindLocateFields, ftSLTime, u"080000170000"_s, u"с 08:00:00 по 17:00:00"_s},
        {kindFindFields, ftSLDateTime, u""_s, u""_s},
        {kindFindFields, ftSLDateTime, u"0102202008000031122020170000"_s,
         u"с 01.02.2020 08:00:00 по 31.12.2020 17:00:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((FieldTypeToStr(c.Type) + u" "_s + c.Typed).toStdString());
        m_creator.reset();
        m_fields.Clear();
        Add(PlainField(u"F"_s, c.Type));
        TMaskEdit* editor = Make(c.Kind).MaskEditor(0);
        editor->setCursorPosition(0);
        QTest::keyClicks(editor, c.Typed);
        EXPECT_EQ(m_creator->GetValue(0), QVariant(c.Value));
    }

    // Only the last digit of a time range typed: not blank.
    m_creator.reset();
    m_fields.Clear();
    Add(PlainField(u"F"_s, ftSLTime));
    TMaskEdit* editor = Make(kindFindFields).MaskEditor(0);
    // In "с __:__:__ по __:__:__" the second time spans positions 14 to 21, so position 21 is its
    // last digit; one digit there makes the value non-blank.
    editor->setCursorPosition(21);
    QTest::keyClicks(editor, u"5"_s);
    EXPECT_EQ(m_creator->GetValue(0), QVariant(u"с __:__:__ по __:__:_5"_s));

    // Other mask editors give their text with blanks.
    m_creator.reset();
    m_fields.Clear();
    // For this non-date mask, typing "ab1" yields "ab-1  ", with unfilled positions given as
    // spaces rather than underscores.
    Add(PlainField(u"Code"_s, ftSLString))->SetMaskEdit(u"LL-000;1;_"_s);
    editor = Make().MaskEditor(0);
    QTest::keyClicks(editor, u"ab1"_s);
    EXPECT_EQ(m_creator->GetValue(0), QVariant(u"ab-1  "_s));
}

// A criterion typed as a range comes back when the search editors are built again from the
// stored values, as the find dialog and the quick-locate bar do.
TEST_F(ControlCreatorTest, RangeCriteriaSurviveRebuildingTheEditors) {
    // The typed range is stored as both Value and DisplayValue, and a freshly built creator must
    // show the same text and give the same value, including a partly filled range.
    struct Case {
        quint8 Kind;
        ftSL Type;
        QString Typed;
        QString Range;
    };
    const Case cases[] = {
        {kindFindFields, ftSLDateTime, u"0101202410000031122024235959"_s,
         u"с 01.01.2024 10:00:00 по 31.12.2024 23:59:59"_s},
        {kindLocateFields, ftSLDateTime, u"01012024"_s,
         u"с 01.01.2024 __:__:__ по __.__.____ __:__:__"_s},
        {kindFindFields, ftSLDate, u"0101202431122024"_s, u"с 01.01.2024 по 31.12.2024"_s},
        {kindLocateFields, ftSLTime, u"080000170000"_s, u"с 08:00:00 по 17:00:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((FieldTypeToStr(c.Type) + u" "_s + c.Typed).toStdString());
        m_creator.reset();
        m_fields.Clear();
        Add(PlainField(u"F"_s, c.Type));
        TMaskEdit* editor = Make(c.Kind).MaskEditor(0);
        editor->setCursorPosition(0);
        QTest::keyClicks(editor, c.Typed);
        const QString typed = m_creator->GetValue(0).toString();
        ASSERT_EQ(typed, c.Range);
        m_fields.Item(0)->SetValue(typed);
        m_fields.Item(0)->SetDisplayValue(typed);

        m_creator.reset();
        editor = Make(c.Kind).MaskEditor(0);
        EXPECT_EQ(editor->EditText(), c.Range);
        EXPECT_EQ(m_creator->GetValue(0), QVariant(c.Range));
    }
}

// Text counts as blank when it holds only mask separators, spaces and the range words. Any digit,
// even the last "5", makes it non-blank, and so do underscores.
TEST_F(ControlCreatorTest, BlankMaskTexts) {
    struct Case {
        QString Text;
        bool Blank;
    };
    const Case cases[] = {
        {u""_s, true},
        {u"  .  .    "_s, true},
        {u"  :  :  "_s, true},
        {u"с   .  .     по   .  .    "_s, true},
        {u"с   :  :   по   :  : 5"_s, false},
        {u"__.__.____"_s, false},
        {u"0 .  .    "_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TControlCreator::IsBlankMaskText(c.Text), c.Blank) << c.Text.toStdString();
}

// Fields with output procedures take their shown text from the procedure. Date-time display values
// are brought to the mask's form: "5.3.2024 7:08:09" becomes "05.03.2024 07:08:09", a date alone
// gains 00:00:00, and unparseable text gives the empty string, leaving the editor blank.
TEST_F(ControlCreatorTest, DisplayTextOfTheField) {
    TFieldInfo upper = PlainField(u"Upper"_s, ftSLString);
    upper.SetDisplayValue(u"abc"_s);
    upper.SetProcOutput(OutputUpper);
    Add(upper);
    TFieldInfo nullValue = PlainField(u"NullValue"_s, ftSLString);
    nullValue.SetValue(u"old"_s);
    nullValue.SetProcOutput(OutputNullValue);
    Add(nullValue);
    TFieldInfo fails = PlainField(u"Fails"_s, ftSLString);
    fails.SetDisplayValue(u"kept"_s);
    fails.SetProcOutput(OutputFails);
    Add(fails);
    TFieldInfo throws = PlainField(u"Throws"_s, ftSLString);
    throws.SetProcOutput(OutputThrows);
    Add(throws);
    TFieldInfo shortForm = PlainField(u"Short"_s, ftSLDateTime);
    shortForm.SetDisplayValue(u"5.3.2024 7:08:09"_s);
    Add(shortForm);
    TFieldInfo dateOnly = PlainField(u"DateOnly"_s, ftSLDateTime);
    dateOnly.SetDisplayValue(u"05.03.2024"_s);
    Add(dateOnly);
    TFieldInfo garbage = PlainField(u"Garbage"_s, ftSLDateTime);
    garbage.SetDisplayValue(u"not a date"_s);
    Add(garbage);
    TFieldInfo date = PlainField(u"Date"_s, ftSLDate);
    date.SetDisplayValue(u"5.3.2024"_s);
    Add(date);
    TControlCreator& creator = Make();

    EXPECT_EQ(creator.MaskEditor(0)->Text(), u"ABC"_s);
    EXPECT_EQ(m_fields.Item(0)->DisplayValue(), u"ABC"_s);
    EXPECT_EQ(m_fields.Item(0)->Value(), u"abc"_s);
    EXPECT_EQ(g_log.ActiveOutputField, m_fields.Item(0));
    // An unassigned value comes back as the empty text.
    EXPECT_EQ(creator.MaskEditor(1)->Text(), u"shown"_s);
    EXPECT_TRUE(m_fields.Item(1)->Value().isEmpty());
    EXPECT_EQ(creator.MaskEditor(2)->Text(), u"Значение не получено!!!"_s);
    EXPECT_EQ(m_fields.Item(2)->DisplayValue(), u"kept"_s);
    EXPECT_EQ(creator.MaskEditor(3)->Text(), u"Значение не получено!"_s);
    EXPECT_EQ(creator.MaskEditor(4)->EditText(), u"05.03.2024 07:08:09"_s);
    EXPECT_EQ(creator.MaskEditor(5)->EditText(), u"05.03.2024 00:00:00"_s);
    EXPECT_EQ(creator.GetDisplayText(*m_fields.Item(6)), QString());
    EXPECT_EQ(creator.MaskEditor(6)->EditText(), u"__.__.____ __:__:__"_s);
    // Only date-times are brought to the mask's form.
    EXPECT_EQ(creator.GetDisplayText(*m_fields.Item(7)), u"5.3.2024"_s);
}

TEST_F(ControlCreatorTest, InputButtonRunsTheInputProcedure) {
    TFieldInfo chosen = PlainField(u"Chosen"_s, ftSLString);
    chosen.SetProcMode(modeUser);
    chosen.SetProcInput(Input42);
    chosen.SetValue(u"old"_s);
    chosen.SetDisplayValue(u"shown"_s);
    Add(chosen);
    TFieldInfo refused = PlainField(u"Refused"_s, ftSLString);
    refused.SetProcMode(modeUserWithEdit);
    refused.SetProcInput(InputRefused);
    refused.SetValue(u"kept"_s);
    refused.SetDisplayValue(u"kept text"_s);
    Add(refused);
    TControlCreator& creator = Make();

    // The procedure receives the field's current display and value, "shown" and "old", with that
    // field set as the digest's active field.
    QTest::mouseClick(creator.InputButtons(0), Qt::LeftButton);
    EXPECT_EQ(g_log.Calls, 1);
    EXPECT_EQ(g_log.ActiveField, m_fields.Item(0));
    EXPECT_EQ(g_log.DisplayArg, QVariant(u"shown"_s));
    EXPECT_EQ(g_log.ValueArg, QVariant(u"old"_s));
    // An empty display text brings the value into the editor.
    EXPECT_EQ(creator.MaskEditor(0)->Text(), u"42"_s);
    EXPECT_EQ(m_fields.Item(0)->Value(), u"42"_s);
    // Only the value and the editor change; the field's DisplayValue stays "shown".
    EXPECT_EQ(m_fields.Item(0)->DisplayValue(), u"shown"_s);

    // InputRefused returned false, so the editor and the field keep "kept text" and "kept", though
    // the call is still counted.
    QTest::mouseClick(creator.InputButtons(1), Qt::LeftButton);
    EXPECT_EQ(g_log.Calls, 2);
    EXPECT_EQ(creator.MaskEditor(1)->Text(), u"kept text"_s);
    EXPECT_EQ(m_fields.Item(1)->Value(), u"kept"_s);

    // The panel may outlive the factory: its buttons then do nothing.
    QToolButton* button = creator.InputButtons(0);
    // Destroying the creator leaves the button on the panel, and clicking it no longer calls the
    // procedure, so the count stays at 2.
    m_creator.reset();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(g_log.Calls, 2);
}

TEST_F(ControlCreatorTest, FailuresOfTheInputButton) {
    TFieldInfo broken = PlainField(u"Broken"_s, ftSLString);
    broken.SetProcMode(modeUser);
    broken.SetProcInput(InputThrows);
    Add(broken);
    Add(PlainField(u"Plain"_s, ftSLString));
    TControlCreator& creator = Make();

    // The event loop cannot carry the procedure's error: it is shown.
    QTest::mouseClick(creator.InputButtons(0), Qt::LeftButton);
    // The EDigestError from the procedure is caught inside the click handling and reported through
    // the fixture's message-box calls as an error.
    const auto boxes = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, u"нет связи"_s);
    EXPECT_EQ(boxes[0].Kind, dkError);

    // An object tagged 1 points the click at the field Plain, which has no input procedure, so
    // calling the handler directly throws EDigestError naming that field.
    QObject stray;
    SetControlTag(&stray, 1);
    try {
        creator.InputButtonClick(&stray);
        FAIL() << "no error";
    } catch (const EDigestError& e) {
        EXPECT_EQ(e.Message(), u"Не выделена память для процедуры получения значения поля Plain"_s);
    }
}

TEST_F(ControlCreatorTest, ClearAllEmptiesEditorsAndFields) {
    TFieldInfo name = PlainField(u"Name"_s, ftSLString);
    name.SetValue(u"v"_s);
    name.SetDisplayValue(u"text"_s);
    Add(name);
    TFieldInfo date = PlainField(u"Date"_s, ftSLDate);
    date.SetDisplayValue(u"01.02.2003"_s);
    Add(date);
    TControlCreator& creator = Make();
    ASSERT_EQ(creator.MaskEditor(0)->Text(), u"text"_s);
    // ClearAll empties the plain editor, leaves the date editor showing only its mask blanks, and
    // clears Value and DisplayValue of every field.
    creator.ClearAll();
    EXPECT_TRUE(creator.MaskEditor(0)->Text().isEmpty());
    EXPECT_EQ(creator.MaskEditor(1)->EditText(), u"__.__.____"_s);
    for (const auto& field : m_fields) {
        EXPECT_TRUE(field->Value().isEmpty());
        EXPECT_TRUE(field->DisplayValue().isEmpty());
    }
}

} // namespace
} // namespace Digest::Testing
