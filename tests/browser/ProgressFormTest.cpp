/*
 * Checks the progress form while a scripted user interface answers its questions. The fixture
 * makes m_ui the current interface before the form is built, then sets 5000 records in all, marks
 * 10 as processed and shows the form. The tests check the layout and both counts, and that the
 * Cancel button, close() and Escape all ask one confirmation. Only an mrOk answer hides the form
 * and sets Cancelled. The last test checks that destroying the form asks nothing.
 */
#include "browser/ProgressForm.h"

#include "core/ScriptedUserInterface.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Digest;

namespace {

class ProgressFormTest : public ::testing::Test {
protected:
    // SetUp runs after the members are built, so the counts are set on a form that already exists
    // under the installed interface.
    void SetUp() override {
        m_form.SetAllCount(5000);
        m_form.SetProcCount(10);
        m_form.show();
    }

    // Members are built in declaration order and destroyed in reverse. So the interface exists
    // before the installer, the installer before the form, and the form is gone before the
    // installer is destroyed.
    TScriptedUserInterface m_ui;
    TUserInterfaceInstaller m_install{m_ui};
    TfmProgress m_form;
};

} // namespace

TEST_F(ProgressFormTest, ShowsTheCountsAndTheGauge) {
    EXPECT_EQ(m_form.windowTitle(), QStringLiteral("Пометка записей"));
    EXPECT_EQ(m_form.size(), QSize(402, 125));
    EXPECT_FALSE(m_form.isModal());
    EXPECT_EQ(m_form.lblAllCount()->text(), QStringLiteral("5000"));
    EXPECT_EQ(m_form.lblProcCount()->text(), QStringLiteral("10"));
    // The gauge's maximum comes from the all count and its value from the processed count.
    EXPECT_EQ(m_form.GaugeProc()->maximum(), 5000);
    EXPECT_EQ(m_form.GaugeProc()->value(), 10);
    EXPECT_EQ(m_form.btnCancel()->text(), QStringLiteral("Прервать"));
    EXPECT_EQ(m_form.btnCancel()->geometry(), QRect(160, 96, 75, 25));
    auto* done = m_form.findChild<QLabel*>(QStringLiteral("Label1"));
    auto* total = m_form.findChild<QLabel*>(QStringLiteral("Label3"));
    ASSERT_TRUE(done && total);
    EXPECT_EQ(done->text(), QStringLiteral("Выполнено"));
    EXPECT_EQ(total->text(), QStringLiteral("Всего"));
    EXPECT_TRUE(m_form.lblProcCount()->font().bold());
    EXPECT_EQ(m_form.lblProcCount()->font().pixelSize(), 16);
    EXPECT_FALSE(m_form.Cancelled());

    // A new processed count updates the label and the gauge together.
    m_form.SetProcCount(4999);
    EXPECT_EQ(m_form.lblProcCount()->text(), QStringLiteral("4999"));
    EXPECT_EQ(m_form.GaugeProc()->value(), 4999);
}

TEST_F(ProgressFormTest, InterruptIsConfirmedFirst) {
    // The answer is set before the click that makes the form ask its question.
    m_ui.AnswerMessage(mrCancel);
    QTest::mouseClick(m_form.btnCancel(), Qt::LeftButton);
    // With mrCancel the form stays shown and is not cancelled.
    EXPECT_TRUE(m_form.isVisible());
    EXPECT_FALSE(m_form.Cancelled());

    m_ui.AnswerMessage(mrOk);
    QTest::mouseClick(m_form.btnCancel(), Qt::LeftButton);
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_TRUE(m_form.Cancelled());

    // Both clicks asked the same question, as a confirmation with OK and Cancel buttons.
    const auto questions = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(questions.size(), 2);
    for (const TUiCall& q : questions) {
        EXPECT_EQ(q.Text, QStringLiteral("Прервать обработку"));
        EXPECT_EQ(q.Kind, dkConfirmation);
        EXPECT_EQ(q.Buttons, (TDialogButtons{dbOK, dbCancel}));
    }
}

TEST_F(ProgressFormTest, ClosingTheWindowAsksTheSameQuestion) {
    m_ui.AnswerMessage(mrCancel);
    // close() returns false when the answer refuses the close.
    EXPECT_FALSE(m_form.close());
    EXPECT_TRUE(m_form.isVisible());
    m_ui.AnswerMessage(mrOk);
    // Escape is a close request too and gets the same question as the button.
    QTest::keyClick(&m_form, Qt::Key_Escape);
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_TRUE(m_form.Cancelled());
    // One question for close() and one for Escape.
    EXPECT_EQ(m_ui.CallsOf(ucMessageBox).size(), 2);
}

TEST_F(ProgressFormTest, FreeingTheWindowAsksNothing) {
    {
        // A second form with no answer set; showing and destroying it must record no calls and no
        // failures.
        TfmProgress form;
        form.show();
    }
    EXPECT_TRUE(m_ui.Calls().isEmpty());
    EXPECT_TRUE(m_ui.Failures().isEmpty());
}
