// The sort dialog of a digest that shows itself: Ctrl+S and the sort button open it, the
// chosen order reaches the grid, and the header's sort marker gives way to it.
#include "ViewFixture.h"
#include "browser/FrameDigest.h"
#include "browser/SLButton.h"
#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/FormSort.h"
#include "lists/SelectLists.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTest>
#include <QToolButton>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

class SortView : public ViewFixture {
protected:
    // Builds a digest in a window of its own, gives it its own standard dialogs, applies its
    // fields, loads the data and shows it.
    TSimpleDigest& Open() {
        TSimpleDigest& d = MakeDigest(nullptr);
        d.SetDialogs(d.StandardDialogs()); // the dialogs a digest has of its own
        d.ApplyFields();
        d.Reload(true);
        ShowDigest();
        return d;
    }

    using TScript = std::function<void(TFormSort& form, TfmSelectLists& lists)>;
    // Queues an answer for the next ExecModal. The sort form is shown modelessly and activated so
    // that real clicks and keys reach it. The script then runs, and the form's result is mapped: 0
    // means no button closed it and becomes mrCancel, and any other value is passed on as a
    // TModalResult.
    void AnswerSort(TScript script) {
        m_ui.AnswerModal([script](QObject* dialog) {
            auto* form = qobject_cast<TFormSort*>(dialog);
            EXPECT_NE(form, nullptr);
            auto* lists = form ? form->findChild<TfmSelectLists*>() : nullptr;
            EXPECT_NE(lists, nullptr);
            // When the lists are missing, the failures are already recorded and the answer is
            // mrNone.
            if (!lists)
                return mrNone;
            // The result is reset to 0 so that a result left from an earlier showing is not read
            // as the script's.
            form->setResult(0);
            form->show();
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            script(*form, *lists);
            const int result = form->result();
            form->hide();
            return result == 0 ? mrCancel : static_cast<TModalResult>(result);
        });
    }
    static void Move(TfmSelectLists& lists, TmyList& list, const QString& caption,
                     TfmSelectLists::TButton button) {
        // A caption not in the list gives -1, which fails the assertion and ends Move.
        const int row = static_cast<int>(list.Captions().indexOf(caption));
        ASSERT_GE(row, 0) << caption.toStdString();
        QAbstractItemView* view = list.Control();
        // Clicks the centre of the row's last column to select it, then presses the tool button.
        const QModelIndex index = view->model()->index(row, view->model()->columnCount() - 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        QTest::mouseClick(lists.ToolButton(button), Qt::LeftButton);
    }
    // Reads ProductID through a separate connection, giving the expected order to compare the grid
    // against.
    QList<qint64> Ids(const QString& sql) {
        TConnection connection;
        connection.SetConnectionString(m_connectionString);
        TQuery query;
        query.SetConnection(&connection);
        query.SetSQL(sql);
        query.Open();
        QList<qint64> ids;
        for (query.First(); !query.Eof(); query.Next())
            ids << query.FieldByName(u"ProductID"_s).AsInteger();
        return ids;
    }
    // Reads column 0 of each grid row in view order, to be compared with ProductID values.
    QList<qint64> GridIds() {
        TDBGridExt& grid = *m_digest->Frame()->Grid();
        QList<qint64> ids;
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            ids << grid.model()->index(row, 0).data().toLongLong();
        return ids;
    }
};

TEST_F(SortView, CtrlSChoosesNameDescendingThenListPriceAscending) {
    TSimpleDigest& d = Open();
    TDBGridExt& grid = *d.Frame()->Grid();
    // A header click first: its marker gives way to the dialog's order.
    QHeaderView* header = grid.horizontalHeader();
    // Clicks the middle of header section 4, which must leave the grid in the csAlphabet state.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + header->sectionSize(4) / 2,
                             header->height() / 2));
    Settle();
    ASSERT_EQ(grid.ColumnState(), csAlphabet);

    AnswerSort([](TFormSort& form, TfmSelectLists& lists) {
        // The header's order is where the dialog starts: ListPrice descending.
        EXPECT_EQ(lists.RightList().Captions(), QStringList{u"ListPrice"_s});
        // An unchecked row is descending.
        EXPECT_FALSE(lists.RightList().Item(0).Checked);
        Move(lists, lists.LeftList(), u"Name"_s, TfmSelectLists::tbAdd);
        // Name is added at the end and then moved above ListPrice.
        Move(lists, lists.RightList(), u"Name"_s, TfmSelectLists::tbMoveUp);
        QAbstractItemView* right = lists.RightList().Control();
        // Selects ListPrice, row 1, and Space toggles its check. Name stays unchecked and so
        // descending, while ListPrice becomes checked and so ascending.
        QTest::mouseClick(right->viewport(), Qt::LeftButton, {},
                          right->visualRect(right->model()->index(1, 1)).center());
        QTest::keyClick(right, Qt::Key_Space);
        // Saves a picture of the dialog next to the test executable.
        form.grab().save(QCoreApplication::applicationDirPath() + u"/lists-sort-dialog.png"_s);
        // Return accepts the dialog with the order as it now stands.
        QTest::keyClick(lists.RightList().Control(), Qt::Key_Return);
    });
    Press(Qt::CTRL | Qt::Key_S);

    // This is the digest's own text, with a space before the comma and a trailing space; the SQL
    // check trims both sides.
    const QString orderBy = u"order by Name desc ,ListPrice asc "_s;
    EXPECT_EQ(d.OrderByPart(), orderBy);
    EXPECT_TRUE(d.LastSQL().trimmed().endsWith(orderBy.trimmed())) << d.LastSQL().toStdString();
    EXPECT_EQ(GridIds(), Ids(u"select ProductID from Production.Product "
                             u"order by Name desc, ListPrice asc"_s));
    // The dialog's order clears the header's sort state and its marker.
    EXPECT_EQ(grid.ColumnState(), csNone);
    EXPECT_TRUE(grid.SortMarkerRect().isNull());

    // The sort button opens the dialog on the current order; cancelling changes nothing.
    const QList<qint64> before = GridIds();
    AnswerSort([](TFormSort& form, TfmSelectLists& lists) {
        EXPECT_EQ(lists.RightList().Captions(), (QStringList{u"Name"_s, u"ListPrice"_s}));
        // ListPrice is deleted and then Cancel is pressed, so the order set before must survive.
        Move(lists, lists.RightList(), u"ListPrice"_s, TfmSelectLists::tbDelete);
        QTest::mouseClick(form.btnCancel(), Qt::LeftButton);
    });
    QTest::mouseClick(StandardButton(TSimpleDigest::sbSort), Qt::LeftButton);
    Settle();
    // One ExecModal for Ctrl+S and one for the button.
    EXPECT_EQ(m_ui.CallsOf(ucExecModal).size(), 2);
    EXPECT_EQ(d.OrderByPart(), orderBy);
    EXPECT_EQ(GridIds(), before);
}

} // namespace
