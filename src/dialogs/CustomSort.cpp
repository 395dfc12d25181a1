/*
 * The sort dialog copies the set, puts the fields whose Param is sortNone in the left list and the
 * others in the right list, ticked when ascending, and shows the form. On OK every Param is reset
 * and the right list is read back into sortAsc or sortDesc. The copy is then reordered. Captions
 * are the only link from list items back to fields, so the constructor makes display names
 * distinct and every lookup goes through IndexOfCaption. GetOrderByText reads the right list
 * again, so it needs the lists created by Execute.
 */
#include "dialogs/CustomSort.h"

#include "core/FieldTypes.h"
#include "core/SqlLiterals.h"
#include "core/UserInterface.h"
#include "dialogs/FormSort.h"
#include "lists/SelectLists.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

namespace Digest {

using namespace Qt::StringLiterals;

TCustomSort::TCustomSort(const TArrayFields& sortFields)
    : m_fields(std::make_unique<TArrayFields>(u"Sort"_s, sortFields.Kind()))
    , m_form(std::make_unique<TFormSort>()) {
    m_fields->Assign(sortFields);
    const int count = m_fields->Count();
    // Each later duplicate gets one blank per earlier match. For "Name", "name", "NAME": pass 0
    // makes "name " and "NAME ", then pass 1 finds those equal too and makes the third "NAME  ".
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            TFieldInfo* later = m_fields->Item(j);
            if (m_fields->Item(i)->DisplayName().compare(later->DisplayName(),
                                                         Qt::CaseInsensitive) == 0)
                later->SetDisplayName(later->DisplayName() + u' ');
        }
    }
}

TCustomSort::~TCustomSort() = default;

bool TCustomSort::Execute() {
    // An empty set returns before any list is created.
    if (m_fields->Count() == 0)
        return false;
    m_lists = CreateSelectLists(m_form->grbSortMain(), lkListBox, lkListView);
    if (!m_lists) {
        CurrentUserInterface().MessageBox(u"Не создана панель со списками сортировки."_s, dkError,
                                          {dbOK});
        return false;
    }
    if (auto* view = qobject_cast<QTreeWidget*>(m_lists->RightList().Control()))
        view->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (const auto& field : *m_fields) {
        if (field->Param() == sortNone)
            m_lists->LeftList().AddItem(field->DisplayName(), field->DisplayName(), false);
    }
    // Sorted fields enter the right list in the set's order, so that order is the starting
    // priority.
    for (const auto& field : *m_fields) {
        if (field->Param() != sortNone)
            m_lists->RightList().AddItem(field->DisplayName(), field->DisplayName(),
                                         field->Param() == sortAsc);
    }
    m_lists->LeftList().RefreshControl();
    m_lists->RightList().RefreshControl();
    FitListWidths();
    if (CurrentUserInterface().ExecModal(m_form.get()) != mrOk)
        return false;

    // Everything is reset first, so a field the user moved back to the left list ends up as
    // sortNone.
    for (const auto& field : *m_fields)
        field->SetParam(sortNone);
    const TmyList& right = m_lists->RightList();
    for (int i = 0; i < right.Count(); ++i) {
        if (TFieldInfo* field = FindFieldByCaption(right.Item(i).Caption))
            field->SetParam(right.Item(i).Checked ? sortAsc : sortDesc);
    }
    ReorderFields();
    return true;
}

// The design's list widths are minimums: either list is wide enough for every caption, which
// may move from one to the other, and the form grows by what the lists gained.
void TCustomSort::FitListWidths() {
    auto* splitter = m_form->findChild<QSplitter*>(u"splitter"_s);
    // Without a three-pane splitter named "splitter", the design's widths stay.
    if (!splitter || splitter->count() != 3)
        return;
    int need = 0;
    for (const QAbstractItemView* view :
         {m_lists->LeftList().Control(), m_lists->RightList().Control()}) {
        if (!view || !view->model())
            continue;
        const int column = view->model()->columnCount() - 1;
        const int frame = view->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, view);
        const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        need = std::max(need, view->sizeHintForColumn(column) + 2 * frame + scrollBar);
    }
    // Before the form is first shown the splitter has laid nothing out: the design's widths of
    // the lists count. The right list stretches with the form.
    constexpr int DesignListWidth = 170;
    // For example, a widest caption needing 230 px gives gained = 60: the form grows by 60, the
    // left pane becomes 230 and the right pane is at least 230.
    const int gained = need - DesignListWidth;
    if (gained <= 0)
        return;
    m_form->resize(m_form->width() + gained, m_form->height());
    QList<int> sizes = splitter->sizes();
    sizes[0] = need;
    sizes[2] = std::max(sizes[2], need);
    splitter->setSizes(sizes);
}

QString TCustomSort::GetOrderByText() const {
    if (!m_lists || m_lists->RightList().Count() == 0)
        return {};
    const TmyList& right = m_lists->RightList();
    QString text = u"order by "_s;
    for (int i = 0; i < right.Count(); ++i) {
        // A caption with no matching field adds only its direction.
        const TFieldInfo* field = FindFieldByCaption(right.Item(i).Caption);
        if (i > 0)
            text += u',';
        text += (field ? QuoteQualifiedName(field->Name()) : QString()) +
                (right.Item(i).Checked ? u" asc "_s : u" desc "_s);
    }
    return text;
}

TFieldInfo* TCustomSort::FindFieldByCaption(const QString& caption) const {
    const int index = IndexOfCaption(caption);
    return index < 0 ? nullptr : m_fields->Item(index);
}

int TCustomSort::IndexOfCaption(const QString& caption) const {
    for (int i = 0; i < m_fields->Count(); ++i) {
        if (m_fields->Item(i)->DisplayName() == caption)
            return i;
    }
    return -1;
}

void TCustomSort::ReorderFields() {
    if (!m_lists)
        return;
    const TmyList& right = m_lists->RightList();
    const TmyList& left = m_lists->LeftList();
    // The field objects are swapped by value, so the set's item slots stay where they are while
    // their contents trade places.
    auto swapFields = [this](int a, int b) { std::swap(*m_fields->Item(a), *m_fields->Item(b)); };
    // Fields A, B, C with right list C, A and left list B: p=0 swaps 0 and 2 (C, B, A), p=1 swaps
    // 1 and 2 (C, A, B), and B already sits at n+0.
    for (int p = 0; p < right.Count(); ++p) {
        const int q = IndexOfCaption(right.Item(p).Caption);
        if (q != -1 && q != p)
            swapFields(p, q);
    }
    const int n = right.Count();
    for (int p = 0; p < left.Count(); ++p) {
        const int q = IndexOfCaption(left.Item(p).Caption);
        if (q != -1 && q != n + p)
            swapFields(q, n + p);
    }
}

TDialogResult RunSortDialog(TCommonDigest&, const TArrayFields& fields, const TOperationHooks&) {
    // The clause is read while the dialog still holds its lists, and Fields is copied out before
    // the dialog is destroyed; both are filled only on confirmation.
    TCustomSort sort(fields);
    TDialogResult result;
    result.Confirmed = sort.Execute();
    if (result.Confirmed) {
        result.Fields = std::make_unique<TArrayFields>(sort.Fields());
        result.Text = sort.GetOrderByText();
    }
    return result;
}

} // namespace Digest
