#pragma once

#include "browser/DigestView.h"
#include "browser/FrameDigest.h"
#include "browser/SLButton.h"
#include "core/CommonDigest.h"
#include "core/UserInterface.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAbstractButton;
class QFrame;
class QMenu;
class QObject;
class QTimer;
class QWidget;

namespace Digest {

class TControlCreator;
class TFieldInfo;
class TfmSLCommon;
class TStandardDialogs;

namespace Detail {

/// The frame of a digest that shows itself, made before the digest's core: the core works on
/// the frame's query and grid. It owns the frame until the frame has a parent, and the host
/// form when the digest made one; it goes after the core, so the query outlives the core.
class TViewFrame {
protected:
    explicit TViewFrame(const QString& connectionString);
    ~TViewFrame();
    TViewFrame(const TViewFrame&) = delete;
    TViewFrame& operator=(const TViewFrame&) = delete;

    // The frame; its parent (the caller's control or the host form) owns it once it has one.
    QPointer<TFrameDigest> m_frame;
    std::unique_ptr<TFrameDigest> m_unplacedFrame;
    std::unique_ptr<TfmSLCommon> m_ownHostForm;
};

} // namespace Detail

/// The digest that shows itself: the core digest with a frame (button bar, quick-locate bar, grid,
/// status bar) placed in a caller's control, or in a "Справочник" window of its own when it is
/// given none. It binds the standard buttons to the frame's actions, shows, hides, enables and
/// disables them by the field sets and key columns, takes a caller's buttons and controls onto the
/// bar, runs the quick-locate bar, and keeps the status bar in step with marks and row limit.
///
/// A frame left in a caller's control outlives its digest: the digest detaches it on the way out,
/// so its commands then do nothing. The caller's control must outlive the digest.
class TSimpleDigest : private Detail::TViewFrame, public TCommonDigest, public TDigestView {
public:
    /// Standard buttons by index.
    enum TStandardButton {
        sbApplay,
        sbInsert,
        sbDelete,
        sbUpdate,
        sbGroupUpdate,
        sbFind,
        sbSort,
        sbClear,
        sbSelectAll,
        sbUnSelectAll,
        sbCount,
        sbClose,
    };
    /// Number of standard buttons.
    static constexpr int StandardButtonCount = sbClose + 1;
    /// The standard buttons' names: N gives the frame's action actN and speed button btnN.
    static QString StandardButtonName(int index);

    /// Sql: the base query; TableName: the main table ("Owner.Table", "Table" or empty);
    /// ConnectionString: the frame's connection; Parent: the control to show the frame in, or
    /// nullptr for a window of the digest's own (shown by ShowHost).
    /// \throws EDigestError when the base query or the table cannot be used, or the frame lacks
    /// one of the standard actions or buttons; nothing of the digest is left behind then
    TSimpleDigest(const QString& sql, const QString& tableName, const QString& connectionString,
                  QWidget* parent = nullptr);
    ~TSimpleDigest() override;

    // Overridden operations of the core.
    void SetMasterSource(TDataSource* source) override;
    void SetTopCount(int n) override;
    void ClearSelection() override;
    void SelectRecord() override;
    void UnSelectRecord() override;
    /// The grid's double click: chooses the record first when ChooseOnDblClick is set.
    void SelectOne() override;
    void Reload(bool clearMarks) override;
    bool LocateByFields(TArrayFields& fields) override;
    void ApplyFields() override;

    // Operations added after the core's, in this order.
    /// Builds the quick-locate editors for LocateFields on the frame's quick-locate panel.
    virtual void BuildFastLocatePanel();
    /// Frees the quick-locate editors, their panels and the timer.
    virtual void FreeFastLocatePanel();
    /// Moves a caller's Control onto the button bar at Left + 3 (Left 0: right of the last
    /// visible button); it is not part of the buttons' layout.
    virtual void AddCustomPanel(QWidget* control, int left);

    // The view the frame talks to.
    TCommonDigest& Core() override { return *this; }
    /// The host form closes with OK, or with Cancel when the main query holds no rows.
    void ChooseRecord() override;
    /// Closes the host form; its modal result is Cancel.
    void CloseHost() override;
    /// Empties the quick-locate editors, when there are any.
    void ClearFastLocate() override;
    QWidget* HostForm() const override { return m_hostForm; }
    bool HasOwnWindow() const override { return m_ownsHostForm; }

