#include "dialogs/MaskEdit.h"

#include "core/ScriptedUserInterface.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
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

// Every way text can enter a masked editor goes through the mask: raw text put around or into
// a date range would reach the criteria.
TEST_F(MaskEditTest, EveryInputPathGoesThroughTheMask) {
    const QString mask = u"с !99.99.9999 по !99.99.9999;1;_"_s;
    const QString start = u"с 01.01.2024 по 31.12.2024"_s;
    const QString raw = u"hello 0 world"_s;
    // What the mask makes of the raw text pasted at the caret (after "с 01.0"): no letter gets
    // in and every literal stays in place.
    const TEditMask editMask(mask);
    QString expected = start;
    int caret = 7;
    editMask.PasteText(expected, caret, raw);
    ASSERT_EQ(editMask.FormatText(editMask.TextOf(expected)), expected);
    ASSERT_NE(expected, start);
    const auto reset = [&] {
        m_editor.SetEditMask(mask);
        m_editor.SetText(start);
        m_editor.setCursorPosition(7);
        m_editor.setFocus();
    };
    const auto clickPoint = [&](int position) {
        m_editor.setCursorPosition(position);
        return m_editor.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    };
    QClipboard* clipboard = QApplication::clipboard();

    struct Path {
        const char* Name;
        std::function<void()> Enter;
    };
    const Path paths[] = {
        {"Ctrl+V",
         [&] {
             clipboard->setText(raw);
             QTest::keyClick(&m_editor, Qt::Key_V, Qt::ControlModifier);
         }},
        {"Shift+Insert",
         [&] {
             clipboard->setText(raw);
             QTest::keyClick(&m_editor, Qt::Key_Insert, Qt::ShiftModifier);
         }},
        {"context menu",
         [&] {
             clipboard->setText(raw);
             QTimer::singleShot(0, [] {
                 auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 ASSERT_NE(menu, nullptr);
                 for (QAction* action : menu->actions())
                     if (action->text().remove(u'&') == u"Paste"_s)
                         action->trigger();
                 menu->close();
             });
             const QPoint at = clickPoint(7);
             QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_editor.mapToGlobal(at));
             QApplication::sendEvent(&m_editor, &event);
         }},
        {"drop",
         [&] {
             QMimeData data;
             data.setText(raw);
             const QPoint at = clickPoint(7);
             m_editor.setCursorPosition(0);
             QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
             QApplication::sendEvent(&m_editor, &enter);
             QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
             QApplication::sendEvent(&m_editor, &drop);
             EXPECT_EQ(drop.isAccepted(), !m_editor.isReadOnly());
         }},
        {"input method",
         [&] {
             QInputMethodEvent preedit(u"hel"_s, {});
             QApplication::sendEvent(&m_editor, &preedit);
             QInputMethodEvent commit;
             commit.setCommitString(raw);
             QApplication::sendEvent(&m_editor, &commit);
         }},
        {"middle click",
         [&] {
             // The offscreen platform has no selection clipboard: then the click must change
             // nothing, and the entry it uses on X11 is driven directly.
             const QPoint at = clickPoint(7);
             if (clipboard->supportsSelection()) {
                 clipboard->setText(raw, QClipboard::Selection);
                 QTest::mouseClick(&m_editor, Qt::MiddleButton, {}, at);
                 return;
             }
             QTest::mouseClick(&m_editor, Qt::MiddleButton, {}, at);
             EXPECT_EQ(m_editor.EditText(), start);
             m_editor.setCursorPosition(7);
             m_editor.InsertText(raw);
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.Name);
        reset();
        path.Enter();
        EXPECT_EQ(m_editor.EditText(), expected);
        // Undo and redo would bring back the line editor's raw history.
        for (const QKeySequence::StandardKey key : {QKeySequence::Undo, QKeySequence::Redo}) {
            QTest::keySequence(&m_editor, key);
            EXPECT_EQ(m_editor.EditText(), expected);
        }
    }

    // A read-only editor takes nothing in by any of them.
    for (const Path& path : paths) {
        SCOPED_TRACE(path.Name);
        reset();
        m_editor.setReadOnly(true);
        // Driven directly, the middle click's entry would take what a program gives it.
        if (std::string(path.Name) != "middle click" || clipboard->supportsSelection())
            path.Enter();
        EXPECT_EQ(m_editor.EditText(), start);
        m_editor.setReadOnly(false);
    }
}

} // namespace
} // namespace Digest
