#pragma once

#include "browser/DBGridExt.h"
#include "browser/FrameActions.h"

#include <QFrame>
#include <QPointer>
#include <memory>

class QAbstractButton;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace Digest {

class TConnection;
class TDataSource;
class TDigestGrid;
class TDigestGridAdapter;
class TDigestView;
class TQuery;

/// The visual body of one digest: a button bar, a quick-locate bar, the grid, a status bar, a
/// hidden diagnostics memo, the actions with their shortcuts and the grid's popup menu. It holds
/// the digest's main query and its connection. Its commands are thin calls into its digest; the
/// frame itself only formats the status bar, shows diagnostics and turns Shift + click into a
/// range of marks.
///
/// The digest creates the frame, then its grid (CreateGrid), builds itself on Query(), and
/// tells the frame about itself with SetDigest. Without a digest the commands do nothing, so a
/// frame left behind by a destroyed digest stays harmless.
class TFrameDigest : public QFrame {
    Q_OBJECT

public:
    /// The speed buttons' design: 23 × 22 at top 4, laid out from 10 at steps of 30.
    ///@{
    static constexpr int ButtonWidth = 23;
    static constexpr int ButtonHeight = 22;
    static constexpr int ButtonTop = 4;
    static constexpr int FirstButtonLeft = 10;
    static constexpr int ButtonStep = 30;
    ///@}

    /// The frame with its connection, query, actions, bars and no grid yet.
    explicit TFrameDigest(QWidget* parent = nullptr);
    ~TFrameDigest() override;

    // Data.
    /// The frame's connection; the main query runs on it.
    TConnection& Connection() const { return *m_connection; }
    /// The main query; the frame owns it.
    TQuery& Query() const { return *m_query; }
    /// The main query's data source: what detail digests follow.
    TDataSource& DataSource() const { return *m_dataSource; }
    /// Sets the connection's string. \throws EDataError for a malformed string
    void SetConnectionString(const QString& text);

    /// The digest the commands run on (not owned); nullptr detaches the frame from it.
    void SetDigest(TDigestView* digest);
    /// The digest SetDigest gave, nullptr when detached.
    TDigestView* DigestView() const { return m_digest; }

    // Grid.
    /// Creates the grid over the query, with the frame's menu and events; once.
    void CreateGrid();
    /// Frees the grid; the frame's other parts stay.
    void FreeGrid();
    /// nullptr before CreateGrid and after FreeGrid.
    TDBGridExt* Grid() const { return m_grid; }
    /// The grid as the digest sees it; nullptr while there is no grid.
    TDigestGrid* DigestGrid() const;
    /// The adapter behind DigestGrid, nullptr while there is no grid.
    TDigestGridAdapter* GridAdapter() const { return m_gridAdapter.get(); }

    // Parts a digest arranges.
    /// The frame's actions, menu and shortcuts.
    TFrameActions& Actions() const { return *m_actions; }
    /// The action of a command.
    QAction* Action(TFrameAction action) const { return m_actions->Action(action); }
    /// The speed button of one of the first twelve actions.
    QToolButton* Button(TFrameAction action) const;
    /// The button on the bar named Name ("btnFind"), nullptr if none.
    QToolButton* FindButton(const QString& name) const;
    /// The grid's popup menu.
    QMenu* PopupMenu() const { return m_actions->PopupMenu(); }
    /// pnlButtons: the button bar; buttons and a caller's controls are placed on it freely.
    QFrame* ButtonsPanel() const { return m_pnlButtons; }
    /// cBarFastLocate: the bar around the quick-locate panel; hidden when there is none.
    QFrame* FastLocateBar() const { return m_cBarFastLocate; }
    /// pnlFastLocate: the parent of the quick-locate editors, right of btnFastFind.
    QWidget* FastLocatePanel() const { return m_pnlFastLocate; }
    /// btnFastFind: searches for the values of the quick-locate editors.
    QToolButton* FastFindButton() const { return m_btnFastFind; }
    /// The status bar.
    QFrame* StatusBar() const { return m_stBarDigest; }
    /// The text of a status panel (0: record count, 1: marks).
    QString StatusText(int panel) const;
    /// The row-limit label.
    QLabel* TopCountLabel() const { return m_lblTopCount; }
    /// lblReadState: beside the panels while rows are still being read, or when the read stopped
    /// before the end; hidden otherwise.
    QLabel* ReadStateLabel() const { return m_lblReadState; }
    /// pnlFindInfo: the "О" marker over the grid's corner cell while criteria are in force.
    QLabel* FindInfoPanel() const;
    /// The diagnostics memo: the last statements, the warnings, the field sets on request.
    QPlainTextEdit* InfoMemo() const { return m_memoInfo; }
    /// The memo's text as composed, lines ended by CR LF.
    QString InfoText() const { return m_infoText; }

