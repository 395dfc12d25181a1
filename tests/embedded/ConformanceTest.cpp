// Transact-SQL answers checked against SQL Server's documented behaviour, one table per stage.
#include "EmbeddedFixture.h"

namespace Digest::Testing {
namespace {

struct TTranscriptCase {
    const char* Sql;
    std::vector<const char*> Expected;
};

class ConformanceTest : public TEmbeddedFixture {
protected:
    /// Each batch's transcript against SQL Server's.
    void ExpectTranscripts(const std::vector<TTranscriptCase>& cases) {
        for (const TTranscriptCase& c : cases)
            EXPECT_EQ(Transcript(QString::fromUtf8(c.Sql)), Utf8(c.Expected)) << c.Sql;
    }
};

// A constraint error ends only its statement: the batch goes on, and a transaction it is in
// commits what the other statements did (XACT_ABORT off).
TEST_F(ConformanceTest, BatchesGoOnAfterAStatementError) {
    Exec(QStringLiteral("create table U (n int primary key) create table E (e int)"));
    const std::vector<TTranscriptCase> cases = {
        {"insert into U values (5) insert into U values (5) insert into U values (6)",
         {"(1 rows affected)", "Msg 2627", "(1 rows affected)"}},
        {"select count(*) from U", {"2"}},
        {"delete from U begin tran insert into U values (1) insert into U values (1) insert into "
         "U values (2) commit tran select count(*), @@trancount from U",
         {"(2 rows affected)", "(1 rows affected)", "Msg 2627", "(1 rows affected)", "2|0"}},
        // @@ERROR holds the number of the last statement's error and is cleared by the next.
        {"select @@error insert into U values (1) insert into E values (@@error) insert into E "
         "values (@@error) select e from E",
         {"0", "Msg 2627", "(1 rows affected)", "(1 rows affected)", "2627", "0"}},
        {"select 'go' insert into U values (1) if @@error <> 0 select 'failed' select @@error",
         {"go", "Msg 2627", "failed", "0"}},
        // Errors that end the batch still do.
        {"insert into U values (7) select * from Nowhere insert into U values (8)",
         {"(1 rows affected)", "Msg 208"}},
        {"select n from U where n > 6", {"7"}},
    };
    ExpectTranscripts(cases);

    // A client that stops reading at the error still finds the batch done.
    EXPECT_EQ(ErrorNumber(QStringLiteral("insert into U values (20) insert into U values (20) "
                                         "insert into U values (21)")),
              2627);
    EXPECT_EQ(Rows(QStringLiteral("select n from U where n >= 20")), Utf8({"20", "21"}));
    EXPECT_EQ(ErrorNumber(QStringLiteral("insert into U values (22), (22)")), 2627);
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from U where n = 22")), Utf8({"0"}));
}

TEST_F(ConformanceTest, WhileLoopsBreakAndContinue) {
    const std::vector<TTranscriptCase> cases = {
        {"declare @i int = 0, @s int = 0 while @i < 10 begin set @i = @i + 1 if @i % 2 = 0 "
         "continue if @i > 7 break set @s = @s + @i end select @i, @s",
         {"9|16"}},
        {"declare @i int = 0 while 1 = 1 begin set @i += 1 if @i = 3 break end select @i", {"3"}},
        // BREAK leaves only the innermost loop.
        {"declare @o int = 0, @n int = 0 while @o < 3 begin set @o += 1 declare @j int = 0 while "
         "1 = 1 begin set @j += 1 set @n += 1 if @j = 2 break end end select @o, @n",
         {"3|6"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ConformanceTest, PrintSendsMessages) {
    const std::vector<TTranscriptCase> cases = {
        {"print 'hello' print N'Привет'", {"hello", "Привет"}},
        {"print 'before' select 1 print 42", {"before", "1", "42"}},
        {"declare @d datetime = '2004-03-11' print null print 'x' + 'y'", {"", "xy"}},
        {"print 'shown' select * from Nowhere", {"shown", "Msg 208"}},
    };
    ExpectTranscripts(cases);
}

} // namespace
} // namespace Digest::Testing
