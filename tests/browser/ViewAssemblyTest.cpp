// A digest that shows itself: where its frame goes, which buttons it shows and enables, how the
// bar closes up, a caller's buttons and controls, the host form and the slots it adds to.
#include "ViewFixture.h"
#include "browser/CommonSLForm.h"
#include "browser/FrameDigest.h"
#include "core/DigestError.h"
#include "data/DataSource.h"
#include "data/Query.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

using ViewAssembly = ViewFixture;

// The hints of the choose and close buttons, used to find them among the shown buttons.
const QString Applay = u"Принять"_s;
const QString Close = u"Выход (ESC)"_s;

TEST_F(ViewAssembly, EmbeddedInAGroupBoxItShowsNeitherChoosingNorClosing) {
    // Embedded in the fixture's box: the frame goes into the box, and the host form is the
    // fixture's window, which the digest does not own.
    TSimpleDigest& d = MakeDigest(m_box);
    ShowDigest();
    EXPECT_EQ(d.Frame()->parentWidget(), m_box);
    EXPECT_EQ(d.GetParentPanel(), m_box);
    EXPECT_EQ(d.HostForm(), m_window.get());
    EXPECT_FALSE(d.OwnsHostForm());
    const QStringList hints = ShownHints();
    EXPECT_FALSE(hints.contains(Applay)) << hints.join(u", "_s).toStdString();
    EXPECT_FALSE(hints.contains(Close));
    EXPECT_TRUE(hints.contains(u"Добавить запись"_s));
    // The frame fills the box below its title.
    EXPECT_GT(d.Frame()->width(), m_box->width() - 20);
    // Choosing is switched off in an embedded digest, its action included.
    EXPECT_FALSE(d.GetButton(TSimpleDigest::sbApplay)->Action()->isEnabled());
}

TEST_F(ViewAssembly, WithoutAParentItShowsBothInItsOwnWindow) {
    // With no parent the digest builds a TfmSLCommon of its own and puts its frame into PanelMain.
    TSimpleDigest& d = MakeDigest(nullptr);
    auto* form = qobject_cast<TfmSLCommon*>(d.HostForm());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(d.OwnsHostForm());
    EXPECT_EQ(form->windowTitle(), u"Справочник"_s);
    EXPECT_EQ(d.GetParentPanel(), form->PanelMain());
    EXPECT_EQ(d.Frame()->parentWidget(), form->PanelMain());
    // Not shown until ShowHost.
    EXPECT_FALSE(form->isVisible());
    ShowDigest();
    const QStringList hints = ShownHints();
    // In a window of its own the choose button comes first and the close button last.
    EXPECT_EQ(hints.first(), Applay);
    EXPECT_EQ(hints.last(), Close);
    d.SetCaption(u"Товары"_s);
    EXPECT_EQ(form->windowTitle(), u"Товары"_s);
}

TEST_F(ViewAssembly, ACaptionIsOnlyForAWindowOfItsOwn) {
    TSimpleDigest& d = MakeDigest(m_box);
    d.SetCaption(u"Товары"_s);
    // An embedded digest leaves the window's title as it was.
    EXPECT_EQ(m_window->windowTitle(), u"Окно программы"_s);
}

