// TCommonDigest: composing and running the select, counting, finding, locating, sorting and
// bookmarks.

#include "core/ChangeErrors.h"
#include "core/CommonDigest.h"
#include "core/CommonSelector.h"
#include "core/DefaultProcedures.h"
#include "core/DigestError.h"
#include "core/DigestGrid.h"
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

// Builds SQL from a base select text (m_selectPart) plus a find condition, group-by, order-by and
// option parts. It runs that SQL on m_query and keeps a second query, m_workQuery, for row counts.
// The dialog-driven operations (Find, FastFind, Locate, GoToRecord, Sort) follow one pattern: run
// the dialog through RunDialog, store the confirmed fields and text in the digest's field sets,
// reload or reposition, then call the after hook through AfterDialog. While the digest is walking,
// every public operation here returns without doing anything. Bookmarks keep the current row
// across a refresh.
QString TCommonDigest::ConditionPart() const {
    if (m_findCondition.isEmpty())
        return {};
    // PosWhere returning -1 means the base query has no where clause. For example, "select * from
    // T" with condition "a=1" gives " where a=1", while "select * from T where b=2" gives " and
    // (a=1)".
    if (PosWhere(m_selectPart) == -1)
        return u" where "_s + m_findCondition;
    // Alternatives in the condition must restrict the base query's rows as a whole.
    return u" and ("_s + m_findCondition + u")"_s;
}

void TCommonDigest::SetTopCount(int n) {
    if (IsWalking())
        return;
    // Rewrites the top count inside the base select text itself, so it lasts for every later
    // Reload until it is changed again.
    m_selectPart = SetQueryTop(m_selectPart, n);
}

int TCommonDigest::GetTopCount() const {
    return GetQueryTop(m_selectPart);
}

void TCommonDigest::Reload(bool clearMarks) {
    if (m_walking)
        return;
    // Marks are cleared before the query closes, so they go even when the new statement fails.
    if (clearMarks)
        ClearSelection();
    m_query->Close();
    // Parts are joined with single spaces whether or not they are empty, so unused parts only add
    // blanks.
    const QString tail =
        ConditionPart() + u" "_s + m_groupByPart + u" "_s + m_orderByPart + u" "_s + m_optionPart;
    // Only the composed tail is protected: parameters of the base query stay parameters.
    m_lastSql = m_selectPart + u" "_s + EscapeColons(tail);
    m_query->SetSQL(m_lastSql);
    // Set before Open, so it records the statement even when opening fails.
    m_lastSelect = m_lastSql;
    // A failure is not passed on: the query is left closed, and the user sees the message together
    // with the full statement.
    try {
        m_query->Open();
    } catch (const std::exception& e) {
        m_query->Close();
        const QString message = ErrorText(e);
        CurrentUserInterface().DetailedMessage(
            u"При выполнении запроса произошла ошибка: "_s + message,
            u"Запрос \r\n"_s + m_lastSql + u"\r\nПроизошла ошибка: \r\n"_s + message, dkError,
            {dbOK});
    }
}

void TCommonDigest::CloseDigest() {
    if (m_walking)
        return;
    m_query->Close();
}

void TCommonDigest::RefreshDigest(bool clearMarks) {
    if (IsWalking())
        return;
    // The bookmark must be taken before CloseDigest, because SaveBookmark only reads it from an
    // active query.
    SaveBookmark();
    CloseDigest();
    Reload(clearMarks);
    RestoreBookmark();
}

// Returns 0 after reporting when the count statement fails.
int TCommonDigest::CountRecords(bool ignoreTop) {
    const int top = GetTopCount();
    // The open result counts once it is read to its end; a read interrupted before the end
    // leaves the count to the server.
    if (m_query->Active() && top == -1 && m_query->RecordCount() > 0 && !m_query->Partial())
        return m_query->RecordCount();
    QString statement;
    try {
        // FindKeyword gives a 1-based position, hence the check against 1 and mid(from - 1). In
        // "select a from T", "from" starts at 10, so mid(9) yields "from T".
        const int from = FindKeyword(m_selectPart, u"from "_s, 1);
        if (from < 1)
            throw EDigestError(u"В запросе нет from"_s);
        // Only the find condition is appended; group-by, order-by and option parts are left out of
        // the count.
        statement = u"set nocount off select count(*) "_s + m_selectPart.mid(from - 1) + u" "_s +
                    ConditionPart();
        m_workQuery->Close();
        m_workQuery->SetSQL(statement);
        m_workQuery->Open();
        int count = static_cast<int>(m_workQuery->Field(0).AsInteger());
        m_workQuery->Close();
        // Caps the server's count at the top limit unless ignoreTop is set. For example, top 1000
        // and count 5000 give 1000.
        if (!ignoreTop && top != -1 && top < count)
            count = top;
        return count;
    } catch (const std::exception& e) {
        m_workQuery->Close();
        CurrentUserInterface().DetailedMessage(u"При подсчете кол-ва записей возникла ошибка: "_s +
                                                   ErrorText(e),
                                               u"Запрос: "_s + statement, dkError, {dbOK});
        return 0;
    }
}

