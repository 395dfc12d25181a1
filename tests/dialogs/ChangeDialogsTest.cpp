// The insert, update and group-update dialogs of a digest over the sample products, opened with
// the digest's keys and filled in through their editors.
#include "DialogFixture.h"
#include "DigestDialogsFixture.h"
#include "browser/FrameDigest.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/DialogControls.h"
#include "dialogs/FieldProcedures.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

using ChangeDialogs = DigestDialogsFixture;

// The required columns of a product, as a user types them.
struct TEntry {
    // Caption finds the field's editor in the form, and Text is retyped there as keys. A date is
    // therefore typed as the digits 01072024093000, and the mask shows 01.07.2024 09:30:00.
    QString Caption;
    QString Text;
};
// The columns a new product needs, typed as a user would. Every other column is left empty and
// goes into the insert as NULL, as Color does.
const TEntry NewProduct[] = {
    {u"Name"_s, u"Tom's bike"_s},
    {u"ProductNumber"_s, u"TB-0001"_s},
    {u"MakeFlag"_s, u"1"_s},
    {u"FinishedGoodsFlag"_s, u"1"_s},
    {u"SafetyStockLevel"_s, u"500"_s},
    {u"ReorderPoint"_s, u"375"_s},
    {u"StandardCost"_s, u"12.5"_s},
    {u"ListPrice"_s, u"20.75"_s},
    {u"DaysToManufacture"_s, u"2"_s},
    {u"SellStartDate"_s, u"01072024093000"_s},
    {u"ModifiedDate"_s, u"02072024000000"_s},
};

// Retypes only the given entries, so a case can overwrite one field after FillNewProduct.
void Fill(TfmChange& form, std::initializer_list<TEntry> entries) {
    for (const TEntry& entry : entries)
        Retype(FieldEditor(form, entry.Caption), entry.Text);
}

void FillNewProduct(TfmChange& form) {
    for (const TEntry& entry : NewProduct)
        Retype(FieldEditor(form, entry.Caption), entry.Text);
}

// What the hooks of an operation saw, in order.
QStringList g_hooks;
// Read by the hooks and by CurrentId, which as plain functions cannot capture the digest; each
// test sets it before its first dialog.
TSimpleDigest* g_digest = nullptr;

// ProductID of the current row of the digest's query, that is, where the grid stands.
QString CurrentId() {
    return g_digest->Query()->FieldByName(u"ProductID"_s).AsString();
}

// Logs the Name the dialog put into the field set and returns true, so the operation goes on.
bool LogBefore(TCommonDigest*, TArrayFields* fields) {
    g_hooks << u"before "_s + fields->FieldByName(u"Name"_s)->Value();
    return true;
}

// Logs the field set's Name next to the Name of the query's current row. The two agree only if the
// query stands on the changed row by the time OnAfter runs.
void LogAfter(TCommonDigest* digest, TArrayFields* fields) {
    g_hooks << u"after "_s + fields->FieldByName(u"Name"_s)->Value() + u" at "_s +
                   digest->Query()->FieldByName(u"Name"_s).AsString();
}

