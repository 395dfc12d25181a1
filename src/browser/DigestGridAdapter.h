#pragma once

#include "core/DigestGrid.h"

#include <QString>
#include <functional>

namespace Digest {

class TDBGridExt;

/// The grid of a frame as its digest sees it: the digest builds columns, asks for the title font
/// and repaints marked cells through this, and never touches the widget itself.
class TDigestGridAdapter : public TDigestGrid {
public:
    /// Runs the column settings dialog on the grid; true when it closed with OK.
    using TColumnSettings = std::function<bool(TDBGridExt& grid, const QString& caption)>;

    /// The grid belongs to the frame and must outlive the adapter.
    explicit TDigestGridAdapter(TDBGridExt& grid);
    ~TDigestGridAdapter() override;

    /// The grid it stands for.
    TDBGridExt& Grid() const { return m_grid; }
    /// The dialog that ExecColumnSettings runs; without one it answers false.
    void SetColumnSettings(TColumnSettings dialog) { m_columnSettings = std::move(dialog); }

    TDataSource* DataSource() const override;
    /// Removes the grid's columns.
    void ClearColumns() override;
    /// Appends a column to the grid.
    void AddColumn(const TGridColumn& column) override;
    /// Number of the grid's columns.
    int ColumnCount() const override;
    /// The grid's column Index (0-based).
    TGridColumn Column(int index) const override;
    QFont TitleFont() const override;
    void Repaint() override;
    void ResetSortMarks() override;
    /// Draws the cell as the grid draws it, in the cell's colours; a cell without a painter or
    /// outside the columns is left alone.
    void DefaultDrawDataCell(const TGridCell& cell) override;
    bool ExecColumnSettings(const QString& caption) override;

private:
    TDBGridExt& m_grid;
    TColumnSettings m_columnSettings;
};

} // namespace Digest
