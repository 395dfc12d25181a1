#pragma once

#include <QtGlobal>

namespace Digest {

class TArrayFields;
class TCommonDigest;

/// Replaces an operation: the digest calls it instead of running the operation.
using TExecuteHook = void (*)(TCommonDigest* digest);
/// Called before an operation takes effect. Fields is the dialog's copy of its field set with
/// the entered values, nullptr for deletion, the selector's key fields for sorting and marking.
/// False cancels a dialog operation or a deletion; sorting and marking ignore the result.
using TBeforeHook = bool (*)(TCommonDigest* digest, TArrayFields* fields);
/// Called after an operation, with the same Fields as the before hook.
using TAfterHook = void (*)(TCommonDigest* digest, TArrayFields* fields);

/// How an application replaces, vetoes or observes one operation of a digest.
struct TOperationHooks {
    /// Replaces the operation: the digest calls it instead. nullptr: the operation runs.
    TExecuteHook OnExecute = nullptr;
    /// Called before the operation takes effect; false cancels it (a dialog comes back).
    TBeforeHook OnBefore = nullptr;
    /// Called after the operation took effect.
    TAfterHook OnAfter = nullptr;
    /// Largest number of editor rows in one column of the operation's dialog (at least 1).
    qint32 MaxRows = 0;
    /// The reload that follows the operation drops all marks.
    bool ClearMarks = false;
};

/// The hooks of every operation of a digest.
struct TDigestHooks {
    /// Insert of a record (InsertRecord).
    TOperationHooks InsertHooks;
    /// Deletion of the current or the marked records (DeleteRecord).
    TOperationHooks DeleteHooks;
    /// Update of the current record (UpdateRecord).
    TOperationHooks UpdateHooks;
    /// Update of the marked records (GroupUpdate).
    TOperationHooks GroupUpdateHooks;
    /// Search (Find, FastFind, FindSelected, FindByFields).
    TOperationHooks FindHooks;
    /// Sort (Sort, SortByFields).
    TOperationHooks SortHooks;
    /// Marking one record.
    TOperationHooks SelectHooks;
    /// Marking all records, or a range.
    TOperationHooks SelectAllHooks;
    /// Removing all marks.
    TOperationHooks UnSelectAllHooks;
    /// Removing one record's mark.
    TOperationHooks UnSelectHooks;
    TOperationHooks ReservedHooks; ///< read by no operation
    /// The locate and go-to dialogs.
    TOperationHooks LocateHooks;
};

/// Sets the defaults of a new digest: no procedures, 20 dialog rows, and marks dropped after
/// every reload except those that follow insert, group update, find and sort.
void InitDigestHooks(TDigestHooks& hooks);

/// Calls the hook's OnExecute with the digest if it is assigned. \returns whether it was
bool CallExecuteHook(const TOperationHooks& hook, TCommonDigest* digest);

} // namespace Digest
