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
    TExecuteHook OnExecute = nullptr;
    TBeforeHook OnBefore = nullptr;
    TAfterHook OnAfter = nullptr;
    /// Largest number of editor rows in one column of the operation's dialog (at least 1).
    qint32 MaxRows = 0;
    /// The reload that follows the operation drops all marks.
    bool ClearMarks = false;
};

/// The hooks of every operation of a digest.
struct TDigestHooks {
    TOperationHooks InsertHooks;
    TOperationHooks DeleteHooks;
    TOperationHooks UpdateHooks;
    TOperationHooks GroupUpdateHooks;
    TOperationHooks FindHooks;
    TOperationHooks SortHooks;
    TOperationHooks SelectHooks;
    TOperationHooks SelectAllHooks;
    TOperationHooks UnSelectAllHooks;
    TOperationHooks UnSelectHooks;
    TOperationHooks ReservedHooks; ///< read by no operation
    TOperationHooks LocateHooks;
};

/// Sets the defaults of a new digest: no procedures, 20 dialog rows, and marks dropped after
/// every reload except those that follow insert, group update, find and sort.
void InitDigestHooks(TDigestHooks& hooks);

/// Calls the hook's OnExecute with the digest if it is assigned. \returns whether it was
bool CallExecuteHook(const TOperationHooks& hook, TCommonDigest* digest);

} // namespace Digest
