#pragma once

#include "browser/GridColumns.h"

#include <QFlags>
#include <QFont>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>

namespace Digest {

class TDataSource;
class TQuery;
class TQueryModel;
class TGridTitle;
class TGridIndicator;

/// The sort state a grid column shows in its header: csAlphabet points the marker down,
/// csReverse up. The frame sorts csAlphabet descending and csReverse ascending.
enum TColumnState : quint8 { csNone = 0, csAlphabet = 1, csReverse = 2 };

/// How a data cell is being drawn: gdSelected for the current cell, gdFocused when the grid also
/// has the keyboard focus.
enum TGridDrawStateFlag { gdSelected = 1, gdFocused = 2 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)

class TDBGridExt;

/// Called for every data cell after the grid drew it, with the painter still set as the grid
/// drew: font, pen (text colour) and brush (background). Row is the row's index in the query's
/// buffer, DataCol the column's index in the grid's column collection.
using TDrawColumnCellEvent =
    std::function<void(TDBGridExt& grid, QPainter& painter, const QRect& rect, int dataCol,
                       TColumn& column, qsizetype row, TGridDrawState state)>;
/// A click on a column header.
using TTitleClickEvent = std::function<void(TColumn& column)>;

/// The data grid of a digest: the rows of a query under a header row, with an indicator column
/// on the left that points at the current record. Beyond a plain data grid it lets one column
/// carry a sort state that header clicks cycle and that the header shows as a small embossed
/// triangle; it shortens that column's caption with "..." so caption and triangle fit; and it
/// moves the query one record per mouse-wheel notch instead of scrolling.
///
/// The grid knows nothing of SQL or marks: whoever owns it reacts to header clicks
/// (SetOnTitleClick) and paints cells of its own (SetOnDrawColumnCell).
class TDBGridExt : public QTableView {
    Q_OBJECT

public:
    /// The owner becomes the parent.
    explicit TDBGridExt(QWidget* owner = nullptr);
    ~TDBGridExt() override;

    /// The link to the query shown (not owned; may be nullptr).
    void SetDataSource(TDataSource* source);
    /// The data source SetDataSource gave, nullptr when none.
    TDataSource* DataSource() const;
    /// The query of the data source, nullptr when there is none.
    TQuery* DataSet() const;

    /// The grid's columns.
    ///@{
    TDBGridColumns& Columns() { return *m_columns; }
    const TDBGridColumns& Columns() const { return *m_columns; }
    ///@}
    /// The model that reads the query's rows for the view.
    TQueryModel& QueryModel() const { return *m_model; }

    // Sort state of one column.
    /// The sort marker of the column that carries it.
    TColumnState ColumnState() const { return m_columnState; }
    /// Stores the state and repaints the header row.
    void SetColumnState(TColumnState state);
    /// No marker; SortFieldName and SortCaption stay.
    void ResetColumnState();
    /// The header-click reaction: a column other than the one carrying the state takes it over
    /// at csNone, then the state advances csNone → csAlphabet → csReverse → csNone.
    void CycleColumnState(TColumn& column);
    /// Field name of the column that carries the state; empty until a header was clicked.
    QString SortFieldName() const { return m_sortFieldName; }
    /// That column's full caption; the header shows it shortened to fit.
    QString SortCaption() const { return m_sortCaption; }
    /// The sort marker's size and its distance from the header cell's edge, in pixels.
    ///@{
    int ArrowWidth() const { return m_arrowWidth; }
    int ArrowHeight() const { return m_arrowHeight; }
    int ArrowMargin() const { return m_arrowMargin; }
    ///@}

    /// Index of the last column whose field name is Name exactly (case-sensitive); -1 if none.
    int IndexOfFieldName(const QString& name) const;
    /// Text shortened until it fits MaxWidth pixels in Font: characters dropped from the end and
    /// "..." appended, down to the first character and "...". A text that fits is returned as is.
    QString FitCaption(const QString& text, const QFont& font, int maxWidth) const;
    /// What the header shows for a column: its caption, or for the sorted column the sort
    /// caption fitted to the column's width (less the marker's room while it shows a marker).
    QString ShownCaption(int index) const;
    /// Where the sort marker goes, in the grid's client coordinates (the indicator column's left
    /// edge is 0, the header row's top is 0), corners included; empty when no marker is drawn.
    QRect SortMarkerRect() const;
    /// Draws the sort marker on the header; the header calls it after painting itself.
    void PaintSortMarker(QPainter& painter, const QPoint& origin) const;

