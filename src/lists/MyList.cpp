/*
 * Holds an ordered list of owned items and shows it in one list box or two-column list view that
 * it creates, together with a popup menu whose actions call the list's own methods. A partner list
 * receives moved items. Moves first change the item vectors, then sort, then refill the affected
 * controls through RefreshControl. RefreshControl rebuilds every row and so discards the view's
 * selection, which is why the current row is set again afterwards. An event filter on the control
 * and its viewport handles drag and drop, double clicks, Enter and Space. Drag data names only the
 * source list, so both reorders and moves are done here rather than by the views.
 */
#include "lists/MyList.h"

#include "core/UserInterface.h"
#include "widgets/ImageList.h"

#include <QActionGroup>
#include <QCollator>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace Digest {

using namespace Qt::StringLiterals;

// Shared by DragData, mimeTypes and DragSource, so a view accepts only drags made by these lists.
const QString TmyList::DragMimeType = u"application/x-digest-list-item"_s;

namespace {

// Drags carry the source list by name only; a drop answers copy so the view that started the
// drag never removes rows itself: the lists refill their controls.
template <typename TView>
class TListControl : public TView {
public:
    TListControl(const TmyList& list, QWidget* parent)
        : TView(parent)
        , m_list(list) {}

protected:
    QStringList mimeTypes() const override { return {TmyList::DragMimeType}; }
    Qt::DropActions supportedDropActions() const override {
        return Qt::CopyAction | Qt::MoveAction;
    }
    // The dragged rows are ignored: the drag names only the list, and the receiving side then acts
    // on that list's selection through MoveCurrentToPartner or DropAt.
    QMimeData* mimeData(const QList<typename TView::ItemType*>&) const override {
        return TmyList::DragData(m_list).release();
    }

private:
    // The view holds a reference to its list, so the list must outlive the control.
    const TmyList& m_list;
};

struct TListBoxView : QListWidget {
    using QListWidget::QListWidget;
    using ItemType = QListWidgetItem;
};

struct TListViewView : QTreeWidget {
    using QTreeWidget::QTreeWidget;
    using ItemType = QTreeWidgetItem;
};

const QString MoveWithoutPartner =
    u"К списку не подсоединен второй список - для приема переносимых элементов"_s;

} // namespace

// Index 2 and every index outside 0 to 8 fall to the default and give a null icon.
QIcon ListsImage(int index) {
    switch (index) {
    case 0:
        return TdmSL::Glyph(TdmSL::glApply);
    case 1:
        return TdmSL::Glyph(TdmSL::glClose);
    case 3:
        return TdmSL::Glyph(TdmSL::glArrowRight);
    case 4:
        return TdmSL::Glyph(TdmSL::glArrowLeft);
    case 5:
        return TdmSL::Glyph(TdmSL::glArrowsRight);
    case 6:
        return TdmSL::Glyph(TdmSL::glArrowsLeft);
    case 7:
        return TdmSL::Glyph(TdmSL::glArrowDown);
    case 8:
        return TdmSL::Glyph(TdmSL::glArrowUp);
    default:
        return {};
    }
}

