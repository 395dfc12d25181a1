// The grid's current row, the mouse wheel and the query's signals.
#include "GridFixture.h"
#include "browser/QueryModel.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace Digest;
using namespace Digest::Testing;

namespace {

class GridNavigationTest : public TGridFixture {
protected:
    // Builds a vertical wheel event with angle delta (0, delta) and no pixel delta at the
    // viewport's centre. sendEvent delivers it synchronously, so the query and the grid can be
    // checked as soon as this returns.
    void Wheel(int delta) {
        QWidget* viewport = m_grid->viewport();
        const QPointF pos(viewport->rect().center());
        QWheelEvent event(pos, QPointF(viewport->mapToGlobal(pos.toPoint())), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
};

// A full notch is 120. However large the delta, one event moves the query by one record, and a
// negative delta moves forward: -240 and -120 both go from 10 to 11, while 60 and -119 fall short
// of a notch and move nothing.
TEST_F(GridNavigationTest, TheWheelMovesOneRecordPerEvent) {
    Show();
    struct Case {
        int delta;
        int moved;
    };
    const Case cases[] = {{-120, 1}, {120, -1}, {-240, 1}, {240, -1},
                          {360, -1}, {60, 0},   {-119, 0}};
    for (const Case& c : cases) {
        // Resetting to record 10 keeps the cases independent. RecNo counts from 1 and grid rows
        // from 0, hence 10 against 9.
        m_query.SetRecNo(10);
        Wheel(c.delta);
        EXPECT_EQ(m_query.RecNo(), 10 + c.moved) << c.delta;
        EXPECT_EQ(m_grid->currentIndex().row(), 9 + c.moved) << c.delta;
    }
    // Less than a notch is left to scrolling.
    m_query.SetRecNo(1);
    // Four half notches add up to two full notches, yet they never move the record; they only
    // scroll the view down.
    const int top = m_grid->verticalScrollBar()->value();
    for (int i = 0; i < 4; ++i)
        Wheel(-60);
    EXPECT_EQ(m_query.RecNo(), 1);
    EXPECT_GT(m_grid->verticalScrollBar()->value(), top);
}

TEST_F(GridNavigationTest, TheCurrentRowFollowsBothWays) {
    Show();
    m_query.SetRecNo(5);
    // Record 5 is row 4; the grid follows the query without being touched.
    EXPECT_EQ(m_grid->currentIndex().row(), 4);

    // Clicking row 6 of the Name column sets the query to record 7 and makes column 1 the selected
    // column.
    const QRect cell = m_grid->visualRect(m_grid->model()->index(6, 1));
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(m_query.RecNo(), 7);
    EXPECT_EQ(m_grid->SelectedIndex(), 1);

    QTest::keyClick(m_grid.get(), Qt::Key_Down);
    EXPECT_EQ(m_query.RecNo(), 8);

    // A record out of view is scrolled to.
    m_query.Last();
    // Last() scrolls the grid so the last row lies fully in the viewport. The column chosen by the
    // earlier click stays current.
    const QRect last = m_grid->visualRect(m_grid->currentIndex());
    EXPECT_TRUE(m_grid->viewport()->rect().contains(last));
    EXPECT_EQ(m_grid->currentIndex().column(), 1);
}

TEST_F(GridNavigationTest, DisabledControlsHoldTheViewUntilEnabled) {
    Show();
    m_query.SetRecNo(3);
    m_query.DisableControls();
    m_query.SetRecNo(20);
    // While controls are disabled the view keeps record 3 (row 2) although the query has moved to
    // 20.
    EXPECT_EQ(m_grid->currentIndex().row(), 2);

    m_query.SetSQL(QStringLiteral("select ID, Name, Price, Note from Goods where ID <= 10"));
    m_query.Open();
    m_query.SetRecNo(6);
    // The model still reports the 40 rows it had before the reopen, because it is not refreshed
    // until controls are enabled again.
    EXPECT_EQ(m_grid->model()->rowCount(), RowCount);
    // Rows the query no longer has read as empty while the view waits.
    EXPECT_EQ(m_grid->CellText(30, 1), QString());
    // Painting must also cope with rows that no longer exist in the query.
    m_grid->repaint();

    m_query.EnableControls();
    // Enabling controls resyncs both the row count, now 10, and the current row, row 5 for record
    // 6.
    EXPECT_EQ(m_grid->model()->rowCount(), 10);
    EXPECT_EQ(m_grid->currentIndex().row(), 5);
}

TEST_F(GridNavigationTest, CellsShowTheValuesText) {
    struct Case {
        int row;
        int column;
        const char* text;
        Qt::Alignment alignment;
    };
    // Numeric columns align right and text columns left. The Note memo reads "(WIDEMEMO)" when it
    // has a value and "(WideMemo)" when NULL. Row RowCount, one past the last row, reads empty.
    const Case cases[] = {
        {0, 0, "1", Qt::AlignRight},         {2, 1, "Товар 3", Qt::AlignLeft},
        {2, 2, "4.5", Qt::AlignRight},       {0, 3, "(WIDEMEMO)", Qt::AlignLeft},
        {1, 3, "(WideMemo)", Qt::AlignLeft}, // NULL
        {RowCount, 0, "", Qt::AlignRight},
    };
    const QAbstractItemModel* model = m_grid->model();
    for (const Case& c : cases) {
        EXPECT_EQ(m_grid->CellText(c.row, c.column), QString::fromUtf8(c.text)) << c.row;
        EXPECT_EQ(m_grid->QueryModel().CellAlignment(c.column), c.alignment) << c.column;
    }
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), QStringLiteral("Товар 3"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
}

TEST_F(GridNavigationTest, DefaultColumnsFollowTheFieldsUntilCustomized) {
    // A grid that is never shown gets default columns, one per field, as soon as it has a data
    // source. Caption and width are taken from the field, nothing is marked as stored, and the
    // header section is given the column's width.
    TDBGridExt grid;
    grid.SetDataSource(&m_source);
    ASSERT_EQ(grid.Columns().State(), csDefault);
    ASSERT_EQ(grid.Columns().Count(), 4);
    EXPECT_EQ(grid.Columns()[1].FieldName(), QStringLiteral("Name"));
    EXPECT_EQ(grid.Columns()[1].TitleCaption(), QStringLiteral("Name"));
    EXPECT_FALSE(grid.Columns()[1].IsTitleCaptionStored());
    EXPECT_FALSE(grid.Columns()[1].IsWidthStored());
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(1), grid.Columns()[1].Width());

    // Default columns are rebuilt to the new field list when the query reopens.
    m_query.SetSQL(QStringLiteral("select Name, ID from Goods"));
    m_query.Open();
    ASSERT_EQ(grid.Columns().Count(), 2);
    EXPECT_EQ(grid.Columns()[0].FieldName(), QStringLiteral("Name"));

    // Columns of the application's own stay when the query reopens with other fields.
    grid.Columns().Clear();
    grid.Columns().Add().SetFieldName(QStringLiteral("ID"));
    // Adding a column by hand switches the collection to csCustomized. From then on a reopen keeps
    // the single ID column and still fills it with data.
    EXPECT_EQ(grid.Columns().State(), csCustomized);
    m_query.SetSQL(QStringLiteral("select ID, Name, Price from Goods"));
    m_query.Open();
    ASSERT_EQ(grid.Columns().Count(), 1);
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("1"));
}

TEST_F(GridNavigationTest, ColumnsAndHeaderSectionsAgree) {
    Show();
    QHeaderView* header = m_grid->horizontalHeader();
    // The user's resize is the column's width.
    header->resizeSection(2, 97);
    EXPECT_EQ(m_grid->Columns()[2].Width(), 97);
    EXPECT_TRUE(m_grid->Columns()[2].IsWidthStored());

    m_grid->Columns()[3].SetVisible(false);
    EXPECT_TRUE(header->isSectionHidden(3));
    m_grid->Columns()[3].SetVisible(true);
    EXPECT_FALSE(header->isSectionHidden(3));
    // Hiding the Note column and showing it again restores its 120 pixel width.
    EXPECT_EQ(header->sectionSize(3), 120);

    // Moving Note to the front reorders the header sections and the data alike, so ID's value now
    // reads in column 1.
    m_grid->Columns()[3].SetIndex(0);
    EXPECT_EQ(m_grid->Columns()[0].FieldName(), QStringLiteral("Note"));
    EXPECT_EQ(header->sectionSize(0), 120);
    EXPECT_EQ(m_grid->CellText(0, 1), QStringLiteral("1"));

    // A copy of the columns replaces them as a whole, keeping what was set and what was not.
    TDBGridColumns copy;
    copy.Add().SetFieldName(QStringLiteral("Price"));
    copy.Add().SetFieldName(QStringLiteral("ID"));
    copy[1].SetWidth(33);
    // Assign copies the stored flags as well. Price keeps an unstored default width, ID's 33
    // reaches the header, and the display name falls back to the field name.
    m_grid->Columns().Assign(copy);
    ASSERT_EQ(m_grid->Columns().Count(), 2);
    EXPECT_EQ(header->count(), 2);
    EXPECT_FALSE(m_grid->Columns()[0].IsWidthStored());
    EXPECT_EQ(header->sectionSize(1), 33);
    EXPECT_EQ(m_grid->Columns()[0].DisplayName(), QStringLiteral("Price"));
}

TEST_F(GridNavigationTest, ClosedOrMissingDataLeavesAnEmptyGrid) {
    Show();
    m_query.SetRecNo(4);
    m_query.Close();
    // Closing empties the rows and the current index but keeps the four columns. The wheel still
    // reports itself handled with nothing to move.
    EXPECT_EQ(m_grid->model()->rowCount(), 0);
    EXPECT_FALSE(m_grid->currentIndex().isValid());
    EXPECT_EQ(m_grid->Columns().Count(), 4);
    EXPECT_TRUE(m_grid->MouseWheelScroll(-120));
    m_grid->repaint();

    // Once detached, the grid shows nothing and no longer follows the query when it reopens.
    m_grid->SetDataSource(nullptr);
    EXPECT_EQ(m_grid->DataSet(), nullptr);
    EXPECT_EQ(m_grid->CellText(0, 0), QString());
    m_query.Open();
    EXPECT_EQ(m_grid->model()->rowCount(), 0);
}

} // namespace