    /// One record per wheel event: Prior for a notch up, Next for a notch down, whatever the
    /// delta's size; false (left to scrolling) for less than a notch.
    bool MouseWheelScroll(int delta);

    // Cell drawing.
    /// Paints data cells instead of DefaultDrawColumnCell (the digest paints marked rows); nullptr
    /// for the default.
    void SetOnDrawColumnCell(TDrawColumnCellEvent handler);
    /// Fills Rect with the painter's brush and writes the cell's text in the painter's pen colour
    /// with the column's alignment, as the grid itself draws a cell.
    void DefaultDrawColumnCell(QPainter& painter, const QRect& rect, int dataCol, TColumn& column,
                               qsizetype row, TGridDrawState state);
    /// The text the grid shows in a cell.
    QString CellText(qsizetype row, int dataCol) const;

    /// Replaces the reaction to header clicks (by default CycleColumnState); nullptr for none.
    void SetOnTitleClick(TTitleClickEvent handler);
    /// True while the title-click handler runs for the release that ends a column drag; the
    /// default reaction ignores that click, as a drag is no sort request.
    bool TitleClickEndsDrag() const { return m_clickEndsDrag; }

    // Options.
    /// Whether the header row shows.
    ///@{
    bool ShowTitles() const;
    void SetShowTitles(bool show);
    ///@}
    /// Whether the indicator column (the current row's arrow) shows.
    ///@{
    bool ShowIndicator() const;
    void SetShowIndicator(bool show);
    ///@}
    /// Highlight the current cell also when the grid has no focus.
    bool AlwaysShowSelection() const { return m_alwaysShowSelection; }
    /// Sets AlwaysShowSelection.
    void SetAlwaysShowSelection(bool show);
    /// The font of the header row.
    ///@{
    QFont TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont& font);
    ///@}

    /// Height of the header row and of a data row, width of the indicator column.
    ///@{
    int TitleHeight() const;
    int RowHeight() const;
    int IndicatorWidth() const;
    ///@}
    /// The column that has the current cell, -1 when none.
    int SelectedIndex() const;

signals:
    /// The user dragged the column at From to To; the collection is already reordered.
    void ColumnMoved(int from, int to);
    /// A key pressed or released, a mouse button released over the grid.
    ///@{
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void KeyUp(int key, Qt::KeyboardModifiers modifiers);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    ///@}
    /// A double click on a data cell.
    void DblClick();

protected:
    /// Moves the query to the row of the current cell.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TGridTitle;
    friend class TGridIndicator;
    friend class TGridCellDelegate;

    void DataSetChanged();
    void ModelReset();
    void ColumnsChanged();
    void ColumnChanged(int index);
    void ApplyColumnLayout(int index);
    void SectionResized(int logicalIndex, int oldSize, int newSize);
    /// The header moved a section by a drag: the collection takes the new order.
    void ApplySectionMove(int from, int to);
    void TitleClicked(int index, bool endsDrag);
    void FollowQuery();
    void DrawCell(QPainter& painter, const QRect& rect, int dataCol, qsizetype row);
    int DefaultColumnWidth(const TColumn& column) const;
    void UpdateRowHeights();
    /// Runs a move of the query, showing its error instead of passing it into the event loop.
    template <class F>
    void RunDataAction(F action);

    std::unique_ptr<TDBGridColumns> m_columns;
    TQueryModel* m_model = nullptr;        // child
    TGridTitle* m_title = nullptr;         // child
    TGridIndicator* m_indicator = nullptr; // child
    QPointer<TDataSource> m_dataSource;
    QPointer<TQuery> m_query;

    TColumnState m_columnState = csNone;
    QString m_sortFieldName;
    QString m_sortCaption;
    const int m_arrowWidth = 10;
    const int m_arrowHeight = 10;
    const int m_arrowMargin = 3;

    TDrawColumnCellEvent m_onDrawColumnCell;
    TTitleClickEvent m_onTitleClick;
    bool m_clickEndsDrag = false;
    bool m_alwaysShowSelection = false;
    QFont m_titleFont;
    int m_selectedIndex = 0;
    qsizetype m_currentRow = -1;
    bool m_following = false;
    bool m_modelResetting = false;
    bool m_applyingLayout = false;
};

} // namespace Digest

Q_DECLARE_OPERATORS_FOR_FLAGS(Digest::TGridDrawState)