// Which operations a digest offers follows its field sets and whether its keys can be read.
TEST_F(ViewAssembly, ButtonsFollowFieldSetsAndKeys) {
    Exec(u"create table Unit (Code nvarchar(3) null, Name nvarchar(50) not null)"_s);
    Exec(u"insert into Unit (Code, Name) values ('PC', N'Штука')"_s);
    Exec(u"insert into Unit (Code, Name) values ('KG', N'Килограмм')"_s);
    // Bit flags for each button. all (3) means shown and enabled, shown (1) means visible but
    // disabled, and 0 means hidden.
    enum { shown = 1, enabled = 2 };
    struct Case {
        const char* what;
        QString sql;
        QString table;
        std::function<void(TSimpleDigest&)> change;
        // Insert, Delete, Update, GroupUpdate, SelectAll, UnSelectAll.
        int states[6];
        const char* warning;
        bool selectDisabled;
    };
    const int all = shown | enabled;
    // In the rows below, Group update starts at 0 and needs a field in its set. An empty table
    // name or a key column that admits NULL also switch marking off.
    const Case cases[] = {
        {"the products",
         ProductsSql,
         u"Production.Product"_s,
         {},
         {all, all, all, 0, all, all},
         nullptr,
         false},
        {"no insert set",
         ProductsSql,
         u"Production.Product"_s,
         [](TSimpleDigest& d) {
             // Emptying the insert set keeps Insert shown but disables it, as the second case's
             // states give.
             d.SLFields().InsertFields().Clear();
             d.ApplyFields();
         },
         {shown, all, all, 0, all, all},
         nullptr,
         false},
        {"a group-update set",
         ProductsSql,
         u"Production.Product"_s,
         [](TSimpleDigest& d) {
             // Copies the second update field into the group-update set, which shows and enables
             // Group update.
             d.SLFields().UpdateGroupFields().Add(d.SLFields().UpdateFields().Item(1));
             d.ApplyFields();
         },
         {all, all, all, all, all, all},
         nullptr,
         false},
        {"no main table",
         ProductsSql,
         QString(),
         {},
         {0, 0, 0, 0, 0, 0},
         "Указана несуществующая таблица с именем \"\". Операции по изменению справочника "
         "отключены.",
         true},
        {"a key column that admits NULL",
         u"select Code, Name from Unit"_s,
         u"Unit"_s,
         {},
         {all, 0, 0, 0, 0, 0},
         "Ключевое поле Code может принимать значение NULL. Удаление, редактирование и пометка "
         "записей - отключены.",
         true},
    };
    const int buttons[] = {TSimpleDigest::sbInsert,    TSimpleDigest::sbDelete,
                           TSimpleDigest::sbUpdate,    TSimpleDigest::sbGroupUpdate,
                           TSimpleDigest::sbSelectAll, TSimpleDigest::sbUnSelectAll};
    // Expected together with each case's own warning, and absent from any case that has none.
    const QString keyWarning =
        u"Невозможно получить доступ к значениям ключевых полей справочника. Пометка записей и "
        u"операции по изменению (кроме добавления) справочника отключены."_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSimpleDigest& d = MakeDigest(m_box, c.sql, c.table);
        if (c.change)
            c.change(d);
        ShowDigest();
        // The index i pairs each states entry with the button at the same place in buttons.
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(TSimpleDigest::StandardButtonName(buttons[i]).toStdString());
            const TSLButton& button = *d.GetButton(buttons[i]);
            EXPECT_EQ(button.Visible(), bool(c.states[i] & shown));
            EXPECT_EQ(button.Button()->isVisible(), bool(c.states[i] & shown));
            // Enabled only when the state is all; a button that is shown but not enabled has a
            // disabled action.
            EXPECT_EQ(button.Action()->isEnabled(), c.states[i] == all);
            // The menu item and the shortcut follow the action.
            EXPECT_EQ(button.Action()->isVisible(), bool(c.states[i] & shown));
        }
        const QStringList& warnings = d.Warnings();
        if (c.warning) {
            EXPECT_TRUE(warnings.contains(QString::fromUtf8(c.warning)))
                << warnings.join(u'\n').toStdString();
            EXPECT_TRUE(warnings.contains(keyWarning));
        } else {
            EXPECT_FALSE(warnings.contains(keyWarning)) << warnings.join(u'\n').toStdString();
        }
        // Marking is off exactly in the two cases that have a warning.
        EXPECT_EQ(d.SelectDisabled(), c.selectDisabled);
    }
}

