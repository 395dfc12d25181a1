// The field procedures and hooks the demonstration gives its product digest.
#include "DemoFixture.h"
#include "browser/SimpleDigest.h"
#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/CustomChange.h"
#include "dialogs/FieldProcedures.h"
#include "dialogs/MaskEdit.h"

#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariant>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

using ProductProcedures = DemoFixture;

// Reads one column of the product with the lowest ProductID through a connection of its own, so
// the tests compare against what the table holds rather than what the digest has loaded; ordering
// by ProductID makes both calls read the same row, so the number and the name come from one
// product.
QString FirstProduct(const QString& connectionString, const QString& column) {
    TConnection connection;
    connection.SetConnectionString(connectionString);
    TQuery query;
    query.SetConnection(&connection);
    query.SetSQL(u"select top 1 "_s + column + u" from Production.Product order by ProductID"_s);
    query.Open();
    return query.Field(0).AsString();
}

TEST_F(ProductProcedures, CheckProductUniqueRefusesAValueTheTableHolds) {
    Start();
    TSimpleDigest* digest = Form().MasterDigest();
    ASSERT_NE(digest, nullptr);
    const QString number = FirstProduct(m_connectionString, u"ProductNumber"_s);
    const QString name = FirstProduct(m_connectionString, u"Name"_s);
    // CheckProductUnique refuses with this prefix followed by the value exactly as passed, so the
    // lower-cased case expects the lower-cased text after it.
    const QString refused = u"В таблице уже существует поле со значением "_s;
    // Unique is the expected result. The product number written into Name counts as unique because
    // the check looks only at the column of the active field. The lower-cased number is refused
    // because the server does the comparison.
    const struct {
        QString Field;
        QString Value;
        bool Unique;
    } cases[] = {
        {u"ProductNumber"_s, number, false},
        {u"ProductNumber"_s, number.toLower(), false}, // the server compares without case
        {u"Name"_s, name, false},
        {u"ProductNumber"_s, u"XX-0000"_s, true},
        // Quotes, a colon and a comment mark stay a value: it travels as a parameter.
        {u"Name"_s, u"O'Neil :Value -- ' or 1=1"_s, true},
        {u"Name"_s, number, true},
    };
    TArrayFields& insert = digest->SLFields().InsertFields();
    for (const auto& c : cases) {
        SCOPED_TRACE((c.Field + u" = "_s + c.Value).toStdString());
        // The column checked comes from the digest's active field, so each case first makes its
        // own field active in the insert set.
        digest->SetActiveField(insert.FieldByName(c.Field));
        // Seeded with text, so a refused case shows that the function overwrote the error; unique
        // cases leave it unchecked.
        QString error = u"left over"_s;
        EXPECT_EQ(CheckProductUnique(c.Value, &insert, digest, error), c.Unique);
        if (!c.Unique) {
            EXPECT_EQ(error, refused + c.Value);
        }
    }
}

TEST_F(ProductProcedures, CheckProductUniqueTurnsErrorsIntoAFailedCheck) {
    Start();
    TSimpleDigest* digest = Form().MasterDigest();
    ASSERT_NE(digest, nullptr);
    const QString prefix = u"Ошибка проверки поля ProductNumber. Причина: "_s;

    // A field named after no column makes the check's query fail. The failure comes back as false,
    // with the prefix and the server's message, which names the column.
    TFieldInfo unknown;
    unknown.SetName(u"NoSuchColumn"_s);
    digest->SetActiveField(&unknown);
    QString error;
    EXPECT_FALSE(CheckProductUnique(u"1"_s, nullptr, digest, error));
    EXPECT_TRUE(error.startsWith(prefix)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"NoSuchColumn"_s)) << error.toStdString();

    // With no active field, and then with no digest at all, each call still ends in false with the
    // same prefix.
    digest->SetActiveField(nullptr);
    error.clear();
    EXPECT_FALSE(CheckProductUnique(u"1"_s, nullptr, digest, error));
    EXPECT_TRUE(error.startsWith(prefix)) << error.toStdString();
    error.clear();
    EXPECT_FALSE(CheckProductUnique(u"1"_s, nullptr, nullptr, error));
    EXPECT_TRUE(error.startsWith(prefix)) << error.toStdString();
}

TEST_F(ProductProcedures, SelectColorProcTakesTheChosenColourOrNothing) {
    // OK with "Red" chosen; a double click on the list; Cancel.
    m_ui.AnswerModal([](QObject* dialog) {
        // Handlers answer the modal calls in the order they were registered: this one answers the
        // first SelectColorProc call, and the next two answer the second and third.
        auto* form = qobject_cast<QDialog*>(dialog);
        auto* list = form->findChild<QComboBox*>(u"listColor"_s);
        EXPECT_EQ(form->windowTitle(), u"Выбор цвета"_s);
        // Black is offered first although Silver was passed in, so the dialog does not start on
        // the current value.
        EXPECT_EQ(list->currentText(), u"Black"_s);
        list->setCurrentIndex(list->findText(u"Red"_s));
        SaveScreenshot(*form, u"demo-select-color.png"_s);
        form->findChild<QPushButton*>(u"Button1"_s)->click();
        // The return reads the result that the dialog's own button left, so the test checks how
        // Button1 is wired instead of forcing an answer.
        return form->result() == QDialog::Accepted ? mrOk : mrCancel;
    });
    m_ui.AnswerModal([](QObject* dialog) {
        auto* form = qobject_cast<QDialog*>(dialog);
        auto* list = form->findChild<QComboBox*>(u"listColor"_s);
        list->setCurrentIndex(list->findText(u"Navy"_s));
        // A double click on the list accepts the dialog without any button, as the Navy value
        // afterwards shows.
        QTest::mouseDClick(list, Qt::LeftButton);
        return form->result() == QDialog::Accepted ? mrOk : mrCancel;
    });
    m_ui.AnswerModal([](QObject* dialog) {
        auto* form = qobject_cast<QDialog*>(dialog);
        form->findChild<QPushButton*>(u"Button2"_s)->click();
        return form->result() == QDialog::Accepted ? mrOk : mrCancel;
    });

    QVariant shown = u"Silver"_s;
    QVariant value = u"Silver"_s;
    EXPECT_TRUE(SelectColorProc(shown, value, nullptr));
    EXPECT_EQ(shown.toString(), u"Red"_s);
    EXPECT_EQ(value.toString(), u"Red"_s);
    EXPECT_TRUE(SelectColorProc(shown, value, nullptr));
    EXPECT_EQ(value.toString(), u"Navy"_s);
    // Cancel returns false and leaves both values as the previous call set them, Navy.
    EXPECT_FALSE(SelectColorProc(shown, value, nullptr));
    EXPECT_EQ(shown.toString(), u"Navy"_s);
    EXPECT_EQ(value.toString(), u"Navy"_s);
    // One modal call per SelectColorProc call, three in all.
    EXPECT_EQ(m_ui.CallsOf(ucExecModal).size(), 3);
}

