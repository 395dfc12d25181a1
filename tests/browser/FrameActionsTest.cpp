// The frame's design: its actions, speed buttons and popup menu, and how they follow each other.
#include "FrameFixture.h"
#include "widgets/ImageList.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

using FrameActions = FrameFixture;

// The cases follow TFrameAction order, so cases[i] is checked against TFrameAction(i); the size
// check before the loop keeps the table and FrameActionCount in step.
TEST_F(FrameActions, EachActionHasItsCaptionHintImageAndShortcut) {
    struct Case {
        const char* name;
        const char* caption;
        const char* hint;
        int image;
        const char* shortcut;
    };
    const Case cases[] = {
        {"actApplay", "", "Принять", 17, "Ctrl+Q"},
        {"actInsert", "", "Добавить запись", 2, "Ctrl+I"},
        {"actDelete", "", "Удалить запись", 0, "Ctrl+D"},
        {"actUpdate", "", "Редактировать запись", 20, "Ctrl+U"},
        {"actGroupUpdate", "", "Групповое редактирование выделенных записей", 18, "Ctrl+Alt+U"},
        {"actFind", "", "Задать критерии отбора", 10, "Ctrl+F"},
        {"actSort", "", "Задать критерии сортировки", 8, "Ctrl+S"},
        {"actClear", "", "Отменить условия поиска и сортировки", 15, "Ctrl+Alt+C"},
        {"actSelectAll", "", "Отметить все записи", 13, "Ctrl+A"},
        {"actUnSelectAll", "", "Отменить пометку записей", 12, "Ctrl+Z"},
        {"actCount", "", "Подсчитать кол-во записей", 6, "Ctrl+H"},
        {"actClose", "", "Выход (ESC)", 4, ""},
        {"actLocate", "Переход", "Переход на запись", 24, "Ctrl+L"},
        {"actSelectOne", "actSelectOne", "", -1, "Ins"},
        {"actShowRequest", "actShowRequest", "", -1, "Ctrl+M"},
        {"actSetTopCount", "Кол-во отображаемых записей", "Установить кол-во отображаемых записей",
         -1, "Ctrl+T"},
        {"actWarnings", "Список возможных ошибок", "", -1, "Ctrl+W"},
        {"actSetColumns", "Настройка колонок", "Установить порядок колонок", -1, "Ctrl+G"},
        {"actReload", "Перезагрузить справочник", "Повторно открыть справочник", -1, "Ctrl+R"},
        {"actDeleteSL", "Удалить настройки", "", -1, "Ctrl+Alt+Q"},
        {"actFindSelected", "Отбор помеченных записей", "", -1, ""},
        {"nExtSLInfo", "Расширенная информация ", "", -1, "Ctrl+Alt+I"},
    };
    ASSERT_EQ(std::size(cases), size_t(FrameActionCount));
    for (int i = 0; i < FrameActionCount; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        QAction* action = m_frame->Actions().FindAction(QString::fromUtf8(c.name));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action, m_frame->Action(TFrameAction(i)));
        EXPECT_EQ(action->text(), QString::fromUtf8(c.caption));
        // An empty hint is not checked, since QAction reports its text as the tooltip when none is
        // set.
        if (*c.hint) {
            EXPECT_EQ(action->toolTip(), QString::fromUtf8(c.hint));
        }
        // A negative image means no icon; otherwise the icon must be the same image from the dmSL
        // image list, compared by cache key.
        if (c.image < 0) {
            EXPECT_TRUE(action->icon().isNull());
        } else {
            EXPECT_EQ(action->icon().cacheKey(), dmSL().Image(c.image).cacheKey());
        }
        // An empty shortcut string gives an empty key sequence, so actions without a shortcut are
        // checked too.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(c.shortcut)));
        // faDeleteSL is the one action hidden at design; its menu item N8 is hidden along with it,
        // as the last test shows.
        EXPECT_EQ(action->isVisible(), i != faDeleteSL) << "only actDeleteSL is hidden at design";
    }
}

// The first FrameButtonCount actions each have a button named btn plus the action's name; button i
// sits at x 10 + 30 * i, so Close, the twelfth, is at 340.
TEST_F(FrameActions, TwelveSpeedButtonsStandInARowBoundToTheirActions) {
    const char* names[] = {"Applay", "Insert", "Delete",    "Update",      "GroupUpdate", "Find",
                           "Sort",   "Clear",  "SelectAll", "UnSelectAll", "Count",       "Close"};
    ASSERT_EQ(std::size(names), size_t(FrameButtonCount));
    for (int i = 0; i < FrameButtonCount; ++i) {
        const QString name = QString::fromUtf8(names[i]);
        SCOPED_TRACE(names[i]);
        QToolButton* button = m_frame->FindButton(u"btn"_s + name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button, m_frame->Button(TFrameAction(i)));
        EXPECT_EQ(button->defaultAction(), m_frame->Actions().FindAction(u"act"_s + name));
        EXPECT_EQ(button->geometry(), QRect(10 + 30 * i, 4, 23, 22));
        // The button takes its tooltip from its default action.
        EXPECT_EQ(button->toolTip(), button->defaultAction()->toolTip());
    }
    EXPECT_EQ(m_frame->ButtonsPanel()->height(), 30);
    EXPECT_EQ(m_frame->FastLocateBar()->height(), 44);
    EXPECT_EQ(m_frame->StatusBar()->height(), 19);
    // The grid starts at y 74, below the 30-high buttons panel and the 44-high locate bar.
    EXPECT_EQ(Grid().mapTo(m_frame.get(), QPoint(0, 0)).y(), 74) << "under both bars";
    EXPECT_EQ(m_frame->FastFindButton()->geometry(), QRect(0, 16, 23, 22));
    EXPECT_EQ(m_frame->FastFindButton()->toolTip(),
              u"Отбор записей в соотствии с заданными критериями"_s);
}