// The collator is built once on first use and then reused for every comparison.
bool CaptionLess(const QString& a, const QString& b) {
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

TmyList::TmyList(QObject* parent)
    : QObject(parent) {}

TmyList::~TmyList() = default;

QStringList TmyList::Captions() const {
    QStringList captions;
    for (const auto& item : m_items)
        captions << item->Caption;
    return captions;
}

void TmyList::AddItem(const QString& ident, const QString& caption, bool checked) {
    m_items.push_back(std::make_unique<TmyListItem>(TmyListItem{ident, caption, checked}));
}

void TmyList::Clear() {
    m_items.clear();
}

// Handing over the unique_ptr moves the item object itself. The emptied slot is then erased, which
// shifts every later row up by one.
bool TmyList::MoveToPartner(int index) {
    if (!m_partner) {
        CurrentUserInterface().MessageBox(MoveWithoutPartner, dkWarning, {dbOK});
        return false;
    }
    if (index < 0 || index >= Count())
        return false;
    m_partner->m_items.push_back(std::move(m_items[size_t(index)]));
    m_items.erase(m_items.begin() + index);
    return true;
}

// Example: with rows {1, 3, 4} selected, the calls are MoveToPartner(1), then 3-1=2, then 4-2=2.
// The loop stops at the first failure, so the items already moved stay with the partner.
void TmyList::MoveCurrentToPartner() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        MoveToPartner(-1); // warns when there is no partner
        return;
    }
    // Rows ascend, so each move shifts the later ones up by one.
    int moved = 0;
    for (int row : rows) {
        if (!MoveToPartner(row - moved))
            break;
        ++moved;
    }
    if (moved == 0)
        return;
    const int first = rows.front();
    SortItems();
    RefreshControl();
    // The row that took the first moved row's place becomes current. When that was the last row,
    // the one above it does. With three items and row 2 moved, Count() is 2, so row 1 becomes
    // current.
    SetCurrentIndex(Count() > first ? first : first - 1);
    if (m_partner->Count() > 0) {
        m_partner->SortItems();
        m_partner->RefreshControl();
        // After sorting, the partner's last row becomes current, which is not necessarily the row
        // that just arrived.
        m_partner->SetCurrentIndex(m_partner->Count() - 1);
    }
}

void TmyList::MoveAllToPartner() {
    bool moved = false;
    // Index 0 is always taken because each move shifts the rest up. Without a partner, the first
    // call warns and the loop stops with nothing moved.
    while (Count() > 0 && MoveToPartner(0))
        moved = true;
    if (!moved)
        return;
    m_partner->SortItems();
    // This list is now empty, so it needs no sort. Only the partner's new order has to be computed
    // before both are refilled.
    RefreshControl();
    m_partner->RefreshControl();
}

void TmyList::MoveUp() {
    const int i = CurrentIndex();
    // Manual reordering is allowed only under skNone, because any other sort kind would reorder
    // the items again.
    if (m_sortKind != skNone || i <= 0 || i >= Count())
        return;
    std::swap(m_items[size_t(i)], m_items[size_t(i - 1)]);
    RefreshControl();
    SetCurrentIndex(i - 1);
}

void TmyList::MoveDown() {
    const int i = CurrentIndex();
    if (m_sortKind != skNone || i < 0 || i >= Count() - 1)
        return;
    std::swap(m_items[size_t(i)], m_items[size_t(i + 1)]);
    RefreshControl();
    SetCurrentIndex(i + 1);
}

// The current row is the one dragged within this same list. Example: dragging row 0 onto row 2
// erases item 0, then inserts it at index 2 of the shortened vector.
void TmyList::DropAt(const QPoint& point) {
    const int current = CurrentIndex();
    if (!m_control || current < 0 || current >= Count())
        return;
    const QModelIndex at = m_control->indexAt(point);
    // Dropping below the last row gives Count()-1. After the erase, that index equals the new
    // size, so the item is appended.
    const int target = at.isValid() ? at.row() : Count() - 1;
    auto item = std::move(m_items[size_t(current)]);
    m_items.erase(m_items.begin() + current);
    m_items.insert(m_items.begin() + target, std::move(item));
    // Sorting runs after the insert, so a drop changes the order only under skNone, or under
    // skSpecial if the custom procedure keeps it.
    SortItems();
    RefreshControl();
    SetCurrentIndex(target);
}