TDialogResult TCommonDigest::RunDialog(TDigestDialogKind kind, const TArrayFields& fields,
                                       const TOperationHooks& hooks) {
    // Without dialogs, the default-constructed result is returned.
    if (!m_dialogs)
        return {};
    TDialogResult result = m_dialogs->Run(kind, *this, fields, hooks);
    // A confirmed dialog that returns no field set gets a copy of the input fields, so callers may
    // dereference Fields after checking Confirmed.
    if (result.Confirmed && !result.Fields)
        result.Fields = std::make_unique<TArrayFields>(fields);
    return result;
}

void TCommonDigest::AfterDialog(const TOperationHooks& hooks, const TDialogResult& result) {
    // The after hook runs only for a confirmed dialog and only when one is set.
    if (result.Confirmed && hooks.OnAfter)
        hooks.OnAfter(this, result.Fields.get());
}

// Used by FindByFields when there are no dialogs. It builds one equality per non-empty field,
// joined by "and". If every field is empty, the text is empty, which ConditionPart turns into no
// condition at all.
QString TCommonDigest::PlainCriteria(const TArrayFields& fields) {
    QString text;
    for (const auto& field : fields) {
        if (field->Value().isEmpty())
            continue;
        if (!text.isEmpty())
            text += u" and "_s;
        text += QuoteQualifiedName(field->Name()) + u" = "_s + FieldToSQL(*field, u"N"_s);
    }
    return text;
}

void TCommonDigest::Find() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddFind, m_slFields->FindFields(), m_hooks.FindHooks);
    if (!result.Confirmed)
        return;
    // The result set is replaced, so a saved row position would no longer apply.
    ClearBookmark();
    m_slFields->FindFields().Assign(*result.Fields);
    m_findCondition = result.Text;
    Reload(m_hooks.FindHooks.ClearMarks);
    AfterDialog(m_hooks.FindHooks, result);
}

void TCommonDigest::FastFind() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddFastFind, m_slFields->LocateFields(), m_hooks.FindHooks);
    if (!result.Confirmed)
        return;
    m_slFields->LocateFields().Assign(*result.Fields);
    // Keeps the find set in step with the values fast find used, so a later Find dialog starts
    // from them.
    m_slFields->FindFields().UpdateFrom(m_slFields->LocateFields());
    m_findCondition = result.Text;
    Reload(m_hooks.FindHooks.ClearMarks);
    AfterDialog(m_hooks.FindHooks, result);
}

void TCommonDigest::FindSelected() {
    if (IsWalking())
        return;
    // Unlike Find, this leaves the bookmark and the find field set untouched.
    m_findCondition = GetSelectedCondition();
    Reload(m_hooks.FindHooks.ClearMarks);
}

// Returns true only when the reload leaves an active, non-empty result.
bool TCommonDigest::FindByFields(TArrayFields& fields) {
    if (IsWalking())
        return false;
    try {
        const QString criteria =
            m_dialogs ? m_dialogs->FindCriteria(*this, fields) : PlainCriteria(fields);
        ClearBookmark();
        m_findCondition = criteria;
        Reload(m_hooks.FindHooks.ClearMarks);
        // Reload reports its own errors and leaves the query closed, so a failed statement also
        // ends up in the fallback below.
        if (m_query->Active() && !m_query->IsEmpty())
            return true;
    } catch (const std::exception&) {
    }
    // Nothing found: show the table again, unfiltered and limited.
    CloseDigest();
    m_findCondition.clear();
    // The 1000 limit stays in the base select text after this call.
    SetTopCount(1000);
    Reload(true);
    return false;
}

namespace {

// Positions Query on the first loaded row holding the fields' values (empty ones skipped when
// SkipEmpty). The loaded rows name their columns without the alias the field sets carry, so the
// fields are named by their short names. Any refusal of the data layer is just "not found".
bool LocateLoaded(TQuery& query, const TArrayFields& fields, bool skipEmpty,
                  TLocateOptions options) {
    QStringList names;
    QVariantList values;
    for (const auto& field : fields) {
        if (skipEmpty && field->Value().isEmpty())
            continue;
        names.append(field->GetShortName());
        values.append(field->Value());
    }
    try {
        // Names are joined with ";" for a multi-column Locate. When every field was skipped, or
        // the query is inactive, the result is false without calling Locate.
        return query.Active() && !names.isEmpty() &&
               query.Locate(names.join(u';'), values, options);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool TCommonDigest::LocateByFields(TArrayFields& fields) {
    if (IsWalking())
        return false;
    // The loaded rows are tried first with a whole-value, case-insensitive match.
    if (LocateLoaded(*m_query, fields, false, loCaseInsensitive))
        return true;
    // Not among the loaded rows: search for it.
    fields.RemoveTypes(maskBlobDateTime);
    return FindByFields(fields);
}

void TCommonDigest::Locate() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddLocate, m_slFields->LocateFields(), m_hooks.LocateHooks);
    if (!result.Confirmed)
        return;
    // The outcome is ignored, and the dialog's fields are not stored back into the locate set.
    LocateLoaded(*m_query, *result.Fields, true, loCaseInsensitive | loPartialKey);
    AfterDialog(m_hooks.LocateHooks, result);
}

void TCommonDigest::GoToRecord() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddGoTo, m_slFields->LocateFields(), m_hooks.LocateHooks);
    if (!result.Confirmed)
        return;
    m_slFields->LocateFields().Assign(*result.Fields);
    try {
        // The filter options are set before the filter text, so the text is applied
        // case-insensitively.
        m_query->SetFilterOptions(foCaseInsensitive);
        m_query->SetFilter(result.Text);
        m_query->FindFirst();
    } catch (const std::exception& e) {
        CurrentUserInterface().MessageBox(
            u"При переходе на запись произошла ошибка: \r\n"_s + ErrorText(e), dkError, {dbOK});
    }
    // Runs even when the move failed.
    AfterDialog(m_hooks.LocateHooks, result);
}

