// The frame's grid: sorting by header clicks, Shift + click ranges, marked rows in their colours,
// the "О" marker and the grid's life within the frame.
#include "FrameFixture.h"
#include "core/CommonSelector.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

class FrameGrid : public FrameFixture {
protected:
    int FirstProductID() {
        Query().First();
        return int(Query().FieldByName(u"ProductID"_s).AsInteger());
    }

    // A header drag as the mouse does it: press, moves with the button held, release.
    void DragTitle(int from, int to) {
        QHeaderView* header = Grid().horizontalHeader();
        QWidget* viewport = header->viewport();
        const auto center = [header](int column) {
            return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                          header->height() / 2);
        };
        const auto send = [viewport](QEvent::Type type, QPoint pos, Qt::MouseButton button,
                                     Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button,
                              buttons, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        const QPoint start = center(from);
        const QPoint end = center(to) + QPoint(header->sectionSize(to) / 4, 0);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 8; ++i)
            send(QEvent::MouseMove, start + (end - start) * i / 8, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        Settle();
    }

    static bool IsMarkColour(const QColor& color) { return color == QColor(255, 255, 0xB9); }
};

TEST_F(FrameGrid, ThreeHeaderClicksSortDescendingAscendingThenNot) {
    TFrameTestDigest& d = TheDigest();
    struct Step {
        TColumnState state;
        const char* order;
        int first;
        quint32 param;
    };
    const Step steps[] = {{csAlphabet, "order by  ProductID desc", Products, sortDesc},
                          {csReverse, "order by  ProductID asc", 1, sortAsc},
                          {csNone, nullptr, 1, sortNone}};
    for (const Step& step : steps) {
        ClickTitle(0);
        SCOPED_TRACE(int(step.state));
        EXPECT_EQ(Grid().ColumnState(), step.state);
        EXPECT_EQ(Grid().SortFieldName(), u"ProductID"_s);
        EXPECT_EQ(Grid().SortMarkerRect().isNull(), step.state == csNone);
        if (step.order) {
            EXPECT_TRUE(d.LastSQL().contains(QString::fromUtf8(step.order)))
                << d.LastSQL().toStdString();
        } else {
            EXPECT_FALSE(d.LastSQL().contains(u"order by"_s)) << d.LastSQL().toStdString();
        }
        EXPECT_EQ(FirstProductID(), step.first);
        EXPECT_EQ(d.SLFields().SortFields().FieldByName(u"ProductID"_s)->Param(), step.param);
    }
    EXPECT_EQ(d.SLFields().SortFields().FieldByName(u"ProductID"_s)->FieldType(), ftSLInteger)
        << "the sort field keeps its own descriptor";

    // Another column starts at descending and the first loses its order.
    ClickTitle(0);
    ClickTitle(1);
    EXPECT_EQ(Grid().SortFieldName(), u"Name"_s);
    EXPECT_TRUE(d.LastSQL().contains(u"order by  Name desc"_s));
    EXPECT_FALSE(d.LastSQL().contains(u"ProductID desc"_s));
}

TEST_F(FrameGrid, ClickEndingAColumnDragDoesNotSort) {
    TFrameTestDigest& d = TheDigest();
    const QString before = d.LastSQL();
    DragTitle(0, 2);
    ASSERT_EQ(Grid().Columns()[0].FieldName(), u"Name"_s) << "the column moved";
    EXPECT_EQ(Grid().ColumnState(), csNone);
    EXPECT_EQ(d.LastSQL(), before);
    EXPECT_FALSE(m_frame->ColumnMoved()) << "the click that ended the drag used the flag up";

    ClickTitle(0);
    EXPECT_EQ(Grid().ColumnState(), csAlphabet) << "the next click sorts";
    EXPECT_TRUE(d.LastSQL().contains(u"order by  Name desc"_s));
}

TEST_F(FrameGrid, ColumnsOutsideTheSortFieldsIgnoreClicks) {
    TFrameTestDigest& d = TheDigest();
    ASSERT_TRUE(d.SLFields().SortFields().Delete(u"Color"_s));
    const QString before = d.LastSQL();
    ClickTitle(3);
    EXPECT_EQ(d.LastSQL(), before);
    EXPECT_TRUE(Grid().SortFieldName().isEmpty());
    EXPECT_TRUE(Grid().SortMarkerRect().isNull());
}

TEST_F(FrameGrid, SortingQualifiesTheFieldAsTheSelectListNamesIt) {
    TFrameTestDigest& d =
        MakeDigest(u"select p.ProductID, p.Name from Production.Product p order by p.ProductID"_s,
                   u"Production.Product"_s);
    ClickTitle(1);
    EXPECT_TRUE(d.LastSQL().contains(u"order by  p.Name desc"_s)) << d.LastSQL().toStdString();
    EXPECT_EQ(Grid().ColumnState(), csAlphabet);
}

