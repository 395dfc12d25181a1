/*
 * Builds the digest's data grid as a table view over a TQueryModel. A custom header paints the
 * captions and the embossed sort triangle, a vertical header draws the current-row arrow, and a
 * delegate hands every cell to DrawCell and from there to the owner's hook. The column collection
 * drives the header: ColumnsChanged and ColumnChanged push widths and visibility into the
 * sections, while user resizes and drags flow back into the collection. The query's current row
 * sets the view's current cell through FollowQuery, and a cell the user picks moves the query
 * back. m_following and m_modelResetting keep these two directions from feeding each other.
 */
#include "browser/DBGridExt.h"

#include "browser/QueryModel.h"
#include "core/DigestError.h"
#include "core/UserInterface.h"
#include "data/DataSource.h"
#include "data/Query.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace Digest {

namespace {

// The platform's width of the indicator column.
constexpr int IndicatorColumnWidth = 11;
// One notch of a mouse wheel.
constexpr int WheelDelta = 120;

// A line from A towards B without B itself, as the platform draws lines, so that the lines of a
// closed figure meet without painting a corner twice.
void LineWithoutEnd(QPainter& painter, QPoint a, const QPoint& b) {
    // Integer Bresenham stepping, with dy kept negative so one error term balances both axes. From
    // (0,0) to (3,1), with dx 3, dy −1 and error 2, it collects (0,0), (1,0) and (2,1), then stops
    // at (3,1) without drawing it.
    const int dx = std::abs(b.x() - a.x());
    const int dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1;
    const int sy = a.y() < b.y() ? 1 : -1;
    int error = dx + dy;
    std::vector<QPoint> points;
    // Equal endpoints leave the point list empty, so nothing is drawn.
    while (a != b) {
        points.push_back(a);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            a.rx() += sx;
        }
        if (twice <= dx) {
            error += dx;
            a.ry() += sy;
        }
    }
    painter.drawPoints(points.data(), static_cast<int>(points.size()));
}

// A fixed cell: button face with a raised edge.
void DrawFixedCell(QPainter& painter, const QRect& rect, const QPalette& palette) {
    // Light top and left edges over dark bottom and right edges give the raised look.
    painter.fillRect(rect, palette.color(QPalette::Button));
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

} // namespace

/// The header row: captions as the grid gives them, the sort marker over them, and column drags
/// that end in a title click as the grid's users expect.
class TGridTitle : public QHeaderView {
public:
    // A minimum section size of 0 lets a column be zero pixels wide. Plain clicks reach the grid
    // with endsDrag false.
    explicit TGridTitle(TDBGridExt& grid)
        : QHeaderView(Qt::Horizontal, &grid)
        , m_grid(grid) {
        setSectionsMovable(true);
        setSectionsClickable(true);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Interactive);
        setMinimumSectionSize(0);
        setStretchLastSection(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        connect(this, &QHeaderView::sectionMoved, this, &TGridTitle::SectionMoved);
        connect(this, &QHeaderView::sectionClicked, this,
                [this](int index) { m_grid.TitleClicked(index, false); });
    }

    QSize sizeHint() const override {
        // The height comes from the grid, which gives 0 while titles are hidden.
        return {QHeaderView::sizeHint().width(), m_grid.TitleHeight()};
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid())
            return;
        painter->save();
        DrawFixedCell(*painter, rect, palette());
        // The clip leaves out the right and bottom edge lines, so a long caption cannot paint over
        // the cell's dark edge.
        painter->setClipRect(rect.adjusted(0, 0, -1, -1));
        painter->setFont(font());
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(rect.adjusted(2, 2, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          m_grid.ShownCaption(logicalIndex));
        painter->restore();
    }

