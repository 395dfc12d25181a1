/*
 * Drives the two-list field selector through its own controls, as a user would, and checks where
 * items end up. A fixture installs a scripted user interface before each test, and Make builds the
 * selector as a shown top-level dialog. TearDown frees the form before the installer and then
 * fails the test if the scripted interface recorded any failures. Helpers click tool buttons,
 * double-click rows with real mouse events, and send drag-enter and drop events built from a
 * list's own drag data. Results are read through captions, the text each control displays, current
 * rows and the recorded interface calls. Two fixture-free tests cover a selector embedded in a
 * host form and its lifetime.
 */
#include "lists/SelectLists.h"

#include "core/ScriptedUserInterface.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

// A selector shown as a dialog of its own, the scripted user interface installed.
class SelectListsTest : public ::testing::Test {
protected:
    // Installed before any form exists, so every message a form raises during the test lands in
    // m_ui, where Calls and Failures read it.
    void SetUp() override { m_installer = std::make_unique<TUserInterfaceInstaller>(m_ui); }
    void TearDown() override {
        // The form is freed while the scripted interface is still installed. Only then is the
        // installer removed and the recorded failures checked, printed one per line.
        m_form.reset();
        m_installer.reset();
        EXPECT_TRUE(m_ui.Failures().isEmpty()) << m_ui.Failures().join(u'\n').toStdString();
    }

    // The left list is always a plain list box; the caller picks the right one. Captions pair with
    // the leading idents, and any ident without a caption keeps itself as its caption. A second
    // call replaces and frees the previous form. The wait for exposure lets later mouse and key
    // events reach a mapped viewport.
    TfmSelectLists& Make(const QStringList& idents, TmyListKind right = lkListView,
                         const QStringList& captions = {}) {
        m_form = std::make_unique<TfmSelectLists>(nullptr, lkListBox, right, captions, idents);
        m_form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
        return *m_form;
    }
    TmyList& Left() { return m_form->LeftList(); }
    TmyList& Right() { return m_form->RightList(); }
    void Click(TfmSelectLists::TButton button) { m_form->ToolButton(button)->click(); }
    // Double-clicks the row of a list's control, as a user does.
    static void DoubleClickRow(TmyList& list, int row) {
        // The last column is used because a list view may show more than one column, and Shown
        // reads captions from the same column.
        QAbstractItemView* view = list.Control();
        const QRect rect =
            view->visualRect(view->model()->index(row, view->model()->columnCount() - 1));
        // The plain click first makes the row current and selected, as the first press of a real
        // double click does.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Reads what the control displays, in view order, so it reflects a sort the list applied.
    // Captions gives the list's own item order instead.
    static QStringList Shown(const TmyList& list) {
        QStringList texts;
        const QAbstractItemModel* model = list.Control()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, model->columnCount() - 1).data().toString();
        return texts;
    }
    // Sends a drop made from Source's control onto Target's control at Point.
    static bool Drop(TmyList& target, const TmyList& source, const QPoint& point) {
        // The payload the source list would hand to a real drag. It is owned here and outlives
        // both events, which only point at it.
        const std::unique_ptr<QMimeData> data = TmyList::DragData(source);
        QWidget* viewport = target.Control()->viewport();
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                              {});
        QApplication::sendEvent(viewport, &enter);
        // A refused drag-enter means a real drag would never drop here, so the drop event is not
        // sent and false reports the refusal.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        {});
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }

    // Declared first, so it is destroyed last, after the installer and form that use it.
    TScriptedUserInterface m_ui;
    std::unique_ptr<TUserInterfaceInstaller> m_installer;
    // The form under test; Make replaces it, and TearDown frees it first.
    std::unique_ptr<TfmSelectLists> m_form;
};

