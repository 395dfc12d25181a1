/*
 * Forwards each TDigestGrid operation to the frame's TDBGridExt, which it holds by reference.
 * Columns are converted between TGridColumn values and the grid's own TColumn objects, and
 * repaints and sort-mark resets go straight to the widget. The column settings dialog runs only
 * through the function set on the adapter.
 */
#include "browser/DigestGridAdapter.h"

#include "browser/DBGridExt.h"
#include "data/Query.h"

#include <QPainter>

namespace Digest {

TDigestGridAdapter::TDigestGridAdapter(TDBGridExt& grid)
    : m_grid(grid) {}

TDigestGridAdapter::~TDigestGridAdapter() = default;

TDataSource* TDigestGridAdapter::DataSource() const {
    return m_grid.DataSource();
}

void TDigestGridAdapter::ClearColumns() {
    m_grid.Columns().Clear();
}

void TDigestGridAdapter::AddColumn(const TGridColumn& column) {
    TColumn& added = m_grid.Columns().Add();
    added.SetFieldName(column.FieldName);
    added.SetTitleCaption(column.Caption);
    added.SetWidth(column.Width);
    added.SetVisible(column.Visible);
}

int TDigestGridAdapter::ColumnCount() const {
    return m_grid.Columns().Count();
}

TGridColumn TDigestGridAdapter::Column(int index) const {
    // The returned TGridColumn is built from the column's values, so changing it does not change
    // the grid.
    const TColumn& column = m_grid.Columns()[index];
    return {column.FieldName(), column.TitleCaption(), column.Width(), column.Visible()};
}

QFont TDigestGridAdapter::TitleFont() const {
    return m_grid.TitleFont();
}

void TDigestGridAdapter::Repaint() {
    // update() only schedules a repaint of the viewport; the cells are redrawn on the next paint
    // event, not here.
    m_grid.viewport()->update();
}

void TDigestGridAdapter::ResetSortMarks() {
    m_grid.ResetColumnState();
}

void TDigestGridAdapter::DefaultDrawDataCell(const TGridCell& cell) {
    if (!cell.Painter || cell.DataCol < 0 || cell.DataCol >= m_grid.Columns().Count())
        return;
    qsizetype row = cell.Row;
    // A negative row means the cell names no row, so the data set's current row is used; with no
    // data set the row stays -1.
    if (row < 0) {
        const TQuery* query = m_grid.DataSet();
        row = query ? query->CurrentRow() : -1;
    }
    QPainter& painter = *cell.Painter;
    painter.setPen(cell.FontColor);
    painter.setBrush(cell.BrushColor);
    m_grid.DefaultDrawColumnCell(painter, cell.Rect, cell.DataCol, m_grid.Columns()[cell.DataCol],
                                 row, TGridDrawState::fromInt(cell.State));
}

bool TDigestGridAdapter::ExecColumnSettings(const QString& caption) {
    // With no function set the call answers false, so callers see it the same as a cancelled
    // dialog.
    return m_columnSettings && m_columnSettings(m_grid, caption);
}

} // namespace Digest