// Items marked as not shown stay in the menu list in their place and are only hidden; N1 and N5
// have empty captions.
TEST_F(FrameActions, PopupMenuKeepsItsOrderAndHidesTheKeyboardOnlyItems) {
    struct Item {
        const char* name;
        const char* caption;
        bool shown;
    };
    const Item items[] = {
        {"actOk1", "Принять", true},
        {"actInsert1", "Добавить", true},
        {"actDelete1", "Удалить", true},
        {"actUpdate1", "Изменить", true},
        {"N3", "Групповое редактирование", true},
        {"actFind1", "Поиск", true},
        {"N7", "Переход", false},
        {"actSort1", "Сортировка", true},
        {"N4", "Сброс условий", true},
        {"actSelectAll1", "Пометить все", true},
        {"actUnselectAll1", "Снять пометку", true},
        {"actRecordCount1", "Кол-во записей", true},
        {"N10", "Отбор помеченных записей", true},
        {"N6", "Перезагрузить справочник", true},
        {"N1", "", true},
        {"N2", "Настройка колонок", true},
        {"N9", "Кол-во отображаемых записей", true},
        {"N8", "Удалить настройки", false},
        {"N5", "", true},
        {"actShowRequest1", "actShowRequest", false},
        {"actSelectOne1", "actSelectOne", false},
        {"actWarnings1", "Список возможных ошибок", false},
        {"nExtSLInfo", "Расширенная информация ", false},
    };
    const QList<QAction*>& menu = m_frame->Actions().MenuItems();
    // The size is checked first, so the indexed loop cannot run past the items table.
    ASSERT_EQ(menu.size(), qsizetype(std::size(items)));
    // The popup holds exactly the MenuItems list, in the same order.
    EXPECT_EQ(m_frame->PopupMenu()->actions(), menu);
    for (qsizetype i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(items[i].name);
        EXPECT_EQ(menu[i]->objectName(), QString::fromUtf8(items[i].name));
        // Only the part before the tab is compared, because an item's text carries its action's
        // shortcut after a tab, as the check below shows.
        EXPECT_EQ(menu[i]->text().section(u'\t', 0, 0), QString::fromUtf8(items[i].caption));
        EXPECT_EQ(menu[i]->isVisible(), items[i].shown);
    }
    EXPECT_EQ(m_frame->Actions().FindMenuItem(u"actFind1"_s)->text(), u"Поиск\tCtrl+F"_s)
        << "the action's shortcut is shown beside the item";

    // A right click on the grid opens the menu there.
    const QPoint cell = Grid().visualRect(Grid().model()->index(2, 1)).center();
    // The event goes straight to the grid's viewport, at the centre of the cell in row 2, column
    // 1, given in viewport and in screen coordinates.
    QContextMenuEvent click(QContextMenuEvent::Mouse, cell, Grid().viewport()->mapToGlobal(cell));
    QApplication::sendEvent(Grid().viewport(), &click);
    EXPECT_TRUE(m_frame->PopupMenu()->isVisible());
    // Closed so that the open menu does not outlive the test.
    m_frame->PopupMenu()->close();
}

// An action's enabled and visible states carry over to its button and menu item, and a disabled or
// hidden action does not answer its shortcut.
TEST_F(FrameActions, ButtonMenuItemAndShortcutFollowTheirAction) {
    QAction* insert = m_frame->Action(faInsert);
    QAction* item = m_frame->Actions().FindMenuItem(u"actInsert1"_s);

    insert->setEnabled(false);
    EXPECT_FALSE(m_frame->Button(faInsert)->isEnabled());
    EXPECT_FALSE(item->isEnabled());
    Press(Qt::CTRL | Qt::Key_I);
    EXPECT_TRUE(m_dialogs.m_runs.isEmpty()) << "a disabled operation ignores its key";

    // The action is enabled again before it is hidden, so the ignored key comes from hiding alone.
    insert->setEnabled(true);
    insert->setVisible(false);
    EXPECT_TRUE(m_frame->Button(faInsert)->isHidden());
    EXPECT_FALSE(item->isVisible());
    Press(Qt::CTRL | Qt::Key_I);
    EXPECT_TRUE(m_dialogs.m_runs.isEmpty()) << "a hidden operation ignores its key";

    insert->setVisible(true);
    EXPECT_FALSE(m_frame->Button(faInsert)->isHidden());
    EXPECT_TRUE(item->isVisible());
    // Triggering the menu item runs the insert dialog, just as the action would.
    item->trigger();
    EXPECT_EQ(m_dialogs.m_runs, QList<TDigestDialogKind>{ddInsert}) << "the item runs the action";

    // Showing the settings action shows its item, which is hidden only while the action is.
    m_frame->Action(faDeleteSL)->setVisible(true);
    EXPECT_TRUE(m_frame->Actions().FindMenuItem(u"N8"_s)->isVisible());
}

} // namespace