TEST_F(ChangeDialogs, InsertKeepsTheInputUntilItIsValidAndStandsOnTheNewRow) {
    TSimpleDigest& d = ShowStandardDigest();
    g_digest = &d;
    g_hooks.clear();
    d.Hooks().InsertHooks.OnBefore = LogBefore;
    d.Hooks().InsertHooks.OnAfter = LogAfter;

    // Required only the name: the number is missing.
    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(form.windowTitle(), u"Добавление нового элемента"_s);
        EXPECT_EQ(form.btnOk()->toolTip(), u"Добавить (Enter)"_s);
        // The necessary Name is labelled purple, (128, 0, 128), and the optional Color is labelled
        // black.
        EXPECT_EQ(Label(form, u"Name"_s)->palette().color(QPalette::WindowText),
                  QColor(128, 0, 128));
        EXPECT_EQ(Label(form, u"Color"_s)->palette().color(QPalette::WindowText),
                  QColor(Qt::black));
        Retype(Editor(form, u"Name"_s), u"Tom's bike"_s);
        // Enter with only the name filled: the form is refused and shown again with what was
        // typed, which the next handler checks.
        PressEnter(form);
    });
    // The number filled, a letter in an integer.
    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(Shown(Editor(form, u"Name"_s)), u"Tom's bike"_s);
        // The refused form puts the focus on the field that failed, here ProductNumber.
        EXPECT_EQ(form.focusWidget(), Editor(form, u"ProductNumber"_s));
        FillNewProduct(form);
        // A letter in an integer field gives the second refusal.
        Retype(Editor(form, u"SafetyStockLevel"_s), u"5x"_s);
        Screenshot(form, u"dialogs_insert.png"_s);
        PressEnter(form);
    });
    // Too long a name.
    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(Shown(Editor(form, u"ProductNumber"_s)), u"TB-0001"_s);
        EXPECT_EQ(form.focusWidget(), Editor(form, u"SafetyStockLevel"_s));
        Retype(Editor(form, u"SafetyStockLevel"_s), u"500"_s);
        // 51 characters, one more than Name's 50, give the third refusal; SafetyStockLevel is
        // repaired in the same showing.
        Retype(Editor(form, u"Name"_s), QString(51, u'x'));
        PressEnter(form);
    });
    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(form.focusWidget(), Editor(form, u"Name"_s));
        EXPECT_EQ(Shown(Editor(form, u"SellStartDate"_s)), u"01.07.2024 09:30:00"_s);
        Retype(Editor(form, u"Name"_s), u"Tom's bike"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_I);

    // One message per refused showing, in order, and none for the accepted fourth showing.
    EXPECT_EQ(Shown(), (QStringList{
                           u"Введите значение обязательного поля ProductNumber"_s,
                           u"Неправильно задано значение поля SafetyStockLevel\r\nЗначение должно "
                           u"быть целым числом"_s,
                           u"Длина поля \"Name\" не должна превышать 50"_s,
                       }));
    const QString id =
        Scalar(u"select ProductID from Production.Product where Name = N'Tom''s bike'"_s);
    ASSERT_FALSE(id.isEmpty());
    // The new key is one past the Products sample rows: the identity the statement reads back with
    // SCOPE_IDENTITY.
    EXPECT_EQ(id.toInt(), Products + 1);
    EXPECT_EQ(CurrentId(), id) << "the grid stands on the new row";
    EXPECT_EQ(d.Query()->RecordCount(), Products + 1);
    EXPECT_EQ(Scalar(u"select count(*) from Production.Product where ProductID = "_s + id +
                     u" and ProductNumber = N'TB-0001' and StandardCost = 12.5 and ListPrice = "
                     u"20.75 and SellStartDate = '2024-07-01T09:30:00' and Color is null"_s),
              u"1"_s);
    const QString sql = d.LastChangeSQL();
    EXPECT_TRUE(
        sql.startsWith(u"insert into Production.Product (Name, ProductNumber, MakeFlag, "_s))
        << sql.toStdString();
    // Text goes in as an N-prefixed literal with the apostrophe doubled, integers go unquoted, and
    // the empty column goes in as NULL.
    EXPECT_TRUE(sql.contains(u"values (N'Tom''s bike',N'TB-0001',N'1',N'1',NULL,500,375,"_s))
        << sql.toStdString();
    EXPECT_TRUE(sql.endsWith(u"; select SCOPE_IDENTITY()"_s)) << sql.toStdString();
    // Each hook once: OnBefore with the entered values, OnAfter on the new row.
    EXPECT_EQ(g_hooks, (QStringList{u"before Tom's bike"_s, u"after Tom's bike at Tom's bike"_s}));
}