    void paintEvent(QPaintEvent* event) override {
        QHeaderView::paintEvent(event);
        // Drawn over the captions after every paint, in the grid's client coordinates.
        QPainter painter(viewport());
        // SortMarkerRect is measured from the indicator column's left edge, while this viewport
        // starts at the data columns. Shifting left by the indicator's width lines the two up.
        m_grid.PaintSortMarker(painter, QPoint(-m_grid.IndicatorWidth(), 0));
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // Moves that the base release reports are held in m_pendingMove until it returns, so the
        // collection changes only after the header has finished its drag.
        m_inRelease = true;
        m_pendingMove.reset();
        QHeaderView::mouseReleaseEvent(event);
        m_inRelease = false;
        if (!m_pendingMove)
            return;
        const auto [from, to] = *m_pendingMove;
        m_pendingMove.reset();
        // A ColumnMoved slot may destroy the grid and with it this header, so the title click is
        // sent only if the header still exists.
        QPointer<TGridTitle> alive(this);
        m_grid.ApplySectionMove(from, to);
        // The release that ends a drag over the header is also a title click.
        if (alive && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint()))
            m_grid.TitleClicked(logicalIndexAt(event->position().toPoint()), true);
    }

private:
    void SectionMoved(int, int from, int to) {
        // A move reported outside a mouse release is applied at once.
        if (m_inRelease) {
            m_pendingMove = std::pair(from, to);
            return;
        }
        m_grid.ApplySectionMove(from, to);
    }

    TDBGridExt& m_grid;
    bool m_inRelease = false;
    std::optional<std::pair<int, int>> m_pendingMove;
};

/// The indicator column: a fixed column left of the data that points at the current record.
class TGridIndicator : public QHeaderView {
public:
    explicit TGridIndicator(TDBGridExt& grid)
        : QHeaderView(Qt::Vertical, &grid)
        , m_grid(grid) {
        setSectionsClickable(false);
        setHighlightSections(false);
        setMinimumSectionSize(1);
        setSectionResizeMode(QHeaderView::Fixed);
    }

    QSize sizeHint() const override {
        return {IndicatorColumnWidth, QHeaderView::sizeHint().height()};
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (!rect.isValid())
            return;
        painter->save();
        DrawFixedCell(*painter, rect, palette());
        // A solid triangle pointing right, 8 pixels tall and 4 wide, centred in the current
        // record's section.
        if (logicalIndex == m_grid.m_currentRow) {
            const QPoint c = rect.center();
            const QPoint arrow[] = {
                {c.x() - 2, c.y() - 4}, {c.x() - 2, c.y() + 4}, {c.x() + 2, c.y()}};
            painter->setPen(palette().color(QPalette::ButtonText));
            painter->setBrush(palette().color(QPalette::ButtonText));
            painter->drawPolygon(arrow, 3);
        }
        painter->restore();
    }

private:
    TDBGridExt& m_grid;
};

/// Draws data cells through the grid, so its owner's cell hook sees every cell.
class TGridCellDelegate : public QStyledItemDelegate {
public:
    explicit TGridCellDelegate(TDBGridExt& grid)
        : QStyledItemDelegate(&grid)
        , m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        m_grid.DrawCell(*painter, option.rect, index.column(), index.row());
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // Width from the column's section and height from the grid's RowHeight, so the hint
        // matches the laid-out cell.
        return {m_grid.columnWidth(index.column()), m_grid.RowHeight()};
    }

private:
    TDBGridExt& m_grid;
};

template <class F>
void TDBGridExt::RunDataAction(F action) {
    // Only std::exception is caught. Its text is kept, and the box is shown after the catch block
    // has ended.
    QString message;
    try {
        action();
        return;
    } catch (const std::exception& e) {
        message = ErrorText(e);
    }
    CurrentUserInterface().MessageBox(message, dkError, {dbOK});
}

TDBGridExt::TDBGridExt(QWidget* owner)
    : QTableView(owner)
    , m_columns(std::make_unique<TDBGridColumns>()) {
    // Connected before the model's own handlers, so no change of the columns or rows is taken
    // for a move of the user's while the view rebuilds.
    connect(m_columns.get(), &TDBGridColumns::ColumnsChanged, this, [this] { m_following = true; });
    // The model reads the collection created in the initialiser list, so m_columns must already
    // exist here.
    m_model = new TQueryModel(*m_columns, this);
    // The collection asks the grid for a column's default width, and that width depends on the
    // active query's field type.
    m_columns->SetDefaultWidthSource(
        [this](const TColumn& column) { return DefaultColumnWidth(column); });
    m_model->SetTitleText([this](int index) { return ShownCaption(index); });
    connect(m_columns.get(), &TDBGridColumns::ColumnsChanged, this, &TDBGridExt::ColumnsChanged);
    connect(m_columns.get(), &TDBGridColumns::ColumnChanged, this, &TDBGridExt::ColumnChanged);

    // Both headers and the delegate are set before setModel, so the model is first shown through
    // them.
    m_title = new TGridTitle(*this);
    m_indicator = new TGridIndicator(*this);
    setHorizontalHeader(m_title);
    setVerticalHeader(m_indicator);
    setItemDelegate(new TGridCellDelegate(*this));
    setModel(m_model);
    // After the view's and headers' own handlers, which forget sizes and the current index.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_following = true;
        m_modelResetting = true;
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDBGridExt::ModelReset);
    connect(m_title, &QHeaderView::sectionResized, this, &TDBGridExt::SectionResized);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    m_titleFont = font();
    m_title->setFont(m_titleFont);
    UpdateRowHeights();
    // Default reaction: a click that merely ends a column drag leaves the sort state alone.
    m_onTitleClick = [this](TColumn& column) {
        if (!m_clickEndsDrag)
            CycleColumnState(column);
    };
}