void TmyList::RefreshControl() {
    if (!m_control)
        return;
    // Setting check states while rows are being built emits itemChanged. The flag makes ReadChecks
    // ignore those signals while rows and items do not yet match.
    m_refreshing = true;
    if (auto* view = qobject_cast<QTreeWidget*>(m_control.data())) {
        view->clear();
        for (const auto& item : m_items) {
            auto* row = new QTreeWidgetItem(view);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                          Qt::ItemIsDragEnabled);
            // In the list view, column 0 holds only the check box and column 1 holds the caption.
            row->setCheckState(0, item->Checked ? Qt::Checked : Qt::Unchecked);
            row->setText(1, item->Caption);
        }
    } else if (auto* box = qobject_cast<QListWidget*>(m_control.data())) {
        box->clear();
        for (const auto& item : m_items) {
            auto* line = new QListWidgetItem(item->Caption, box);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
            // Only lkCheckListBox gets check boxes. For lkListBox, ReadChecks finds no check state
            // and leaves Checked untouched.
            if (m_kind == lkCheckListBox) {
                flags |= Qt::ItemIsUserCheckable;
                line->setCheckState(item->Checked ? Qt::Checked : Qt::Unchecked);
            }
            line->setFlags(flags);
        }
    }
    m_refreshing = false;
    // Refilling clears the view's selection. Making the last row current gives the list a current
    // row again.
    if (Count() > 0)
        SetCurrentIndex(Count() - 1);
}

void TmyList::ReadChecks() {
    if (m_refreshing || !m_control)
        return;
    // The lower of the two counts keeps the loop inside both the items and the model's rows if
    // they differ.
    const int rows = std::min(Count(), m_control->model()->rowCount());
    for (int row = 0; row < rows; ++row) {
        const QVariant state = m_control->model()->index(row, 0).data(Qt::CheckStateRole);
        if (state.isValid())
            m_items[size_t(row)]->Checked = state.value<Qt::CheckState>() == Qt::Checked;
    }
}

void TmyList::SetPartner(TmyList* list) {
    m_partner = list;
    // The four move and return actions lie between miMoveSelected and miReturnAll in menu order.
    // Before BuildMenu these slots are null and are skipped.
    for (int i = miMoveSelected; i <= miReturnAll; ++i) {
        if (m_menuActions[i])
            m_menuActions[i]->setEnabled(list != nullptr);
    }
    if (m_control) {
        // Without a partner, the control neither starts nor accepts drags, so in-list drag
        // reordering is off as well.
        m_control->setAcceptDrops(list != nullptr);
        m_control->setDragEnabled(list != nullptr);
    }
}

void TmyList::SetSortKind(TmySortKind kind) {
    m_sortKind = kind;
    // The sort kinds and the menu items are ordered differently, so the kind's value selects its
    // menu item from this table.
    const TMenuItem marks[] = {miNoSort, miAlphabetical, miReverse, miSpecial};
    if (QAction* mark = m_menuActions[marks[kind]])
        mark->setChecked(true);
    SortItems();
}

void TmyList::SortItems() {
    if (Count() < 2)
        return;
    switch (m_sortKind) {
    case skNone:
        return;
    case skSpecial:
        // Without a custom procedure, skSpecial leaves the items in their current order.
        if (m_customSort)
            m_customSort(*this);
        return;
    case skAlphabetical:
    case skReverse:
        break;
    }
    const bool reverse = m_sortKind == skReverse;
    // stable_sort keeps items whose captions compare equal in their current relative order.
    // Reverse order swaps the arguments instead of negating the result, so equal captions never
    // count as less.
    std::stable_sort(m_items.begin(), m_items.end(), [reverse](const auto& a, const auto& b) {
        return reverse ? CaptionLess(b->Caption, a->Caption) : CaptionLess(a->Caption, b->Caption);
    });
}