void TCommonDigest::Sort() {
    if (IsWalking())
        return;
    TDialogResult result = RunDialog(ddSort, m_slFields->SortFields(), m_hooks.SortHooks);
    if (!result.Confirmed)
        return;
    try {
        // Grid sort marks are reset before the new order is applied.
        if (m_grid)
            m_grid->ResetSortMarks();
        m_slFields->SortFields().Assign(*result.Fields);
        m_orderByPart = result.Text;
        Reload(m_hooks.SortHooks.ClearMarks);
    } catch (const std::exception& e) {
        CurrentUserInterface().MessageBox(u"Ошибка при сортировке записей\r\n"_s + ErrorText(e) +
                                              u"\r\n"_s + m_lastSql,
                                          dkError, {dbOK});
    }
}

void TCommonDigest::SortByFields(TArrayFields& fields) {
    if (IsWalking())
        return;
    // Skipped when fields is the digest's own sort set: ClearSort would reset every Param of that
    // set to sortNone and lose the directions about to be read.
    if (&fields != &m_slFields->SortFields()) {
        ClearSort();
        m_slFields->SortFields().UpdateFrom(fields);
    }
    QString text;
    for (const auto& field : fields) {
        // Only the low byte holds the direction. For example, Param 0x102 gives 2, which is
        // sortAsc.
        const quint32 direction = field->Param() & 0xFF;
        if (direction == sortNone)
            continue;
        if (!text.isEmpty())
            text += u","_s;
        if (direction == sortAsc)
            text += u" "_s + QuoteQualifiedName(field->Name()) + u" asc "_s;
        else if (direction == sortDesc)
            text += u" "_s + QuoteQualifiedName(field->Name()) + u" desc "_s;
    }
    // An empty list of directions leaves no order-by part, so the rows come back in server order.
    m_orderByPart = text.isEmpty() ? QString() : u"order by "_s + text;
    // The sort hooks receive the selector's selected fields, not the sort fields.
    TArrayFields* selected = &m_selector->SelectedFields();
    if (m_hooks.SortHooks.OnBefore)
        m_hooks.SortHooks.OnBefore(this, selected);
    Reload(m_hooks.SortHooks.ClearMarks);
    if (m_hooks.SortHooks.OnAfter)
        m_hooks.SortHooks.OnAfter(this, selected);
}

// Clears values and the condition without reloading. The caller decides when the rows change.
void TCommonDigest::ClearFind() {
    if (IsWalking())
        return;
    m_findCondition.clear();
    for (const auto& field : m_slFields->FindFields()) {
        field->SetValue({});
        field->SetDisplayValue({});
        // Adds findFromStart and keeps the other flag bits.
        field->SetParam(field->Param() | findFromStart);
    }
}

void TCommonDigest::ClearSort() {
    if (IsWalking())
        return;
    m_orderByPart.clear();
    for (const auto& field : m_slFields->SortFields()) {
        field->SetValue({});
        // Replaces the whole Param, so any bits above the direction are lost too.
        field->SetParam(sortNone);
    }
}

void TCommonDigest::SaveBookmark() {
    // Cleared first, so an inactive or failing query leaves no bookmark and RestoreBookmark then
    // does nothing.
    ClearBookmark();
    try {
        if (m_query->Active())
            m_bookmark = m_query->Bookmark();
    } catch (const EDataError&) {
        // A row that cannot be named cannot be returned to.
    }
}

void TCommonDigest::RestoreBookmark() {
    if (m_bookmark.isEmpty() || !m_query->Active())
        return;
    try {
        // Checked because the row may be gone after the reload.
        if (m_query->BookmarkValid(m_bookmark))
            m_query->GotoBookmark(m_bookmark);
    } catch (const EDataError&) {
    }
}

void TCommonDigest::ClearBookmark() {
    m_bookmark.clear();
}

} // namespace Digest