TDBGridExt::~TDBGridExt() {
    // The model reads the columns, which go before the grid's children: it goes first, and the
    // view falls back to an empty model as it does for any model deleted under it.
    m_columns->SetDefaultWidthSource({});
    delete m_model;
}

void TDBGridExt::SetDataSource(TDataSource* source) {
    // The same source is ignored. Otherwise every connection from the old source is dropped, and
    // DataSetChanged runs even for nullptr, so the model drops its query.
    if (source == m_dataSource)
        return;
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (m_dataSource)
        connect(m_dataSource, &TDataSource::DataSetChanged, this, &TDBGridExt::DataSetChanged);
    DataSetChanged();
}

TDataSource* TDBGridExt::DataSource() const {
    return m_dataSource;
}

TQuery* TDBGridExt::DataSet() const {
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TDBGridExt::DataSetChanged() {
    TQuery* query = DataSet();
    // Acts only when the query object itself changes; the model and the CurrentChanged link are
    // replaced together.
    if (query == m_query)
        return;
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    if (m_query)
        connect(m_query, &TQuery::CurrentChanged, this, &TDBGridExt::FollowQuery);
    m_model->SetQuery(query);
}

void TDBGridExt::SetColumnState(TColumnState state) {
    m_columnState = state;
    // Only the header depends on the state, so only its viewport is repainted.
    if (ShowTitles())
        m_title->viewport()->update();
}

void TDBGridExt::ResetColumnState() {
    SetColumnState(csNone);
}

void TDBGridExt::CycleColumnState(TColumn& column) {
    // Clicking column B while A shows csReverse resets the state to csNone, records B's field and
    // current caption, and refreshes the titles. The switch then moves B to csAlphabet. Later
    // clicks on B give csReverse, then csNone.
    if (column.FieldName() != m_sortFieldName) {
        // The previous column shows its own caption again, as nothing shortens it any more.
        m_columnState = csNone;
        m_sortFieldName = column.FieldName();
        m_sortCaption = column.TitleCaption();
        m_model->TitlesChanged();
    }
    switch (m_columnState) {
    case csNone:
        SetColumnState(csAlphabet);
        break;
    case csAlphabet:
        SetColumnState(csReverse);
        break;
    case csReverse:
        SetColumnState(csNone);
        break;
    }
}

int TDBGridExt::IndexOfFieldName(const QString& name) const {
    // The scan runs from the end, so with duplicate field names the last column wins.
    for (int i = m_columns->Count() - 1; i >= 0; --i)
        if ((*m_columns)[i].FieldName() == name)
            return i;
    return -1;
}

QString TDBGridExt::FitCaption(const QString& text, const QFont& font, int maxWidth) const {
    const QFontMetrics metrics(font, this);
    const QString ellipsis = QStringLiteral("...");
    QString result = text;
    int width = metrics.horizontalAdvance(result);
    // Drops one more character each pass and re-measures the remainder plus "...". For "Customer",
    // if "Custo..." is the first to fit, the passes try "Custome...", "Custom..." and stop at
    // "Custo...". The loop keeps at least the first character, so the result can still be wider
    // than maxWidth. A one-character text is never shortened.
    for (qsizetype i = 1; width > maxWidth && i < text.size(); ++i) {
        const qsizetype keep = text.size() - i;
        // Never split a character that takes two code units.
        if (text[keep - 1].isHighSurrogate())
            continue;
        result = text.left(keep) + ellipsis;
        width = metrics.horizontalAdvance(result);
    }
    return result;
}

QString TDBGridExt::ShownCaption(int index) const {
    if (index < 0 || index >= m_columns->Count())
        return {};
    const TColumn& column = (*m_columns)[index];
    // A column without a field name never carries the sort state: an empty name would otherwise
    // take any such column's caption away.
    if (!ShowTitles() || m_sortFieldName.isEmpty() || index != IndexOfFieldName(m_sortFieldName))
        return column.TitleCaption();
    const int width = m_title->sectionSize(index);
    if (m_columnState == csNone)
        return FitCaption(m_sortCaption, m_titleFont, width);
    // The marker's room is both margins plus its width. A 100-pixel section gives the caption 100
    // − (2·3 + 10) = 84 pixels.
    return FitCaption(m_sortCaption, m_titleFont, width - (2 * m_arrowMargin + m_arrowWidth));
}

QRect TDBGridExt::SortMarkerRect() const {
    const int index = m_sortFieldName.isEmpty() ? -1 : IndexOfFieldName(m_sortFieldName);
    if (!ShowTitles() || index < 0 || m_columnState == csNone)
        return {};
    // A hidden section counts as width 0, which fails the room check below.
    const int width = m_title->isSectionHidden(index) ? 0 : m_title->sectionSize(index);
    const int position = m_title->sectionViewportPosition(index);
    const int x = IndicatorWidth() + position;
    const int clientWidth = IndicatorWidth() + viewport()->width();
    // No marker when the section starts left of the view, when the marker's left end would reach
    // the client's right edge, or when the section is no wider than 16 pixels.
    if (position < 0 || x + m_arrowWidth + m_arrowMargin >= clientWidth ||
        width <= 2 * m_arrowMargin + m_arrowWidth)
        return {};
    // Worked numbers: indicator 11, section at viewport position 50 and 100 wide, title height 20.
    // Then y0 = 5, y1 = 15, x = 61, x1 = 61 + 100 − 10 − 3 − 1 = 147 and x2 = 157. With a client
    // width of 140, x1 becomes 127 and x2 137.
    const int y0 = TitleHeight() / 2 - m_arrowHeight / 2;
    const int y1 = y0 + m_arrowHeight;
    int x1 = x + width - m_arrowWidth - m_arrowMargin - 1;
    // A column that runs past the right edge gets its marker pulled back inside.
    x1 = std::min(x1, clientWidth - m_arrowWidth - m_arrowMargin);
    const int x2 = x1 + m_arrowWidth;
    return QRect(QPoint(x1, y0), QPoint(x2, y1));
}

void TDBGridExt::PaintSortMarker(QPainter& painter, const QPoint& origin) const {
    const QRect box = SortMarkerRect();
    if (box.isNull())
        return;
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int x1 = box.left();
    const int x2 = box.right();
    const int y0 = box.top();
    const int y1 = box.bottom();
    // The apex sits midway, at 152 for x1 147 and x2 157. The edges are drawn one pixel inside the
    // box.
    const int m = (x1 + x2) / 2;
    // Wipe what the header painted there, in the title's colour.
    painter.fillRect(box, palette().color(QPalette::Button));
    // The shadow of the header's own edge, so the triangle looks pressed into the header.
    const QColor grey = palette().color(QPalette::Dark);
    const QPen greyPen(grey, 0);
    const QPen whitePen(Qt::white, 0);
    // csAlphabet draws a downward triangle with its top and left edges grey and its right edge
    // white. csReverse draws an upward one with its right and bottom edges white and its left edge
    // grey.
    if (m_columnState == csAlphabet) {
        painter.setPen(greyPen);
        LineWithoutEnd(painter, {x2 - 1, y0 + 1}, {x1 + 1, y0 + 1});
        LineWithoutEnd(painter, {x1 + 1, y0 + 1}, {m, y1 - 1});
        painter.setPen(whitePen);
        LineWithoutEnd(painter, {m, y1 - 1}, {x2 - 1, y0 + 1});
    } else {
        painter.setPen(whitePen);
        LineWithoutEnd(painter, {m, y0 + 1}, {x2 - 1, y1 - 1});
        LineWithoutEnd(painter, {x2 - 1, y1 - 1}, {x1 + 1, y1 - 1});
        painter.setPen(greyPen);
        LineWithoutEnd(painter, {x1 + 1, y1 - 1}, {m, y0 + 1});
    }
    painter.restore();
}

bool TDBGridExt::MouseWheelScroll(int delta) {
    // Integer division truncates toward zero. A delta of 60 gives 0 and leaves normal scrolling. A
    // delta of 240 still moves the query by only one record.
    const int steps = delta / WheelDelta;
    if (steps == 0)
        return false;
    TQuery* query = DataSet();
    // The event counts as handled even with no active query, so the view does not scroll then
    // either.
    if (query && query->Active())
        RunDataAction([&] {
            if (steps > 0)
                query->Prior();
            else
                query->Next();
        });
    return true;
}

void TDBGridExt::SetOnDrawColumnCell(TDrawColumnCellEvent handler) {
    m_onDrawColumnCell = std::move(handler);
    viewport()->update();
}

void TDBGridExt::DefaultDrawColumnCell(QPainter& painter, const QRect& rect, int dataCol, TColumn&,
                                       qsizetype row, TGridDrawState) {
    // The background is the brush DrawCell chose, either highlight or base colour.
    painter.fillRect(rect, painter.brush());
    const QString text = CellText(row, dataCol);
    if (text.isEmpty())
        return;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // Inset 2 pixels left, right and top. The model's horizontal alignment is combined with top
    // alignment on a single line.
    painter.drawText(rect.adjusted(2, 2, -2, 0),
                     int(m_model->CellAlignment(dataCol)) | Qt::AlignTop | Qt::TextSingleLine,
                     text);
    painter.restore();
}

QString TDBGridExt::CellText(qsizetype row, int dataCol) const {
    return m_model->CellText(row, dataCol);
}

void TDBGridExt::SetOnTitleClick(TTitleClickEvent handler) {
    m_onTitleClick = std::move(handler);
}

bool TDBGridExt::ShowTitles() const {
    // isHidden reflects an explicit hide, so the answer is right even before the grid itself is
    // shown.
    return !m_title->isHidden();
}

void TDBGridExt::SetShowTitles(bool show) {
    m_title->setVisible(show);
    // Captions are refitted because ShownCaption depends on whether titles show.
    m_model->TitlesChanged();
}

bool TDBGridExt::ShowIndicator() const {
    return !m_indicator->isHidden();
}

void TDBGridExt::SetShowIndicator(bool show) {
    m_indicator->setVisible(show);
}

void TDBGridExt::SetAlwaysShowSelection(bool show) {
    m_alwaysShowSelection = show;
    viewport()->update();
}

void TDBGridExt::SetTitleFont(const QFont& font) {
    m_titleFont = font;
    m_title->setFont(font);
    // The header's height follows the font, then widths are reapplied and captions refitted to the
    // new metrics.
    updateGeometries();
    ApplyColumnLayout(-1);
    m_model->TitlesChanged();
}

int TDBGridExt::TitleHeight() const {
    // Font height plus 4 pixels, or 0 when hidden. Both SortMarkerRect and the header's sizeHint
    // depend on this.
    return ShowTitles() ? QFontMetrics(m_titleFont, this).height() + 4 : 0;
}

int TDBGridExt::RowHeight() const {
    return QFontMetrics(font(), this).height() + 3;
}

int TDBGridExt::IndicatorWidth() const {
    return ShowIndicator() ? IndicatorColumnWidth : 0;
}

int TDBGridExt::SelectedIndex() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

void TDBGridExt::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    // Columns rebuilt under the view move its current cell; that is no choice of the user's.
    if (m_following)
        return;
    // Remembered so FollowQuery can keep the user's column when the query moves.
    m_selectedIndex = current.column();
    if (current.row() != m_currentRow) {
        m_currentRow = current.row();
        m_indicator->viewport()->update();
    }
    TQuery* query = DataSet();
    // The query's rows count from 0 and record numbers from 1, so row 4 becomes SetRecNo(5). The
    // query is moved only when it is on a different row.
    if (query && query->Active() && query->CurrentRow() != current.row())
        RunDataAction([&] { query->SetRecNo(current.row() + 1); });
}