TEST_F(ProductProcedures, BeforeInsertProductLetsTheInsertGoOnOnlyAfterOK) {
    // The answer to the confirmation is the result: OK lets the insert go on and Cancel stops it.
    // Both arguments pass as null and the question is still asked.
    for (const auto& [answer, goesOn] : {std::pair{mrOk, true}, std::pair{mrCancel, false}}) {
        m_ui.AnswerMessage(answer);
        EXPECT_EQ(BeforeInsertProduct(nullptr, nullptr), goesOn);
        const TUiCall& call = m_ui.Calls().back();
        EXPECT_EQ(call.Text, u"Моя функция перед добавлением записи.\r\nДобавить запись?"_s);
        EXPECT_EQ(call.Kind, dkConfirmation);
        EXPECT_EQ(call.Buttons, TDialogButtons({dbOK, dbCancel}));
    }
}

} // namespace

namespace {

TEST_F(ProductProcedures, ListFieldsAndTheNameWindowInTheChangeDialogs) {
    Start();
    TSimpleDigest* digest = Form().MasterDigest();
    ASSERT_NE(digest, nullptr);
    TSLFields& sets = digest->SLFields();
    // Each list offers an empty first item, followed by its codes in this order.
    const struct {
        QString Name;
        QStringList Items;
    } lists[] = {
        {u"Class"_s, {QString(), u"H"_s, u"M"_s, u"L"_s}},
        {u"ProductLine"_s, {QString(), u"R"_s, u"M"_s, u"T"_s, u"S"_s}},
        {u"Style"_s, {QString(), u"U"_s, u"M"_s, u"W"_s}},
    };
    // The insert and update sets get the same list fields and the same text window for Name.
    for (const TArrayFields* set : {&sets.InsertFields(), &sets.UpdateFields()}) {
        for (const auto& list : lists) {
            const TFieldInfo* field = set->FieldByName(list.Name);
            ASSERT_NE(field, nullptr) << list.Name.toStdString();
            EXPECT_EQ(field->FieldType(), ftSLList);
            EXPECT_EQ(field->ProcInput(), &ListValueInput);
        }
        EXPECT_EQ(set->FieldByName(u"Name"_s)->ProcInput(), &TextInput);
        EXPECT_EQ(set->FieldByName(u"Name"_s)->ProcMode(), modeUser);
    }
    // Style in the group-update set is a list field too.
    EXPECT_EQ(sets.UpdateGroupFields().FieldByName(u"Style"_s)->FieldType(), ftSLList);

    // The insert dialog: list editors with the values, and Name from the text window.
    TCustomChange dialog(sets.InsertFields(), digest, TOperationHooks{}, 20);
    const TArrayFields& fields = dialog.FieldSet();
    for (const auto& list : lists) {
        QComboBox* editor = dialog.Creator().ListEditor(fields.IndexOf(list.Name));
        ASSERT_NE(editor, nullptr) << list.Name.toStdString();
        QStringList items;
        for (int i = 0; i < editor->count(); ++i)
            items << editor->itemText(i);
        EXPECT_EQ(items, list.Items);
        // Index 0, the empty item, is current in a new insert dialog.
        EXPECT_EQ(editor->currentIndex(), 0);
    }
    const int name = fields.IndexOf(u"Name"_s);
    // The value set on the field is what the text window opens with, as the handler checks before
    // replacing it.
    dialog.FieldSet().Item(name)->SetValue(u"Болт"_s);
    m_ui.AnswerModal([](QObject* window) {
        auto* form = qobject_cast<QDialog*>(window);
        auto* memo = form->findChild<QPlainTextEdit*>(u"Memo"_s);
        EXPECT_EQ(memo->toPlainText(), u"Болт"_s);
        memo->setPlainText(u"Болт М8"_s);
        form->findChild<QPushButton*>(u"OKBtn"_s)->click();
        return form->result() == mrOk ? mrOk : mrCancel;
    });
    QToolButton* button = dialog.Creator().InputButtons(name);
    ASSERT_NE(button, nullptr);
    // The click runs TextInput, which the handler above answers; its text reaches both the field's
    // mask editor and the field's value.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(dialog.Creator().MaskEditor(name)->Text(), u"Болт М8"_s);
    EXPECT_EQ(fields.Item(name)->Value(), u"Болт М8"_s);
}

} // namespace
