// The sort state of the grid's header: clicks, drags, caption shortening and the marker's place.
#include "GridFixture.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>

using namespace Digest;
using namespace Digest::Testing;

namespace {

class GridSortTest : public TGridFixture {
protected:
    // The marker's box for the Name column (index 1, starting right of ID) of width W, when it is
    // drawn at the column's right edge.
    QRect MarkerAtRightEdge(int left, int width) const {
        // The expected box is 11 by 11, since QRect from two points includes both corners. It is
        // centred on the title height. Its left edge is 14 pixels inside the column's right end,
        // so with indicator width I, left I+50 and width 150 it spans I+186 to I+196.
        const int y0 = m_grid->TitleHeight() / 2 - 5;
        const int x1 = left + width - 14;
        return QRect(QPoint(x1, y0), QPoint(x1 + 10, y0 + 10));
    }

    // Client coordinates start at the indicator column's left edge, so the client width adds the
    // indicator to the viewport.
    int ClientWidth() const { return m_grid->IndicatorWidth() + m_grid->viewport()->width(); }

    // Uses the grid's own FitCaption with the title font, so expected captions are shortened
    // exactly as the header shortens them.
    QString Fit(const QString& text, int width) const {
        return m_grid->FitCaption(text, m_grid->TitleFont(), width);
    }
};

// Each click on the Name title advances the state from ascending to descending to unsorted. The
// sort field and caption stay on Name throughout.
TEST_F(GridSortTest, ThreeClicksGoDownUpAndOff) {
    Show();
    const QString caption = QStringLiteral("Наименование");
    struct Step {
        TColumnState state;
        bool marker;
        int captionRoom; // width the shown caption is fitted to
    };
    const Step steps[] = {
        {csAlphabet, true, 150 - 16}, {csReverse, true, 150 - 16}, {csNone, false, 150}};
    for (const Step& step : steps) {
        ClickTitle(1);
        EXPECT_EQ(m_grid->ColumnState(), step.state);
        EXPECT_EQ(m_grid->SortFieldName(), QStringLiteral("Name"));
        EXPECT_EQ(m_grid->SortCaption(), caption);
        EXPECT_EQ(!m_grid->SortMarkerRect().isNull(), step.marker);
        EXPECT_EQ(m_grid->ShownCaption(1), Fit(caption, step.captionRoom));
        // The column's own caption is never shortened: settings read it back whole.
        EXPECT_EQ(m_grid->Columns()[1].TitleCaption(), caption);
    }
    EXPECT_EQ(m_grid->ShownCaption(1), caption);
}

TEST_F(GridSortTest, ClickingAnotherColumnMovesTheStateAndFreesTheCaption) {
    // At 60 pixels wide, the Name caption plus the marker room no longer fits, so the shown
    // caption is cut to end in "...".
    m_grid->Columns()[1].SetWidth(60);
    Show();
    ClickTitle(1);
    ClickTitle(1);
    ASSERT_EQ(m_grid->ColumnState(), csReverse);
    ASSERT_TRUE(m_grid->ShownCaption(1).endsWith(QStringLiteral("...")));

    // A click on another column starts that column at csAlphabet. The old column loses the marker
    // and shows its whole caption again.
    ClickTitle(2);
    EXPECT_EQ(m_grid->ColumnState(), csAlphabet);
    EXPECT_EQ(m_grid->SortFieldName(), QStringLiteral("Price"));
    EXPECT_EQ(m_grid->SortCaption(), QStringLiteral("Цена"));
    EXPECT_EQ(m_grid->ShownCaption(1), QStringLiteral("Наименование"));

    // Resetting keeps the column and its caption; the marker goes.
    m_grid->ResetColumnState();
    // ResetColumnState only clears the state. The sort field is kept, so a later click on Price
    // would continue from it.
    EXPECT_EQ(m_grid->ColumnState(), csNone);
    EXPECT_EQ(m_grid->SortFieldName(), QStringLiteral("Price"));
    EXPECT_TRUE(m_grid->SortMarkerRect().isNull());
}

TEST_F(GridSortTest, DraggingAColumnReordersWithoutSorting) {
    Show();
    // The spy records ColumnMoved. The drag runs from the ID title to just past the middle of
    // Price.
    QSignalSpy moved(m_grid.get(), &TDBGridExt::ColumnMoved);
    DragTitle(TitleCenter(0), TitleCenter(2) + QPoint(10, 0));

    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].toInt(), 0);
    EXPECT_EQ(moved[0][1].toInt(), 2);
    QStringList order;
    for (int i = 0; i < m_grid->Columns().Count(); ++i)
        order << m_grid->Columns()[i].FieldName();
    // The collection itself is reordered, not just the header's visual order.
    EXPECT_EQ(order.join(QLatin1Char(',')), QStringLiteral("Name,Price,ID,Note"));
    // The header follows the collection: the moved column keeps its width and caption.
    EXPECT_EQ(m_grid->horizontalHeader()->sectionSize(2), 50);
    // Visual and logical index agree for the moved section. The header is rebuilt from the
    // collection, and the section carries ID's width and caption.
    EXPECT_EQ(m_grid->horizontalHeader()->visualIndex(2), 2);
    EXPECT_EQ(m_grid->ShownCaption(2), QStringLiteral("Код"));
    // The mouse release that ends a drag does not sort.
    EXPECT_EQ(m_grid->ColumnState(), csNone);
    EXPECT_TRUE(m_grid->SortFieldName().isEmpty());

    // The next real click sorts.
    ClickTitle(0);
    EXPECT_EQ(m_grid->ColumnState(), csAlphabet);
    EXPECT_EQ(m_grid->SortFieldName(), QStringLiteral("Name"));
}

