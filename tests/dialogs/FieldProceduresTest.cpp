// The ready-made field procedures: the checks, the list and text inputs, and the range,
// calendar and key inputs as the change dialogs' buttons and acceptance run them.
#include "dialogs/FieldProcedures.h"

#include "DialogFixture.h"
#include "FormScript.h"
#include "core/DefaultProcedures.h"
#include "core/KeyGenerator.h"
#include "data/DataError.h"
#include "data/Field.h"
#include "dialogs/Calendar.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/CustomChange.h"
#include "dialogs/EnterDateTime.h"
#include "dialogs/MaskEdit.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

// The text the range checks give when the start lies after the end; the dialogs show it after the
// field's message.
const QString Reversed =
    u"Неправильно указан временной диапазон.\r\nНеобходимо поменять указанные значения местами"_s;

// The digest of the fixture built again with the dialogs' procedures for its date fields.
class FieldProcedures : public DialogFixture {
protected:
    // The base fixture makes its digest before the procedures are installed, so the digest is made
    // again here and its field sets get the standard procedures (DefaultAttachmentOfTheDigest
    // checks this).
    void SetUp() override {
        DialogFixture::SetUp();
        m_procedures = std::make_unique<TDefaultProceduresInstaller>(StandardFieldProcedures());
        m_digest = std::make_unique<TCommonDigest>(&m_query, u"select * from Production.Product"_s,
                                                   u"Production.Product"_s);
    }
    // The base teardown resets the digest and checks the scripted interface while the procedures
    // are still installed; they go last.
    void TearDown() override {
        DialogFixture::TearDown();
        m_procedures.reset();
    }

    // A dialog on one field of a set of the digest, in the given mode.
    std::unique_ptr<TCustomChange> Dialog(const TArrayFields& source, const QString& name,
                                          TProcMode mode) {
        // A new set with the source's name and kind holding just the named field, at index 0.
        TArrayFields set(source.SetName(), source.Kind());
        set.Add(*source.FieldByName(name));
        // The mode is set on the new set's item, which decides whether the dialog gives that field
        // an editor, an input button or both.
        set.Item(0)->SetProcMode(mode);
        return std::make_unique<TCustomChange>(set, m_digest.get(), TOperationHooks{}, 20);
    }

    // Lives from SetUp until after the base teardown.
    std::unique_ptr<TDefaultProceduresInstaller> m_procedures;
};

// Today's date at midnight in the given format; the tests build from it the text that the "now"
// buttons produce.
QString Today(const QString& format) {
    return QDate::currentDate().startOfDay().toString(format);
}