void TDBGridExt::wheelEvent(QWheelEvent* event) {
    if (MouseWheelScroll(event->angleDelta().y())) {
        event->accept();
        return;
    }
    QTableView::wheelEvent(event);
}

void TDBGridExt::keyPressEvent(QKeyEvent* event) {
    // Emitted before the view handles the key, so listeners see it before the current cell moves.
    emit KeyDown(event->key(), event->modifiers());
    QTableView::keyPressEvent(event);
}

void TDBGridExt::keyReleaseEvent(QKeyEvent* event) {
    emit KeyUp(event->key(), event->modifiers());
    QTableView::keyReleaseEvent(event);
}

void TDBGridExt::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    // Emitted after the view has handled the release.
    emit MouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void TDBGridExt::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    // A double click over empty space below the rows emits nothing.
    if (indexAt(event->position().toPoint()).isValid())
        emit DblClick();
}

void TDBGridExt::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateRowHeights();
}

void TDBGridExt::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // The highlight depends on focus unless AlwaysShowSelection is set, so the cells are
    // repainted.
    viewport()->update();
}

void TDBGridExt::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TDBGridExt::ModelReset() {
    // The flag is cleared first so the layout below is not skipped.
    m_modelResetting = false;
    ColumnsChanged();
}

void TDBGridExt::ColumnsChanged() {
    // A reset of the model rebuilds default columns; its end lays them out.
    if (m_modelResetting)
        return;
    ApplyColumnLayout(-1);
    // The sort caption is taken again from the rebuilt collection, and FollowQuery places the
    // current cell again.
    const int sorted = m_sortFieldName.isEmpty() ? -1 : IndexOfFieldName(m_sortFieldName);
    if (sorted >= 0)
        m_sortCaption = (*m_columns)[sorted].TitleCaption();
    FollowQuery();
}

