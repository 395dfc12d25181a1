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
        {"insert into U values (1) insert into E values (@@error) insert into E values (@@error) "
         "select e from E",
         {"Msg 2627", "(1 rows affected)", "(1 rows affected)", "2627", "0"}},
        {"insert into U values (1) if @@error <> 0 select 'failed' select @@error",
         {"Msg 2627", "failed", "0"}},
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

// Types, precedence and arithmetic errors are the translator's.
TEST_F(ConformanceTest, ArithmeticFollowsSqlServerTypes) {
    Exec(QStringLiteral("create table N (Q int) insert into N values (1), (2), (3) "
                        "create table One (Q int) insert into One values (7)"));
    const std::vector<TTranscriptCase> cases = {
        {"select 2147483647 + 1", {"Msg 8115"}},
        {"declare @x int set @x = 2147483647 select @x * 2", {"Msg 8115"}},
        {"select -2147483647 - 2", {"Msg 8115"}},
        {"select cast(9223372036854775807 as bigint) + 1", {"Msg 8115"}},
        {"select cast(4611686018427387904 as bigint) * 2", {"Msg 8115"}},
        {"declare @t tinyint = 255 select @t + @t", {"Msg 220"}},
        {"declare @t tinyint = 255 select @t + 1", {"256"}},
        {"declare @s smallint = 32767 select @s * @s", {"Msg 220"}},
        {"select cast(300 as tinyint)", {"Msg 220"}},
        {"select cast(3000000000 as int)", {"Msg 8115"}},
        {"declare @x int = 2147483647 set @x += 1 select @x", {"Msg 8115", "2147483647"}},
        {"select 1/0", {"Msg 8134"}},
        {"select 5 % 0", {"Msg 8134"}},
        {"select 1.5 / 0", {"Msg 8134"}},
        {"declare @z int = 0 set @z = 10 / @z select @z", {"Msg 8134", "0"}},
        {"select 7 / 2, -7 / 2, -7 % 2, 7.0 / 2", {"3|-3|-1|3.5"}},
        {"select (select Q from N)", {"Msg 512"}},
        {"select (select Q from N where Q = 2), (select Q from N where Q = 9)", {"2|NULL"}},
        {"select (select max(Q) from N), (select top 1 Q from N order by Q desc)", {"3|3"}},
        {"select Q from N where Q = (select Q from One) - 5", {"2"}},
        {"select Q from One where Q > (select Q from N)", {"Msg 512"}},
        // A number outranks text in every operator.
        {"select '5' + 3, 3 + '5', '5' * 2, '10' / 4, '5' - 3, 1.5 + '1'", {"8|8|10|2|2|2.5"}},
        {"select 'a' + 'b', N'Я' + 'b'", {"ab|Яb"}},
        {"select '2.5' + 1", {"Msg 245"}},
    };
    ExpectTranscripts(cases);
}

// Functions compare as the input's collation does.
TEST_F(ConformanceTest, FunctionsFollowTheCollationAndTheType) {
    Exec(QStringLiteral(
        "create table R (S nvarchar(20), CS nvarchar(20) collate Latin1_General_CS_AS, "
        "UN nchar(30), AN char(30), v varchar(3), w nvarchar(3)) "
        "insert into R values (N'aXbxЯя', N'aXbxЯя', N'Robert King', 'Robert King', N'абв', "
        "N'абв')"));
    const std::vector<TTranscriptCase> cases = {
        {"select replace(S, N'x', N'-'), replace(CS, N'x', N'-'), replace('ABC', 'b', '-') from R",
         {"a-b-Яя|aXb-Яя|A-C"}},
        {"select replace(S, N'я', N'!') from R", {"aXbx!!"}},
        // Trailing blanks of Unicode data count in LIKE; of other text they do not.
        {"select count(*) from R where UN like N'% King'", {"0"}},
        {"select count(*) from R where UN like N'% King%'", {"1"}},
        {"select count(*) from R where AN like '% King'", {"1"}},
        {"select count(*) from R where UN not like N'% King'", {"1"}},
        // varchar holds code page 1251: one byte a character.
        {"select datalength(v), datalength(w), datalength('abc'), datalength(N'abc'), len(v) "
         "from R",
         {"3|6|3|6|3"}},
    };
    ExpectTranscripts(cases);
}