// Every check takes the value, a field set, a digest and an error text; here both the set and the
// digest are null.
TEST(FieldChecks, AcceptAndRefuseByKind) {
    using TCheck = bool (*)(const QString&, TArrayFields*, TCommonDigest*, QString&);
    struct Case {
        TCheck Check;
        QString Value;
        QString Error; // empty: accepted
    };
    const QString dateTime = u"Неверный формат даты и времени"_s;
    const QString date = u"Неверный формат даты"_s;
    const QString time = u"Неверный формат времени"_s;
    const QString single = u"Неверный формат времени и даты"_s;
    // An empty value passes every check; equal ends pass and only a start after the end gives
    // Reversed; blank positions, day 32, month 13 or 00, 29 February of 2023, hour 24 and minute
    // or second 60 are refused. CheckDateTime also takes a date alone, CheckDate takes "1.2.2003"
    // without leading zeros, and CheckTime takes " 9:05" without seconds.
    const Case cases[] = {
        // Date ranges.
        {CheckDateRange, {}, {}},
        {CheckDateRange, u"с 01.01.2003 по 31.12.2003"_s, {}},
        {CheckDateRange, u"с 01.01.2003 по 01.01.2003"_s, {}},
        {CheckDateRange, u"с 31.12.2003 по 01.01.2003"_s, Reversed},
        {CheckDateRange, u"с 01.01.2003 по __.__.____"_s, date},
        {CheckDateRange, u"с __.__.____ по 01.01.2003"_s, date},
        {CheckDateRange, u"с 32.01.2003 по 01.02.2003"_s, date},
        {CheckDateRange, u"с 01.13.2003 по 01.01.2004"_s, date},
        {CheckDateRange, u"с 29.02.2024 по 01.03.2024"_s, {}},
        {CheckDateRange, u"с 29.02.2023 по 01.03.2023"_s, date},
        // Date-time ranges.
        {CheckDateTimeRange, {}, {}},
        {CheckDateTimeRange, u"с 01.01.2003 00:00:00 по 31.12.2003 23:59:59"_s, {}},
        {CheckDateTimeRange, u"с 01.01.2003 10:00:00 по 01.01.2003 10:00:00"_s, {}},
        {CheckDateTimeRange, u"с 01.01.2003 10:00:01 по 01.01.2003 10:00:00"_s, Reversed},
        {CheckDateTimeRange, u"с 01.01.2003 24:00:00 по 02.01.2003 00:00:00"_s, dateTime},
        {CheckDateTimeRange, u"с 01.01.2003 00:00:00 по __.__.____ __:__:__"_s, dateTime},
        {CheckDateTimeRange, u"с 31.04.2003 00:00:00 по 01.05.2003 00:00:00"_s, dateTime},
        // Time ranges.
        {CheckTimeRange, {}, {}},
        {CheckTimeRange, u"с 08:00:00 по 17:30:00"_s, {}},
        {CheckTimeRange, u"с 08:00:00 по 08:00:00"_s, {}},
        {CheckTimeRange, u"с 17:30:00 по 08:00:00"_s, Reversed},
        {CheckTimeRange, u"с 08:00:00 по __:__:__"_s, time},
        {CheckTimeRange, u"с 25:00:00 по 26:00:00"_s, time},
        {CheckTimeRange, u"с 08:60:00 по 09:00:00"_s, time},
        // Single values.
        {CheckDateTime, {}, {}},
        {CheckDateTime, u"29.02.2024 10:00:00"_s, {}},
        {CheckDateTime, u"01.02.2003"_s, {}},
        {CheckDateTime, u"29.02.2023 10:00:00"_s, single},
        {CheckDateTime, u"01.01.2003 24:00:00"_s, single},
        {CheckDateTime, u"__.__.____ __:__:__"_s, single},
        {CheckDate, {}, {}},
        {CheckDate, u"1.2.2003"_s, {}},
        {CheckDate, u"29.02.2024"_s, {}},
        {CheckDate, u"29.02.2023"_s, date},
        {CheckDate, u"00.01.2003"_s, date},
        {CheckDate, u"01.00.2003"_s, date},
        {CheckTime, {}, {}},
        {CheckTime, u"23:59:59"_s, {}},
        {CheckTime, u" 9:05"_s, {}},
        {CheckTime, u"24:00:00"_s, time},
        {CheckTime, u"12:00:60"_s, time},
        {CheckTime, u"__:__:__"_s, time},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value.toStdString());
        // Prefilled so that an accepted value proves the error is left untouched and a refused one
        // proves it is overwritten.
        QString error = u"before"_s;
        const bool accepted = c.Check(c.Value, nullptr, nullptr, error);
        EXPECT_EQ(accepted, c.Error.isEmpty());
        EXPECT_EQ(error, c.Error.isEmpty() ? u"before"_s : c.Error);
    }
}

// Only a display exactly equal to the not-set text (so the lower-case spelling is kept), an empty
// string or a null variant gives an empty value; the display is never changed and the input always
// succeeds.
TEST(FieldInputs, ListValueInputMapsNotSetToEmpty) {
    struct Case {
        QVariant Display;
        QString Value;
    };
    const Case cases[] = {
        {u"Не задано"_s, {}}, {u"H"_s, u"H"_s}, {u"не задано"_s, u"не задано"_s},
        {QString(), {}},      {QVariant(), {}},
    };
    for (const Case& c : cases) {
        QVariant display = c.Display;
        QVariant value(u"old"_s);
        EXPECT_TRUE(ListValueInput(display, value, nullptr));
        EXPECT_EQ(value.toString(), c.Value);
        EXPECT_EQ(display, c.Display);
    }
}

TEST_F(FieldProcedures, TextInputOpensOnTheStoredValue) {
    m_ui.AnswerModal([](QObject* dialog) {
        auto* form = qobject_cast<QDialog*>(dialog);
        EXPECT_EQ(form->windowTitle(), u"Ввод данных"_s);
        EXPECT_EQ(form->size(), QSize(420, 360));
        auto* memo = form->findChild<QPlainTextEdit*>(u"Memo"_s);
        // The stored value holds bare line feeds, and the memo shows them as lines.
        EXPECT_EQ(memo->toPlainText(), u"stored\r\ntext"_s.replace(u"\r\n"_s, u"\n"_s));
        form->show();
        memo->moveCursor(QTextCursor::End);
        // TypeKeys because QTest::keyClicks sends Latin keys only.
        TypeKeys(memo, u" дополнен"_s);
        QTest::mouseClick(form->findChild<QPushButton*>(u"OKBtn"_s), Qt::LeftButton);
        return static_cast<TModalResult>(form->result());
    });
    QVariant display(u"shown"_s);
    QVariant value(u"stored\ntext"_s);
    // OK writes the edited text to both the value and the display.
    EXPECT_TRUE(TextInput(display, value, m_digest.get()));
    EXPECT_EQ(value.toString(), u"stored\ntext дополнен"_s);
    EXPECT_EQ(display.toString(), u"stored\ntext дополнен"_s);

    m_ui.AnswerModal([](QObject* dialog) {
        auto* form = qobject_cast<QDialog*>(dialog);
        QTest::mouseClick(form->findChild<QPushButton*>(u"CancelBtn"_s), Qt::LeftButton);
        return static_cast<TModalResult>(form->result());
    });
    value = u"kept"_s;
    // Cancel makes the input return false.
    EXPECT_FALSE(TextInput(display, value, m_digest.get()));
}