void TDBGridExt::ColumnChanged(int index) {
    ApplyColumnLayout(index);
    // The full caption of the sorted column follows what its owner sets.
    if (!m_sortFieldName.isEmpty() && index == IndexOfFieldName(m_sortFieldName))
        m_sortCaption = (*m_columns)[index].TitleCaption();
}

// Gives the header sections the widths and visibility of the columns (all for Index -1).
void TDBGridExt::ApplyColumnLayout(int index) {
    // Columns and sections can differ in number during a rebuild, so only the common range is
    // used. An index past it makes the loop empty, and negative widths become 0. m_applyingLayout
    // makes SectionResized ignore these resizes.
    const int count = std::min(m_columns->Count(), m_title->count());
    const int first = index < 0 ? 0 : index;
    const int last = index < 0 ? count - 1 : std::min(index, count - 1);
    m_applyingLayout = true;
    for (int i = first; i <= last; ++i) {
        const TColumn& column = (*m_columns)[i];
        m_title->setSectionHidden(i, false);
        m_title->resizeSection(i, std::max(0, column.Width()));
        if (!column.Visible())
            m_title->setSectionHidden(i, true);
    }
    m_applyingLayout = false;
}

void TDBGridExt::SectionResized(int logicalIndex, int, int newSize) {
    // Only a user's resize of a shown section is written back as the column's width.
    if (m_applyingLayout || logicalIndex < 0 || logicalIndex >= m_columns->Count() ||
        m_title->isSectionHidden(logicalIndex))
        return;
    (*m_columns)[logicalIndex].SetWidth(newSize);
}