    // Buttons.
    /// Moves a caller's button onto the bar, in front of the others or behind them. Nothing for
    /// nullptr. The button goes back to its parent when the digest goes.
    void AddButton(QAbstractButton* button, bool atFront);
    /// The record of standard button Index (TStandardButton), whatever the caller put in front.
    TSLButton* GetButton(int index) const;
    /// Shows or hides, enables or disables the insert, delete, update and group-update buttons.
    void SetEditButtonsVisible(bool value);
    /// Shows, enables, hides and disables the buttons by field sets and key columns; the reasons
    /// go into the warnings.
    void UpdateOperations();
    /// Whether the key columns can be read from the base query's rows and none of them admits
    /// NULL (that one adds a warning).
    bool CheckKeyAccess();
    /// Lays the visible buttons out from 10 at steps of 30.
    void ArrangeButtons();
    /// Left of the last visible button + 56, -1 when none is visible.
    int GetButtonsRight() const;
    /// The bar's buttons: the caller's front buttons, the standard ones, then the caller's others.
    const std::vector<std::unique_ptr<TSLButton>>& Buttons() const { return m_buttons; }
    /// How many of Buttons the caller put in front.
    int FrontButtonCount() const { return m_frontButtonCount; }

    // The host form.
    /// Shows the host form modally; its modal result (mrNone for a host that is no dialog).
    TModalResult ShowHost();
    /// Sets the host form's caption, when the digest made the form.
    void SetCaption(const QString& value);
    /// Whether the digest made its own window (no parent was given).
    bool OwnsHostForm() const { return m_ownsHostForm; }
    /// The widget the frame fills: the caller's parent, or the own window's panel.
    QWidget* GetParentPanel() const { return m_parentPanel; }

    // Grid and frame.
    /// A double click on the grid also chooses the record; the grid's hint says so.
    void SetChooseOnDblClick(bool value);
    /// Whether a double click on the grid chooses the record.
    bool ChooseOnDblClick() const { return m_chooseOnDblClick; }
    /// Shows or hides the quick-locate bar (it shows only when it has editors).
    void SetFastLocateVisible(bool value);
    /// Whether the quick-locate bar may show (SetFastLocateVisible).
    bool FastLocateAllowed() const { return m_fastLocateAllowed; }
    /// "Отбор помеченных записей" is enabled exactly when Value is false.
    void SetFindSelectedDisabled(bool value);
    /// The frame: button bar, quick-locate bar, grid, status bar. Owned by its parent widget.
    TFrameDigest* Frame() const { return m_frame; }
    /// The dialogs the digest opens unless SetDialogs was given others.
    TDigestDialogs* StandardDialogs() const;
    /// The button bar.
    QFrame* GetButtonsPanel() const;
    /// The grid's popup menu; an application may add its own items.
    QMenu* GetPopupMenu() const;

    // Quick-locate bar.
    /// Keeps the bar at three distinct visible fields and builds it again (or hides it when the
    /// find button is unavailable).
    void CheckLocateFields();
    /// Positions the main query on Field's value: a leading part, case-insensitively; a date or
    /// time range on its start.
    void LocateByField(const TFieldInfo& field);
    /// The quick-locate bar's editors, nullptr while it has none.
    TControlCreator* FastLocateEditors() const { return m_fastLocateEditors.get(); }
    /// The timer that positions the grid shortly after typing in the quick-locate bar.
    QTimer* FastLocateTimer() const { return m_fastLocateTimer.get(); }
    /// The quick-locate editor last typed in.
    int FastLocateIndex() const { return m_fastLocateIndex; }
    /// The panels of the quick-locate editors.
    const std::vector<QPointer<QFrame>>& FastLocatePanels() const { return m_fastLocatePanels; }

private:
    class TEvents;
    friend class TEvents;

    void CreateButtons();
    void PlaceFrame(QWidget* parent);
    /// Frees what the constructor made when it fails half-way.
    void UndoConstruction();
    void FastLocateChange(int index);
    void FastLocateTick();
    /// Enter in a quick-locate editor: filters by the values typed; true when it was Enter.
    bool FastLocateKeyDown(int key);

    std::vector<std::unique_ptr<TSLButton>> m_buttons;
    int m_frontButtonCount = 0;
    bool m_ownsHostForm = false;
    bool m_fastLocateAllowed = true;
    std::unique_ptr<TControlCreator> m_fastLocateEditors;
    std::unique_ptr<QTimer> m_fastLocateTimer;
    int m_fastLocateIndex = 0;
    std::vector<QPointer<QFrame>> m_fastLocatePanels;
    QPointer<QWidget> m_parentPanel;
    QPointer<QWidget> m_hostForm;
    bool m_chooseOnDblClick = false;
    // Receives the quick-locate editors' signals and keys; their connections end with it.
    std::unique_ptr<TEvents> m_events;
    std::unique_ptr<TStandardDialogs> m_standardDialogs;
};

} // namespace Digest