TEST_F(GridSortTest, AReplacedHandlerHearsTheReleaseThatEndsADrag) {
    Show();
    QStringList clicks;
    // The replacing handler also receives the release that ends a drag, with the dragged ID column
    // and TitleClickEndsDrag true. The grid's state stays csNone because this handler never sorts.
    m_grid->SetOnTitleClick([&](TColumn& column) {
        clicks << column.FieldName() + (m_grid->TitleClickEndsDrag() ? QStringLiteral(" drag")
                                                                     : QStringLiteral(" click"));
    });
    DragTitle(TitleCenter(0), TitleCenter(2) + QPoint(10, 0));
    ClickTitle(3);
    EXPECT_EQ(clicks.join(QLatin1Char(';')), QStringLiteral("ID drag;Note click"));
    EXPECT_EQ(m_grid->ColumnState(), csNone);
}

TEST_F(GridSortTest, FitCaptionDropsCharactersFromTheEnd) {
    const QFont font = m_grid->TitleFont();
    const QFontMetrics metrics(font, m_grid.get());
    const QString text = QStringLiteral("Наименование");
    const int full = metrics.horizontalAdvance(text);
    struct Case {
        const char* name;
        QString text;
        int width;
    };
    // The cases cover an exact fit, one pixel short, half width, zero and negative room, a single
    // character and an empty string.
    const Case cases[] = {
        {"fits exactly", text, full}, {"one pixel short", text, full - 1},
        {"half", text, full / 2},     {"never fits", text, 0},
        {"negative room", text, -16}, {"one character", QStringLiteral("Ц"), 0},
        {"empty", QString(), 0},
    };
    for (const Case& c : cases) {
        const QString result = Fit(c.text, c.width);
        // Text that fits, and any text of at most one character, comes back unchanged, even at
        // zero or negative width.
        if (metrics.horizontalAdvance(c.text) <= c.width || c.text.size() <= 1) {
            EXPECT_EQ(result, c.text) << c.name;
            continue;
        }
        // Otherwise the result is a prefix of at least one character followed by "...".
        ASSERT_TRUE(result.endsWith(QStringLiteral("..."))) << c.name;
        const qsizetype kept = result.size() - 3;
        EXPECT_EQ(result.left(kept), c.text.left(kept)) << c.name;
        EXPECT_GE(kept, 1) << c.name;
        // Exactly the longest prefix that fits; one character fewer is the last resort.
        if (kept > 1) {
            EXPECT_LE(metrics.horizontalAdvance(result), c.width) << c.name;
        }
        // A prefix one character longer would not fit, so the kept prefix is the longest that
        // fits.
        if (kept + 1 < c.text.size()) {
            EXPECT_GT(metrics.horizontalAdvance(c.text.left(kept + 1) + QStringLiteral("...")),
                      c.width)
                << c.name;
        }
    }
    // With no room at all, the first character plus "..." is what remains.
    EXPECT_EQ(Fit(text, 0), QStringLiteral("Н..."));
}

