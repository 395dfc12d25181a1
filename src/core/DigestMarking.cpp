// TCommonDigest: marking records, one at a time, in ranges and all at once.

#include "core/ChangeErrors.h"
#include "core/CommonDigest.h"
#include "core/CommonSelector.h"
#include "core/DefaultProcedures.h"
#include "core/DigestError.h"
#include "core/DigestGrid.h"
#include "core/Finally.h"
#include "core/KeyGenerator.h"
#include "core/QueryText.h"
#include "core/ServerObjects.h"
#include "core/SqlLiterals.h"
#include "core/UserInterface.h"
#include "data/Connection.h"
#include "data/DataError.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <exception>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// Marks the digest busy for the length of a walk that serves window events.
class TBusyScope {
public:
    // Sets the flag for the scope's lifetime. On exit it sets the flag to false rather than
    // restoring the earlier value.
    explicit TBusyScope(bool& flag)
        : m_flag(flag) {
        m_flag = true;
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
    ~TBusyScope() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

void TCommonDigest::SetSelectDisabled(bool value) {
    m_selectDisabled = value;
}

void TCommonDigest::ClearSelection() {
    // Does nothing while a walk runs, unless it is called as one of the walk's own steps.
    if (IsWalking())
        return;
    m_selector->Clear();
    m_selector->RefreshControls();
}

void TCommonDigest::SelectRecord() {
    if (m_selectDisabled || IsWalking())
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    // The before hook's result is ignored, so it cannot stop the mark.
    if (m_hooks.SelectHooks.OnBefore)
        m_hooks.SelectHooks.OnBefore(this, selected);
    m_selector->SelectCurrent();
    if (m_hooks.SelectHooks.OnAfter)
        m_hooks.SelectHooks.OnAfter(this, selected);
}

void TCommonDigest::UnSelectRecord() {
    if (m_selectDisabled || IsWalking())
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.UnSelectHooks.OnBefore)
        m_hooks.UnSelectHooks.OnBefore(this, selected);
    m_selector->UnSelectCurrent();
    if (m_hooks.UnSelectHooks.OnAfter)
        m_hooks.UnSelectHooks.OnAfter(this, selected);
}

bool TCommonDigest::IsSelected() {
    return m_selector->IsCurrentSelected();
}

// Toggles the current record's mark. The disabled check is left to SelectRecord and
// UnSelectRecord.
void TCommonDigest::SelectOne() {
    if (IsWalking())
        return;
    if (IsSelected())
        UnSelectRecord();
    else
        SelectRecord();
}

void TCommonDigest::SelectOneAndMove(bool forward) {
    if (m_selectDisabled || IsWalking())
        return;
    if (IsSelected())
        UnSelectRecord();
    else
        SelectRecord();
    // The query moves only after the toggle, and not at all when marking is disabled or a walk
    // runs.
    if (forward)
        m_query->Next();
    else
        m_query->Prior();
}

void TCommonDigest::SelectAll(bool confirm) {
    if (m_walking)
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.SelectAllHooks.OnBefore)
        m_hooks.SelectAllHooks.OnBefore(this, selected);
    // A count of -1 means the query has no top limit, so the record count is used. For example,
    // top 500 takes the quick walk below, while an unlimited query of 2500 records takes the
    // progress walk.
    int total = GetTopCount();
    if (total == -1)
        total = GetRecordCount();
    if (total >= 1000) {
        SelectAllWithProgress(total, confirm);
    } else if (m_query->Active()) {
        TBusyScope busy(m_walking);
        SaveBookmark();
        m_query->DisableControls();
        // Runs even when a step throws: it returns to the saved record and re-enables the
        // controls.
        TFinally restore([this] {
            RestoreBookmark();
            ClearBookmark();
            m_query->EnableControls();
        });
        // Master-detail refreshes and the frame's per-row work must not run per record.
        const QSignalBlocker noScroll(m_query);
        // Each record is marked through WalkStep, so SelectRecord's walk guard lets it through.
        for (m_query->First(); !m_query->Eof(); m_query->Next())
            WalkStep(&TCommonDigest::SelectRecord);
    }
    if (m_hooks.SelectAllHooks.OnAfter)
        m_hooks.SelectAllHooks.OnAfter(this, selected);
}