TEST_F(ChangeDialogs, AServerErrorIsTranslatedAndChangesNothing) {
    struct Case {
        TEntry Wrong;
        QString Message;
    };
    // A product number the sample table already holds, as the assertion below makes sure; typing
    // it is the first refused case.
    const QString existing = u"SE-R0011"_s;
    // Each case spoils one column of an otherwise valid product: a duplicate number, or a stock
    // level of 0. Message is the translated text the user is shown.
    const Case cases[] = {
        {{u"ProductNumber"_s, existing},
         u"Ошибка при добавлении записи в справочник: Указаная запись существует"_s},
        {{u"SafetyStockLevel"_s, u"0"_s},
         u"Ошибка при добавлении записи в справочник: Запись не можент быть "
         u"добавлена.\r\nНарушение "
         u"ограничений целосности в таблице Production.Product БД.\r\nДобавьте необходимые данные"_s},
    };
    TSimpleDigest& d = ShowStandardDigest();
    g_digest = &d;
    ASSERT_FALSE(Scalar(u"select ProductID from Production.Product where ProductNumber = N'"_s +
                        existing + u"'"_s)
                     .isEmpty());
    // Stands on row 7, so a moved position would show after the refusal.
    d.Query()->SetRecNo(7);
    const QString before = CurrentId();
    g_hooks.clear();
    d.Hooks().InsertHooks.OnAfter = LogAfter;
    for (const Case& c : cases) {
        // Counted before each case, so the case must add exactly one detailed message.
        const qsizetype shown = m_ui.CallsOf(ucDetailedMessage).size();
        AnswerForm([&c](TfmChange& form) {
            FillNewProduct(form);
            // Retypes the wrong column over the good value that FillNewProduct typed.
            Fill(form, {c.Wrong});
            PressEnter(form);
        });
        // The refused form comes back as it was typed; the user gives up.
        AnswerForm([&c](TfmChange& form) {
            // The editor still holds the wrong text as it was typed.
            EXPECT_EQ(Shown(Editor(form, c.Wrong.Caption)), c.Wrong.Text);
            PressEscape(form);
        });
        Press(Qt::CTRL | Qt::Key_I);
        const QList<TUiCall> details = m_ui.CallsOf(ucDetailedMessage);
        ASSERT_EQ(details.size(), shown + 1) << c.Message.toStdString();
        EXPECT_EQ(details.last().Text, c.Message);
        EXPECT_TRUE(
            details.last().Details.startsWith(u"Запрос: \r\ninsert into Production.Product"_s));
        // The table and the query still hold Products rows: the failed insert left nothing behind.
        EXPECT_EQ(Scalar(u"select count(*) from Production.Product"_s).toInt(), Products);
        EXPECT_EQ(d.Query()->RecordCount(), Products);
        EXPECT_EQ(CurrentId(), before) << "the position stays";
    }
    // The user gave the dialogs up: no OnAfter.
    EXPECT_TRUE(g_hooks.isEmpty());
}

TEST_F(ChangeDialogs, EditShowsTheCurrentValuesAndWritesWhatChanged) {
    TSimpleDigest& d = ShowStandardDigest();
    g_digest = &d;
    g_hooks.clear();
    d.Hooks().UpdateHooks.OnBefore = LogBefore;
    d.Hooks().UpdateHooks.OnAfter = LogAfter;
    // One date carries a time with seconds and the other a date without a time, to see how each is
    // shown.
    Exec(u"update Production.Product set SellStartDate = '2023-03-04T05:06:07', SellEndDate = "
         u"'2024-01-02' where ProductID = 5"_s);
    // Rereads the query, so the dialog gets the dates Exec just wrote.
    d.RefreshDigest(false);
    ASSERT_TRUE(d.Query()->Locate(u"ProductID"_s, 5));
    // Row 5 is marked, to see that the edit keeps the mark.
    d.SelectRecord();
    const QString number = d.Query()->FieldByName(u"ProductNumber"_s).AsString();
    const QString name = d.Query()->FieldByName(u"Name"_s).AsString();

    AnswerForm([&](TfmChange& form) {
        EXPECT_EQ(form.windowTitle(), u"Редактирование"_s);
        EXPECT_EQ(form.btnOk()->toolTip(), u"Сохранить изменения"_s);
        EXPECT_EQ(Shown(Editor(form, u"Name"_s)), name);
        EXPECT_EQ(Shown(Editor(form, u"ProductNumber"_s)), number);
        // The mask shows dd.MM.yyyy hh:mm:ss, so a date without a time reads 00:00:00.
        EXPECT_EQ(Shown(Editor(form, u"SellStartDate"_s)), u"04.03.2023 05:06:07"_s);
        EXPECT_EQ(Shown(Editor(form, u"SellEndDate"_s)), u"02.01.2024 00:00:00"_s);
        Retype(Editor(form, u"Name"_s), u"Renamed 'x'"_s);
        Retype(Editor(form, u"Color"_s), u"Blue"_s);
        PressEnter(form);
    });
    // Ctrl+U opens the edit dialog on the current row.
    Press(Qt::CTRL | Qt::Key_U);

    EXPECT_EQ(Scalar(u"select Name + '|' + Color + '|' + ProductNumber + '|' + "
                     u"convert(varchar(30), SellStartDate, 120) from Production.Product where "
                     u"ProductID = 5"_s),
              u"Renamed 'x'|Blue|"_s + number + u"|2023-03-04 05:06:07"_s);
    const QString sql = d.LastChangeSQL();
    // Only the two changed columns are set, with the apostrophes of Renamed 'x' doubled; the key
    // names the row.
    EXPECT_EQ(sql, u"update Production.Product set Name = N'Renamed ''x''', Color = N'Blue' "
                   u"where ProductID = 5"_s);
    EXPECT_EQ(CurrentId(), u"5"_s) << "the row stays current";
    EXPECT_TRUE(d.IsSelected()) << "and marked";
    EXPECT_EQ(d.GetSelectedCount(), 1);
    EXPECT_EQ(g_hooks,
              (QStringList{u"before Renamed 'x'"_s, u"after Renamed 'x' at Renamed 'x'"_s}));

    // Escape sends nothing and runs no OnAfter.
    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"Name"_s), u"Not saved"_s);
        PressEscape(form);
    });
    Press(Qt::CTRL | Qt::Key_U);
    // The last statement is still the earlier update, because Escape sent none.
    EXPECT_EQ(d.LastChangeSQL(), sql);
    // Still only the two entries of the first edit: Escape ran no hook.
    EXPECT_EQ(g_hooks.size(), 2);
    EXPECT_EQ(d.Query()->FieldByName(u"Name"_s).AsString(), u"Renamed 'x'"_s);
}