void TmyList::CreateControl(QWidget* panel, TmyListKind kind, const QString& controlName,
                            const QString& menuName) {
    m_kind = kind;
    QAbstractItemView* control = nullptr;
    if (kind == lkListView) {
        auto* view = new TListControl<TListViewView>(*this, panel);
        view->setColumnCount(2);
        view->setHeaderLabels({u"А..Я"_s, u"Наименование"_s});
        view->setRootIsDecorated(false);
        view->setAllColumnsShowFocus(true);
        view->header()->setStretchLastSection(true);
        view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        connect(view, &QTreeWidget::itemChanged, this, [this] { ReadChecks(); });
        control = view;
    } else {
        auto* box = new TListControl<TListBoxView>(*this, panel);
        connect(box, &QListWidget::itemChanged, this, [this] { ReadChecks(); });
        control = box;
    }
    control->setObjectName(controlName);
    control->setLayoutDirection(Qt::LeftToRight);
    control->setSelectionMode(QAbstractItemView::ExtendedSelection);
    control->setSelectionBehavior(QAbstractItemView::SelectRows);
    control->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // DragDrop with Copy as the default action means the source view never removes rows on its
    // own. The lists refill both controls instead.
    control->setDragDropMode(QAbstractItemView::DragDrop);
    control->setDefaultDropAction(Qt::CopyAction);
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses arrive at the control, while drag, drop and mouse events arrive at its viewport,
    // so the filter is installed on both.
    control->installEventFilter(this);
    control->viewport()->installEventFilter(this);
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // When Panel had no layout, a zero-margin vertical one is created first so the control fills
    // the panel.
    panel->layout()->addWidget(control);
    m_control = control;
    BuildMenu(panel, menuName);
    connect(control, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_menu && m_control)
            m_menu->popup(m_control->viewport()->mapToGlobal(pos));
    });
    // Re-applies the current partner so that the new control's drag settings and the new menu's
    // move actions match it.
    SetPartner(m_partner);
}

void TmyList::BuildMenu(QWidget* owner, const QString& name) {
    struct TItem {
        const char16_t* Caption;
        int Image;
        std::function<void(TmyList&)> Action;
    };
    // Entries follow TMenuItem order, since the loop stores the action for entry i at
    // m_menuActions[i]. An image of -1 gives no icon.
    const TItem items[MenuItemCount] = {
        {u"Перенести выделенные", 3, [](TmyList& l) { l.MoveCurrentToPartner(); }},
        {u"Вернуть выделенные", 4,
         [](TmyList& l) {
             // "Return" asks the partner to move its own selection to its partner, which brings
             // the items back into this list.
             if (l.Partner())
                 l.Partner()->MoveCurrentToPartner();
         }},
        {u"Перенести всё", 5, [](TmyList& l) { l.MoveAllToPartner(); }},
        {u"Вернуть всё", 6,
         [](TmyList& l) {
             if (l.Partner())
                 l.Partner()->MoveAllToPartner();
         }},
        {u"Переместить вверх", 8, [](TmyList& l) { l.MoveUp(); }},
        {u"Переместить вниз", 7, [](TmyList& l) { l.MoveDown(); }},
        {u"По алфавиту", -1, [](TmyList& l) { l.SetSortKind(skAlphabetical), l.RefreshControl(); }},
        {u"Обратная", -1, [](TmyList& l) { l.SetSortKind(skReverse), l.RefreshControl(); }},
        {u"Не сортировать", -1, [](TmyList& l) { l.SetSortKind(skNone), l.RefreshControl(); }},
        {u"Специальный", -1, [](TmyList& l) { l.SetSortKind(skSpecial), l.RefreshControl(); }},
    };
    m_menu = new QMenu(owner);
    m_menu->setObjectName(name);
    auto* sortGroup = new QActionGroup(m_menu);
    for (int i = 0; i < MenuItemCount; ++i) {
        const TItem& item = items[i];
        QAction* action =
            m_menu->addAction(ListsImage(item.Image), QString::fromUtf16(item.Caption));
        // Each action keeps its own copy of the entry's function, because the items array ends
        // with this method.
        connect(action, &QAction::triggered, this, [this, run = item.Action] { run(*this); });
        // The four sort entries are checkable, and the action group keeps exactly one of them
        // checked.
        if (i >= miAlphabetical) {
            action->setCheckable(true);
            sortGroup->addAction(action);
        }
        m_menuActions[i] = action;
    }
    const TMenuItem marks[] = {miNoSort, miAlphabetical, miReverse, miSpecial};
    // Marks the sort kind already set, which may have been chosen before the menu existed.
    m_menuActions[marks[m_sortKind]]->setChecked(true);
}