TEST_F(SelectListsTest, CreationTakesCaptionsWhereGivenAndSortsTheLeftList) {
    TfmSelectLists& form = Make({u"c"_s, u"a"_s, u"b"_s}, lkListView, {u"Цена"_s, u"Артикул"_s});
    // Worked example: idents c, a, b with two captions give c the first caption and a the second,
    // while b keeps its ident.
    EXPECT_EQ(form.SourceList().Captions(), (QStringList{u"Цена"_s, u"Артикул"_s, u"b"_s}));
    // Cyrillic first, as a Russian reader orders them.
    EXPECT_EQ(Shown(Left()), (QStringList{u"Артикул"_s, u"Цена"_s, u"b"_s}));
    // Only the left list starts sorted; the right list keeps the order items arrive in.
    EXPECT_EQ(Left().SortKind(), skAlphabetical);
    EXPECT_EQ(Right().SortKind(), skNone);
    EXPECT_EQ(Left().Control()->objectName(), u"VisualList1"_s);
    EXPECT_EQ(Right().Control()->objectName(), u"VisualList2"_s);
    EXPECT_EQ(Left().ActionsMenu()->objectName(), u"pmVisualListActionsMenu1"_s);
    EXPECT_TRUE(Left().MenuAction(TmyList::miAlphabetical)->isChecked());
    EXPECT_TRUE(Right().MenuAction(TmyList::miNoSort)->isChecked());
    // The left list's partner is the right one, which is where its moves send items.
    EXPECT_EQ(Left().Partner(), &Right());
    EXPECT_EQ(form.ToolButton(TfmSelectLists::tbMoveUp)->toolTip(),
              u"Переместить выбранное поле вверх на одну позицию"_s);
}