TEST_F(ViewAssembly, AKeyThatAdmitsNullMarksNothingOnADoubleClick) {
    Exec(u"create table Unit (Code nvarchar(3) null, Name nvarchar(50) not null)"_s);
    Exec(u"insert into Unit (Code, Name) values ('PC', N'Штука')"_s);
    TSimpleDigest& d = MakeDigest(m_box, u"select Code, Name from Unit"_s, u"Unit"_s);
    d.Reload(true);
    ShowDigest();
    TDBGridExt& grid = *d.Frame()->Grid();
    // A data cell in column 1 of the only row.
    const QRect cell = grid.visualRect(grid.model()->index(0, 1));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    Settle();
    // With the key admitting NULL, the double-click marks nothing and the status bar stays at
    // zero.
    EXPECT_EQ(d.GetSelectedCount(), 0);
    EXPECT_EQ(d.Frame()->StatusText(1), u"Отмечено: 0"_s);
}

TEST_F(ViewAssembly, HiddenButtonsCloseUpAtStepsOfThirty) {
    TSimpleDigest& d = MakeDigest(nullptr);
    ShowDigest();
    // Group update has no fields: eleven buttons from 10.
    EXPECT_EQ(ShownLefts(), (QList<int>{10, 40, 70, 100, 130, 160, 190, 220, 250, 280, 310}));
    d.GetButton(TSimpleDigest::sbSort)->SetVisible(false);
    d.GetButton(TSimpleDigest::sbDelete)->SetVisible(false);
    // With Sort and Delete hidden, nine remain at 10 … 250, and Find moves up to the fourth place,
    // at 100.
    EXPECT_EQ(ShownLefts(), (QList<int>{10, 40, 70, 100, 130, 160, 190, 220, 250}));
    EXPECT_EQ(StandardButton(TSimpleDigest::sbFind)->x(), 100);
    // The right edge is the last shown left plus 56: 250 + 56.
    EXPECT_EQ(d.GetButtonsRight(), 250 + 56);
    // Hidden operations lose their shortcuts with their buttons.
    EXPECT_FALSE(d.GetButton(TSimpleDigest::sbSort)->Action()->isEnabled());

    // This hides Insert and Update; Delete and Group update were hidden already, so 9 − 2 = 7
    // remain.
    d.SetEditButtonsVisible(false);
    EXPECT_FALSE(ShownHints().contains(u"Добавить запись"_s));
    EXPECT_FALSE(ShownHints().contains(u"Редактировать запись"_s));
    EXPECT_EQ(ShownLefts().size(), 7);
    // This shows all four edit buttons, Delete and Group update included, and enables them. Sort
    // stays hidden, so 7 + 4 = 11.
    d.SetEditButtonsVisible(true);
    for (int index : {TSimpleDigest::sbInsert, TSimpleDigest::sbDelete, TSimpleDigest::sbUpdate,
                      TSimpleDigest::sbGroupUpdate}) {
        EXPECT_TRUE(d.GetButton(index)->Visible());
        EXPECT_TRUE(d.GetButton(index)->Action()->isEnabled());
    }
    EXPECT_EQ(ShownLefts().size(), 11);
}

