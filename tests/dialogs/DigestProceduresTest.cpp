// The ready-made procedures as a user of a visual digest meets them: the key generator behind the
// insert dialog and the range dialog behind a date criterion of the find dialog.
#include "DialogFixture.h"
#include "DigestDialogsFixture.h"
#include "browser/FrameDigest.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/DialogControls.h"
#include "dialogs/EnterDateTime.h"
#include "dialogs/MaskEdit.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

using DigestProcedures = DigestDialogsFixture;

const QString Reversed =
    u"Неправильно указан временной диапазон.\r\nНеобходимо поменять указанные значения местами"_s;

// The "..." button of the field captioned Caption.
QToolButton* InputButton(TfmChange& form, const QString& caption) {
    const QLabel* label = FieldLabel(form, caption);
    return label ? form.PanelMain()->findChild<QToolButton*>(u"InputButton"_s +
                                                             QString::number(ControlTag(label)))
                 : nullptr;
}

TEST_F(DigestProcedures, InsertTakesTheKeyFromTheGeneratorAndStandsOnTheNewRow) {
    Exec(u"create table Production.Sheet (SheetID int not null primary key, Title nvarchar(50) "
         u"not null)"_s);
    TSimpleDigest& d = MakeDigest(nullptr, u"select * from Production.Sheet order by SheetID"_s,
                                  u"Production.Sheet"_s);
    EXPECT_FALSE(d.GetWarnings().contains(u"ProcInput"_s)) << d.GetWarnings().toStdString();
    d.SetDialogs(d.StandardDialogs());
    d.Reload(true);
    ShowDigest();

    for (const QString& title : {u"Первый"_s, u"Второй"_s}) {
        AnswerForm([title](TfmChange& form) {
            // The key is not shown: the generator gives it.
            EXPECT_FALSE(Label(form, u"SheetID"_s)->isVisible());
            Retype(Editor(form, u"Title"_s), title);
            PressEnter(form);
        });
        Press(Qt::CTRL | Qt::Key_I);
    }
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(u'\n').toStdString();
    EXPECT_EQ(Scalar(u"select count(*) from Production.Sheet where SheetID = 1 and Title = "
                     u"N'Первый'"_s),
              u"1"_s);
    EXPECT_EQ(Scalar(u"select Title from Production.Sheet where SheetID = 2"_s), u"Второй"_s);
    EXPECT_TRUE(d.LastChangeSQL().startsWith(
        u"insert into Production.Sheet (SheetID, Title) values (2,N'Второй')"_s))
        << d.LastChangeSQL().toStdString();
    EXPECT_EQ(d.Query()->FieldByName(u"SheetID"_s).AsString(), u"2"_s)
        << "the grid stands on the new row";
}

TEST_F(DigestProcedures, FindByADateRangeFromTheRangeDialog) {
    TSimpleDigest& d = ShowStandardDigest(
        u"select ProductID, Name, SellStartDate from Production.Product order by ProductID"_s);
    for (const auto& field : d.SLFields().FindFields()) {
        // The find dialog takes columns that are NOT NULL as required criteria: not wanted here.
        field->SetNecessary(false);
        if (field->Name().endsWith(u"SellStartDate"_s))
            field->SetProcMode(modeUserWithEdit);
    }
    const QString reversed = u"с 31.12.2002 23:59:59 по 01.01.2002 00:00:00"_s;

    // A reversed range is refused, and the dialog comes back with the text as typed.
    AnswerForm([](TfmChange& form) {
        Retype(Editor(form, u"SellStartDate"_s), u"3112200223595901012002000000"_s);
        PressEnter(form);
    });
    AnswerForm([&](TfmChange& form) {
        EXPECT_EQ(Shown(Editor(form, u"SellStartDate"_s)), reversed);
        QTest::mouseClick(InputButton(form, u"SellStartDate"_s), Qt::LeftButton);
        EXPECT_EQ(Shown(Editor(form, u"SellStartDate"_s)),
                  u"с 01.01.2002 00:00:00 по 31.12.2002 23:59:59"_s);
        PressEnter(form);
    });
    // The range dialog opens on the ends the editor holds; the user swaps them.
    m_ui.AnswerModal([](QObject* dialog) {
        auto* form = qobject_cast<TfmEnterDateTime*>(dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return mrNone;
        form->show();
        EXPECT_EQ(form->edFromTime()->EditText(), u"31.12.2002 23:59:59"_s);
        EXPECT_EQ(form->edToTime()->EditText(), u"01.01.2002 00:00:00"_s);
        Retype(form->edFromTime(), u"01012002000000"_s);
        Retype(form->edToTime(), u"31122002235959"_s);
        QTest::mouseClick(form->BitBtn1(), Qt::LeftButton);
        form->hide();
        return static_cast<TModalResult>(form->result());
    });
    Press(Qt::CTRL | Qt::Key_F);

    EXPECT_EQ(Shown(),
              QStringList{u"Неправильно задано значение поля SellStartDate\r\n"_s + Reversed});
    const QString expected = Scalar(u"select count(*) from Production.Product where SellStartDate "
                                    u"between '2002-01-01T00:00:00' and '2002-12-31T23:59:59'"_s);
    ASSERT_GT(expected.toInt(), 0);
    EXPECT_LT(expected.toInt(), Products);
    EXPECT_EQ(d.Query()->RecordCount(), expected.toInt()) << d.LastSelect().toStdString();
    for (d.Query()->First(); !d.Query()->Eof(); d.Query()->Next())
        EXPECT_EQ(d.Query()->FieldByName(u"SellStartDate"_s).AsDateTime().date().year(), 2002);
}

} // namespace
} // namespace Digest::Testing