TEST_F(SelectListsTest, MovesByButtonDoubleClickAndEnterKeepTheCurrentRow) {
    Make({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    // Moving b, row 1 of a, b, c, d, leaves a, c, d. Row 1 stays current and now holds c. b
    // becomes current at its appended row 0 on the right.
    Left().SetCurrentIndex(1);
    Click(TfmSelectLists::tbAdd);
    EXPECT_EQ(Left().Captions(), (QStringList{u"a"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(Left().CurrentIndex(), 1); // the row that took the moved one's place
    EXPECT_EQ(Right().Captions(), QStringList{u"b"_s});
    EXPECT_EQ(Right().CurrentIndex(), 0);

    // Row 2 of a, c, d is d. Once it is removed, row 2 no longer exists, so the current row falls
    // back to 1 (c), and d goes on at right row 1.
    DoubleClickRow(Left(), 2); // the last row: the new last row becomes current
    EXPECT_EQ(Left().Captions(), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_EQ(Left().CurrentIndex(), 1);
    EXPECT_EQ(Right().Captions(), (QStringList{u"b"_s, u"d"_s}));
    EXPECT_EQ(Right().CurrentIndex(), 1);

    Left().Control()->setFocus();
    Left().SetCurrentIndex(0);
    // Return on the focused control moves the current row, a, to the end of the right list.
    QTest::keyClick(Left().Control(), Qt::Key_Return);
    EXPECT_EQ(Left().Captions(), QStringList{u"c"_s});
    EXPECT_EQ(Right().Captions(), (QStringList{u"b"_s, u"d"_s, u"a"_s}));

    // The left list holds only c; moving it empties the list, and with no rows the current index
    // is -1.
    Click(TfmSelectLists::tbAdd); // the only item: no current row is left
    EXPECT_EQ(Left().Count(), 0);
    EXPECT_EQ(Left().CurrentIndex(), -1);
    // A move from an empty list raises no message: m_ui records no call.
    Click(TfmSelectLists::tbAdd); // nothing to move: nothing happens, nothing is said
    EXPECT_EQ(Right().Count(), 4);
    EXPECT_TRUE(m_ui.Calls().isEmpty());

    // Back into the alphabetical left list, whatever order they come in.
    Right().SetCurrentIndex(3);
    Click(TfmSelectLists::tbDelete);
    Right().SetCurrentIndex(2);
    Click(TfmSelectLists::tbDelete);
    EXPECT_EQ(Shown(Left()), (QStringList{u"a"_s, u"c"_s}));
}

TEST_F(SelectListsTest, SeveralSelectedRowsMoveTogetherInListOrder) {
    Make({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    QAbstractItemView* view = Left().Control();
    // A click on row 0 and a control-click on row 2 select a and c together.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(view->model()->index(2, 0)).center());
    Click(TfmSelectLists::tbAdd);
    // Both selected rows go over in their list order and are appended; the unselected b and d
    // stay.
    EXPECT_EQ(Right().Captions(), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_EQ(Left().Captions(), (QStringList{u"b"_s, u"d"_s}));
}

TEST_F(SelectListsTest, MoveAllAppendsEverythingSortedByThePartnersKind) {
    Make({u"e"_s, u"b"_s, u"d"_s, u"a"_s, u"c"_s});
    // The reverse kind is set on the receiving list before the move, so the moved items come out
    // in its order.
    Right().SetSortKind(skReverse);
    Click(TfmSelectLists::tbAddAll);
    EXPECT_EQ(Left().Count(), 0);
    EXPECT_EQ(Shown(Right()), (QStringList{u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s}));
    // The return-all action on the left list takes back everything from its partner, and the left
    // list re-sorts alphabetically.
    Left().MenuAction(TmyList::miReturnAll)->trigger();
    EXPECT_EQ(Right().Count(), 0);
    EXPECT_EQ(Shown(Left()), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
}

TEST_F(SelectListsTest, UpAndDownWorkOnlyInsideAndOnlyWhileUnsorted) {
    Make({u"a"_s, u"b"_s, u"c"_s});
    Click(TfmSelectLists::tbAddAll);
    Right().SetCurrentIndex(0);
    // Row 0 cannot go up, so nothing changes.
    Click(TfmSelectLists::tbMoveUp);
    EXPECT_EQ(Right().Captions(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // Moving down swaps rows 0 and 1, and the current row follows the item to 1.
    Click(TfmSelectLists::tbMoveDown);
    EXPECT_EQ(Right().Captions(), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    EXPECT_EQ(Right().CurrentIndex(), 1);
    Right().SetCurrentIndex(2);
    // The last row cannot go down, but it can go up, swapping c with a.
    Click(TfmSelectLists::tbMoveDown);
    EXPECT_EQ(Right().Captions(), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    Click(TfmSelectLists::tbMoveUp);
    EXPECT_EQ(Right().Captions(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));

    // Sorting turns b, c, a into a, b, c. The up move that follows is refused while a sort is set,
    // so the order stays.
    Right().MenuAction(TmyList::miAlphabetical)->trigger();
    Right().SetCurrentIndex(2);
    Click(TfmSelectLists::tbMoveUp);
    EXPECT_EQ(Right().Captions(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

TEST_F(SelectListsTest, SortKindsOrderCaptionsAsARussianReaderDoes) {
    struct Case {
        TmySortKind Kind;
        QStringList Captions;
        QStringList Expected;
    };
    const QStringList russian = {u"яблоко"_s, u"Арбуз"_s, u"ёж"_s, u"Дыня"_s,
                                 u"еда"_s,    u"банан"_s, u"Жук"_s};
    // Reverse and alphabetical ignore case, so A sits with a. In the Russian case ё falls between
    // е and ж. A special kind without a custom sort, like none, leaves the order as added.
    const Case cases[] = {
        {skReverse, {u"b"_s, u"A"_s, u"c"_s}, {u"c"_s, u"b"_s, u"A"_s}},
        {skAlphabetical, {u"b"_s, u"A"_s, u"c"_s}, {u"A"_s, u"b"_s, u"c"_s}},
        {skAlphabetical,
         russian,
         {u"Арбуз"_s, u"банан"_s, u"Дыня"_s, u"еда"_s, u"ёж"_s, u"Жук"_s, u"яблоко"_s}},
        {skSpecial, {u"b"_s, u"A"_s, u"c"_s}, {u"b"_s, u"A"_s, u"c"_s}},
        {skNone, russian, russian},
    };
    for (const Case& c : cases) {
        // A bare list, with no form, control or partner, is enough to sort captions.
        TmyList list;
        for (const QString& caption : c.Captions)
            list.AddItem(caption, caption);
        list.SetSortKind(c.Kind);
        // The sort kind is printed as a number on failure, to tell the cases apart.
        EXPECT_EQ(list.Captions(), c.Expected) << int(c.Kind);
    }
    TmyList special;
    for (const QString& caption : {u"x"_s, u"y"_s, u"z"_s})
        special.AddItem(caption, caption);
    // The custom sort gets the list itself. Swapping items 0 and 2 turns x, y, z into z, y, x once
    // the special kind is set on the next line.
    special.SetCustomSort([](TmyList& list) { std::swap(list.Item(0), list.Item(2)); });
    special.SetSortKind(skSpecial);
    EXPECT_EQ(special.Captions(), (QStringList{u"z"_s, u"y"_s, u"x"_s}));
}

TEST_F(SelectListsTest, DragAndDropBetweenAndWithinTheLists) {
    Make({u"a"_s, u"b"_s, u"c"_s});
    Left().SetCurrentIndex(0);
    // Three pixels above the bottom of the right viewport, meant to lie below the last row of a
    // short list.
    const QPoint empty(5, Right().Control()->viewport()->height() - 3);
    // A drop from the partner moves the partner's current item, a, into the right list.
    EXPECT_TRUE(Drop(Right(), Left(), empty)); // from the partner: its current item comes over
    EXPECT_EQ(Right().Captions(), QStringList{u"a"_s});
    Left().SetCurrentIndex(0);
    Click(TfmSelectLists::tbAdd);
    Left().SetCurrentIndex(0);
    Click(TfmSelectLists::tbAdd);
    EXPECT_EQ(Right().Captions(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));

    Right().SetCurrentIndex(0);
    // A drop of a list onto itself below every row moves its current item, a at row 0, to the end
    // and keeps it current at row 2.
    EXPECT_TRUE(Drop(Right(), Right(), empty)); // within, on no row: to the end
    EXPECT_EQ(Right().Captions(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(Right().CurrentIndex(), 2);
    QAbstractItemView* view = Right().Control();
    // The centre of column 1 of row 0, a cell of the list view's first row.
    const QPoint onFirst = view->visualRect(view->model()->index(0, 1)).center();
    // Dropping the current a, now at row 2, onto row 0 puts it at index 0 and pushes b and c down.
    EXPECT_TRUE(Drop(Right(), Right(), onFirst)); // onto a row: takes its place
    EXPECT_EQ(Right().Captions(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(Right().CurrentIndex(), 0);

    // A drag from another selector's list is refused.
    TfmSelectLists other(nullptr, lkListBox, lkListBox, {}, {u"x"_s});
    other.LeftList().SetCurrentIndex(0);
    EXPECT_FALSE(Drop(Right(), other.LeftList(), onFirst));
    EXPECT_EQ(Right().Count(), 3);
    EXPECT_EQ(other.LeftList().Count(), 1);
}

TEST_F(SelectListsTest, ACheckSetInTheListViewTravelsWithItsItem) {
    Make({u"a"_s, u"b"_s});
    Click(TfmSelectLists::tbAddAll);
    // The right list of Make's form is a list view. If its control is not a tree widget, the
    // assertion ends the test before the cast result is used.
    auto* view = qobject_cast<QTreeWidget*>(Right().Control());
    ASSERT_NE(view, nullptr);
    view->setFocus();
    Right().SetCurrentIndex(0);
    // Space on the focused tree widget toggles the check of its current row, and the item's
    // Checked flag follows.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(Right().Item(0).Checked);
    EXPECT_FALSE(Right().Item(1).Checked);
    Right().SetCurrentIndex(0);
    Click(TfmSelectLists::tbDelete);
    // The check stays on the item even in the left list box, which shows no check boxes.
    EXPECT_TRUE(Left().Item(0).Checked);
    Left().SetCurrentIndex(0);
    Click(TfmSelectLists::tbAdd);
    // Added back, a is appended after b at row 1, and the tree widget shows it checked again.
    EXPECT_EQ(Right().Captions(), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_TRUE(Right().Item(1).Checked);
    EXPECT_EQ(view->topLevelItem(1)->checkState(0), Qt::Checked);
}

TEST_F(SelectListsTest, AListWithoutPartnerWarnsAndOffersNoMoves) {
    Make({u"a"_s});
    Left().SetPartner(nullptr);
    // Without a partner, the actions that send items elsewhere are disabled, while moving inside
    // the list stays enabled.
    EXPECT_FALSE(Left().MenuAction(TmyList::miMoveSelected)->isEnabled());
    EXPECT_FALSE(Left().MenuAction(TmyList::miReturnAll)->isEnabled());
    EXPECT_TRUE(Left().MenuAction(TmyList::miMoveUp)->isEnabled());
    Left().SetCurrentIndex(0);
    // Calling the move directly still checks for a partner: exactly one warning is recorded, and
    // the item stays.
    Left().MoveAllToPartner();
    ASSERT_EQ(m_ui.Calls().size(), 1);
    EXPECT_EQ(m_ui.Calls()[0].Text,
              u"К списку не подсоединен второй список - для приема переносимых элементов"_s);
    EXPECT_EQ(m_ui.Calls()[0].Kind, dkWarning);
    EXPECT_EQ(Left().Count(), 1);
    // Linking a partner again re-enables the move.
    Left().SetPartner(&Right());
    EXPECT_TRUE(Left().MenuAction(TmyList::miMoveSelected)->isEnabled());
}

TEST_F(SelectListsTest, OkNeedsAChosenItem) {
    TfmSelectLists& form = Make({u"a"_s});
    // OK with nothing chosen raises one message and leaves the dialog open.
    form.btnOK()->click();
    ASSERT_EQ(m_ui.Calls().size(), 1);
    EXPECT_EQ(m_ui.Calls()[0].Text, u"Необходимо указать поля для формирования отчета"_s);
    EXPECT_TRUE(form.isVisible());
    Click(TfmSelectLists::tbAddAll);
    // Once the right list holds items, OK closes the dialog with mrOk.
    form.btnOK()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrOk);
}

TEST(EmbeddedSelectListsTest, GoesWithTheFormThatHostsIt) {
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    auto* box = new QGroupBox(u"Поля"_s, host.get());
    layout->addWidget(box);
    int hostDestroyed = 0;
    // Counts destroyed signals, to show that resetting the pointer frees the host exactly once.
    QObject::connect(host.get(), &QObject::destroyed, [&hostDestroyed] { ++hostDestroyed; });

    QPointer<TfmSelectLists> lists =
        CreateSelectLists(box, lkListBox, lkListView, {}, {u"b"_s, u"a"_s});
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->pnContainer()->parentWidget(), box);
    EXPECT_EQ(lists->BoxOwner(), host.get());
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    // Only the embedded container is visible: the selector's own window and its OK button stay
    // hidden, while the lists show inside the host.
    EXPECT_FALSE(lists->isVisible());
    EXPECT_FALSE(lists->btnOK()->isVisible());
    EXPECT_TRUE(lists->LeftList().Control()->isVisible());
    lists->LeftList().SetCurrentIndex(0);
    lists->ToolButton(TfmSelectLists::tbAdd)->click();
    EXPECT_EQ(lists->RightList().Captions(), QStringList{u"a"_s});

    host.reset();
    EXPECT_EQ(hostDestroyed, 1);
    // The QPointer becomes null because freeing the host also freed the selector.
    EXPECT_TRUE(lists.isNull());
}

TEST(EmbeddedSelectListsTest, ASelectorFreedFirstTakesItsWorkingAreaAlong) {
    QGroupBox box;
    QPointer<TfmSelectLists> lists = CreateSelectLists(&box, lkCheckListBox, lkListBox);
    ASSERT_TRUE(lists);
    QPointer<QWidget> container = lists->pnContainer();
    // The selector is freed before the stack-held box. Its container goes with it, although the
    // box is the container's parent.
    delete lists.data();
    EXPECT_TRUE(container.isNull());
    // No box means no selector: the call returns null.
    EXPECT_EQ(CreateSelectLists(nullptr, lkListBox, lkListBox), nullptr);
}

} // namespace
} // namespace Digest::Testing