    // Status bar.
    /// Panel 0: all rows of the current criteria, whatever the row limit.
    void ShowRecordCount();
    /// Panel 1: the marks.
    void ShowSelectedCount();
    /// The row-limit label: "Все" in black, or the limit in maroon bold.
    void ShowTopCount();
    /// The read-state label: rows still coming and how many are there, or a partial result.
    void ShowReadState();
    /// Shows or hides the "О" marker of criteria in force.
    void SetFindInfoVisible(bool value);

    // Grid events.
    /// Sorts by a sortable column: descending, ascending, then no order.
    void GridTitleClick(TColumn& column);
    /// The bookmark a Shift-click range of marks starts from, empty when none.
    QString ShiftAnchor() const { return m_shiftAnchor; }
    /// Forgets the Shift-click anchor.
    void ClearShiftAnchor() { m_shiftAnchor.clear(); }
    /// Whether the header press now ending moved a column (its release is then no sort request).
    bool ColumnMoved() const { return m_columnMoved; }

    // Commands.
    /// The commands of the actions, as the user starts them (button, menu item or key): each runs
    /// the digest operation it is named after.
    ///@{
    void actApplayExecute();
    void actInsertExecute();
    void actDeleteExecute();
    void actUpdateExecute();
    void actGroupUpdateExecute();
    void actFindExecute();
    void actSortExecute();
    void actClearExecute();
    void actSelectAllExecute();
    void actUnSelectAllExecute();
    void actCountExecute();
    void actCloseExecute();
    void actLocateExecute();
    void actSelectOneExecute();
    void actShowRequestExecute();
    ///@}
    /// The row-limit dialog.
    void actSetTopCountExecute();
    /// The remaining commands: warnings, column settings, reload, deleting saved settings, marked
    /// records only, the diagnostics memo and the quick search.
    ///@{
    void actWarningsExecute();
    void actSetColumnsExecute();
    void actReloadExecute();
    void actDeleteSLExecute();
    void actFindSelectedExecute();
    void nExtSLInfoClick();
    void memoInfoDblClick();
    void btnFastFindClick();
    ///@}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateButtonBar();
    void CreateFastLocateBar();
    void CreateStatusBar();
    void ConnectActions();
    int TopCountLabelLeft() const;
    /// Shows Text in the memo over the grid, or hides the memo when it was showing.
    void ToggleInfo(const QString& text);
    /// After a dialog: the frame's window active again and the grid focused, so the frame's keys
    /// work at once.
    void FocusGrid();

    void dbgDigestDrawColumnCell(TDBGridExt& grid, QPainter& painter, const QRect& rect,
                                 int dataCol, TColumn& column, qsizetype row, TGridDrawState state);
    void dbgDigestDblClick();
    void dbgDigestKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void dbgDigestKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void dbgDigestMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void dbgDigestColumnMoved();

    // The query runs on the connection and the data source serves the query: they go in
    // reverse order, after the grid.
    std::unique_ptr<TConnection> m_connection;
    std::unique_ptr<TQuery> m_query;
    std::unique_ptr<TDataSource> m_dataSource;
    TDigestView* m_digest = nullptr;

    std::unique_ptr<TFrameActions> m_actions;
    QFrame* m_pnlButtons = nullptr;
    QToolButton* m_buttons[FrameButtonCount] = {};
    QFrame* m_cBarFastLocate = nullptr;
    QWidget* m_pnlFastLocate = nullptr;
    QToolButton* m_btnFastFind = nullptr;
    QWidget* m_client = nullptr;
    QFrame* m_stBarDigest = nullptr;
    QLabel* m_panels[3] = {};
    QLabel* m_lblTopCount = nullptr;
    QLabel* m_lblReadState = nullptr;
    QPointer<QLabel> m_pnlFindInfo;
    QPlainTextEdit* m_memoInfo = nullptr;
    QString m_infoText;

    QPointer<TDBGridExt> m_grid;
    std::unique_ptr<TDigestGridAdapter> m_gridAdapter;

    QString m_shiftAnchor;
    bool m_columnMoved = false;
};

} // namespace Digest