TEST_F(FrameGrid, ShiftClickTogglesTheRowsBetweenAnchorAndClick) {
    TFrameTestDigest& d = TheDigest();
    ClickCell(2, 1);
    QTest::keyPress(&Grid(), Qt::Key_Shift);
    EXPECT_EQ(m_frame->ShiftAnchor(), Query().Bookmark());
    ClickCell(5, 1, Qt::ShiftModifier);
    QTest::keyRelease(&Grid(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(MarkedRows(), (QList<int>{2, 3, 4, 5}));
    EXPECT_EQ(Query().RecNo(), 6) << "the clicked row stays current";
    EXPECT_TRUE(m_frame->ShiftAnchor().isEmpty());

    // Upwards, over rows already marked: their marks are toggled off.
    ClickCell(4, 1);
    QTest::keyPress(&Grid(), Qt::Key_Shift);
    ClickCell(1, 1, Qt::ShiftModifier);
    QTest::keyRelease(&Grid(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(MarkedRows(), (QList<int>{1, 5}));

    // Shift released before the click: no range.
    d.ClearSelection();
    ClickCell(2, 1);
    QTest::keyPress(&Grid(), Qt::Key_Shift);
    QTest::keyRelease(&Grid(), Qt::Key_Shift, Qt::ShiftModifier);
    ClickCell(6, 1, Qt::ShiftModifier);
    EXPECT_TRUE(MarkedRows().isEmpty());

    // Ctrl with Shift is no range key either.
    ClickCell(2, 1);
    QTest::keyPress(&Grid(), Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_TRUE(m_frame->ShiftAnchor().isEmpty());
    QTest::keyRelease(&Grid(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);

    // A double click toggles one row.
    QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {},
                       Grid().visualRect(Grid().model()->index(3, 1)).center());
    Settle();
    EXPECT_EQ(MarkedRows(), (QList<int>{3}));
}

TEST_F(FrameGrid, MarkedRowsArePaintedInTheMarkColours) {
    TFrameTestDigest& d = TheDigest();
    for (int row : {1, 3}) {
        Query().SetRecNo(row + 1);
        d.SelectRecord();
    }
    Query().SetRecNo(2);
    Settle();
    const QImage image = Grab();
    const auto background = [&image, this](int row, int column) {
        const QRect cell = CellRect(row, column);
        return image.pixelColor(cell.right() - 2, cell.bottom() - 2);
    };
    EXPECT_TRUE(IsMarkColour(background(1, 2))) << "the current marked row too";
    EXPECT_TRUE(IsMarkColour(background(1, 0)));
    EXPECT_TRUE(IsMarkColour(background(3, 4)));
    for (int row : {0, 2, 4})
        EXPECT_EQ(background(row, 2), Grid().palette().color(QPalette::Base)) << row;

    // The text of a marked cell is written in the mark font colour.
    const QRect cell = CellRect(3, 1);
    bool blue = false;
    for (int x = cell.left(); x < cell.right() && !blue; ++x)
        for (int y = cell.top(); y < cell.bottom() && !blue; ++y) {
            const QColor c = image.pixelColor(x, y);
            blue = c.blue() > 200 && c.red() < 90 && c.green() < 90;
        }
    EXPECT_TRUE(blue);
}

TEST_F(FrameGrid, ScreenshotOfMarkedRowsUnderASortedColumn) {
    TFrameTestDigest& d = TheDigest();
    ClickTitle(1);
    for (int row : {1, 2, 5}) {
        Query().SetRecNo(row + 1);
        d.SelectRecord();
    }
    m_frame->SetFindInfoVisible(true);
    Press(Qt::CTRL | Qt::Key_H);
    Query().SetRecNo(4);
    Settle();
    const QImage image = Grab();
    const QString path = QCoreApplication::applicationDirPath() + u"/frame.png"_s;
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    EXPECT_TRUE(IsMarkColour(image.pixelColor(CellRect(5, 3).bottomRight() - QPoint(2, 2))));
    EXPECT_FALSE(Grid().SortMarkerRect().isNull());
}

TEST_F(FrameGrid, FindInfoMarkerSitsOverTheCornerCell) {
    QLabel* marker = m_frame->FindInfoPanel();
    EXPECT_TRUE(marker->isHidden());
    m_frame->SetFindInfoVisible(true);
    Settle();
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->parentWidget(), &Grid());
    EXPECT_EQ(marker->geometry(), QRect(0, 0, 11, 17));
    EXPECT_EQ(marker->text(), u"О"_s);
    const QImage image = Grid().grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 14), QColor(Qt::cyan));
    m_frame->SetFindInfoVisible(false);
    EXPECT_TRUE(marker->isHidden());
}

TEST_F(FrameGrid, GridCanBeFreedAndCreatedAgain) {
    TFrameTestDigest& d = TheDigest();
    m_frame->SetFindInfoVisible(true);
    d.SetGrid(nullptr);
    m_frame->FreeGrid();
    EXPECT_EQ(m_frame->Grid(), nullptr);
    EXPECT_EQ(m_frame->DigestGrid(), nullptr);
    ASSERT_NE(m_frame->FindInfoPanel(), nullptr) << "the marker belongs to the frame";
    m_frame->SetFindInfoVisible(true);
    EXPECT_TRUE(m_frame->FindInfoPanel()->isHidden());
    m_frame->setFocus();
    Press(Qt::CTRL | Qt::Key_H);
    EXPECT_EQ(m_frame->StatusText(0), u"Всего записей: 40"_s) << "the commands work without it";

    m_frame->CreateGrid();
    d.SetGrid(m_frame->DigestGrid());
    d.BuildColumns(d.SLFields().DisplayFields());
    Settle();
    EXPECT_EQ(Grid().model()->rowCount(), Products);
    EXPECT_EQ(Grid().Columns().Count(), 5);
}

} // namespace