// The datetime type keeps 1/300 of a second; CONVERT's style says how text is written.
TEST_F(ConformanceTest, DatesRoundAndReadAsTheirStyleSays) {
    Exec(QStringLiteral("create table D (D datetime) insert into D values ('2004-03-11 "
                        "10:01:36.828')"));
    const std::vector<TTranscriptCase> cases = {
        {"set dateformat mdy select convert(varchar(10), convert(datetime, '11.03.2004', 104), "
         "120)",
         {"2004-03-11"}},
        {"set dateformat mdy select convert(varchar(10), convert(datetime, '11/03/2004', 103), "
         "120), convert(varchar(10), convert(datetime, '11-03-2004', 105), 120)",
         {"2004-03-11|2004-03-11"}},
        {"set dateformat dmy select convert(varchar(10), convert(datetime, '11/03/2004', 101), "
         "120), convert(varchar(10), convert(datetime, '2004-03-11', 120), 120)",
         {"2004-11-03|2004-03-11"}},
        {"set dateformat dmy select convert(varchar(10), convert(datetime, '11.03.2004'), 120)",
         {"2004-03-11"}},
        {"select convert(varchar(23), cast('1998-01-01 23:59:59.999' as datetime), 121), "
         "convert(varchar(23), cast('1998-01-01 23:59:59.995' as datetime), 121), "
         "convert(varchar(23), cast('1998-01-01 23:59:59.992' as datetime), 121), "
         "convert(varchar(23), cast('1998-01-01 23:59:59.991' as datetime), 121)",
         {"1998-01-02 00:00:00.000|1998-01-01 23:59:59.997|1998-01-01 23:59:59.993|"
          "1998-01-01 23:59:59.990"}},
        {"select convert(varchar(23), D, 121) from D", {"2004-03-11 10:01:36.827"}},
        {"select count(*) from D where D = '2004-03-11 10:01:36.827'", {"1"}},
        {"select count(*) from D where D = '2004-03-11 10:01:36.828'", {"1"}},
    };
    ExpectTranscripts(cases);
}

// Identity values are taken outside the transaction: undone inserts never give theirs again.
TEST_F(ConformanceTest, IdentityValuesAreNeverGivenTwice) {
    Exec(QStringLiteral("create table I (ID int identity(1, 1) primary key, V int check (V > 0))"));
    const std::vector<TTranscriptCase> cases = {
        {"begin tran insert into I values (1) select scope_identity() rollback tran",
         {"(1 rows affected)", "1"}},
        {"insert into I values (1) select scope_identity()", {"(1 rows affected)", "2"}},
        {"insert into I values (-1) insert into I values (5) select ID from I where V = 5",
         {"Msg 547", "(1 rows affected)", "4"}},
        {"select ID from I order by ID", {"2", "4"}},
    };
    ExpectTranscripts(cases);
    // A session that ends inside a transaction loses its rows, not its values.
    Exec(QStringLiteral("begin tran insert into I values (9)"));
    m_session = Connect();
    EXPECT_EQ(Transcript(QStringLiteral("insert into I values (10) select ID from I where V = "
                                        "10")),
              Utf8({"(1 rows affected)", "6"}));
}

// A float divides as a float whatever SQLite stored: the T-SQL type decides.
TEST_F(ConformanceTest, FloatsDivideAsFloats) {
    Exec(QStringLiteral("create table F (X float, N int) insert into F values (1, 1), (2, 2)"));
    const std::vector<TTranscriptCase> cases = {
        // 0.333333333333333 and 14.6987951807229 as SQL Server shows them.
        {"select cast(cast(1 as float) / 3 * 1e15 as bigint), cast(cast(122 as float) / 830 * "
         "100 * 1e13 as bigint)",
         {"333333333333333|146987951807228"}},
        {"select cast(1 as float) / 3 * 3, cast(1 as real) / 4", {"1|0.25"}},
        {"declare @f float set @f = 1 select @f / 4", {"0.25"}},
        {"select cast(count(*) as float) / 8 * 100 from F", {"25"}},
        {"select X / 4, N / 4, X / N from F where N = 1", {"0.25|0|1"}},
    };
    ExpectTranscripts(cases);
}

