/*
 * Builds, runs and reads each digest dialog on the stack within one call, so no dialog outlives
 * the result it gives. Run picks the dialog class by kind and, through Show, copies the fields and
 * reads the text only on confirmation. RunChange does the same for insert, update and group update
 * but goes through ShowUntilCommitted, which reopens the form as long as Commit answers crRetry;
 * other kinds in RunChange go to the base class.
 */
#include "dialogs/StandardDialogs.h"

#include "core/ArrayFields.h"
#include "core/DigestHooks.h"
#include "dialogs/CustomFilter.h"
#include "dialogs/CustomFind.h"
#include "dialogs/CustomInsert.h"
#include "dialogs/CustomLocate.h"
#include "dialogs/CustomSort.h"
#include "dialogs/CustomUpdate.h"
#include "dialogs/CustomUpdateGroup.h"

namespace Digest {

namespace {

// Shows Dialog and reads what the digest needs while the dialog still exists. The fields are
// copied before Text is made: building a where-text escapes the values it reads, and the
// digest keeps the values as they were typed.
template <typename TDialog, typename TText>
TDialogResult Show(TDialog& dialog, TText text) {
    TDialogResult result;
    result.Confirmed = dialog.Execute();
    // Fields and Text are filled only on confirmation.
    if (result.Confirmed) {
        result.Fields = std::make_unique<TArrayFields>(dialog.FieldSet());
        result.Text = text(dialog);
    }
    return result;
}

// Shows Dialog and hands each accepted input to Commit until it is sent, refused for good, or
// the user gives up (not confirmed then).
template <typename TDialog, typename TFill>
TDialogResult ShowUntilCommitted(TDialog& dialog, TFill fill, const TChangeCommit& commit) {
    // Each pass copies the fields and builds the text again, so Commit always sees the latest
    // confirmed input.
    TDialogResult result;
    bool accepted = dialog.Execute();
    while (accepted) {
        result.Confirmed = true;
        result.Fields = std::make_unique<TArrayFields>(dialog.FieldSet());
        fill(dialog, result);
        QString column;
        // With no Commit, or any answer other than crRetry, the confirmed result returns at once;
        // Column, which Commit may set, is handed to ExecuteAgain.
        if (!commit || commit(result, column) != crRetry)
            return result;
        accepted = dialog.ExecuteAgain(column);
    }
    // Cancelling a reopened form makes the whole result unconfirmed, although the Fields and Text
    // of the refused input are still in it.
    result.Confirmed = false;
    return result;
}

} // namespace

TDialogResult TStandardDialogs::RunChange(TDigestDialogKind kind, TCommonDigest& digest,
                                          const TArrayFields& fields, const TOperationHooks& hooks,
                                          const TChangeCommit& commit) {
    const int rows = hooks.MaxRows;
    switch (kind) {
    case ddInsert: {
        TCustomInsert dialog(fields, &digest, hooks, rows);
        return ShowUntilCommitted(
            dialog, [](TCustomInsert& d, TDialogResult& r) { r.Text = d.GetInsertText(); }, commit);
    }
    case ddUpdate: {
        TCustomUpdate dialog(fields, &digest, hooks, rows);
        return ShowUntilCommitted(
            dialog,
            [](TCustomUpdate& d, TDialogResult& r) {
                r.Text = d.GetSetText();
                // Changed columns are read on every confirmed pass, alongside the set-text.
                r.Columns = d.ChangedFields();
            },
            commit);
    }
    case ddGroupUpdate: {
        TCustomUpdateGroup dialog(fields, &digest, hooks, rows);
        return ShowUntilCommitted(
            dialog, [](TCustomUpdateGroup& d, TDialogResult& r) { r.Text = d.GetGroupSetText(); },
            commit);
    }
    default:
        // Kinds without a commit loop are left to the base class.
        return TDigestDialogs::RunChange(kind, digest, fields, hooks, commit);
    }
}

TStandardDialogs::TStandardDialogs(std::function<void()> locateFieldsChanged)
    : m_locateFieldsChanged(std::move(locateFieldsChanged)) {}

TStandardDialogs::~TStandardDialogs() = default;

TDialogResult TStandardDialogs::Run(TDigestDialogKind kind, TCommonDigest& digest,
                                    const TArrayFields& fields, const TOperationHooks& hooks) {
    const int rows = hooks.MaxRows;
    switch (kind) {
    case ddInsert: {
        TCustomInsert dialog(fields, &digest, hooks, rows);
        return Show(dialog, [](TCustomInsert& d) { return d.GetInsertText(); });
    }
    case ddUpdate: {
        TCustomUpdate dialog(fields, &digest, hooks, rows);
        // Columns are read after Show, only on confirmation, while the dialog is still alive in
        // this scope.
        TDialogResult result = Show(dialog, [](TCustomUpdate& d) { return d.GetSetText(); });
        if (result.Confirmed)
            result.Columns = dialog.ChangedFields();
        return result;
    }
    case ddGroupUpdate: {
        TCustomUpdateGroup dialog(fields, &digest, hooks, rows);
        return Show(dialog, [](TCustomUpdateGroup& d) { return d.GetGroupSetText(); });
    }
    case ddFind: {
        TCustomFind dialog(fields, &digest, hooks, rows);
        dialog.SetLocateFieldsChanged(m_locateFieldsChanged);
        return Show(dialog, [](TCustomFind& d) { return d.GetWhereText(); });
    }
    case ddFastFind: {
        // The values are preset: the checks and OnBefore run, the form is never shown.
        TCustomFind dialog(fields, &digest, hooks, rows);
        // Show would call Execute and open the form, so this kind calls AcceptInput and reads the
        // results here instead.
        dialog.SetInteractive(false);
        TDialogResult result;
        result.Confirmed = dialog.AcceptInput(true);
        if (result.Confirmed) {
            result.Fields = std::make_unique<TArrayFields>(dialog.FieldSet());
            result.Text = dialog.GetWhereText();
        }
        return result;
    }
    case ddGoTo: {
        TCustomFilter dialog(fields, &digest, hooks, rows);
        dialog.SetLocateFieldsChanged(m_locateFieldsChanged);
        return Show(dialog, [](TCustomFilter& d) { return d.GetFilterText(); });
    }
    case ddLocate: {
        TCustomLocate dialog(fields, &digest, hooks, rows);
        return Show(dialog, [](TCustomLocate& d) { return d.GetLocateFieldNames(); });
    }
    case ddSort:
        // Sort has no dialog class here; RunSortDialog builds and runs it.
        return RunSortDialog(digest, fields, hooks);
    }
    // Reached only for a kind the switch does not name, giving a default-built result.
    return {};
}

QString TStandardDialogs::FindCriteria(TCommonDigest& digest, const TArrayFields& fields) {
    // A copy: building the text escapes the values it reads.
    TArrayFields criteria(fields);
    return TCustomFind::WhereTextOf(criteria, &digest);
}

} // namespace Digest