TEST_F(ViewAssembly, ACallersButtonInFrontShiftsTheStandardOnes) {
    QWidget toolbar(m_window.get());
    auto* layout = new QHBoxLayout(&toolbar);
    auto* before = new QLabel(u"до"_s, &toolbar);
    auto* print = new QToolButton(&toolbar);
    print->setObjectName(u"btnPrint"_s);
    print->setToolTip(u"Печать"_s);
    auto* after = new QLabel(u"после"_s, &toolbar);
    layout->addWidget(before);
    layout->addWidget(print);
    layout->addWidget(after);
    auto* export_ = new QToolButton(&toolbar);
    export_->setObjectName(u"btnExport"_s);
    export_->setToolTip(u"Экспорт"_s);
    export_->setGeometry(300, 5, 40, 40);
    export_->hide();

    TSimpleDigest& d = MakeDigest(m_box);
    ShowDigest();
    const int insertLeft = StandardButton(TSimpleDigest::sbInsert)->x();
    // A front button moves from its toolbar layout onto the bar at 10, 4 with size 23×22, and
    // every standard button moves right by 30.
    d.AddButton(print, true);
    // A null button is ignored: the front count stays at 1.
    d.AddButton(nullptr, true);
    EXPECT_EQ(d.FrontButtonCount(), 1);
    EXPECT_EQ(print->parentWidget(), d.GetButtonsPanel());
    EXPECT_EQ(print->geometry(), QRect(10, 4, 23, 22));
    EXPECT_EQ(d.Buttons().front()->Name(), u"btnPrint"_s);
    // The entry keeps the toolbar as the parent to give the button back to.
    EXPECT_EQ(d.Buttons().front()->OldParent(), &toolbar);
    EXPECT_EQ(d.GetButton(TSimpleDigest::sbInsert)->Name(), u"Insert"_s);
    EXPECT_EQ(StandardButton(TSimpleDigest::sbInsert)->x(), insertLeft + 30);
    EXPECT_EQ(ShownHints().first(), u"Печать"_s);

    // A button added at the end becomes the last shown, and the right edge follows its x.
    d.AddButton(export_, false);
    EXPECT_EQ(ShownHints().last(), u"Экспорт"_s);
    EXPECT_EQ(d.GetButtonsRight(), export_->x() + 56);
    EXPECT_EQ(d.GetButton(TSimpleDigest::sbCount)->Name(), u"Count"_s);

    // A caller's control right of the last visible button.
    QLabel total(u"Итого"_s);
    // An x of 0 places the control just right of the last button, at the right edge plus 3, with y
    // 2.
    d.AddCustomPanel(&total, 0);
    EXPECT_EQ(total.parentWidget(), d.GetButtonsPanel());
    EXPECT_EQ(total.pos(), QPoint(export_->x() + 59, 2));
    QLabel fixed(u"Здесь"_s);
    // A given x is used as it stands plus 3: 400 gives 403.
    d.AddCustomPanel(&fixed, 400);
    EXPECT_EQ(fixed.pos(), QPoint(403, 2));
    // Not moved by later layouts.
    d.GetButton(TSimpleDigest::sbSort)->SetVisible(false);
    // Hiding Sort moves the right edge 30 to the left, but the control keeps its place. So its x
    // now equals the new right edge + 30 + 3.
    EXPECT_EQ(total.pos().x(), d.GetButtonsRight() + 30 + 3);

    // The digest goes; the caller's buttons go back where they were.
    total.setParent(nullptr);
    fixed.setParent(nullptr);
    // Destroying the digest returns each caller's button to its old parent: print goes back to
    // place 1 in the layout and is shown, and export_ gets back its geometry and stays hidden.
    m_digest.reset();
    EXPECT_EQ(print->parentWidget(), &toolbar);
    EXPECT_EQ(layout->indexOf(print), 1);
    EXPECT_FALSE(print->isHidden());
    EXPECT_EQ(export_->parentWidget(), &toolbar);
    EXPECT_EQ(export_->geometry(), QRect(300, 5, 40, 40));
    EXPECT_TRUE(export_->isHidden());
}

TEST_F(ViewAssembly, ACallersButtonHidesAndDisablesItself) {
    QToolButton print;
    TSimpleDigest& d = MakeDigest(m_box);
    ShowDigest();
    d.AddButton(&print, false);
    // The entry just added is the last in Buttons().
    TSLButton& entry = *d.Buttons().back();
    const int left = print.x();
    entry.SetEnabled(false);
    EXPECT_FALSE(print.isEnabled());
    entry.SetVisible(false);
    EXPECT_TRUE(print.isHidden());
    // A hidden button no longer counts, so the right edge is taken from the place 30 to its left:
    // left − 30 + 56.
    EXPECT_EQ(d.GetButtonsRight(), left - 30 + 56);
    // Enabling the entry also shows its widget again.
    entry.SetEnabled(true);
    EXPECT_FALSE(print.isHidden());
    EXPECT_TRUE(print.isEnabled());
    // Had it no parent, it stays on the bar and goes with the frame.
    m_digest.reset();
    EXPECT_NE(print.parentWidget(), nullptr);
    // print is taken off the bar before it leaves scope.
    print.setParent(nullptr);
}

