// The frame's dialogs run in real modal loops: whichever way one closes, the grid has the focus
// again and the next key of the frame works at once.
#include "DigestDialogsFixture.h"
#include "browser/FrameDigest.h"
#include "browser/QtUserInterface.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

using DialogFocus = DigestDialogsFixture;

TEST_F(DialogFocus, AfterEveryDialogTheGridHasTheKeys) {
    TSimpleDigest& d = ShowStandardDigest();
    QWidget* grid = d.Frame()->Grid();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    TQtUserInterface screen;
    TUserInterfaceInstaller installer(screen);

    struct Case {
        const char* What;
        QKeyCombination Key;
        QString Title;
    };
    // Each key goes where the focus is, as a user's key does: the sequence only goes on when
    // the previous dialog gave the keys back.
    const Case cases[] = {
        {"find", Qt::CTRL | Qt::Key_F, u"Поиск"_s},
        {"insert", Qt::CTRL | Qt::Key_I, u"Добавление нового элемента"_s},
        {"sort", Qt::CTRL | Qt::Key_S, u"Условия сортировки"_s},
        {"column settings", Qt::CTRL | Qt::Key_G, {}},
        {"go-to", Qt::CTRL | Qt::Key_L, u"Переход на запись"_s},
        {"edit", Qt::CTRL | Qt::Key_U, u"Редактирование"_s},
        {"row limit", Qt::CTRL | Qt::Key_T, {}},
        {"find again", Qt::CTRL | Qt::Key_F, u"Поиск"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QStringList opened;
        QTimer::singleShot(0, [&opened] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            opened << dialog->windowTitle();
            QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(target, Qt::Key_Escape);
        });
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "the keys went nowhere";
        QTest::keyClick(focus, c.Key.key(), c.Key.keyboardModifiers());
        Settle();
        ASSERT_EQ(opened.size(), 1) << "the key opened no dialog";
        if (!c.Title.isEmpty()) {
            EXPECT_EQ(opened[0], c.Title);
        }
        EXPECT_EQ(QApplication::activeWindow(), d.HostForm());
        EXPECT_EQ(QApplication::focusWidget(), grid);
    }
}

} // namespace
} // namespace Digest::Testing