// A statement the engine cannot run fails alone, as a run-time error of that statement: the
// batch's other statements run. A syntax error still fails the whole batch before it runs.
TEST_F(ConformanceTest, UnsupportedStatementsFailAlone) {
    Exec(QStringLiteral("create table T (n int) create table L (n int)"));
    const std::vector<TTranscriptCase> cases = {
        {"insert into T values (1) grant select, insert on T to public insert into T values (2) "
         "select count(*), @@error from T",
         {"(1 rows affected)", "Msg 40001", "(1 rows affected)", "2|0"}},
        {"dbcc checkident ('T') select @@error", {"Msg 40001", "40001"}},
        // Words of other statements inside the one skipped: INSERT … EXEC, UPDATE TOP … SET.
        {"insert into L exec sp_who select 1 update top (1) T set n = 5 select count(*) from T "
         "where n = 5",
         {"Msg 40001", "1", "Msg 40001", "0"}},
        {"create index IT on T (n) include (n) insert into L values (1)",
         {"Msg 40001", "(1 rows affected)"}},
        {"declare c cursor for select n from T open c fetch next from c close c deallocate c "
         "select 'done'",
         {"Msg 40001", "Msg 40001", "Msg 40001", "Msg 40001", "Msg 40001", "done"}},
        // In a block, in a branch, and in a condition: no branch of that IF runs.
        {"if 1 = 1 begin insert into L values (2) dbcc checkdb end else print 'no' select 'on'",
         {"(1 rows affected)", "Msg 40001", "on"}},
        {"if 3 > all (select n from T) print 'all' else print 'not all' print 'after'",
         {"Msg 40001", "after"}},
        {"while 3 > any (select n from T) insert into L values (3) select count(*) from L",
         {"Msg 40001", "2"}},
        {"begin try dbcc checkdb end try begin catch select error_number() end catch", {"40001"}},
        // A syntax error anywhere fails the batch: nothing runs. Right after a statement skipped
        // in part it is most likely that statement's rest: the batch fails with its error.
        {"insert into L values (4) grant select on T to public selec 1", {"Msg 102"}},
        {"insert into L values (4) dbcc checkdb insert into L valuez (5)", {"Msg 102"}},
        {"insert into L values (4) selec 1", {"Msg 102"}},
        {"insert into L values (4) update top (1) T set n = 1 select from", {"Msg 40001"}},
        {"select count(*) from L", {"2"}},
        // XACT_ABORT ON makes it end the batch.
        {"set xact_abort on dbcc checkdb select 1", {"Msg 40001"}},
        {"set xact_abort off", {}},
    };
    ExpectTranscripts(cases);
    // The procedure is made; its call fails at the statement, undone as a whole.
    EXPECT_EQ(Transcript(QStringLiteral("create procedure P as insert into L values (6) dbcc "
                                        "checkdb insert into L values (7)")),
              QStringList());
    EXPECT_EQ(Transcript(QStringLiteral("exec P select count(*) from L")),
              Utf8({"(1 rows affected)", "Msg 40001", "2"}));
    // Parameters after a skipped statement keep their positions.
    EXPECT_EQ(Transcript(QStringLiteral("exec ('select ' + ?) select ?"), {1, 7}),
              Utf8({"Msg 40001", "7"}));
}

// A real keeps 24 bits as SQL Server's does, in columns, casts and arithmetic: Northwind's
// [Order Details Extended] rounds 15.5 * 77 * (1 - 0.05) / 100 to money as 11.3382.
TEST_F(ConformanceTest, RealsKeepSinglePrecision) {
    Exec(QStringLiteral("create table R (D real) insert into R values (0.05)"));
    const std::vector<TTranscriptCase> cases = {
        {"select cast(D as float), cast(cast(0.05 as real) as float) from R",
         {"0.0500000007450581|0.0500000007450581"}},
        {"select convert(money, 15.5 * 77 * (1 - D) / 100) * 100, convert(money, 15.5 * 77 * (1 - "
         "0.05) / 100) * 100 from R",
         {"1133.82|1133.83"}},
        // An exact number or an integer meets a real as a real; a float does not.
        {"select count(*) from R where D = 0.05", {"1"}},
        {"select count(*) from R where D = 0.05e0", {"0"}},
        {"select count(*) from R where D between 0.04 and 0.05", {"1"}},
        {"declare @f float = 0.05 update R set D = @f select count(*) from R where D = @f",
         {"(1 rows affected)", "0"}},
        {"select cast(cast(16777217 as real) as bigint), cast(1e39 as real)", {"Msg 8115"}},
        {"select cast(cast(16777217 as real) as bigint)", {"16777216"}},
    };
    ExpectTranscripts(cases);
}

// STDEV and VAR are the sample figures (NULL for one value), STDEVP and VARP the population's.
TEST_F(ConformanceTest, StatisticalAggregates) {
    Exec(QStringLiteral("create table V (x int) insert into V values (2), (4), (4), (4), (5), "
                        "(5), (7), (9)"));
    const std::vector<TTranscriptCase> cases = {
        {"select stdevp(x), varp(x), var(x), stdev(x) from V",
         {"2|4|4.57142857142857|2.1380899352994"}},
        {"select var(distinct x) from V", {"7.3"}},
        {"select stdev(x), stdevp(x) from V where x = 9", {"NULL|0"}},
        {"select x % 2, varp(x) from V group by x % 2 order by 1", {"0|0.75", "1|2.75"}},
    };
    ExpectTranscripts(cases);
}

