#include "dialogs/MaskEdit.h"

#include "core/ScriptedUserInterface.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

namespace Digest {
namespace {

using namespace Qt::StringLiterals;

class MaskEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_editor.show();
        m_editor.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_editor));
        m_editor.setFocus();
    }

    TScriptedUserInterface m_ui;
    TUserInterfaceInstaller m_installer{m_ui};
    TMaskEdit m_editor;
};

TEST_F(MaskEditTest, KeysFillTheDateMask) {
    m_editor.SetEditMask(u"!99.99.9999;1;_"_s);
    EXPECT_EQ(m_editor.EditText(), u"__.__.____"_s);
    EXPECT_EQ(m_editor.Text(), u"  .  .    "_s);

    QTest::keyClicks(&m_editor, u"1203"_s);
    EXPECT_EQ(m_editor.EditText(), u"12.03.____"_s);
    // Letters do not fit; the editor beeps and keeps its text.
    QTest::keyClicks(&m_editor, u"x"_s);
    EXPECT_EQ(m_editor.EditText(), u"12.03.____"_s);
    EXPECT_EQ(m_ui.CallsOf(ucBeep).size(), 1);
    QTest::keyClicks(&m_editor, u"2024"_s);
    EXPECT_EQ(m_editor.Text(), u"12.03.2024"_s);

    QTest::keyClick(&m_editor, Qt::Key_Backspace);
    QTest::keyClick(&m_editor, Qt::Key_Backspace);
    EXPECT_EQ(m_editor.EditText(), u"12.03.20__"_s);
    EXPECT_EQ(m_editor.Text(), u"12.03.20  "_s);

    // Typing over a selection empties it first.
    m_editor.selectAll();
    QTest::keyClicks(&m_editor, u"7"_s);
    EXPECT_EQ(m_editor.EditText(), u"7_.__.____"_s);

    m_editor.setCursorPosition(3);
    QTest::keyClick(&m_editor, Qt::Key_Delete);
    QTest::keyClicks(&m_editor, u"0"_s);
    EXPECT_EQ(m_editor.EditText(), u"7_.0_.____"_s);

    m_editor.Clear();
    EXPECT_EQ(m_editor.EditText(), u"__.__.____"_s);
}

TEST_F(MaskEditTest, PasteGoesThroughTheMask) {
    m_editor.SetEditMask(u"!99:99:99;1;_"_s);
    QApplication::clipboard()->setText(u"1a2:30"_s);
    m_editor.setCursorPosition(0);
    QTest::keySequence(&m_editor, QKeySequence::Paste);
    EXPECT_EQ(m_editor.EditText(), u"12:30:__"_s);
}

TEST_F(MaskEditTest, ChangingTheMaskKeepsTheText) {
    m_editor.SetText(u"01.02.2003"_s);
    EXPECT_FALSE(m_editor.IsMasked());
    m_editor.SetEditMask(u"!99.99.9999;1;_"_s);
    EXPECT_EQ(m_editor.EditText(), u"01.02.2003"_s);
    m_editor.SetEditMask({});
    EXPECT_EQ(m_editor.Text(), u"01.02.2003"_s);
}

TEST_F(MaskEditTest, WithoutMaskOrReadOnly) {
    QTest::keyClicks(&m_editor, u"abc"_s);
    QTest::keyClick(&m_editor, Qt::Key_Backspace);
    EXPECT_EQ(m_editor.Text(), u"ab"_s);

    m_editor.SetEditMask(u"!99.99.9999;1;_"_s);
    m_editor.setReadOnly(true);
    QTest::keyClicks(&m_editor, u"12"_s);
    QTest::keyClick(&m_editor, Qt::Key_Backspace);
    EXPECT_EQ(m_editor.EditText(), u"__.__.____"_s);
}

} // namespace
} // namespace Digest