TEST_F(GridSortTest, MarkerSitsAtTheColumnsRightEdgeOrIsPulledBack) {
    Show();
    ClickTitle(1);
    // The Name column starts after the indicator and ID's 50 pixels.
    const int nameLeft = m_grid->IndicatorWidth() + 50;
    EXPECT_EQ(m_grid->SortMarkerRect(), MarkerAtRightEdge(nameLeft, 150));

    struct Case {
        const char* name;
        int idWidth;
        int nameWidth;
        bool drawn;
        bool pulledBack;
    };
    const int client = ClientWidth();
    // At 16 pixels the column has no marker, and from 17 it does. A column running past the client
    // edge pulls its marker back inside. A column starting within 13 pixels of the client edge
    // gets no marker, while one starting 14 pixels in gets a pulled-back marker.
    const Case cases[] = {
        {"16 pixels wide", 50, 16, false, false},
        {"17 pixels wide", 50, 17, true, false},
        {"past the right edge", 50, client, true, true},
        // X + ArrowWidth + ArrowMargin reaches the client width.
        {"starts too close to the right edge", client - 13 - m_grid->IndicatorWidth(), 100, false,
         false},
        {"starts just far enough", client - 14 - m_grid->IndicatorWidth(), 100, true, true},
    };
    for (const Case& c : cases) {
        m_grid->Columns()[0].SetWidth(c.idWidth);
        m_grid->Columns()[1].SetWidth(c.nameWidth);
        // The column's left edge is recomputed for each case from the new ID width.
        const int left = m_grid->IndicatorWidth() + c.idWidth;
        const QRect box = m_grid->SortMarkerRect();
        if (!c.drawn) {
            EXPECT_TRUE(box.isNull()) << c.name;
            continue;
        }
        if (!c.pulledBack) {
            EXPECT_EQ(box, MarkerAtRightEdge(left, c.nameWidth)) << c.name;
            continue;
        }
        // Ends ArrowMargin pixels inside the client width.
        EXPECT_EQ(box.left(), client - 13) << c.name;
        EXPECT_EQ(box.right(), client - 3) << c.name;
    }

    // A narrow column shows at most one character and "..." beside the marker's room.
    m_grid->Columns()[0].SetWidth(50);
    m_grid->Columns()[1].SetWidth(16);
    EXPECT_EQ(m_grid->ShownCaption(1), QStringLiteral("Н..."));
}

TEST_F(GridSortTest, NoMarkerWhenScrolledOutOrTitlesOff) {
    // At 260 pixels the columns overflow, giving a horizontal scroll bar. processEvents lets each
    // scroll take effect before the marker is asked for.
    m_grid->resize(260, 300);
    Show();
    ClickTitle(1);
    ASSERT_FALSE(m_grid->SortMarkerRect().isNull());

    m_grid->horizontalScrollBar()->setValue(2);
    QApplication::processEvents();
    // Scrolled by just 2 pixels, the marker is already gone.
    EXPECT_TRUE(m_grid->SortMarkerRect().isNull());
    m_grid->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_FALSE(m_grid->SortMarkerRect().isNull());

    m_grid->Columns()[1].SetWidth(40);
    // With titles off there is no marker. Name's caption is not shortened even at 40 pixels, since
    // no marker room is taken.
    m_grid->SetShowTitles(false);
    EXPECT_TRUE(m_grid->SortMarkerRect().isNull());
    EXPECT_EQ(m_grid->ShownCaption(1), QStringLiteral("Наименование"));
}

