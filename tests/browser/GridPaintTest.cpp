// Cells painted through the grid's cell hook, read back from a grabbed image.
#include "GridFixture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <cstdlib>
#include <set>

using namespace Digest;
using namespace Digest::Testing;

namespace {

const QColor MarkColor(0xFF, 0xFF, 0xB9);
const QColor MarkFontColor(0x00, 0x00, 0xFF);

class GridPaintTest : public TGridFixture {
protected:
    // Paints the marked rows as a digest does: mark colours, then the grid's own cell drawing;
    // long text cells show their text.
    void InstallMarks() {
        m_grid->SetOnDrawColumnCell([this](TDBGridExt& grid, QPainter& painter, const QRect& rect,
                                           int dataCol, TColumn& column, qsizetype row,
                                           TGridDrawState state) {
            ++m_hookCalls;
            m_rowsDrawn.insert(row);
            if (m_marked.count(row)) {
                painter.setPen(MarkFontColor);
                painter.setBrush(MarkColor);
                grid.DefaultDrawColumnCell(painter, rect, dataCol, column, row, state);
            }
            if (column.FieldName() == QStringLiteral("Note")) {
                painter.fillRect(rect, painter.brush());
                const QString text = m_query.Buffer().AsString(row, 3);
                painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
            }
        });
    }

    // How many pixels of the rectangle are text in the mark's blue (smoothed glyph edges blend
    // it with the background, so a clearly blue pixel counts).
    static int BluePixels(const QImage& image, const QRect& rect) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor pixel(image.pixel(x, y));
                count += pixel.blue() - pixel.red() > 100;
            }
        return count;
    }

    // How many pixels of the rectangle stand out from the background, that is text.
    static int InkPixels(const QImage& image, const QRect& rect, const QColor& background) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                count +=
                    std::abs(QColor(image.pixel(x, y)).lightness() - background.lightness()) > 60;
        return count;
    }

    std::set<qsizetype> m_marked{1, 2};
    std::set<qsizetype> m_rowsDrawn;
    int m_hookCalls = 0;
};

TEST_F(GridPaintTest, MarkedRowsPaintInTheMarkColours) {
    InstallMarks();
    // The current cell, highlighted, stays out of the rows looked at.
    m_query.SetRecNo(11);
    Show();
    ClickTitle(1);
    const QImage image = Grab();
    image.save(QDir::current().filePath(QStringLiteral("grid.png")));

    const QColor base = m_grid->palette().color(QPalette::Base);
    for (int row : {0, 1, 2, 3}) {
        const bool marked = m_marked.count(row) > 0;
        // Notes of even IDs are NULL: the hook leaves those cells without text.
        const bool noteHasText = row % 2 == 0;
        for (int column : {1, 2, 3}) {
            const QRect cell = CellRect(row, column);
            const bool text = column != 3 || noteHasText;
            // Background at the cell's right end, past any text.
            const QColor background(image.pixel(cell.right() - 1, cell.center().y()));
            EXPECT_EQ(background, marked ? MarkColor : base) << row << "," << column;
            EXPECT_EQ(BluePixels(image, cell) > 0, marked && text) << row << "," << column;
            EXPECT_EQ(InkPixels(image, cell, background) > 0, text) << row << "," << column;
        }
    }
}

TEST_F(GridPaintTest, OnlyRowsInViewAreDrawn) {
    InstallMarks();
    m_query.SetRecNo(30);
    Show();
    m_rowsDrawn.clear();
    m_hookCalls = 0;
    m_grid->viewport()->repaint();
    ASSERT_FALSE(m_rowsDrawn.empty());
    const int visibleRows = m_grid->viewport()->height() / m_grid->RowHeight() + 1;
    EXPECT_LE(int(m_rowsDrawn.size()), visibleRows);
    EXPECT_LE(*m_rowsDrawn.rbegin() - *m_rowsDrawn.begin(), visibleRows);
    EXPECT_TRUE(m_rowsDrawn.count(29));
    EXPECT_LE(m_hookCalls, visibleRows * m_grid->Columns().Count());
}

TEST_F(GridPaintTest, TheIndicatorPointsAtTheCurrentRecord) {
    Show();
    const QColor arrow = m_grid->palette().color(QPalette::ButtonText);
    const QWidget* indicator = m_grid->verticalHeader();
    for (int recNo : {1, 4}) {
        m_query.SetRecNo(recNo);
        const QImage image = Grab();
        for (int row : {0, 3}) {
            const QRect cell = CellRect(row, 0);
            const int y = cell.center().y();
            const int x = indicator->mapTo(m_grid.get(), QPoint(indicator->width() / 2, 0)).x();
            EXPECT_EQ(QColor(image.pixel(x - 1, y)) == arrow, row == recNo - 1)
                << recNo << "," << row;
        }
    }
}

} // namespace