// DATEPART's week counts from the week holding 1 January, weeks beginning on the DATEFIRST day;
// DATEDIFF's counts the Sundays crossed.
TEST_F(ConformanceTest, WeeksCountAsDatepartDoes) {
    const std::vector<TTranscriptCase> cases = {
        {"select datepart(wk, '2005-01-01'), datepart(week, '2005-01-02'), datepart(ww, "
         "'2005-12-31'), datename(week, '1996-07-04')",
         {"1|2|53|27"}},
        {"set datefirst 1 select datepart(wk, '2005-01-02'), datepart(wk, '2005-01-03')", {"1|2"}},
        {"set datefirst 1 select datediff(wk, '2005-01-01', '2005-01-02'), datediff(week, "
         "'2005-01-02', '2005-01-08'), datediff(wk, '1899-12-30', '1900-01-08')",
         {"1|0|2"}},
        {"select datepart(iso_week, '2005-01-01'), datepart(isowk, '2008-12-29'), convert(varchar, "
         "dateadd(wk, 2, '2005-01-01'), 23)",
         {"53|1|2005-01-15"}},
    };
    ExpectTranscripts(cases);
}

// Every setting accepted takes effect; one the engine cannot honour is refused, never ignored.
TEST_F(ConformanceTest, SettingsTakeEffectOrAreRefused) {
    Exec(QStringLiteral("create table S (N int) insert into S values (1), (2), (3), (4)"));
    const std::vector<TTranscriptCase> cases = {
        // 4 July 1996 was a Thursday.
        {"select datepart(weekday, '1996-07-04')", {"5"}},
        {"set datefirst 1 select datepart(weekday, '1996-07-04'), datepart(dw, '1996-07-07')",
         {"4|7"}},
        {"set datefirst 7 select datepart(weekday, '1996-07-04')", {"5"}},
        {"set datefirst 8", {"Msg 2750"}},
        {"set rowcount 2 select N from S order by N desc set rowcount 0 select count(*) from S",
         {"4", "3", "4"}},
        {"set rowcount 1 delete from S", {"Msg 40001"}},
        {"set rowcount 0 select count(*) from S", {"4"}},
        {"set ansi_nulls off", {"Msg 40001"}},
        {"set concat_null_yields_null off", {"Msg 40001"}},
        {"set ansi_nulls on set quoted_identifier on set arithabort on select 1", {"1"}},
        // XACT_ABORT ON: an error that would end only its statement ends the batch and undoes
        // the transaction.
        {"set xact_abort on begin tran insert into S values (5) select 1 / 0 insert into S values "
         "(6)",
         {"(1 rows affected)", "Msg 8134"}},
        {"set xact_abort off select count(*), @@trancount from S", {"4|0"}},
    };
    ExpectTranscripts(cases);
}

// CONVERT writes each documented date style; a style SQL Server lacks is an error.
TEST_F(ConformanceTest, ConvertWritesDateAndMoneyStyles) {
    Exec(QStringLiteral("create table D (D datetime) insert into D values ('1996-07-04 "
                        "13:05:09.123')"));
    const std::vector<TTranscriptCase> cases = {
        {"select convert(varchar(11), cast('1996-07-04' as datetime), 106)", {"04 Jul 1996"}},
        {"select convert(varchar, D, 6), convert(varchar, D, 7), convert(varchar, D, 107) from D",
         {"04 Jul 96|Jul 04, 96|Jul 04, 1996"}},
        {"select convert(varchar, D, 23), convert(varchar, D, 113), convert(varchar, D, 114) from "
         "D",
         {"1996-07-04|04 Jul 1996 13:05:09:123|13:05:09:123"}},
        {"select convert(varchar(30), D, 109), convert(varchar(30), D, 9) from D",
         {"Jul  4 1996  1:05:09:123PM|Jul  4 1996  1:05:09:123PM"}},
        {"select convert(varchar, D, 126), convert(varchar, cast('1996-07-04' as datetime), 126) "
         "from D",
         {"1996-07-04T13:05:09.123|1996-07-04T00:00:00"}},
        {"select convert(varchar, cast('10:11:12' as time), 114)", {"10:11:12:000"}},
        // A month named in English reads in any date order.
        {"set dateformat dmy select convert(varchar, cast('Jul 4 1996' as datetime), 23), "
         "convert(varchar, cast('4 July, 1996 1:05PM' as datetime), 120), datename(month, "
         "'Jul 4 1996'), datename(weekday, 'Jul 4 1996')",
         {"1996-07-04|1996-07-04 13:05:00|July|Thursday"}},
        {"select cast('Jul 32 1996' as datetime)", {"Msg 241"}},
        {"select convert(varchar, D, 15) from D", {"Msg 281"}},
        {"select convert(varchar, D, 99) from D", {"Msg 281"}},
        {"select convert(varchar, cast(1234567.5 as money), 1), convert(varchar, cast(1234567.5 "
         "as money), 2), convert(varchar, cast(1234567.5 as money), 0)",
         {"1,234,567.50|1234567.5000|1234567.50"}},
        {"select convert(varchar, cast(-1234.5 as money), 1), convert(varchar, $999.999, 1)",
         {"-1,234.50|1,000.00"}},
        {"select convert(varchar, cast(1 as money), 3)", {"Msg 281"}},
        {"select $19.99 + 1, -$5", {"20.99|-5"}},
    };
    ExpectTranscripts(cases);
}