void TCommonDigest::SelectAllWithProgress(int total, bool confirm) {
    if (m_walking || !m_query->Active())
        return;
    TUserInterface& ui = CurrentUserInterface();
    // With confirm, anything but OK returns before any record is marked.
    if (confirm && ui.MessageBox(u"Выбрано "_s + QString::number(total) + u" записей."_s +
                                     u"\r\n"_s + u"Все равно пометить?"_s,
                                 dkConfirmation, {dbOK, dbCancel}) != mrOk)
        return;
    // Reserves room for the existing marks plus the smaller of the total and the records the query
    // holds.
    m_selector->Reserve(m_selector->Count() + std::min(total, m_query->RecordCount()));
    std::unique_ptr<TProgressWindow> progress = ui.ShowProgress();
    progress->SetAllCount(total);
    progress->SetProcCount(0);
    // Window events are served during the walk: nothing may reload or walk the query meanwhile.
    TBusyScope busy(m_walking);
    SaveBookmark();
    m_query->DisableControls();
    TFinally restore([this, &progress] {
        RestoreBookmark();
        ClearBookmark();
        m_query->EnableControls();
        progress->Close();
    });
    int done = 0;
    for (m_query->First(); !m_query->Eof() && !progress->Cancelled(); m_query->Next()) {
        WalkStep(&TCommonDigest::SelectRecord);
        progress->SetProcCount(++done);
        // Window events are served here, which is why the walk runs inside the busy scope.
        progress->ProcessMessages();
    }
    // Cancelling clears every mark, including those that existed before this call.
    if (progress->Cancelled())
        WalkStep(&TCommonDigest::ClearSelection);
}

void TCommonDigest::UnSelectAll() {
    if (m_walking)
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.UnSelectAllHooks.OnBefore)
        m_hooks.UnSelectAllHooks.OnBefore(this, selected);
    {
        TBusyScope busy(m_walking);
        SaveBookmark();
        m_query->DisableControls();
        TFinally restore([this] {
            WalkStep(&TCommonDigest::ClearSelection);
            RestoreBookmark();
            ClearBookmark();
            m_query->EnableControls();
        });
        if (m_query->Active()) {
            const QSignalBlocker noScroll(m_query);
            // The loop visits the records from the first one, stopping after as many records as
            // there were marks. The restore step then clears every mark that remains.
            const int marks = GetSelectedCount();
            int visited = 0;
            for (m_query->First(); !m_query->Eof() && visited < marks; m_query->Next()) {
                WalkStep(&TCommonDigest::UnSelectRecord);
                ++visited;
            }
        }
    }
    if (m_hooks.UnSelectAllHooks.OnAfter)
        m_hooks.UnSelectAllHooks.OnAfter(this, selected);
}

// The anchor is a bookmark. The search goes backwards from the current record and, if the anchor
// is not found, forwards. The records from the current one to the anchor, both included, are then
// toggled, so records already marked in the range lose their mark.
void TCommonDigest::SelectRange(const QString& anchor) {
    if (m_walking || !m_query->Active() || m_query->IsEmpty())
        return;
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.SelectAllHooks.OnBefore)
        m_hooks.SelectAllHooks.OnBefore(this, selected);
    {
        m_query->DisableControls();
        SaveBookmark();
        TFinally restore([this] {
            RestoreBookmark();
            ClearBookmark();
            m_query->EnableControls();
        });
        // At most 100 records, the clicked one included, are compared in each direction.
        const auto search = [this, &anchor](bool forward) {
            for (int k = 0; k <= 99; ++k) {
                if (m_query->Bookmark() == anchor)
                    return k;
                const int before = m_query->RecNo();
                if (forward)
                    m_query->Next();
                else
                    m_query->Prior();
                // An unchanged record number means the query is at its start or end, so the anchor
                // is not in that direction.
                if (m_query->RecNo() == before)
                    return -1;
            }
            return -1;
        };
        // Example: if the anchor is three records back, the search returns 3. The restore moves
        // back to the current record, and four toggles follow, each one moving backwards.
        int distance = search(false);
        bool forward = false;
        RestoreBookmark();
        if (distance < 0) {
            distance = search(true);
            forward = true;
            RestoreBookmark();
        }
        for (int i = 0; distance >= 0 && i <= distance; ++i)
            SelectOneAndMove(forward);
    }
    if (m_hooks.SelectAllHooks.OnAfter)
        m_hooks.SelectAllHooks.OnAfter(this, selected);
}

bool TCommonDigest::IsWalking() const {
    // Steps that run inside a walk see false here, so their guards admit them while outside calls
    // are refused.
    return m_walking && !m_walkStep;
}

void TCommonDigest::WalkStep(void (TCommonDigest::*step)()) {
    // m_walkStep is set only for the length of this one step.
    TBusyScope own(m_walkStep);
    (this->*step)();
}

int TCommonDigest::GetSelectedCount() const {
    return m_selector->Count();
}

const QStringList& TCommonDigest::GetSelectedList() {
    return m_selector->GetConditionList();
}

QString TCommonDigest::GetSelectedCondition() const {
    return m_selector->GetCondition();
}

QString TCommonDigest::GetSelectedKeyCondition() const {
    return m_selector->GetCondition();
}

bool TCommonDigest::ReadKeyValues() {
    return m_selector->ReadKeys(m_slFields->CDFields());
}

} // namespace Digest