// Money typed in the dialog is stored, shown in the grid and offered again digit for digit.
TEST_F(ChangeDialogs, PricesKeepEveryDigitThroughTheDialogsAndTheGrid) {
    TSimpleDigest& d = ShowStandardDigest();
    g_digest = &d;
    ASSERT_TRUE(d.Query()->Locate(u"ProductID"_s, 5));
    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"ListPrice"_s), u"1234.5678"_s);
        // 922337203685477.5807 is the largest value of SQL Server's money type, and 1234.5678 uses
        // all four of its decimals, so any rounding on the way would show.
        Retype(Editor(form, u"StandardCost"_s), u"922337203685477.5807"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::Key_U);
    // Compared on the server, so the stored values must match to the last digit.
    EXPECT_EQ(Scalar(u"select count(*) from Production.Product where ProductID = 5 and ListPrice "
                     u"= 1234.5678 and StandardCost = 922337203685477.5807"_s),
              u"1"_s);
    ASSERT_EQ(CurrentId(), u"5"_s);
    EXPECT_EQ(d.Query()->FieldByName(u"ListPrice"_s).AsString(), u"1234.5678"_s);
    // The grid's cell shows the stored text.
    const QAbstractItemModel& model = *d.Frame()->Grid()->model();
    QStringList shown;
    // The ListPrice column is found by its header. RecNo counts rows from 1 and the model counts
    // from 0, hence the minus one.
    for (int column = 0; column < model.columnCount(); ++column)
        if (model.headerData(column, Qt::Horizontal).toString() == u"ListPrice"_s)
            shown << model.data(model.index(d.Query()->RecNo() - 1, column)).toString();
    EXPECT_EQ(shown, QStringList{u"1234.5678"_s});
    // The edit dialog offers the values as they are.
    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(Shown(Editor(form, u"ListPrice"_s)), u"1234.5678"_s);
        EXPECT_EQ(Shown(Editor(form, u"StandardCost"_s)), u"922337203685477.5807"_s);
        PressEscape(form);
    });
    Press(Qt::CTRL | Qt::Key_U);
}

// The "..." of Style: picks W.
bool PickStyle(QVariant& display, QVariant& value, TCommonDigest*) {
    // Sets W as both the shown and the stored value and returns true, so no window opens.
    display = u"W"_s;
    value = u"W"_s;
    return true;
}