// The insert set gets the calendar input and the single-value check, while the find set's
// SellStartDate gets the range input and the range check.
TEST_F(FieldProcedures, DefaultAttachmentOfTheDigest) {
    const TSLFields& sets = m_digest->SLFields();
    const TFieldInfo* inserted = sets.InsertFields().FieldByName(u"SellStartDate"_s);
    EXPECT_EQ(inserted->ProcInput(), &DateTimeCalendarInput);
    EXPECT_EQ(inserted->ProcCheck(), &CheckDateTime);
    const TFieldInfo* found = nullptr;
    // Find field names only end with the column name, so the full name is searched for.
    for (const auto& field : sets.FindFields())
        if (field->Name().endsWith(u"SellStartDate"_s))
            found = field.get();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ProcInput(), &DateTimeRangeInput);
    EXPECT_EQ(found->ProcCheck(), &CheckDateTimeRange);
}

TEST_F(FieldProcedures, RangeFromTheButtonAndAReversedRangeReopensTheDialog) {
    const TArrayFields& find = m_digest->SLFields().FindFields();
    QString name;
    for (const auto& field : find)
        if (field->Name().endsWith(u"SellStartDate"_s))
            name = field->Name();
    // With modeUserWithEdit the field has both a mask editor and an input button.
    auto dialog = Dialog(find, name, modeUserWithEdit);
    TMaskEdit* editor = dialog->Creator().MaskEditor(0);
    QToolButton* button = dialog->Creator().InputButtons(0);
    ASSERT_TRUE(editor && button);
    // Today's whole day, from 00:00:00 to 23:59:59, which the range dialog gives after both of its
    // "now" buttons.
    const QString now = u"с "_s + Today(u"dd.MM.yyyy"_s) + u" 00:00:00 по "_s +
                        Today(u"dd.MM.yyyy"_s) + u" 23:59:59"_s;
    const QString reversed = u"с 31.12.2003 00:00:00 по 01.01.2003 00:00:00"_s;

    // The answers are used in the order the forms open: this change form, the range dialog its
    // button opens, then the change form shown again after the refused acceptance.
    m_ui.AnswerModal(Answer<TfmChange>([&](TfmChange& form) {
        // 28 digits fill the two date and time parts of the range mask: 01.01.2003 00:00:00 to
        // 31.12.2003 23:59:59.
        TypeKeys(editor, u"0101200300000031122003235959"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(editor->EditText(), now);
        editor->Clear();
        editor->setFocus();
        TypeKeys(editor, u"3112200300000001012003000000"_s);
        // Return closes the form with mrOk; the range check then refuses the reversed range, shows
        // Reversed and opens the form again.
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(form.result(), mrOk);
    }));
    m_ui.AnswerModal(Answer<TfmEnterDateTime>([](TfmEnterDateTime& form) {
        // The dialog opens on the ends the editor holds.
        EXPECT_EQ(form.edFromTime()->EditText(), u"01.01.2003 00:00:00"_s);
        EXPECT_EQ(form.edToTime()->EditText(), u"31.12.2003 23:59:59"_s);
        QTest::mouseClick(form.btnSetNowFromTime(), Qt::LeftButton);
        QTest::mouseClick(form.btnSetNowToTime(), Qt::LeftButton);
        QTest::mouseClick(form.BitBtn1(), Qt::LeftButton);
    }));
    m_ui.AnswerModal(Answer<TfmChange>([&](TfmChange& form) {
        // Opened again with the text as typed.
        EXPECT_EQ(editor->EditText(), reversed);
        editor->Clear();
        // Ends 01.01.2003 00:00:00 and 31.12.2003 00:00:00: a valid range, so this acceptance
        // stands.
        TypeKeys(editor, u"0101200300000031122003000000"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(form.result(), mrOk);
    }));
    EXPECT_TRUE(dialog->Execute());
    // The refused range gave exactly one message.
    EXPECT_EQ(Messages(),
              QStringList{u"Неправильно задано значение поля SellStartDate\r\n"_s + Reversed});
    EXPECT_EQ(dialog->FieldSet().Item(0)->Value(),
              u"с 01.01.2003 00:00:00 по 31.12.2003 00:00:00"_s);
}

TEST_F(FieldProcedures, CalendarFromTheButton) {
    // Both modes open the calendar from the button.
    for (const TProcMode mode : {modeUser, modeUserWithEdit}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const TArrayFields& update = m_digest->SLFields().UpdateFields();
        auto dialog = Dialog(update, u"SellEndDate"_s, mode);
        TFieldInfo& field = *dialog->FieldSet().Item(0);
        // Editor and value are set together so the calendar opens on 5 March 2024 at 09:05:00.
        dialog->Creator().MaskEditor(0)->SetText(u"05.03.2024 09:05:00"_s);
        field.SetValue(u"05.03.2024 09:05:00"_s);
        TMaskEdit* editor = dialog->Creator().MaskEditor(0);
        QToolButton* button = dialog->Creator().InputButtons(0);
        ASSERT_TRUE(editor && button);

        // A day picked: the editor and the value get it.
        m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) {
            EXPECT_EQ(form.SelectedDate(), QDate(2024, 3, 5));
            EXPECT_EQ(form.PTime()->Text(), u"09:05:00"_s);
            form.setFocus();
            // After SpeedButton4 the picked day is one month later, 05.04.2024, and the time is
            // kept.
            QTest::mouseClick(form.SpeedButton4(), Qt::LeftButton);
            QTest::mouseClick(form.OKBtn(), Qt::LeftButton);
        }));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(editor->Text(), u"05.04.2024 09:05:00"_s);
        EXPECT_EQ(field.Value(), u"05.04.2024 09:05:00"_s);

        // Cancel leaves both.
        m_ui.AnswerModal(Answer<TFCalendar>(
            [](TFCalendar& form) { QTest::mouseClick(form.CancelBtn(), Qt::LeftButton); }));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(editor->Text(), u"05.04.2024 09:05:00"_s);
        EXPECT_EQ(field.Value(), u"05.04.2024 09:05:00"_s);

        // The empty choice empties both.
        m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) { form.BitBtn1()->click(); }));
        // The empty choice turns the editor back into the blank mask and the value into a null
        // string.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(editor->EditText(), u"__.__.____ __:__:__"_s);
        EXPECT_EQ(field.Value(), QString());
        // Each of the three clicks used exactly one queued answer.
        EXPECT_EQ(m_ui.PendingAnswers(), 0);
    }
}

