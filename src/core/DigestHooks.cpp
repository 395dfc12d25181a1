/*
 * Sets the hook defaults of a new digest and runs an operation's replacement hook. InitDigestHooks
 * clears the procedures of ten operations and makes their reloads drop marks, then keeps marks for
 * insert, group update, find and sort. It gives five dialogs 20 rows. CallExecuteHook tells its
 * caller whether the hook replaced the operation.
 */
#include "core/DigestHooks.h"

namespace Digest {

void InitDigestHooks(TDigestHooks& hooks) {
    // ReservedHooks and LocateHooks keep the state of a new digest, apart from the locate
    // dialog's height below.
    for (TOperationHooks* hook :
         {&hooks.InsertHooks, &hooks.DeleteHooks, &hooks.UpdateHooks, &hooks.GroupUpdateHooks,
          &hooks.FindHooks, &hooks.SortHooks, &hooks.SelectHooks, &hooks.SelectAllHooks,
          &hooks.UnSelectAllHooks, &hooks.UnSelectHooks}) {
        hook->OnExecute = nullptr;
        hook->OnBefore = nullptr;
        hook->OnAfter = nullptr;
        hook->ClearMarks = true;
    }
    for (TOperationHooks* hook :
         {&hooks.InsertHooks, &hooks.GroupUpdateHooks, &hooks.FindHooks, &hooks.SortHooks})
        hook->ClearMarks = false;
    for (TOperationHooks* hook : {&hooks.InsertHooks, &hooks.UpdateHooks, &hooks.GroupUpdateHooks,
                                  &hooks.FindHooks, &hooks.LocateHooks})
        hook->MaxRows = 20;
}

bool CallExecuteHook(const TOperationHooks& hook, TCommonDigest* digest) {
    if (!hook.OnExecute)
        return false;
    hook.OnExecute(digest);
    return true;
}

} // namespace Digest