void TDBGridExt::ApplySectionMove(int from, int to) {
    {
        // The header keeps its sections in the collection's order; the collection moves instead.
        const QSignalBlocker blocker(m_title);
        m_title->moveSection(to, from);
    }
    m_columns->Move(from, to);
    emit ColumnMoved(from, to);
}

void TDBGridExt::TitleClicked(int index, bool endsDrag) {
    if (index < 0 || index >= m_columns->Count() || !m_onTitleClick)
        return;
    m_clickEndsDrag = endsDrag;
    // The handler is copied first, so a handler that replaces m_onTitleClick during its own call
    // keeps running.
    TTitleClickEvent handler = m_onTitleClick;
    RunDataAction([&] { handler((*m_columns)[index]); });
    m_clickEndsDrag = false;
}

// Makes the query's current row the view's current row.
void TDBGridExt::FollowQuery() {
    // Keeps currentChanged from moving the query back while this method sets the current cell.
    m_following = true;
    const TQuery* query = m_query;
    const qsizetype row = query && query->Active() ? query->CurrentRow() : -1;
    const int columns = m_model->columnCount();
    if (row >= 0 && row < m_model->rowCount() && columns > 0) {
        // A remembered column 5 with 3 columns is clamped to 2. If that section is hidden, the
        // first shown column is used; if none is shown, the clamped one stays.
        int column = std::clamp(m_selectedIndex, 0, columns - 1);
        if (m_title->isSectionHidden(column))
            for (int i = 0; i < columns; ++i)
                if (!m_title->isSectionHidden(i)) {
                    column = i;
                    break;
                }
        const QModelIndex index = m_model->index(static_cast<int>(row), column);
        if (index != currentIndex())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else if (currentIndex().isValid()) {
        selectionModel()->clearCurrentIndex();
    }
    m_currentRow = row;
    m_indicator->viewport()->update();
    m_following = false;
}

void TDBGridExt::DrawCell(QPainter& painter, const QRect& rect, int dataCol, qsizetype row) {
    if (dataCol < 0 || dataCol >= m_columns->Count())
        return;
    TColumn& column = (*m_columns)[dataCol];
    TGridDrawState state;
    const QModelIndex current = currentIndex();
    // gdSelected marks the current cell even without focus. The highlight colours below apply only
    // with focus or AlwaysShowSelection.
    if (current.isValid() && current.row() == row && current.column() == dataCol) {
        state |= gdSelected;
        if (hasFocus())
            state |= gdFocused;
    }
    const bool highlight = state.testFlag(gdSelected) && (hasFocus() || m_alwaysShowSelection);
    painter.save();
    painter.setFont(font());
    painter.setPen(palette().color(highlight ? QPalette::HighlightedText : QPalette::Text));
    painter.setBrush(palette().color(highlight ? QPalette::Highlight : QPalette::Base));
    // The default drawing always runs first, so the owner's hook paints over a finished cell with
    // the painter still set.
    DefaultDrawColumnCell(painter, rect, dataCol, column, row, state);
    if (m_onDrawColumnCell) {
        try {
            m_onDrawColumnCell(*this, painter, rect, dataCol, column, row, state);
        } catch (const std::exception& e) {
            // Painting cannot show a message: it would paint again underneath.
            qWarning("Cell drawing failed: %s", e.what());
        }
    }
    painter.restore();
}

// The platform's default: the field's display width in average characters, or the caption when
// that is wider; texts are held to a sensible width.
int TDBGridExt::DefaultColumnWidth(const TColumn& column) const {
    const TQuery* query = m_query;
    const int field = query && query->Active() ? query->Buffer().IndexOf(column.FieldName()) : -1;
    // 64 pixels when there is no active query or the query has no such field.
    if (field < 0)
        return 64;
    const TColumnInfo& info = query->Buffer().Column(field);
    int characters = 10;
    switch (info.DataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
        // A string of size 100 is held to 40 characters. BCD precision 10 gives 12 characters,
        // within the range 4 to 20.
        characters = std::clamp(info.Size, 1, 40);
        break;
    case ftShortint:
    case ftByte:
        characters = 4;
        break;
    case ftSmallint:
    case ftWord:
        characters = 6;
        break;
    case ftInteger:
    case ftAutoInc:
        characters = 11;
        break;
    case ftLargeint:
        characters = 15;
        break;
    case ftBoolean:
        characters = 5;
        break;
    case ftBCD:
    case ftFMTBcd:
        characters = std::clamp(info.Precision + 2, 4, 20);
        break;
    case ftTime:
        characters = 8;
        break;
    case ftDateTime:
    case ftTimeStamp:
        characters = 19;
        break;
    case ftGuid:
        characters = 38;
        break;
    default:
        break;
    }
    // With an average character width of 7, 40 characters give 284 pixels. A shown caption that
    // measures wider wins.
    int width = characters * QFontMetrics(font(), this).averageCharWidth() + 4;
    if (ShowTitles())
        width = std::max(
            width, QFontMetrics(m_titleFont, this).horizontalAdvance(column.TitleCaption()) + 4);
    return width;
}

void TDBGridExt::UpdateRowHeights() {
    // Every row's height comes from the vertical header's default section size.
    m_indicator->setDefaultSectionSize(RowHeight());
}

} // namespace Digest
