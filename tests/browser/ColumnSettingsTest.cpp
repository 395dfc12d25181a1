// The column settings dialog of a digest that shows itself, reached with Ctrl+G: visibility,
// the list's own commands, and column files saved and loaded through the file dialogs.
#include "ViewFixture.h"
#include "browser/ColumnFile.h"
#include "browser/FieldSettings.h"
#include "browser/FrameDigest.h"
#include "core/SLFields.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

// Opens a digest over the fixture's view and drives the column settings dialog with real key and
// mouse events.
class ColumnSettings : public ViewFixture {
protected:
    // Applies the fields and reloads the data before the digest is shown, so the grid has its
    // columns when a test reads them.
    TSimpleDigest& Open(const QString& sql = ProductsSql) {
        TSimpleDigest& d = MakeDigest(nullptr, sql);
        d.ApplyFields();
        d.Reload(true);
        ShowDigest();
        return d;
    }
    TDBGridExt& Grid() { return *m_digest->Frame()->Grid(); }

    // The next modal form is a dialog of the type: shown and handed to Script, which works it
    // with the mouse and keys; its result is what they made of it.
    template <typename TForm>
    void Answer(std::function<void(TForm& form)> script) {
        // Result 0 is set before the script runs, so a script that accepts nothing, or presses
        // Escape, comes back as mrCancel. A dialog of the wrong type fails the test and returns
        // mrNone.
        m_ui.AnswerModal([script](QObject* dialog) {
            auto* form = qobject_cast<TForm*>(dialog);
            EXPECT_NE(form, nullptr);
            if (!form)
                return mrNone;
            form->setResult(0);
            form->show();
            form->activateWindow();
            // Key clicks reach the form's widgets only once it is the active window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            script(*form);
            const int result = form->result();
            form->hide();
            return result == 0 ? mrCancel : static_cast<TModalResult>(result);
        });
    }
    // The next file dialog gets Name typed into it and Enter.
    void AnswerFile(const QString& name) {
        // Expects the widget-based QFileDialog, whose name field carries the object name
        // fileNameEdit.
        Answer<QFileDialog>([name](QFileDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            // Pasted in one piece: typing a path key by key makes the dialog walk the folders.
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
            // If the dialog is still visible, the name was refused. The selected files are printed
            // to show what the dialog made of it.
            EXPECT_FALSE(dialog.isVisible()) << dialog.selectedFiles().join(u' ').toStdString();
        });
    }
    static void TypeText(QWidget* widget, const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Makes the item of the caption current and toggles its check box with Space.
    static void Toggle(TfmFieldSettings& form, const QString& caption) {
        // Requires an exact match and exactly one item, so a changed or doubled caption stops the
        // test before a key goes to the wrong row.
        const QList<QListWidgetItem*> found = form.lvField()->findItems(caption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << caption.toStdString();
        form.lvField()->setCurrentItem(found[0]);
        QTest::keyClick(form.lvField(), Qt::Key_Space);
    }
    static QStringList Captions(const TfmFieldSettings& form) {
        QStringList texts;
        for (int row = 0; row < form.lvField()->count(); ++row)
            texts << form.lvField()->item(row)->text();
        return texts;
    }
    // Returns the field names of columns whose header sections are hidden, in grid column order
    // rather than the dialog's list order.
    QStringList HiddenSections() {
        QStringList hidden;
        for (int i = 0; i < Grid().Columns().Count(); ++i)
            if (Grid().horizontalHeader()->isSectionHidden(i))
                hidden << Grid().Columns()[i].FieldName();
        return hidden;
    }
};

// Sorting reorders only the dialog's list. The hidden columns come back in grid order, Name before
// Color.
TEST_F(ColumnSettings, UncheckingTwoColumnsAndEnterHidesThemWhateverTheListOrder) {
    TSimpleDigest& d = Open();
    Answer<TfmFieldSettings>([](TfmFieldSettings& form) {
        EXPECT_EQ(form.windowTitle(), u"Список отображаемых полей"_s);
        EXPECT_EQ(Captions(form), (QStringList{u"ProductID"_s, u"Name"_s, u"ProductNumber"_s,
                                               u"Color"_s, u"ListPrice"_s}));
        form.nSort()->trigger();
        EXPECT_TRUE(form.nSort()->isChecked());
        EXPECT_EQ(Captions(form), (QStringList{u"Color"_s, u"ListPrice"_s, u"Name"_s,
                                               u"ProductID"_s, u"ProductNumber"_s}));
        Toggle(form, u"Name"_s);
        Toggle(form, u"Color"_s);
        // Writes a screenshot of the dialog next to the test binary.
        form.grab().save(QCoreApplication::applicationDirPath() + u"/lists-column-settings.png"_s);
        QTest::keyClick(form.lvField(), Qt::Key_Return);
    });
    Press(Qt::CTRL | Qt::Key_G);
    EXPECT_EQ(HiddenSections(), (QStringList{u"Name"_s, u"Color"_s}));
    EXPECT_FALSE(d.SLFields().DisplayFields().FieldByName(u"Name"_s)->Visible());
    EXPECT_FALSE(d.SLFields().DisplayFields().FieldByName(u"Color"_s)->Visible());
    EXPECT_TRUE(d.SLFields().DisplayFields().FieldByName(u"ListPrice"_s)->Visible());

    // The layout survives the digest's settings: the display fields stored and read back.
    QBuffer stored;
    // Display fields saved to memory and loaded into a new digest must reproduce the same hidden
    // columns.
    stored.open(QIODevice::ReadWrite);
    d.SLFields().DisplayFields().SaveToStream(stored);
    TSimpleDigest& again = MakeDigest(nullptr);
    stored.seek(0);
    again.SLFields().DisplayFields().LoadFromStream(stored);
    again.ApplyFields();
    again.Reload(true);
    EXPECT_EQ(HiddenSections(), (QStringList{u"Name"_s, u"Color"_s}));
}

// NReverse keeps the order and inverts the checks. After unselect all it checks every row, so
// toggling Name leaves row 1 unchecked and row 0 checked. Escape must then discard all of it.
TEST_F(ColumnSettings, EscapeAndTheListCommandsChangeNothingUnapplied) {
    TSimpleDigest& d = Open();
    // Copies the display fields before the dialog opens, to compare with IsEqual after Escape.
    const TArrayFields before(d.SLFields().DisplayFields());
    Answer<TfmFieldSettings>([](TfmFieldSettings& form) {
        form.nUnSelectAll()->trigger();
        for (int row = 0; row < form.lvField()->count(); ++row)
            EXPECT_EQ(form.lvField()->item(row)->checkState(), Qt::Unchecked);
        form.NReverse()->trigger();
        Toggle(form, u"Name"_s);
        EXPECT_EQ(form.lvField()->item(1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(form.lvField()->item(0)->checkState(), Qt::Checked);
        form.nSelectAll()->trigger();
        Toggle(form, u"Name"_s);
        QTest::keyClick(form.lvField(), Qt::Key_Escape);
    });
    Press(Qt::CTRL | Qt::Key_G);
    EXPECT_TRUE(HiddenSections().isEmpty());
    EXPECT_TRUE(d.SLFields().DisplayFields().IsEqual(before));
}

TEST_F(ColumnSettings, SavingANameWithoutExtensionAddsGrd) {
    Open();
    // The caption and width are set on the grid itself, so the file must hold them as stored
    // values for column 1.
    Grid().Columns()[1].SetTitleCaption(u"Наименование"_s);
    Grid().Columns()[1].SetWidth(150);
    const QString typed = m_dir.filePath(u"layout"_s);
    Answer<TfmFieldSettings>([&](TfmFieldSettings& form) {
        Toggle(form, u"Color"_s); // not applied: not part of the file
        AnswerFile(typed);
        QTest::mouseClick(form.tbtnSave(), Qt::LeftButton);
        QTest::keyClick(form.lvField(), Qt::Key_Escape);
    });
    Press(Qt::CTRL | Qt::Key_G);
    // The dialog appends .grd to the typed name that has no extension.
    const QString saved = typed + u".grd"_s;
    ASSERT_TRUE(QFileInfo::exists(saved));
    const QList<TUiCall> messages = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].Text, u"Колонки сохранены в файле: \r\n"_s + saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The saved bytes match WriteColumnFile for the grid. Color stays visible in them, because the
    // toggle was never applied.
    EXPECT_EQ(data, WriteColumnFile(Grid().Columns()));
    const std::vector<TColumnRecord> columns = ParseColumnFile(data);
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[1].Caption.value_or(QString()), u"Наименование"_s);
    EXPECT_EQ(columns[1].Width.value_or(0), 150);
    EXPECT_TRUE(columns[3].Visible);
}

// The folder does not exist, so the write fails. The result is a single error box, no
// confirmation, and the settings form still open.
TEST_F(ColumnSettings, AFileThatCannotBeWrittenIsReportedWithoutConfirmation) {
    Open();
    Answer<TfmFieldSettings>([&](TfmFieldSettings& form) {
        AnswerFile(m_dir.filePath(u"no-such-folder/layout.grd"_s));
        QTest::mouseClick(form.tbtnSave(), Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());
        QTest::keyClick(form.lvField(), Qt::Key_Escape);
    });
    Press(Qt::CTRL | Qt::Key_G);
    const QList<TUiCall> messages = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].Kind, dkError);
    EXPECT_TRUE(messages[0].Text.startsWith(u"Не удалось записать файл колонок "_s))
        << messages[0].Text.toStdString();
}

