#pragma once

#include <QAbstractItemView>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QEvent;
class QIcon;
class QMimeData;
class QPoint;
class QWidget;

namespace Digest {

/// One entry of a selector list: what it stands for, what it shows and its check mark.
struct TmyListItem {
    /// What the item stands for (a field name).
    QString Ident;
    /// What the control shows.
    QString Caption;
    /// Its check mark.
    bool Checked = false;
};

/// The visual control that shows a list.
enum TmyListKind : quint8 {
    lkListBox = 0,      ///< a plain list box
    lkCheckListBox = 1, ///< a list box with a check box per line
    lkListView = 2,     ///< a report-style list view with check boxes
};

/// How a list keeps its items ordered.
enum TmySortKind : quint8 {
    skNone = 0, ///< the order the items came in
    skAlphabetical = 1,
    skReverse = 2,
    skSpecial = 3, ///< the list's custom sort procedure
};

/// An ordered list of items shown in one control, with an optional partner list that items are
/// moved to and from. Items are objects owned by the list that holds them: a move hands the
/// object over, never a copy.
class TmyList : public QObject {
    Q_OBJECT

public:
    /// Orders the list's items for skSpecial.
    using TCustomSortProc = std::function<void(TmyList& list)>;

    /// The popup menu's items, in menu order.
    enum TMenuItem {
        miMoveSelected,
        miReturnSelected,
        miMoveAll,
        miReturnAll,
        miMoveUp,
        miMoveDown,
        miAlphabetical,
        miReverse,
        miNoSort,
        miSpecial,
        MenuItemCount
    };

    /// An empty list without control or partner.
    explicit TmyList(QObject* parent = nullptr);
    ~TmyList() override;

    /// Number of items.
    int Count() const { return static_cast<int>(m_items.size()); }
    /// The item at Index, 0 <= Index < Count().
    TmyListItem& Item(int index) const { return *m_items[size_t(index)]; }
    /// Captions in list order.
    QStringList Captions() const;

    /// Appends an item; the control is not refilled.
    void AddItem(const QString& ident, const QString& caption, bool checked = false);
    /// Frees every item.
    void Clear();
    /// Moves the item at Index to the end of the partner's items; neither control is refilled.
    /// \returns false without a partner (after a warning) or for a negative index
    bool MoveToPartner(int index);
    /// Moves the control's current item (or every selected one) to the partner.
    void MoveCurrentToPartner();
    /// Moves every item to the partner.
    void MoveAllToPartner();
    /// Move the current item one place, only while the list keeps its own order.
    ///@{
    void MoveUp();
    void MoveDown();
    ///@}
    /// Moves the current item to the row at Point of the control's viewport, or to the end when
    /// there is no row there.
    void DropAt(const QPoint& point);
    /// Refills the control from the items; the last row becomes current.
    void RefreshControl();

    /// The list that receives moved items, nullptr when none.
    TmyList* Partner() const { return m_partner; }
    /// Connects (or, with nullptr, disconnects) the list that receives moved items.
    void SetPartner(TmyList* list);
    /// How the list orders its items.
    TmySortKind SortKind() const { return m_sortKind; }
    /// Stores the kind, marks it in the menu and sorts; the control is not refilled.
    void SetSortKind(TmySortKind kind);
    /// Orders the items by SortKind; the control is not refilled.
    void SortItems();
    /// The procedure of skSpecial.
    void SetCustomSort(TCustomSortProc proc) { m_customSort = std::move(proc); }

    /// Creates the control of the kind in Panel, filling it, and its popup menu. Both belong to
    /// Panel's widgets; the list only refers to them.
    void CreateControl(QWidget* panel, TmyListKind kind, const QString& controlName,
                       const QString& menuName);
    /// The control, nullptr before CreateControl.
    QAbstractItemView* Control() const { return m_control; }
    /// The kind of control.
    TmyListKind Kind() const { return m_kind; }
    /// The control's popup menu.
    QMenu* ActionsMenu() const { return m_menu; }
    /// An item of the popup menu.
    QAction* MenuAction(TMenuItem item) const;

    /// Row of the control's current item, -1 when none.
    int CurrentIndex() const;
    /// Makes the row current and shows it; -1 leaves no current row.
    void SetCurrentIndex(int index);

    /// The drag data that names a list as the source of a drag.
    static std::unique_ptr<QMimeData> DragData(const TmyList& source);
    /// The MIME type of DragData.
    static const QString DragMimeType;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu(QWidget* owner, const QString& name);
    /// Reads the check marks shown in the control back into the items.
    void ReadChecks();
    /// Rows selected in the control, ascending; the current row when none is selected.
    std::vector<int> SelectedRows() const;
    /// The list whose control a drag came from: this one, the partner, or nullptr.
    TmyList* DragSource(const QMimeData* data) const;
    bool ViewportEvent(QEvent* event);

    std::vector<std::unique_ptr<TmyListItem>> m_items;
    TmyList* m_partner = nullptr;
    TmySortKind m_sortKind = skNone;
    TCustomSortProc m_customSort;
    TmyListKind m_kind = lkListBox;
    // Owned by the form that holds the list's panel.
    QPointer<QAbstractItemView> m_control;
    QPointer<QMenu> m_menu;
    QAction* m_menuActions[MenuItemCount] = {};
    bool m_refreshing = false;
};

/// The glyphs of the selector's buttons and menus, by the index they are known under: 3 moves
/// one item right, 4 one item left, 5 all right, 6 all left, 7 down, 8 up; 0 and 1 confirm and
/// cancel. A null icon for any other index.
QIcon ListsImage(int index);

/// Compares captions as a Russian reader orders them: alphabetically, ignoring letter case.
bool CaptionLess(const QString& a, const QString& b);

} // namespace Digest