// Counters for the group-update hooks, which are captureless lambdas and so can only reach
// globals.
int g_groupBefores = 0;
int g_groupAfters = 0;

TEST_F(ChangeDialogs, GroupEditChangesOnlyTheTickedFieldsOfTheMarkedRows) {
    TSimpleDigest& d = ShowStandardDigest();
    TSLFields& sets = d.SLFields();
    // Three fields of the update set join the group set; Style then gets PickStyle behind its
    // input button.
    for (const QString& name : {u"Color"_s, u"Style"_s, u"SafetyStockLevel"_s})
        sets.UpdateGroupFields().Add(sets.UpdateFields().FieldByName(name));
    TFieldInfo* style = sets.UpdateGroupFields().FieldByName(u"Style"_s);
    style->SetProcMode(modeUser);
    style->SetProcInput(PickStyle);
    // SafetyStockLevel is necessary, which the last part of the test relies on.
    ASSERT_TRUE(sets.UpdateGroupFields().FieldByName(u"SafetyStockLevel"_s)->Necessary());
    // Applies the changed field sets before any dialog is built from them.
    d.ApplyFields();
    d.Hooks().GroupUpdateHooks.OnBefore = [](TCommonDigest*, TArrayFields*) {
        ++g_groupBefores;
        return true;
    };
    d.Hooks().GroupUpdateHooks.OnAfter = [](TCommonDigest*, TArrayFields*) { ++g_groupAfters; };
    g_groupBefores = g_groupAfters = 0;
    // Marks rows 2, 4 and 6, then stands on row 10, away from all of them.
    for (int row : {2, 4, 6}) {
        d.Query()->SetRecNo(row);
        d.SelectRecord();
    }
    d.Query()->SetRecNo(10);
    // The Teal count, the W count and the stock level sum, joined by |. One text covers all three
    // group columns, so a write to any of them shows.
    const auto snapshot = [this] {
        return Scalar(u"select count(*) from Production.Product where Color = N'Teal'"_s) + u'|' +
               Scalar(u"select count(*) from Production.Product where Style = N'W'"_s) + u'|' +
               Scalar(u"select sum(SafetyStockLevel) from Production.Product"_s);
    };
    const QString before = snapshot();
    // There are no Teal rows yet, so three after the edit means exactly the marked rows.
    ASSERT_TRUE(before.startsWith(u"0|"_s)) << before.toStdString();

    AnswerForm([](TfmChange& form) {
        EXPECT_EQ(form.windowTitle(), u"Групповое редактирование"_s);
        EXPECT_EQ(form.btnOk()->toolTip(), u"Редактировать (Enter)"_s);
        for (const QString& caption : {u"Color"_s, u"Style"_s, u"SafetyStockLevel"_s}) {
            // Every field starts unticked, with its editor and label disabled.
            EXPECT_FALSE(Editor(form, caption)->isEnabled()) << caption.toStdString();
            EXPECT_FALSE(Label(form, caption)->isEnabled());
            EXPECT_FALSE(Box(form, caption)->isChecked());
        }
        EXPECT_EQ(Box(form, u"Color"_s)->toolTip(),
                  u"Активировать групповое редактирование поля \"Color\""_s);
        EXPECT_EQ(Editor(form, u"Color"_s)->toolTip(),
                  u"Новое значение поля \"Color\" для выделенных записей"_s);
        // Ticking the box enables the editor and the label.
        ClickBox(Box(form, u"Color"_s));
        EXPECT_TRUE(Editor(form, u"Color"_s)->isEnabled());
        EXPECT_TRUE(Label(form, u"Color"_s)->isEnabled());
        Retype(Editor(form, u"Color"_s), u"Teal"_s);
        // The button of an unticked field still works; its value is not written.
        auto* pick = form.PanelMain()->findChild<QToolButton*>(u"InputButton1"_s);
        ASSERT_NE(pick, nullptr);
        QTest::mouseClick(pick, Qt::LeftButton);
        // The button fills the unticked Style editor, yet the statement below carries no Style.
        EXPECT_EQ(Shown(Editor(form, u"Style"_s)), u"W"_s);
        Screenshot(form, u"dialogs_group_update.png"_s);
        Editor(form, u"Color"_s)->setFocus();
        PressEnter(form);
    });
    // Ctrl+Alt+U opens the group edit.
    Press(Qt::CTRL | Qt::ALT | Qt::Key_U);

    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    const QString sql = d.LastChangeSQL();
    // Only the ticked Color is set; the where clause comes from the marked rows' keys.
    EXPECT_EQ(sql, u"update Production.Product set Color = N'Teal' where "_s +
                       d.GetSelectedKeyCondition());
    // mid(2) drops the leading 0|, so a before such as 0|12|40000 must become 3|12|40000: three
    // rows turned Teal and the other two values stayed.
    EXPECT_EQ(snapshot(), u"3|"_s + before.mid(2));
    for (int row : {2, 4, 6})
        EXPECT_EQ(Scalar(u"select Color from Production.Product where ProductID = "_s +
                         QString::number(row)),
                  u"Teal"_s);
    EXPECT_EQ(d.GetSelectedCount(), 3) << "the marks stay";
    EXPECT_EQ(d.Query()->RecNo(), 10) << "and the position";

    // No box ticked: confirmed, nothing sent.
    AnswerForm([](TfmChange& form) {
        // Each showing starts unticked; nothing of the previous one is carried over.
        EXPECT_FALSE(Box(form, u"Color"_s)->isChecked());
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::ALT | Qt::Key_U);
    // Confirmed without a ticked box: no statement is sent and the last one stays.
    EXPECT_EQ(d.LastChangeSQL(), sql);

    // A ticked necessary field must be filled; the form comes back as it was left.
    AnswerForm([](TfmChange& form) {
        // Ticks the necessary SafetyStockLevel and leaves it empty. Color is unticked, so Ignored
        // is neither checked nor written.
        ClickBox(Box(form, u"SafetyStockLevel"_s));
        Retype(Editor(form, u"Color"_s), u"Ignored"_s);
        PressEnter(form);
    });
    AnswerForm([](TfmChange& form) {
        // The form returns with the tick kept and the focus on the empty necessary field.
        EXPECT_TRUE(Box(form, u"SafetyStockLevel"_s)->isChecked());
        EXPECT_EQ(form.focusWidget(), Editor(form, u"SafetyStockLevel"_s));
        PressEscape(form);
    });
    Press(Qt::CTRL | Qt::ALT | Qt::Key_U);
    EXPECT_EQ(Shown(), QStringList{u"Введите значение обязательного поля SafetyStockLevel"_s});
    EXPECT_EQ(d.LastChangeSQL(), sql);
    EXPECT_EQ(snapshot(), u"3|"_s + before.mid(2));
    // Two confirmed operations ran both hooks: the Teal edit and the Enter with no box ticked. The
    // refused and escaped one ran neither.
    EXPECT_EQ(g_groupBefores, 2);
    EXPECT_EQ(g_groupAfters, 2);
}

// The text window of TextInput: its text replaced by Text, then confirmed.
TScriptedUserInterface::TModalHandler TextWindow(const QString& text) {
    // Records a failure and answers Cancel when the modal object is not a QDialog, so the test
    // goes on instead of dereferencing null.
    return [text](QObject* dialog) {
        auto* form = qobject_cast<QDialog*>(dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return mrCancel;
        // Shown first, so the memo can take the focus and the typed keys.
        form->show();
        auto* memo = form->findChild<QPlainTextEdit*>(u"Memo"_s);
        memo->setFocus();
        // Selecting everything makes the typed text replace what the memo held.
        memo->selectAll();
        TypeText(memo, text);
        QTest::mouseClick(form->findChild<QPushButton*>(u"OKBtn"_s), Qt::LeftButton);
        form->hide();
        // The dialog's result code is passed back as the modal result.
        return static_cast<TModalResult>(form->result());
    };
}

QToolButton* InputButton(TfmChange& form, const QString& caption) {
    // Input button names end in the tag of the field's label, so the label of a caption leads to
    // its button.
    return form.PanelMain()->findChild<QToolButton*>(
        u"InputButton"_s + QString::number(ControlTag(FieldLabel(form, caption))));
}

TEST_F(ChangeDialogs, ATextFromTheTextWindowIsCheckedForLengthInTheForm) {
    TSimpleDigest& d = ShowStandardDigest();
    TFieldInfo* name = d.SLFields().InsertFields().FieldByName(u"Name"_s);
    // Name holds 50 characters, the limit the form checks.
    ASSERT_EQ(name->Size(), 50);
    name->SetProcInput(TextInput);
    name->SetProcMode(modeUser);
    const QString tooLong(60, u'n');
    // 49 n characters and an exclamation mark: exactly 50, the limit.
    const QString fits = QString(49, u'n') + u'!';

    AnswerForm([](TfmChange& form) {
        for (const TEntry& entry : NewProduct)
            if (entry.Caption != u"Name"_s)
                Retype(FieldEditor(form, entry.Caption), entry.Text);
        // The click opens the text window. The TextWindow answer is registered after this handler
        // but before Press, so it is in place when the click runs.
        QTest::mouseClick(InputButton(form, u"Name"_s), Qt::LeftButton);
        PressEnter(form);
    });
    m_ui.AnswerModal(TextWindow(tooLong));
    // The form comes back as typed, on the name; the window gives a name that fits.
    AnswerForm([&tooLong](TfmChange& form) {
        EXPECT_EQ(form.focusWidget(), Editor(form, u"Name"_s));
        // The 60 characters from the window are kept as typed, and the form refused them itself.
        EXPECT_EQ(Shown(Editor(form, u"Name"_s)), tooLong);
        EXPECT_EQ(Shown(Editor(form, u"ProductNumber"_s)), u"TB-0001"_s);
        QTest::mouseClick(InputButton(form, u"Name"_s), Qt::LeftButton);
        PressEnter(form);
    });
    m_ui.AnswerModal(TextWindow(fits));
    Press(Qt::CTRL | Qt::Key_I);

    // One length message, from the first showing; the second showing passed.
    EXPECT_EQ(Shown(), QStringList{u"Длина поля \"Name\" не должна превышать 50"_s});
    EXPECT_EQ(Scalar(u"select count(*) from Production.Product where Name = N'"_s + fits + u"'"_s),
              u"1"_s);
    EXPECT_EQ(d.Query()->RecordCount(), Products + 1);
}

TEST_F(ChangeDialogs, AnUntickedGroupFieldIsNeitherCheckedNorWritten) {
    TSimpleDigest& d = ShowStandardDigest();
    TSLFields& sets = d.SLFields();
    for (const QString& name : {u"Color"_s, u"SellEndDate"_s})
        sets.UpdateGroupFields().Add(sets.UpdateFields().FieldByName(name));
    // SellEndDate has a check procedure, so a wrong date there would be refused if it were
    // checked.
    ASSERT_NE(sets.UpdateGroupFields().FieldByName(u"SellEndDate"_s)->ProcCheck(), nullptr);
    d.ApplyFields();
    for (int row : {3, 5}) {
        d.Query()->SetRecNo(row);
        d.SelectRecord();
    }
    // Rows without an end date now, compared again after the edit.
    const QString ends = Scalar(u"select count(*) from Production.Product where SellEndDate is "
                                u"null"_s);

    AnswerForm([](TfmChange& form) {
        // A wrong date in a ticked field, then the box cleared again.
        ClickBox(Box(form, u"SellEndDate"_s));
        Retype(Editor(form, u"SellEndDate"_s), u"99999999"_s);
        // Unticked again: the editor is disabled, and its wrong date is neither checked nor
        // written.
        ClickBox(Box(form, u"SellEndDate"_s));
        EXPECT_FALSE(Editor(form, u"SellEndDate"_s)->isEnabled());
        ClickBox(Box(form, u"Color"_s));
        Retype(Editor(form, u"Color"_s), u"Teal"_s);
        PressEnter(form);
    });
    Press(Qt::CTRL | Qt::ALT | Qt::Key_U);

    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    EXPECT_EQ(d.LastChangeSQL(), u"update Production.Product set Color = N'Teal' where "_s +
                                     d.GetSelectedKeyCondition());
    // Two Teal rows, as many as were marked.
    EXPECT_EQ(Scalar(u"select count(*) from Production.Product where Color = N'Teal'"_s), u"2"_s);
    EXPECT_EQ(Scalar(u"select count(*) from Production.Product where SellEndDate is null"_s), ends);
}

} // namespace
} // namespace Digest::Testing