// UNION and DISTINCT compare text as the database's case-insensitive collation does; ORDER BY
// sorts words as SQL Server's Windows collations do.
TEST_F(ConformanceTest, TextComparesAndSortsAsTheCollation) {
    Exec(QStringLiteral(
        "create table W (Name nvarchar(40)) insert into W values (N'Rogede sild'), (N'Röd "
        "Kaviar'), "
        "(N'Bottom-Dollar Markets'), (N'B''s Beverages'), (N'Berglunds snabbköp'), (N'Bólido'), "
        "(N'Blondesddsl'), (N'Cactus'), (N'co-op'), (N'coop')"));
    const std::vector<TTranscriptCase> cases = {
        {"select count(*), upper(min(x)) from (select 'a' as x union select 'A') t", {"1|A"}},
        {"select count(*) from (select 'a' as x union select 'A' union all select 'b') t", {"2"}},
        {"select distinct upper(Name) from W where Name like 'r%' order by 1",
         {"RÖD KAVIAR", "ROGEDE SILD"}},
        {"select count(*) from (select distinct lower(Name) as n from W) t", {"10"}},
        {"select Name from W order by Name",
         {"Berglunds snabbköp", "Blondesddsl", "Bólido", "Bottom-Dollar Markets", "B's Beverages",
          "Cactus", "coop", "co-op", "Röd Kaviar", "Rogede sild"}},
        {"select count(*) from W where Name = N'COOP'", {"1"}},
        {"select count(*) from W where Name = N'rod kaviar'", {"0"}},
    };
    ExpectTranscripts(cases);
}

// NOCHECK CONSTRAINT turns a foreign key or a check off until CHECK CONSTRAINT turns it on;
// WITH CHECK first finds the rows that break it.
TEST_F(ConformanceTest, NocheckConstraintTakesEffect) {
    Exec(QStringLiteral(
        "create table P (ID int primary key) create table C (ID int primary key, PID int "
        "constraint FK_C_P references P (ID), Q int constraint CK_Q check (Q > 0)) "
        "insert into P values (1)"));
    const std::vector<TTranscriptCase> cases = {
        {"insert into C values (1, 2, 1)", {"Msg 547"}},
        {"alter table C nocheck constraint all insert into C values (1, 2, 1) insert into C "
         "values (2, 1, -1)",
         {"(1 rows affected)", "(1 rows affected)"}},
        {"alter table C check constraint FK_C_P insert into C values (3, 3, 1)", {"Msg 547"}},
        {"insert into C values (3, 1, -3) select count(*) from C", {"(1 rows affected)", "3"}},
        {"alter table C with check check constraint all", {"Msg 547"}},
        {"alter table C nocheck constraint Nothing", {"Msg 4917"}},
        {"delete from C where Q < 0 or PID = 2 alter table C with check check constraint all "
         "insert into C values (4, 1, -4)",
         {"(3 rows affected)", "Msg 547"}},
        // Constraints added later: a key as a unique index, a foreign key and a check.
        {"create table K (A int not null, B int) insert into K values (1, 1), (2, 1) alter table "
         "K add constraint PK_K primary key (A), constraint FK_K foreign key (B) references P, "
         "constraint CK_K check (B < 5) insert into K values (1, 1)",
         {"(2 rows affected)", "Msg 2627"}},
        {"insert into K values (3, 7)", {"Msg 547"}},
        {"insert into K values (3, 1) alter table K add constraint CK_K2 check (A < 3)",
         {"(1 rows affected)", "Msg 547"}},
        {"alter table K with nocheck add constraint CK_K3 check (A < 3) insert into K values (4, "
         "1)",
         {"Msg 547"}},
    };
    ExpectTranscripts(cases);
}

} // namespace
} // namespace Digest::Testing
