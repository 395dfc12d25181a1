#pragma once

#include "dialogs/ToolDialog.h"

#include <functional>

class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace Digest {

class TDBGridExt;

/// The column settings dialog: one check box per column of a grid for its visibility, applied
/// with OK; the grid's column layout saved to a column file or loaded from one (which changes
/// the grid at once).
class TfmFieldSettings : public TToolDialog {
    Q_OBJECT

public:
    /// Roles of a list item: the column's index in the grid, and the column's own name.
    ///@{
    static constexpr int ColumnIndexRole = Qt::UserRole;
    static constexpr int DisplayNameRole = Qt::UserRole + 1;
    ///@}

    /// The dialog with an empty list.
    explicit TfmFieldSettings(QWidget* parent = nullptr);
    ~TfmFieldSettings() override;

    /// Fills the list from the grid's columns; the grid is remembered, not owned.
    void LoadColumn(TDBGridExt& grid);
    /// The grid LoadColumn gave, nullptr before.
    TDBGridExt* Grid() const { return m_grid; }

    /// The tool bar.
    QToolBar* ToolBar1() const { return m_toolBar1; }
    /// Applies the marks and closes.
    QToolButton* btnApplay() const { return m_btnApplay; }
    /// Saves the grid's columns to a column file.
    QToolButton* tbtnSave() const { return m_tbtnSave; }
    /// Loads a column file into the grid.
    QToolButton* tbtnOpen() const { return m_tbtnOpen; }
    /// Closes without applying.
    QToolButton* btnClose() const { return m_btnClose; }
    /// One check box per column.
    QListWidget* lvField() const { return m_lvField; }
    /// The list's popup menu.
    QMenu* pMenuField() const { return m_pMenuField; }
    /// Ticks every column.
    QAction* nSelectAll() const { return m_nSelectAll; }
    /// Unticks every column.
    QAction* nUnSelectAll() const { return m_nUnSelectAll; }
    /// Reverses every tick.
    QAction* NReverse() const { return m_nReverse; }
    /// Sorts the list by caption (a mark).
    QAction* nSort() const { return m_nSort; }
    /// The status bar.
    QStatusBar* StatusBar1() const { return m_statusBar1; }

    /// Applies the check marks to the grid's columns and closes with OK.
    void btnApplayClick();
    /// Closes with Cancel.
    void btnCloseClick();
    /// Ticks every column.
    void nSelectAllClick();
    /// Unticks every column.
    void nUnSelectAllClick();
    /// Reverses every tick.
    void NReverseClick();
    /// Sorts the list by caption while the mark is on, else back into the grid's column order.
    void nSortClick();
    /// Asks for a file name and writes the grid's columns to it.
    void tbtnSaveClick();
    /// Asks for a column file and replaces the grid's columns with it.
    void tbtnOpenClick();

private:
    void SetAllChecks(const std::function<bool(bool)>& state);
    void SortList();
    /// The file the user picks in a file dialog; empty when cancelled.
    QString AskFileName(bool save);

    // The grid being edited; it belongs to the digest's frame.
    TDBGridExt* m_grid = nullptr;
    QToolBar* m_toolBar1 = nullptr;
    QToolButton* m_btnApplay = nullptr;
    QToolButton* m_tbtnSave = nullptr;
    QToolButton* m_tbtnOpen = nullptr;
    QToolButton* m_btnClose = nullptr;
    QListWidget* m_lvField = nullptr;
    QMenu* m_pMenuField = nullptr;
    QAction* m_nSelectAll = nullptr;
    QAction* m_nUnSelectAll = nullptr;
    QAction* m_nReverse = nullptr;
    QAction* m_nSort = nullptr;
    QStatusBar* m_statusBar1 = nullptr;
};

/// Runs the column settings dialog on the grid with the caption. \returns true when it closed
/// with OK
bool ExecFieldSettings(TDBGridExt& grid, const QString& caption);

/// The folder column files start in: the program's folder when it can be written, else the
/// user's data folder.
QString ColumnFileFolder();

} // namespace Digest
