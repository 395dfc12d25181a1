// Defaults of the hooks record and the replacement of an operation.
#include "core/DigestHooks.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Digest;

namespace {

int g_executed = 0;

void Execute(TCommonDigest*) {
    ++g_executed;
}
bool Before(TCommonDigest*, TArrayFields*) {
    return false;
}
void After(TCommonDigest*, TArrayFields*) {}

} // namespace

TEST(DigestHooks, Defaults) {
    TDigestHooks hooks;
    // What an application may have put there before: every initialised member is overwritten.
    for (TOperationHooks* hook :
         {&hooks.InsertHooks, &hooks.DeleteHooks, &hooks.UpdateHooks, &hooks.GroupUpdateHooks,
          &hooks.FindHooks, &hooks.SortHooks, &hooks.SelectHooks, &hooks.SelectAllHooks,
          &hooks.UnSelectAllHooks, &hooks.UnSelectHooks})
        *hook = {Execute, Before, After, 3, false};
    InitDigestHooks(hooks);

    const struct {
        const char* Name;
        const TOperationHooks& Hook;
        qint32 MaxRows;
        bool ClearMarks;
    } cases[] = {
        {"Insert", hooks.InsertHooks, 20, false},
        {"Delete", hooks.DeleteHooks, 3, true},
        {"Update", hooks.UpdateHooks, 20, true},
        {"GroupUpdate", hooks.GroupUpdateHooks, 20, false},
        {"Find", hooks.FindHooks, 20, false},
        {"Sort", hooks.SortHooks, 3, false},
        {"Select", hooks.SelectHooks, 3, true},
        {"SelectAll", hooks.SelectAllHooks, 3, true},
        {"UnSelectAll", hooks.UnSelectAllHooks, 3, true},
        {"UnSelect", hooks.UnSelectHooks, 3, true},
        {"Reserved", hooks.ReservedHooks, 0, false},
        {"Locate", hooks.LocateHooks, 20, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Hook.OnExecute, nullptr) << c.Name;
        EXPECT_EQ(c.Hook.OnBefore, nullptr) << c.Name;
        EXPECT_EQ(c.Hook.OnAfter, nullptr) << c.Name;
        EXPECT_EQ(c.Hook.MaxRows, c.MaxRows) << c.Name; // 3: not set, never read
        EXPECT_EQ(c.Hook.ClearMarks, c.ClearMarks) << c.Name;
    }
}

TEST(DigestHooks, CallExecuteHook) {
    TDigestHooks hooks;
    InitDigestHooks(hooks);
    TCommonDigest* digest = nullptr;
    g_executed = 0;
    EXPECT_FALSE(CallExecuteHook(hooks.UpdateHooks, digest));
    EXPECT_EQ(g_executed, 0);

    hooks.UpdateHooks.OnExecute = Execute;
    EXPECT_TRUE(CallExecuteHook(hooks.UpdateHooks, digest));
    EXPECT_EQ(g_executed, 1);
}
