// Answers that depend on SQL Server's typing rules: the type a function's result takes, how
// values convert where types meet, and the range and precision each type keeps.
#include "EmbeddedFixture.h"

namespace Digest::Testing {
namespace {

// A batch and the ordered lines its transcript must hold; an empty list expects no output. Being
// in an anonymous namespace, it does not clash with the like-named struct elsewhere.
struct TTranscriptCase {
    const char* Sql;
    std::vector<const char*> Expected;
};

class TypeRulesTest : public TEmbeddedFixture {
protected:
    // Cases run in order on one session, so later batches see tables made earlier. Each failure is
    // reported with its SQL.
    void ExpectTranscripts(const std::vector<TTranscriptCase>& cases) {
        for (const TTranscriptCase& c : cases)
            EXPECT_EQ(Transcript(QString::fromUtf8(c.Sql)), Utf8(c.Expected)) << c.Sql;
    }
};

// ISNULL has the checked value's type; COALESCE the type of highest precedence among all.
TEST_F(TypeRulesTest, IsNullAndCoalesceTypeTheirResults) {
    // ISNULL converts the replacement to the checked value's type: 2.7 becomes int 2, and 0.5
    // becomes 0, so the product is 0. 'abcd' is cut to 'ab', 70000 overflows smallint and 'x'
    // cannot become int, but only when the replacement is used, since @i = 4 returns 4. The
    // decimal case gives 3.00 / 4 = 0.75. COALESCE converts text to int, so 'a' and 'x' fail when
    // reached, '7' + 1 is 8 and an unreached 'x' is harmless. 2.5 stays 2.5 where ISNULL gave 2.
    const std::vector<TTranscriptCase> cases = {
        {"declare @i int select isnull(@i, 2.7)", {"2"}},
        {"select isnull(cast(null as int), 0.5) * 10", {"0"}},
        {"declare @v varchar(2) select isnull(@v, 'abcd')", {"ab"}},
        {"declare @s smallint select isnull(@s, 70000)", {"Msg 220"}},
        {"declare @i int select isnull(@i, 'x')", {"Msg 245"}},
        {"declare @i int = 4 select isnull(@i, 'x')", {"4"}},
        {"select isnull(null, 'abc'), isnull(N'Я', 'b')", {"abc|Я"}},
        {"declare @d decimal(5, 2) select isnull(@d, 3) / 4", {"0.75"}},
        {"select coalesce('a', 1)", {"Msg 245"}},
        {"select coalesce(cast(null as int), 'x')", {"Msg 245"}},
        {"select coalesce(cast(null as int), '7') + 1", {"8"}},
        {"select coalesce(1, 'x')", {"1"}},
        {"select coalesce(null, 'b', 'c'), coalesce(cast(null as varchar(2)), N'Яя')", {"b|Яя"}},
        {"select coalesce(cast(null as int), 2.5)", {"2.5"}},
    };
    ExpectTranscripts(cases);
}

// A day no calendar has is 241 for date and datetime2, 242 for datetime; each type keeps its
// own range of years.
TEST_F(TypeRulesTest, InvalidDatesFailAsTheirTypeSays) {
    // 30 and 31 February do not exist. 1700 lies before datetime's range, though date holds it.
    // 2079-06-07 is past smalldatetime's range while 2079-06-06 fits. Datetime text takes at most
    // three fractional digits, datetime2 at most seven.
    const std::vector<TTranscriptCase> cases = {
        {"select cast('2024-02-30' as date)", {"Msg 241"}},
        {"select cast('2024-02-30' as datetime2)", {"Msg 241"}},
        {"select cast('2024-02-30' as datetime)", {"Msg 242"}},
        {"select convert(date, '20240231')", {"Msg 241"}},
        {"select convert(datetime, '20240231')", {"Msg 242"}},
        {"select cast('abc' as date), 1", {"Msg 241"}},
        {"select cast('1700-01-01' as datetime)", {"Msg 242"}},
        {"select cast('2079-06-07' as smalldatetime)", {"Msg 242"}},
        {"select cast('2024-01-01 10:11:12.1234' as datetime)", {"Msg 241"}},
        {"select cast('2024-01-01 10:11:12.12345678' as datetime2)", {"Msg 241"}},
        {"select year(cast('1700-01-01' as date)), day(cast('2024-02-29' as date))", {"1700|29"}},
        {"select datepart(hour, cast('2079-06-06 10:00' as smalldatetime))", {"10"}},
    };
    ExpectTranscripts(cases);
    // The message text tells the two numbers apart: 241 says the conversion failed, while 242 says
    // the value is out of range and names the target type.
    EXPECT_EQ(Error(QStringLiteral("select cast('2024-02-30' as date)")),
              QStringLiteral("Conversion failed when converting date and/or time from character "
                             "string."));
    EXPECT_EQ(Error(QStringLiteral("select cast('2024-02-30' as datetime)")),
              QStringLiteral("The conversion of a varchar data type to a datetime data type "
                             "resulted in an out-of-range value."));
    EXPECT_EQ(Error(QStringLiteral("select cast('1800-01-01' as smalldatetime)")),
              QStringLiteral("The conversion of a varchar data type to a smalldatetime data type "
                             "resulted in an out-of-range value."));
    // A stored date-time of another kind converts without the text's rules.
    Exec(QStringLiteral("create table D2 (d datetime2) insert into D2 values "
                        "('2024-01-01 10:11:12.1234567')"));
    // The stored seven-digit value becomes 123 milliseconds, where the same seven digits given as
    // text to datetime failed with 241.
    EXPECT_EQ(Rows(QStringLiteral("select datepart(millisecond, cast(d as datetime)) from D2")),
              Utf8({"123"}));
}

TEST_F(TypeRulesTest, DateDiffOverflowsPastInt) {
    // 1900 to 1960 is 21914 days, and 21914 × 86400 = 1893369600 seconds, under int's 2147483647.
    // 1900 to 2024 has too many seconds and milliseconds for int, while datediff_big gives 45290
    // days × 86400000 = 3913056000000 ms. The day count is 31 + 29 = 60 across January and leap
    // February, and the month count counts boundaries, so 31 December to 1 January is 1.
    const std::vector<TTranscriptCase> cases = {
        {"select datediff(millisecond, '19000101', '20240101')", {"Msg 535"}},
        {"select datediff(second, '19000101', '20240101')", {"Msg 535"}},
        {"select datediff(second, '19000101', '19600101')", {"1893369600"}},
        {"select datediff_big(millisecond, '19000101', '20240101')", {"3913056000000"}},
        {"select datediff(day, '20240101', '20240301'), datediff(month, '20241231', '20250101')",
         {"60|1"}},
    };
    ExpectTranscripts(cases);
    // ms names the same datepart as millisecond, so it overflows with the same message.
    EXPECT_EQ(Error(QStringLiteral("select datediff(ms, '19000101', '20240101')")),
              QStringLiteral("The datediff function resulted in an overflow. The number of "
                             "dateparts separating two date/time instances is too large. Try to "
                             "use datediff with a less precise datepart."));
}

// @@ROWCOUNT: the rows a select gave, 1 after an assignment, 0 after IF, PRINT and SET options.
TEST_F(TypeRulesTest, RowCountFollowsEachStatement) {
    Exec(QStringLiteral("create table R (n int) insert into R values (1), (2), (3)"));
    // n > 1 returns 2 and 3, so @@rowcount is 2. After a zero-row select, IF sees 0; after a
    // one-row select, the row prints and IF sees 1. IF, PRINT and SET nocount reset the count to
    // 0, while SET @x makes it 1. An assigning select counts the 3 rows it read without printing
    // them, and the update counts its 2 rows.
    const std::vector<TTranscriptCase> cases = {
        {"select n from R where n > 1 select @@rowcount", {"2", "3", "2"}},
        {"select n from R where n = 9 if @@rowcount = 0 select 'none' else select 'some'",
         {"none"}},
        {"select n from R where n = 1 if @@rowcount = 0 select 'none' else select 'some'",
         {"1", "some"}},
        {"select n from R if 1 = 1 select @@rowcount", {"1", "2", "3", "0"}},
        {"declare @x int select n from R set @x = 5 select @@rowcount", {"1", "2", "3", "1"}},
        {"declare @x int select @x = n from R select @@rowcount", {"3"}},
        {"select n from R print 'x' select @@rowcount", {"1", "2", "3", "x", "0"}},
        {"select n from R set nocount off select @@rowcount", {"1", "2", "3", "0"}},
        {"update R set n = n where n < 3 select @@rowcount", {"(2 rows affected)", "2"}},
    };
    ExpectTranscripts(cases);
    // A select read to its end by the client counts for the next batch.
    EXPECT_EQ(Rows(QStringLiteral("select n from R where n >= 2")), Utf8({"2", "3"}));
    EXPECT_EQ(Rows(QStringLiteral("select @@rowcount")), Utf8({"2"}));
}

// datetime2 and time keep 100 ns; datetime2(n) and time(n) round to n digits.
TEST_F(TypeRulesTest, DateTime2AndTimeKeepHundredsOfNanoseconds) {
    Exec(QStringLiteral("create table T7 (d datetime2(7), t time(7), d3 datetime2(3)) insert into "
                        "T7 values ('2024-01-01 10:11:12.1234567', '10:11:12.1234567', "
                        "'2024-01-01 10:11:12.1236')"));
    // Seven digits keep 100 ns steps: .1234567 is 123456700 ns and 123456 µs. Two values one step
    // apart compare as ordered and differ by 100 ns. Lower precisions round to nearest: .1236 in
    // datetime2(3) becomes .124, 12.9999999 as time(0) becomes 13 seconds, and .1234567 as
    // datetime2(3) becomes .123. Adding a microsecond adds 1000 ns, adding a day keeps the
    // fraction, and adding 3000000000 microseconds, more than an int holds, fails with 8115.
    const std::vector<TTranscriptCase> cases = {
        {"declare @d datetime2(7) = '2024-01-01 10:11:12.1234567' select datepart(nanosecond, "
         "@d), datepart(microsecond, @d)",
         {"123456700|123456"}},
        {"declare @a datetime2 = '2024-01-01 10:11:12.1234567', @b datetime2 = '2024-01-01 "
         "10:11:12.1234568' select case when @a < @b then 1 else 0 end, datediff(ns, @a, @b)",
         {"1|100"}},
        {"select count(*) from T7 where d = '2024-01-01 10:11:12.1234567'", {"1"}},
        {"select count(*) from T7 where d > '2024-01-01 10:11:12.1234566' and d < '2024-01-01 "
         "10:11:12.1234568'",
         {"1"}},
        {"select count(*) from T7 where t = '10:11:12.1234567'", {"1"}},
        {"select datepart(nanosecond, t), datepart(nanosecond, d3) from T7",
         {"123456700|124000000"}},
        {"select datepart(second, cast('10:11:12.9999999' as time(0))), datepart(nanosecond, "
         "cast('2024-01-01 10:11:12.1234567' as datetime2(3)))",
         {"13|123000000"}},
        {"select datepart(nanosecond, dateadd(microsecond, 1, d)) from T7", {"123457700"}},
        {"select datepart(nanosecond, dateadd(day, 1, d)) from T7", {"123456700"}},
        {"select dateadd(microsecond, 3000000000, d) from T7", {"Msg 8115"}},
        {"select case when abs(datediff(millisecond, sysdatetime(), getdate())) < 1000 then 1 "
         "else 0 end",
         {"1"}},
    };
    ExpectTranscripts(cases);
    // Precision 8 is past the seven digits time keeps, so the declaration itself fails.
    EXPECT_EQ(ErrorNumber(QStringLiteral("declare @t time(8)")), 1002);
}

// NULLIF compares as "=" does: blind to trailing blanks, and to case under the default
// collation.
TEST_F(TypeRulesTest, NullIfComparesAsEqualsDoes) {
    // c holds 'a ' with a trailing blank under the default collation, while cs compares
    // case-sensitively.
    Exec(QStringLiteral("create table S (c varchar(5), cs varchar(5) collate "
                        "Latin1_General_CS_AS) insert into S values ('a ', 'a')"));
    // '' and ' ', 'a' and 'a ', and 'a' and 'A' each match and give NULL, while 'a' against 'b'
    // returns 'a'. From S, c matches 'A' despite its blank, and cs fails to match 'A' but matches
    // 'a'.
    const std::vector<TTranscriptCase> cases = {
        {"select nullif('', ' '), nullif('a', 'a '), nullif('a', 'A'), nullif('a', 'b')",
         {"NULL|NULL|NULL|a"}},
        {"select nullif(N'x ', N'x'), nullif(1, 1), nullif(1, 2)", {"NULL|NULL|1"}},
        {"select nullif(c, 'A'), nullif(cs, 'A'), nullif(cs, 'a') from S", {"NULL|a|NULL"}},
    };
    ExpectTranscripts(cases);
}

// A uniqueidentifier is 16 bytes, written without braces as text; fixed-size types report
// their storage size.
TEST_F(TypeRulesTest, DataLengthOfFixedSizeTypes) {
    // newid's 16 bytes print as 36 characters with no leading brace. The fixed sizes are int 4,
    // bigint 8, datetime 8, tinyint 1 and the decimal 1.5 5, while a null has a NULL length.
    const std::vector<TTranscriptCase> cases = {
        {"select datalength(newid()), len(cast(newid() as varchar(36)))", {"16|36"}},
        {"select case when cast(newid() as varchar(36)) like '{%' then 1 else 0 end", {"0"}},
        {"select datalength(1), datalength(cast(1 as bigint)), datalength(getdate()), "
         "datalength(cast(1 as tinyint)), datalength(cast(null as int)), datalength(1.5)",
         {"4|8|8|1|NULL|5"}},
    };
    ExpectTranscripts(cases);
}

// REPLICATE cuts at 8,000 bytes unless its text is of a (max) type.
TEST_F(TypeRulesTest, ReplicateCutsOnlyNonMaxTexts) {
    // Without (max) the result stops at 8000 bytes: N'ab' reaches 4000 two-byte characters and
    // 'ab' 8000 one-byte characters. With (max), 'xy' × 9000 keeps all 18000. A count of 0 gives
    // an empty text and a negative count gives NULL.
    const std::vector<TTranscriptCase> cases = {
        {"select len(replicate(cast(N'x' as nvarchar(max)), 10000))", {"10000"}},
        {"select len(replicate(cast('xy' as varchar(max)), 9000))", {"18000"}},
        {"select len(replicate(N'ab', 5000)), len(replicate('ab', 5000))", {"4000|8000"}},
        {"select replicate('ab', 0), replicate('ab', -1), replicate('ab', 2)", {"|NULL|abab"}},
    };
    ExpectTranscripts(cases);
}

// LIKE matches an exact number by its text, as SQL Server converts it.
TEST_F(TypeRulesTest, LikeMatchesTheTextOfExactNumbers) {
    Exec(QStringLiteral("create table P (ListPrice money, Q decimal(5, 2)) insert into P values "
                        "(3261.14, 1.5)"));
    // money 3261.14 reads as '3261.14' and decimal(5, 2) 1.5 reads as '1.50', keeping the point
    // and the scale digits. So '1.5%' and '1.50' match, '32611400' does not, and no row fails
    // 'like 3%'.
    const std::vector<TTranscriptCase> cases = {
        {"select count(*) from P where ListPrice like '3261.14%'", {"1"}},
        {"select count(*) from P where Q like '1.5%'", {"1"}},
        {"select count(*) from P where Q like '1.50'", {"1"}},
        {"select count(*) from P where ListPrice like '32611400'", {"0"}},
        {"select count(*) from P where ListPrice not like '3%'", {"0"}},
    };
    ExpectTranscripts(cases);
}

// Text goes into a binary column only through CONVERT (257), literals and parameters alike.
TEST_F(TypeRulesTest, TextIntoBinaryNeedsConvert) {
    Exec(QStringLiteral("create table B (b varbinary(10), i image)"));
    // Only the CONVERT insert and the binary literal succeed, so B has two rows, both equal to the
    // literal. The nvarchar update fails and changes neither.
    const std::vector<TTranscriptCase> cases = {
        {"insert into B (b) values ('abc')", {"Msg 257"}},
        {"insert into B (b) values (convert(varbinary(10), 'abc'))", {"(1 rows affected)"}},
        {"insert into B (b) values (0x616263)", {"(1 rows affected)"}},
        {"update B set b = N'x'", {"Msg 257"}},
        {"select count(*) from B where b = 0x616263", {"2"}},
    };
    ExpectTranscripts(cases);
    EXPECT_EQ(Error(QStringLiteral("insert into B (b) values ('abc')")),
              QStringLiteral("Implicit conversion from data type varchar to varbinary is not "
                             "allowed. Use the CONVERT function to run this query."));
    // A typed nvarchar variable fails with the same 257 as a literal.
    EXPECT_EQ(ErrorNumber(QStringLiteral("declare @s nvarchar(5) = N'x' insert into B (b) values "
                                         "(@s)")),
              257);
    // A text parameter arrives as nvarchar and fails the same way. A byte-array parameter goes in
    // with no error and makes the third row counted below.
    EXPECT_TRUE(Error(QStringLiteral("insert into B (b) values (?)"), {QStringLiteral("text")})
                    .startsWith(QStringLiteral("Implicit conversion from data type nvarchar")));
    EXPECT_EQ(Error(QStringLiteral("insert into B (b) values (?)"), {QByteArray("\x01\x02")}),
              QString());
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from B")), Utf8({"3"}));
}

// Overflows are errors, never wrapped values; each function's result keeps SQL Server's type.
TEST_F(TypeRulesTest, NumbersKeepTheirTypesAndRanges) {
    // The int sum overflows at 2147483647 + 1 and the bigint sum at its maximum + 1, yet the
    // smallint sum gives 32768. Negating or taking abs of int's minimum overflows, and smallint's
    // abs fails with 220. round(155, -1) is 160 and round(-155, -2) is -200, while
    // round(2147483647, -1) would need 2147483650, past int. round(1.99e0, 0, 1) truncates to 1,
    // and round(-2.5e0, 0) goes away from zero to -3. power(2, 0.5) keeps int, so 1.414... becomes
    // 1.
    const std::vector<TTranscriptCase> cases = {
        {"select sum(n) from (select 2147483647 as n union all select 1) v", {"Msg 8115"}},
        {"select sum(cast(n as bigint)) from (select 9223372036854775807 as n union all select 1) "
         "v",
         {"Msg 8115"}},
        {"select sum(cast(n as smallint)) from (select 32767 as n union all select 1) v",
         {"32768"}},
        {"select -cast(-2147483648 as int)", {"Msg 8115"}},
        {"select -cast(5 as int), -1", {"-5|-1"}},
        {"select abs(cast(-2147483648 as int))", {"Msg 8115"}},
        {"select abs(cast(-32768 as smallint))", {"Msg 220"}},
        // ROUND left of the point, for integers and floats; truncation by the third argument.
        {"select round(155, -1), round(-155, -2), round(cast(155 as bigint), -1)",
         {"160|-200|160"}},
        {"select round(2147483647, -1)", {"Msg 8115"}},
        {"select round(155e0, -1), round(1.99e0, 0, 1), round(-2.5e0, 0)", {"160|1|-3"}},
        // POWER has the first argument's type.
        {"select power(2, 0.5), power(2, 10), power(cast(2 as bigint), 40)",
         {"1|1024|1099511627776"}},
        // A float as text: six digits at most, a three-digit exponent when needed.
        {"select cast(1e0 / 3 as varchar(30)), cast(123456789012e0 as varchar(30)), "
         "convert(varchar(30), 1e-5), cast(123456e0 as varchar), 'x' + cast(cast(5 as float) as "
         "varchar)",
         {"0.333333|1.23457e+011|1e-005|123456|x5"}},
        // A number is never cut short as text; a blank text is 0 to the number types.
        {"select cast(12345 as varchar(3)), cast(12345 as char(3)) + '|', cast(123 as "
         "varchar(3))",
         {"*|*  ||123"}},
        {"select cast(12345 as nvarchar(3))", {"Msg 8115"}},
        {"select cast(1.5e0 as varchar(2))", {"Msg 8115"}},
        {"select cast('' as int), cast(' ' as int), cast('' as float), cast('' as bit)",
         {"0|0|0|False"}},
        {"select case when 1 = 0 then 1 else 'a' end", {"Msg 245"}},
        {"select case when 1 = 0 then 1 else '7' end + 1", {"8"}},
        {"select sum(cast(1 as bit))", {"Msg 8117"}},
        {"select charindex('', 'abc'), charindex('b', 'abc')", {"0|2"}},
        {"select nullif(null, 1)", {"Msg 4151"}},
        {"select 1 union select 'a'", {"Msg 245"}},
        {"select 1 union all select '2' order by 1", {"1", "2"}},
    };
    // 12345 in varchar(3) or char(3) becomes an asterisk, which char pads to three. nvarchar(3)
    // and a float in varchar(2) fail instead. Empty or blank text is 0, and as bit it is False.
    // CASE and UNION convert text to int, so 'a' fails while '7' and '2' convert. Summing bit
    // fails, an empty search text gives 0, and NULLIF with an untyped NULL first fails.
    ExpectTranscripts(cases);
}

// SUBSTRING counts positions before the first; the newer date types convert to ISO text; a date
// meets a datetime as a datetime; only datetime and smalldatetime take arithmetic.
TEST_F(TypeRulesTest, SubstringAndDateConversions) {
    Exec(QStringLiteral("create table D (v varchar(40))"));
    // The length counts from the given start even below 1: (-1, 3) covers -1, 0 and 1 and yields
    // a, (-1, 4) yields ab, and (0, 2) yields a. A length past the end stops there, a start past
    // the end gives an empty text, and a negative length fails. On binary it cuts bytes.
    const std::vector<TTranscriptCase> cases = {
        {"select substring('abc', -1, 3), substring('abcdef', -1, 4), substring('abc', 0, 2), "
         "substring('abc', 2, 100), '[' + substring('abc', 5, 1) + ']'",
         {"a|ab|a|bc|[]"}},
        {"select substring('abc', 1, -1)", {"Msg 537"}},
        {"select substring(0x010203, 2, 2)", {"0203"}},
        {"select cast(cast('13:14:15.1234567' as time) as varchar(30)), "
         "cast(cast('10:11:12' as time(2)) as varchar(30))",
         {"13:14:15.1234567|10:11:12.00"}},
        {"select cast(cast('2024-05-06 01:02:03.1234567' as datetime2) as varchar(30)), "
         "cast(cast('2024-05-06' as date) as varchar(20))",
         {"2024-05-06 01:02:03.1234567|2024-05-06"}},
        {"select concat(cast('2024-05-06' as date), '|', cast('2024-05-06' as datetime))",
         {"2024-05-06|May  6 2024 12:00AM"}},
        {"insert D select cast('2024-05-06' as date) insert D select cast('2024-05-06 13:00' as "
         "datetime) select v from D",
         {"(1 rows affected)", "(1 rows affected)", "2024-05-06", "May  6 2024  1:00PM"}},
        {"select 1 where cast('2024-05-06' as date) = cast('2024-05-06 00:00' as datetime)", {"1"}},
        {"select 1 where cast('2024-05-06 10:00' as datetime) between cast('2024-05-06' as date) "
         "and cast('2024-05-07' as date)",
         {"1"}},
        {"select convert(varchar, cast('2024-01-02' as datetime) - cast('2024-01-01' as "
         "datetime), 121)",
         {"1900-01-02 00:00:00.000"}},
        {"select convert(varchar, cast('2024-01-01' as datetime) + 1.5, 121), convert(varchar, 1 "
         "+ cast('2024-01-01' as datetime), 121), convert(varchar, cast('2024-01-01 12:00' as "
         "datetime) - 0.5, 121)",
         {"2024-01-02 12:00:00.000|2024-01-02 00:00:00.000|2024-01-01 00:00:00.000"}},
        {"select cast('2024-01-01' as date) + 1", {"Msg 8117"}},
        {"select sysdatetime() - 1", {"Msg 8117"}},
    };
    // time, date and datetime2 become ISO text with their declared digits, so time(2) shows .00,
    // while datetime becomes 'May  6 2024 12:00AM', and storing each into the varchar column gives
    // the same text. A date compares as a datetime at midnight. Datetime subtraction of a one-day
    // gap prints as 1900-01-02, adding 1.5 reaches noon of the next day, and 0.5 back from noon
    // reaches midnight. date and sysdatetime reject + and -.
    ExpectTranscripts(cases);
}

// Weeks: DATEPART counts from SET DATEFIRST's day with 1 January in week 1, ISO_WEEK by ISO 8601,
// DATEDIFF the Sundays crossed whatever DATEFIRST says.
TEST_F(TypeRulesTest, WeekDateParts) {
    // 2024-01-06 is a Saturday and 2024-01-07 a Sunday, so with weeks starting on Sunday the 7th
    // begins week 2, and 31 December falls in week 53. ISO weeks start on Monday with week 1
    // holding the first Thursday: 30 December 2024 is week 1, and 3 January 2021 is week 53.
    // DATEDIFF counts Sundays crossed: Saturday to Sunday is 1 and Sunday to Saturday is 0. With
    // DATEFIRST 1, Monday the 8th starts week 2, yet DATEDIFF still gives 1.
    const std::vector<TTranscriptCase> cases = {
        {"select datepart(week, '2024-01-06'), datepart(week, '2024-01-07'), datepart(wk, "
         "'2024-12-31'), datepart(iso_week, '2024-12-30'), datepart(isowk, '2021-01-03')",
         {"1|2|53|1|53"}},
        {"select datediff(week, '2024-01-06', '2024-01-07'), datediff(week, '2024-01-07', "
         "'2024-01-13'), datediff(ww, '1899-12-30', '1899-12-31'), convert(varchar, "
         "dateadd(week, 2, '2024-01-01'), 23)",
         {"1|0|1|2024-01-15"}},
        {"set datefirst 1 select datepart(week, '2024-01-07'), datepart(week, '2024-01-08'), "
         "datediff(week, '2024-01-06', '2024-01-07')",
         {"1|2|1"}},
    };
    ExpectTranscripts(cases);
}

} // namespace
} // namespace Digest::Testing
