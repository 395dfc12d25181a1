#include "data/ScriptBatches.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Digest;

TEST(ScriptBatches, SplitsAtGoLinesOnly) {
    const QString script = QStringLiteral("select 1\n"
                                          "  go  \r\n"
                                          "\n"
                                          "select 'GO'\n"
                                          "select 2 -- GO\n"
                                          "Go\n"
                                          "GO\n"
                                          "select 'a\n"
                                          "GO\n"
                                          "b'\n");
    const auto batches = SplitScriptBatches(script);
    ASSERT_EQ(batches.size(), 4);
    EXPECT_EQ(batches[0].Text, QStringLiteral("select 1\n"));
    EXPECT_EQ(batches[0].FirstLine, 1);
    EXPECT_EQ(batches[1].Text, QStringLiteral("\nselect 'GO'\nselect 2 -- GO\n"));
    EXPECT_EQ(batches[1].FirstLine, 3);
    // Like sqlcmd, a GO line inside a string still ends the batch; the server then reports the
    // unclosed quotation mark.
    EXPECT_EQ(batches[2].Text, QStringLiteral("select 'a\n"));
    EXPECT_EQ(batches[3].Text, QStringLiteral("b'\n"));
    EXPECT_EQ(batches[3].FirstLine, 10);
    EXPECT_TRUE(SplitScriptBatches(QStringLiteral("GO\n\nGO")).isEmpty());
}
