#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace Digest {

class TDataSource;

/// One grid column as the digest sees it.
struct TGridColumn {
    /// The field the column shows.
    QString FieldName;
    /// Its title.
    QString Caption;
    /// Its width in pixels.
    int Width = 0;
    /// Whether it is shown.
    bool Visible = true;
};

/// One data cell being painted: where, which column, and the colours the default drawing uses.
struct TGridCell {
    /// Paints the cell.
    QPainter* Painter = nullptr;
    /// The cell's rectangle.
    QRect Rect;
    /// Index of the column among the grid's columns.
    int DataCol = 0;
    /// The column's field.
    QString FieldName;
    /// The grid's own draw state flags (selected, focused), passed through untouched.
    int State = 0;
    /// The text colour.
    QColor FontColor;
    /// The background colour.
    QColor BrushColor;
    /// The row painted, as an index into the query's buffer: grids paint every visible row
    /// without moving the query. -1 stands for the query's current record.
    qsizetype Row = -1;
};

/// What the digest needs of its grid. The visual layer's grid implements it; a digest without a
/// grid works on its query alone.
class TDigestGrid {
public:
    TDigestGrid() = default;
    TDigestGrid(const TDigestGrid&) = delete;
    TDigestGrid& operator=(const TDigestGrid&) = delete;
    virtual ~TDigestGrid();

    /// The data source the grid shows (not owned by the digest).
    virtual TDataSource* DataSource() const = 0;
    /// Removes every column.
    virtual void ClearColumns() = 0;
    /// Appends a column.
    virtual void AddColumn(const TGridColumn& column) = 0;
    /// Number of columns.
    virtual int ColumnCount() const = 0;
    /// Column Index (0-based), as the user left it.
    virtual TGridColumn Column(int index) const = 0;
    /// The font column titles are written in; captions are measured with it.
    virtual QFont TitleFont() const = 0;
    /// Repaints the visible cells, after marks changed.
    virtual void Repaint() = 0;
    /// Drops the sort markers of the column titles.
    virtual void ResetSortMarks() = 0;
    /// Draws the cell's display text with its alignment, in the cell's colours.
    virtual void DefaultDrawDataCell(const TGridCell& cell) = 0;
    /// Runs the column settings dialog on the grid's columns; true when it closed with OK.
    virtual bool ExecColumnSettings(const QString& caption) = 0;
};

} // namespace Digest