QAction* TmyList::MenuAction(TMenuItem item) const {
    return item >= 0 && item < MenuItemCount ? m_menuActions[item] : nullptr;
}

int TmyList::CurrentIndex() const {
    if (!m_control)
        return -1;
    const QModelIndex current = m_control->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TmyList::SetCurrentIndex(int index) {
    if (!m_control)
        return;
    const QModelIndex at = m_control->model()->index(index, 0);
    // The one row selected, whatever modifier keys are held.
    m_control->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    if (at.isValid())
        m_control->scrollTo(at);
    else
        m_control->clearSelection();
}

std::vector<int> TmyList::SelectedRows() const {
    std::vector<int> rows;
    if (!m_control)
        return rows;
    for (const QModelIndex& index : m_control->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // With no rows selected, the current row stands in for the selection.
    if (rows.empty() && CurrentIndex() >= 0)
        rows.push_back(CurrentIndex());
    std::sort(rows.begin(), rows.end());
    // Rows the view still shows past the end of the items are dropped, so MoveToPartner is never
    // given them.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r >= Count(); }),
               rows.end());
    return rows;
}

std::unique_ptr<QMimeData> TmyList::DragData(const TmyList& source) {
    auto data = std::make_unique<QMimeData>();
    // The address is written as a decimal number. DragSource only compares it and never turns it
    // back into a pointer.
    data->setData(DragMimeType, QByteArray::number(reinterpret_cast<quintptr>(&source)));
    return data;
}

TmyList* TmyList::DragSource(const QMimeData* data) const {
    if (!data || !data->hasFormat(DragMimeType))
        return nullptr;
    // Compared as numbers only: a drag from anywhere else never names a list we dereference.
    bool ok = false;
    const quintptr source = data->data(DragMimeType).toULongLong(&ok);
    if (!ok)
        return nullptr;
    // Only this list and its partner are recognized, so a drag from any other list is refused.
    if (source == reinterpret_cast<quintptr>(this))
        return const_cast<TmyList*>(this);
    if (m_partner && source == reinterpret_cast<quintptr>(m_partner))
        return m_partner;
    return nullptr;
}

bool TmyList::ViewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Returning true in every branch keeps the view's own drag handling from running, so only
        // the checks here decide whether a drop is allowed.
        if (m_partner && DragSource(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        TmyList* source = m_partner ? DragSource(drop->mimeData()) : nullptr;
        if (!source) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // A drop from this same list reorders it. A drop from the partner makes the partner move
        // its selected rows here.
        if (source == this)
            DropAt(drop->position().toPoint());
        else
            source->MoveCurrentToPartner();
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Without a partner, the double click goes on to the view's default handling.
        if (m_partner) {
            MoveCurrentToPartner();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TmyList::eventFilter(QObject* watched, QEvent* event) {
    // Only these are ours; other events also come while the control is being destroyed, when it
    // must not be looked at as a view any more.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
        break;
    default:
        return QObject::eventFilter(watched, event);
    }
    if (m_control && watched == m_control->viewport())
        return ViewportEvent(event);
    if (m_control && watched == m_control.data() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_partner) {
            MoveCurrentToPartner();
            return true;
        }
        // The check box sits in the first column, whichever cell of the row is current.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
            m_kind == lkListView && CurrentIndex() >= 0) {
            auto* view = static_cast<QTreeWidget*>(m_control.data());
            QTreeWidgetItem* row = view->topLevelItem(CurrentIndex());
            row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Digest