TEST_F(ViewAssembly, ChoosingAndClosingAnswerTheHostForm) {
    TSimpleDigest& d = MakeDigest(nullptr);
    d.Reload(true);
    auto* form = qobject_cast<QDialog*>(d.HostForm());
    ASSERT_NE(form, nullptr);
    // The scripted ExecModal shows the host dialog modelessly, gives the grid focus and presses
    // the key. The key must close the dialog, and the dialog's result becomes the answer of
    // ShowHost.
    const auto runModal = [&](QKeyCombination key) {
        m_ui.AnswerModal([&, key](QObject* dialog) {
            auto* shown = qobject_cast<QDialog*>(dialog);
            shown->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
            d.Frame()->Grid()->setFocus();
            Press(key);
            EXPECT_FALSE(shown->isVisible());
            return TModalResult(shown->result());
        });
        return d.ShowHost();
    };
    // Ctrl+Q chooses (mrOk), and Escape closes (mrCancel).
    EXPECT_EQ(runModal(Qt::CTRL | Qt::Key_Q), mrOk);
    EXPECT_EQ(runModal(QKeyCombination(Qt::Key_Escape)), mrCancel);
    EXPECT_EQ(m_ui.CallsOf(ucExecModal).size(), 2);

    // Nothing to choose from: the answer is Cancel.
    d.SetFindCondition(u"1 = 0"_s);
    d.Reload(true);
    EXPECT_EQ(runModal(Qt::CTRL | Qt::Key_Q), mrCancel);
    ShowDigest();
    // CloseHost on the shown digest hides the host and leaves mrCancel as its result.
    d.CloseHost();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), mrCancel);
}

TEST_F(ViewAssembly, ADoubleClickChoosesWhenAsked) {
    TSimpleDigest& d = MakeDigest(nullptr);
    d.Reload(true);
    ShowDigest();
    TDBGridExt& grid = *d.Frame()->Grid();
    EXPECT_FALSE(d.ChooseOnDblClick());
    EXPECT_TRUE(grid.toolTip().isEmpty());
    const auto doubleClick = [&](int row) {
        const QRect cell = grid.visualRect(grid.model()->index(row, 1));
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        Settle();
    };
    // By default a double-click only toggles the row's mark and the window stays open.
    doubleClick(0);
    EXPECT_EQ(d.GetSelectedCount(), 1);
    EXPECT_TRUE(d.HostForm()->isVisible());

    d.SetChooseOnDblClick(true);
    EXPECT_EQ(grid.toolTip(), u"Двойное нажатие: выбрать указанную запись"_s);
    // With choosing switched on, the double-click closes the host with mrOk and still marks the
    // row, making two marks.
    doubleClick(2);
    EXPECT_FALSE(d.HostForm()->isVisible());
    EXPECT_EQ(qobject_cast<QDialog*>(d.HostForm())->result(), mrOk);
    // The mark toggles as before.
    EXPECT_EQ(d.GetSelectedCount(), 2);
    EXPECT_EQ(d.Frame()->StatusText(1), u"Отмечено: 2"_s);
    d.SetChooseOnDblClick(false);
    EXPECT_TRUE(grid.toolTip().isEmpty());
}