TEST_F(FieldProcedures, KeyGeneratorAtAcceptanceOfTheInsertDialog) {
    // The database is shared by the fixture's tests, so a table that already exists makes this
    // throw, and it is used as it is.
    try {
        m_connection.Execute(u"create table Production.Sheet (SheetID int not null primary key, "
                             u"Title nvarchar(50) not null)"_s);
    } catch (const EDataError&) {
        // Made by an earlier test of this program.
    }
    TQuery query;
    query.SetConnection(&m_connection);
    TCommonDigest sheets(&query, u"select * from Production.Sheet"_s, u"Production.Sheet"_s);
    // The dialog's generator is run once more at acceptance, so it gives one past this value: if
    // this call gives 7, the new row gets 8.
    const qint64 next =
        ExecKeyGenerator(u"SheetID"_s, m_connection.ConnectionString(), u"Gen_CDVOC"_s) + 1;

    // The generated key is the first field of the insert set and gets no input button; Title is
    // editor 1.
    TCustomChange dialog(sheets.SLFields().InsertFields(), &sheets, TOperationHooks{}, 20);
    ASSERT_EQ(dialog.FieldSet().Item(0)->Name(), u"SheetID"_s);
    EXPECT_EQ(dialog.Creator().InputButtons(0), nullptr);
    m_ui.AnswerModal(Answer<TfmChange>([&](TfmChange&) {
        QWidget* title = dialog.Creator().Editors(1);
        TypeKeys(title, u"Лист"_s);
        // Return accepts the dialog, and the generator fills SheetID at that moment.
        QTest::keyClick(title, Qt::Key_Return);
    }));
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FieldSet().Item(0)->Value(), QString::number(next));
    EXPECT_EQ(dialog.FieldSet().Item(1)->Value(), u"Лист"_s);
}

} // namespace
} // namespace Digest::Testing