// The file names six entries, including ModifiedDate, which the grid lacks, and name, a second
// entry for Name. The result keeps the file's order for fields the grid has and drops
// ModifiedDate. The second Name entry leaves the caption Товар alone. ProductNumber and
// StandardCost, unlisted, follow in grid order.
TEST_F(ColumnSettings, AColumnFileSetsTheColumnsItNamesAndTheOthersFollow) {
    const QString sql = u"select ProductID, Name, ProductNumber, Color, ListPrice, StandardCost "
                        u"from Production.Product"_s;
    TSimpleDigest& d = Open(sql);
    ASSERT_EQ(Grid().Columns().Count(), 6);
    TDBGridColumns four;
    // A file of another grid: a field this one lacks, and one named twice.
    for (const QString& name :
         {u"ListPrice"_s, u"Name"_s, u"Color"_s, u"ModifiedDate"_s, u"ProductID"_s, u"name"_s}) {
        TColumn& column = four.Add();
        column.SetFieldName(name);
        column.SetTitleCaption(name == u"Name"_s ? u"Товар"_s : name);
        column.SetVisible(name != u"Color"_s);
    }
    const QString fileName = m_dir.filePath(u"four.grd"_s);
    SaveColumnsToFile(four, fileName);
    const TArrayFields before(d.SLFields().DisplayFields());

    const QStringList merged = {u"ListPrice"_s, u"Name"_s,          u"Color"_s,
                                u"ProductID"_s, u"ProductNumber"_s, u"StandardCost"_s};
    const auto fieldNames = [](const TDBGridColumns& columns) {
        QStringList names;
        for (int i = 0; i < columns.Count(); ++i)
            names << columns[i].FieldName();
        return names;
    };
    Answer<TfmFieldSettings>([&](TfmFieldSettings& form) {
        AnswerFile(fileName);
        QTest::mouseClick(form.tbtnOpen(), Qt::LeftButton);
        EXPECT_EQ(Captions(form),
                  (QStringList{u"ListPrice"_s, u"Товар"_s, u"Color"_s, u"ProductID"_s,
                               u"ProductNumber"_s, u"StandardCost"_s}));
        // Row 2 is Color, hidden in the file, so its box is unchecked.
        EXPECT_EQ(form.lvField()->item(2)->checkState(), Qt::Unchecked);
        QTest::keyClick(form.lvField(), Qt::Key_Escape);
    });
    Press(Qt::CTRL | Qt::Key_G);
    // The grid shows the file's layout although the dialog was cancelled; the digest's fields
    // change only with OK.
    EXPECT_EQ(fieldNames(Grid().Columns()), merged);
    EXPECT_EQ(Grid().Columns()[1].TitleCaption(), u"Товар"_s);
    EXPECT_EQ(HiddenSections(), QStringList{u"Color"_s});
    EXPECT_TRUE(d.SLFields().DisplayFields().IsEqual(before));

    // A two-column file, then OK: no field doubled or lost, and the layout survives a restart.
    TDBGridColumns two;
    // Lists only two fields, which move to the front while the other four keep the order the grid
    // already had.
    for (const QString& name : {u"StandardCost"_s, u"ProductNumber"_s})
        two.Add().SetFieldName(name);
    const QString twoName = m_dir.filePath(u"two.grd"_s);
    SaveColumnsToFile(two, twoName);
    ShowDigest();
    Answer<TfmFieldSettings>([&](TfmFieldSettings& form) {
        AnswerFile(twoName);
        QTest::mouseClick(form.tbtnOpen(), Qt::LeftButton);
        QTest::keyClick(form.lvField(), Qt::Key_Return);
    });
    Press(Qt::CTRL | Qt::Key_G);
    const QStringList reordered = {u"StandardCost"_s, u"ProductNumber"_s, u"ListPrice"_s,
                                   u"Name"_s,         u"Color"_s,         u"ProductID"_s};
    EXPECT_EQ(fieldNames(Grid().Columns()), reordered);
    QStringList displayNames;
    // Once Return accepts the dialog, the display fields follow the grid's new order.
    for (const auto& field : d.SLFields().DisplayFields())
        displayNames << field->Name();
    EXPECT_EQ(displayNames, reordered);
    QBuffer stored;
    stored.open(QIODevice::ReadWrite);
    d.SLFields().DisplayFields().SaveToStream(stored);
    // Given the stored display fields, a new digest over the same query rebuilds the order, the
    // Товар caption at column 3 and the hidden Color.
    TSimpleDigest& again = MakeDigest(nullptr, sql);
    stored.seek(0);
    again.SLFields().DisplayFields().LoadFromStream(stored);
    again.ApplyFields();
    again.Reload(true);
    EXPECT_EQ(fieldNames(Grid().Columns()), reordered);
    EXPECT_EQ(Grid().Columns()[3].TitleCaption(), u"Товар"_s);
    EXPECT_EQ(HiddenSections(), QStringList{u"Color"_s});

    // A damaged file: a clear error, and the grid keeps the columns it has.
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Cutting 9 bytes off the end makes the six-entry file unreadable.
    file.resize(file.size() - 9);
    file.close();
    ShowDigest();
    Answer<TfmFieldSettings>([&](TfmFieldSettings& form) {
        AnswerFile(fileName);
        QTest::mouseClick(form.tbtnOpen(), Qt::LeftButton);
        // The list still holds all six fields after the failed load.
        EXPECT_EQ(form.lvField()->count(), 6);
        QTest::keyClick(form.lvField(), Qt::Key_Return);
    });
    Press(Qt::CTRL | Qt::Key_G);
    const QList<TUiCall> errors = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Kind, dkError);
    EXPECT_TRUE(errors[0].Text.startsWith(u"Ошибка чтения файла колонок: "_s))
        << errors[0].Text.toStdString();
    // After the error and Return, the grid keeps its order and the restarted digest's fields keep
    // their captions.
    EXPECT_EQ(fieldNames(Grid().Columns()), reordered);
    EXPECT_EQ(again.SLFields().DisplayFields().Item(3)->DisplayName(), u"Товар"_s);
}

} // namespace