TEST_F(GridSortTest, TheLaterOfTwoColumnsWithOneFieldCarriesTheState) {
    TColumn& twin = m_grid->Columns().Add();
    twin.SetFieldName(QStringLiteral("Name"));
    twin.SetTitleCaption(QStringLiteral("Имя"));
    twin.SetWidth(40);
    Show();
    // The lookup returns the later column, index 4, and matches field names case-sensitively.
    EXPECT_EQ(m_grid->IndexOfFieldName(QStringLiteral("Name")), 4);
    EXPECT_EQ(m_grid->IndexOfFieldName(QStringLiteral("name")), -1);

    ClickTitle(1);
    // The click on column 1 puts the state on the twin at index 4. The clicked column keeps its
    // whole caption, while the twin shows the sort caption fitted to 40 minus 16.
    EXPECT_EQ(m_grid->SortCaption(), QStringLiteral("Наименование"));
    EXPECT_EQ(m_grid->ShownCaption(1), QStringLiteral("Наименование"));
    EXPECT_EQ(m_grid->ShownCaption(4), Fit(QStringLiteral("Наименование"), 40 - 16));
}

TEST_F(GridSortTest, MarkerIsAnEmbossedTriangle) {
    Show();
    const QColor title = m_grid->palette().color(QPalette::Button);
    const QColor grey = m_grid->palette().color(QPalette::Dark);
    struct Case {
        TColumnState state;
        // Points relative to the box: x1, x2, m as 0, 10, 5; y0, y1 as 0, 10.
        std::vector<std::pair<QPoint, QColor>> pixels;
    };
    // Corners outside the triangle keep the title colour. csAlphabet expects the top edge grey and
    // the lower right edge and bottom point white. csReverse expects the apex and lower right
    // corner white and the left side and bottom left grey.
    const Case cases[] = {
        {csAlphabet,
         {{{0, 0}, title},
          {{9, 1}, grey},
          {{1, 1}, grey},
          {{5, 9}, Qt::white},
          {{7, 5}, Qt::white}}},
        {csReverse,
         {{{10, 10}, title},
          {{5, 1}, Qt::white},
          {{9, 9}, Qt::white},
          {{1, 9}, grey},
          {{3, 5}, grey}}},
    };
    ClickTitle(1);
    for (const Case& c : cases) {
        // SetColumnState changes the state without a click, so one sorted column can show both
        // markers in turn.
        m_grid->SetColumnState(c.state);
        const QRect box = m_grid->SortMarkerRect();
        ASSERT_FALSE(box.isNull());
        const QImage image = Grab();
        for (const auto& [offset, colour] : c.pixels) {
            const QPoint at = ToImage(box.topLeft() + offset);
            // Colours are compared by name, which leaves alpha out of the comparison.
            EXPECT_EQ(QColor(image.pixel(at)).name(), colour.name())
                << int(c.state) << " at " << offset.x() << "," << offset.y();
        }
    }
}

TEST_F(GridSortTest, AnUnchangedCaptionDoesNotRepaint) {
    Show();
    ClickTitle(1);
    int paints = 0;
    // The filter counts paint events on the header viewport and lets them through by returning
    // false.
    struct TCounter : QObject {
        int& count;
        explicit TCounter(int& c)
            : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    } counter(paints);
    QWidget* header = m_grid->horizontalHeader()->viewport();
    header->installEventFilter(&counter);
    // Paints still pending from the click are flushed first, so only what follows is counted.
    QApplication::processEvents();
    paints = 0;
    // Painting the sorted column settles: no paint starts another.
    header->repaint();
    QApplication::processEvents();
    // Painting the sorted header schedules no further paint, for example by refitting its caption.
    EXPECT_EQ(paints, 1);

    paints = 0;
    // Setting captions to the values they already have triggers no repaint; a real change does.
    m_grid->Columns()[0].SetTitleCaption(QStringLiteral("Код"));
    m_grid->Columns()[2].SetTitleCaption(QStringLiteral("Цена"));
    QApplication::processEvents();
    EXPECT_EQ(paints, 0);

    m_grid->Columns()[0].SetTitleCaption(QStringLiteral("Номер"));
    QApplication::processEvents();
    EXPECT_GE(paints, 1);
    header->removeEventFilter(&counter);
}

} // namespace