TEST_F(ViewAssembly, TheStatusBarAndTheMarkerFollowTheCore) {
    TSimpleDigest& d = MakeDigest(m_box);
    d.Reload(true);
    ShowDigest();
    TFrameDigest& frame = *d.Frame();
    // The top-count label reads as all records until a count is set. After a reload, 25 limits the
    // query to 25 records, which SelectAll then marks.
    EXPECT_EQ(frame.TopCountLabel()->text(), u"Все"_s);
    d.SetTopCount(25);
    EXPECT_EQ(frame.TopCountLabel()->text(), u"25"_s);
    d.Reload(true);
    EXPECT_EQ(d.Query()->RecordCount(), 25);

    d.SelectRecord();
    EXPECT_EQ(frame.StatusText(1), u"Отмечено: 1"_s);
    d.UnSelectRecord();
    EXPECT_EQ(frame.StatusText(1), u"Отмечено: 0"_s);
    d.SelectAll(false);
    EXPECT_EQ(frame.StatusText(1), u"Отмечено: 25"_s);
    d.ClearSelection();
    EXPECT_EQ(frame.StatusText(1), u"Отмечено: 0"_s);

    // The find panel follows the find condition only after a reload.
    d.SetFindCondition(u"Color = N'Black'"_s);
    d.Reload(true);
    EXPECT_TRUE(frame.FindInfoPanel()->isVisible());
    d.ClearFind();
    d.Reload(true);
    EXPECT_FALSE(frame.FindInfoPanel()->isVisible());
}

TEST_F(ViewAssembly, ADetailDigestHasNoQuickLocateBar) {
    TSimpleDigest& master = MakeDigest(m_box);
    master.ApplyFields();
    master.Reload(true);
    QGroupBox detailBox(u"Документы"_s);
    // A detail digest whose query takes :ProductID, so it can be bound to a master's data source.
    TSimpleDigest detail(u"select ProductID, DocumentID, ModifiedDate from "
                         u"Production.ProductDocument where ProductID = :ProductID"_s,
                         u"Production.ProductDocument"_s, m_connectionString, &detailBox);
    detail.ApplyFields();
    // The find-selected action is read before any master is set. With a master it is enabled and
    // the quick-locate bar is hidden, and clearing the master reverses both.
    QAction* findSelected = detail.Frame()->Action(faFindSelected);
    EXPECT_TRUE(detail.FastLocateAllowed());
    EXPECT_FALSE(detail.Frame()->FastLocateBar()->isHidden());

    detail.SetMasterSource(master.GetDataSource());
    EXPECT_FALSE(detail.FastLocateAllowed());
    EXPECT_TRUE(detail.Frame()->FastLocateBar()->isHidden());
    EXPECT_TRUE(findSelected->isEnabled());

    detail.SetMasterSource(nullptr);
    EXPECT_TRUE(detail.FastLocateAllowed());
    EXPECT_FALSE(detail.Frame()->FastLocateBar()->isHidden());
    EXPECT_FALSE(findSelected->isEnabled());
}

TEST_F(ViewAssembly, AFailedConstructionLeavesNothingBehind) {
    // A missing table throws EDigestError and leaves no frame in the box; bad SQL throws as well
    // when the digest has a window of its own.
    EXPECT_THROW(MakeDigest(m_box, ProductsSql, u"Production.NoSuchTable"_s), EDigestError);
    EXPECT_TRUE(m_box->findChildren<TFrameDigest*>().isEmpty());
    EXPECT_THROW(MakeDigest(nullptr, u"select from"_s, u"Production.Product"_s), EDigestError);
}

TEST_F(ViewAssembly, TheOwnWindowGoesWithTheDigestAndACallersFrameStays) {
    TSimpleDigest& own = MakeDigest(nullptr);
    // QPointer turns null when its object is deleted. A digest's own window and its frame both go
    // with the digest.
    QPointer<QWidget> form = own.HostForm();
    QPointer<TFrameDigest> ownFrame = own.Frame();
    m_digest.reset();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(ownFrame.isNull());

    TSimpleDigest& embedded = MakeDigest(m_box);
    QPointer<TFrameDigest> frame = embedded.Frame();
    m_digest.reset();
    // An embedded frame stays in the caller's box, cut off from the digest: its view and grid are
    // null.
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->parentWidget(), m_box);
    EXPECT_EQ(frame->DigestView(), nullptr);
    EXPECT_EQ(frame->Grid(), nullptr);
}

} // namespace
