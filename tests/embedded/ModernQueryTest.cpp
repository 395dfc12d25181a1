// The Transact-SQL of SQL Server 2012–2022 that applications write: CTEs, window functions,
// OFFSET … FETCH, TOP's forms, TRY … CATCH, and the newer built-in functions, each against
// SQL Server's documented answers.
#include "EmbeddedFixture.h"

namespace Digest::Testing {
namespace {

struct TTranscriptCase {
    const char* Sql;
    std::vector<const char*> Expected;
};

class ModernQueryTest : public TEmbeddedFixture {
protected:
    void SetUp() override {
        TEmbeddedFixture::SetUp();
        Exec(QStringLiteral(
            "create table Emp (ID int primary key, Name nvarchar(20), Boss int, Dept char(1), "
            "Pay money) "
            "insert into Emp values (1, N'Ann', null, 'A', 300), (2, N'Bob', 1, 'A', 200), "
            "(3, N'Cid', 1, 'B', 200), (4, N'Dan', 2, 'B', 100), (5, N'Eve', 4, 'B', null)"));
    }
    void ExpectTranscripts(const std::vector<TTranscriptCase>& cases) {
        for (const TTranscriptCase& c : cases)
            EXPECT_EQ(Transcript(QString::fromUtf8(c.Sql)), Utf8(c.Expected)) << c.Sql;
    }
};

TEST_F(ModernQueryTest, CommonTableExpressions) {
    const std::vector<TTranscriptCase> cases = {
        {"with B as (select ID, Name from Emp where Dept = 'b') select Name from B order by ID",
         {"Cid", "Dan", "Eve"}},
        // Several in one WITH, the second reading the first, names listed after the CTE's.
        {";with A (N) as (select count(*) from Emp), B as (select N * 2 as M from A) select M "
         "from B",
         {"10"}},
        // Recursive: the chain of bosses above Eve.
        {"with Up as (select ID, Boss, 0 as Depth from Emp where ID = 5 union all select e.ID, "
         "e.Boss, u.Depth + 1 from Emp e join Up u on e.ID = u.Boss) select ID, Depth from Up "
         "order by Depth",
         {"5|0", "4|1", "2|2", "1|3"}},
        {"with N as (select 1 as n union all select n + 1 from N where n < 100) select count(*), "
         "max(n) from N",
         {"100|100"}},
        // MAXRECURSION: 100 by default, 0 for none; past it SQL Server's 530.
        {"with N as (select 1 as n union all select n + 1 from N where n < 200) select count(*) "
         "from N",
         {"Msg 530"}},
        {"with N as (select 1 as n union all select n + 1 from N where n < 200) select count(*) "
         "from N option (maxrecursion 0)",
         {"200"}},
        {"with N as (select 1 as n union all select n + 1 from N where n < 5) select count(*) "
         "from N option (maxrecursion 3)",
         {"Msg 530"}},
        {"with N as (select 1 as n union all select n + 1 from N where n < 4) select n from N "
         "option (maxrecursion 3)",
         {"1", "2", "3", "4"}},
        // The parts of a recursive CTE agree on their types, lengths too.
        {"with S as (select 'a' as s union all select s + 'a' from S where len(s) < 3) select s "
         "from S",
         {"Msg 240"}},
        {"with S as (select cast('a' as varchar(10)) as s union all select cast(s + 'a' as "
         "varchar(10)) from S where len(s) < 3) select s from S",
         {"a", "aa", "aaa"}},
        {"with R as (select n from R) select * from R", {"Msg 252"}},
        {"with C (a, b) as (select 1) select * from C", {"Msg 8159"}},
        // A CTE's name hides a table's; a CTE feeds an insert.
        {"with Emp as (select 1 as ID) select count(*) from Emp", {"1"}},
        {"create table T (n int) with Q as (select ID from Emp where Dept = 'A') insert into T "
         "select ID from Q select count(*) from T",
         {"(2 rows affected)", "2"}},
        {"with Q as (select 1 as a) update Emp set Pay = 0", {"Msg 40001"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ModernQueryTest, WindowFunctions) {
    const std::vector<TTranscriptCase> cases = {
        {"select Name, row_number() over (order by Name desc) from Emp where ID < 4 order by Name",
         {"Ann|3", "Bob|2", "Cid|1"}},
        {"select ID, rank() over (order by Pay desc), dense_rank() over (order by Pay desc) from "
         "Emp order by ID",
         {"1|1|1", "2|2|2", "3|2|2", "4|4|3", "5|5|4"}},
        {"select ID, row_number() over (partition by Dept order by ID), ntile(2) over (order by "
         "ID) from Emp order by ID",
         {"1|1|1", "2|2|1", "3|1|1", "4|2|2", "5|3|2"}},
        {"select ID, sum(Pay) over (partition by Dept), count(*) over (), avg(ID) over "
         "(partition by Dept) from Emp order by ID",
         {"1|500|5|1", "2|500|5|1", "3|300|5|4", "4|300|5|4", "5|300|5|4"}},
        // Running totals: the default frame with ORDER BY, and ROWS frames.
        {"select ID, sum(ID) over (order by ID), sum(ID) over (order by ID rows between 1 "
         "preceding and current row) from Emp order by ID",
         {"1|1|1", "2|3|3", "3|6|5", "4|10|7", "5|15|9"}},
        {"select ID, lag(ID) over (order by ID), lead(ID, 2, 0) over (order by ID), "
         "first_value(Name) over (partition by Dept order by ID), last_value(Name) over "
         "(partition by Dept order by ID rows between unbounded preceding and unbounded "
         "following) from Emp order by ID",
         {"1|NULL|3|Ann|Bob", "2|1|4|Ann|Bob", "3|2|5|Cid|Eve", "4|3|0|Cid|Eve", "5|4|0|Cid|Eve"}},
        {"select row_number() over () from Emp", {"Msg 4112"}},
        {"select count(distinct ID) over () from Emp", {"Msg 10759"}},
        {"select top 1 Name from (select Name, row_number() over (order by ID desc) as r from "
         "Emp) x where r = 2",
         {"Dan"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ModernQueryTest, OffsetFetchAndTop) {
    const std::vector<TTranscriptCase> cases = {
        {"select ID from Emp order by ID offset 1 rows fetch next 2 rows only", {"2", "3"}},
        {"select ID from Emp order by ID offset 3 rows", {"4", "5"}},
        {"declare @skip int = 4, @take int = 10 select ID from Emp order by ID offset @skip rows "
         "fetch first @take row only",
         {"5"}},
        {"select ID from Emp order by ID offset -1 rows", {"Msg 10742"}},
        {"select ID from Emp order by ID offset 0 rows fetch next 0 rows only", {"Msg 10744"}},
        {"select top 2 ID from Emp order by ID offset 1 rows", {"Msg 10741"}},
        {"select ID from Emp offset 1 rows", {"Msg 102"}},
        {"select top (40) percent ID from Emp order by ID", {"1", "2"}},
        {"select top (50) percent ID from Emp order by ID", {"1", "2", "3"}},
        {"select top (0) percent ID from Emp", {}},
        {"select top (101) percent ID from Emp", {"Msg 1031"}},
        {"select top (2) with ties ID, Pay from Emp order by Pay desc",
         {"1|300", "2|200", "3|200"}},
        {"select top 1 with ties ID from Emp order by Dept", {"1", "2"}},
        {"select top 1 with ties ID from Emp", {"Msg 1062"}},
        {"declare @n int = -1 select top (@n) ID from Emp", {"Msg 1014"}},
    };
    ExpectTranscripts(cases);
}

// UPDATE … FROM and DELETE … FROM: the table after UPDATE/DELETE, or its alias, is changed in
// the rows the joins select.
TEST_F(ModernQueryTest, ChangesThroughJoins) {
    Exec(QStringLiteral("create table Raise (ID int, Pct int) insert into Raise values (2, 10), "
                        "(4, 50)"));
    const std::vector<TTranscriptCase> cases = {
        {"update e set Pay = Pay * (100 + r.Pct) / 100 from Emp e join Raise r on r.ID = e.ID "
         "select ID, Pay from Emp where ID in (2, 4) order by ID",
         {"(2 rows affected)", "2|220", "4|150"}},
        {"update Emp set Boss = null from Raise where Raise.ID = Emp.ID and Raise.Pct > 20 select "
         "count(*) from Emp where Boss is null",
         {"(1 rows affected)", "2"}},
        {"update Emp set Pay += 1 from Emp join Raise on Raise.ID = Emp.ID where Raise.Pct = 10 "
         "select Pay from Emp where ID = 2",
         {"(1 rows affected)", "221"}},
        {"delete e from Emp e join Raise r on r.ID = e.ID where r.Pct = 50 select count(*) from "
         "Emp",
         {"(1 rows affected)", "4"}},
        {"delete from Raise from Raise join Emp on Emp.ID = Raise.ID select count(*) from Raise",
         {"(1 rows affected)", "1"}},
        {"update x set Pay = 1 from Emp e", {"Msg 208"}},
        {"update e set Nope = 1 from Emp e", {"Msg 207"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ModernQueryTest, TryCatchAndThrow) {
    Exec(QStringLiteral("create table U (n int primary key)"));
    const std::vector<TTranscriptCase> cases = {
        {"begin try select 1/0 select 'not reached' end try begin catch select error_number(), "
         "error_severity(), error_state(), error_message() end catch select 'after'",
         {"8134|16|1|Divide by zero error encountered.", "after"}},
        {"begin try insert into U values (1) insert into U values (1) end try begin catch "
         "select error_number() end catch select count(*) from U",
         {"(1 rows affected)", "2627", "1"}},
        // Outside a CATCH block the functions are NULL.
        {"select error_number(), error_message()", {"NULL|NULL"}},
        {"begin try throw 50001, N'Custom failure', 3; end try begin catch select "
         "error_number(), error_message(), error_state() end catch",
         {"50001|Custom failure|3"}},
        {"throw 50002, 'Stops the batch', 1; select 'not reached'", {"Msg 50002"}},
        {"throw 1000, 'Too low', 1", {"Msg 35100"}},
        {"throw", {"Msg 10704"}},
        {"begin try begin try select 1/0 end try begin catch throw; end catch end try begin "
         "catch select 'outer', error_number() end catch",
         {"outer|8134"}},
        // The transaction stays open in the CATCH block, for it to roll back.
        {"begin tran begin try insert into U values (2) insert into U values (2) end try begin "
         "catch select xact_state(), @@trancount if xact_state() <> 0 rollback end catch select "
         "xact_state(), count(*) from U",
         {"(1 rows affected)", "1|1", "0|1"}},
        // Errors of names are not caught at their own level.
        {"begin try select * from Nowhere end try begin catch select 'caught' end catch",
         {"Msg 208"}},
        {"begin try select 1 end try", {"Msg 102"}},
    };
    ExpectTranscripts(cases);
}

// Under XACT_ABORT an error caught by TRY dooms the transaction: XACT_STATE() is -1, writes and
// COMMIT fail with 3930, and a batch that ends with it open rolls it back with 3998. RAISERROR
// goes to CATCH but dooms nothing; without XACT_ABORT the transaction stays committable.
TEST_F(ModernQueryTest, DoomedTransactions) {
    Exec(QStringLiteral("create table X (n int primary key)"));
    const std::vector<TTranscriptCase> cases = {
        {"set xact_abort on begin tran begin try insert X values (1) insert X values (1) end try "
         "begin catch select xact_state(), @@trancount begin try insert X values (2) end try "
         "begin catch select error_number(), xact_state() end catch if xact_state() = -1 "
         "rollback end catch select count(*), @@trancount, xact_state() from X",
         {"(1 rows affected)", "-1|1", "3930|-1", "0|0|0"}},
        {"set xact_abort on begin tran begin try select 1/0 end try begin catch select "
         "xact_state() end catch select 'read on'",
         {"-1", "read on", "Msg 3998"}},
        {"select @@trancount", {"0"}},
        {"set xact_abort on begin tran begin try select 1/0 end try begin catch commit end catch",
         {"Msg 3930"}},
        {"select @@trancount", {"0"}},
        {"set xact_abort on begin try select 1/0 end try begin catch select xact_state() end catch",
         {"0"}},
        {"set xact_abort on begin tran begin try raiserror('r', 16, 1) select 'not reached' end "
         "try begin catch select xact_state(), error_message() rollback end catch",
         {"1|r"}},
        {"set xact_abort off begin tran begin try insert X values (1) insert X values (1) end try "
         "begin catch select xact_state() commit end catch select @@trancount, count(*) from X",
         {"(1 rows affected)", "1", "0|1"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ModernQueryTest, NewerBuiltInFunctions) {
    const std::vector<TTranscriptCase> cases = {
        {"select concat('a', null, 1, N'Я', 2.50), concat_ws('-', 'a', null, 'b', 3)",
         {"a1Я2.50|a-b-3"}},
        {"select concat('a')", {"Msg 189"}},
        {"select iif(1 > 2, 'yes', 'no'), iif(Pay is null, 0, 1) from Emp where ID = 5", {"no|0"}},
        {"select iif(1 = 1, 1, 'x'), choose(2, 'a', 'b', 'c'), choose(4, 'a', 'b')", {"1|b|NULL"}},
        {"select stuff('abcdef', 2, 3, 'ijklmn'), stuff('abc', 5, 1, 'x'), stuff('abc', 2, 9, "
         "null)",
         {"aijklmnef|NULL|a"}},
        {"select '[' + trim('  x  ') + ']', trim('#.' from '#.x.#'), ltrim('xxy', 'x'), "
         "rtrim('yxx', 'x')",
         {"[x]|x|y|y"}},
        {"select translate('2*[3+4]/{7-2}', '[]{}', '()()'), str(123.456, 8, 2), str(12345, 3), "
         "str(2.5)",
         {"2*(3+4)/(7-2)|  123.46|***|         3"}},
        {"select translate('abc', 'ab', 'x')", {"Msg 9828"}},
        {"select patindex('%ter%', 'interesting'), patindex('%[0-9]%', 'ab1c'), patindex('x%', "
         "'ab'), patindex('%ing', 'interesting')",
         {"3|3|0|9"}},
        {"select isnumeric('12.5'), isnumeric('$'), isnumeric('1e5'), isnumeric('1d5'), "
         "isnumeric('-'), isnumeric('abc'), isnumeric(''), isnumeric(null), isnumeric(1.5)",
         {"1|1|1|1|1|0|0|0|1"}},
        {"select try_cast('12' as int), try_cast('x' as int), try_convert(int, 3000000000), "
         "try_cast('2024-02-30' as date)",
         {"12|NULL|NULL|NULL"}},
        {"select string_agg(Name, ', ') within group (order by Name desc) from Emp where Dept = "
         "'B'",
         {"Eve, Dan, Cid"}},
        {"select Dept, string_agg(ID, '+') within group (order by ID) from Emp group by Dept "
         "order by Dept",
         {"A|1+2", "B|3+4+5"}},
        {"select string_agg(Name, ',') from Emp where ID > 10", {"NULL"}},
        {"select day(eomonth('2024-02-10')), day(eomonth('2023-02-10')), month(eomonth("
         "'2024-01-31', 1))",
         {"29|28|2"}},
        {"select year(datefromparts(2024, 2, 29)), datepart(ms, datetimefromparts(2024, 1, 1, "
         "10, 11, 12, 996)), datepart(ns, timefromparts(10, 11, 12, 5, 1))",
         {"2024|997|500000000"}},
        {"select datefromparts(2023, 2, 29)", {"Msg 289"}},
        {"select datefromparts(2023, null, 1)", {"NULL"}},
        {"select timefromparts(1, 2, 3, 4, 99)", {"Msg 1002"}},
        {"select timefromparts(1, 2, 3, 40, 1)", {"Msg 289"}},
        {"select format(1, 'N')", {"Msg 40001"}},
        {"select quotename('a]b'), quotename('x', ''''), quotename('x', '\"'), quotename('x', "
         "'!')",
         {"[a]]b]|'x'|\"x\"|NULL"}},
        {"select isdate('2024-02-29'), isdate('2023-02-29'), isdate('1700-01-01'), isdate('abc'), "
         "isdate(getdate()), isdate(null)",
         {"1|0|0|0|1|0"}},
    };
    ExpectTranscripts(cases);
}

// #tables belong to their connection and end with it (or with the procedure that made them);
// SELECT … INTO makes its table from the select's columns.
TEST_F(ModernQueryTest, TemporaryTablesAndSelectInto) {
    const std::vector<TTranscriptCase> cases = {
        {"create table #t (n int identity primary key, s nvarchar(10)) insert into #t (s) values "
         "(N'a'), (N'b') select n, s from #t order by n",
         {"(2 rows affected)", "1|a", "2|b"}},
        {"select count(*) from tempdb..#t", {"2"}},
        {"create table #T (n int)", {"Msg 2714"}},
        {"if object_id('tempdb..#t') is not null drop table #t select object_id('tempdb..#t')",
         {"NULL"}},
        {"select ID, Name into #e from Emp where Dept = 'B' select count(*), max(Name) from #e",
         {"(3 rows affected)", "3|Eve"}},
        {"select ID, Name into #e from Emp", {"Msg 2714"}},
        {"drop table #e select count(*) from #e", {"Msg 208"}},
        {"select Dept, count(*) as N into DeptCount from Emp group by Dept select Dept, N from "
         "DeptCount order by Dept",
         {"(2 rows affected)", "A|2", "B|3"}},
        {"select 1 into #x", {"Msg 1038"}},
        {"select ID, ID into #x from Emp", {"Msg 2705"}},
        {"select * from (select 1 as a into #x) d", {"Msg 156"}},
        {"create table #f (n int identity(5, 1))", {"Msg 40001"}},
        {"begin tran create table #r (n int) rollback select object_id('tempdb..#r')", {"NULL"}},
    };
    ExpectTranscripts(cases);
    // Another connection does not see them; they end with the connection.
    Exec(QStringLiteral("create table #mine (n int)"));
    const auto other = Connect();
    EXPECT_THROW(other->Execute(QStringLiteral("select * from #mine"), {}), EDataError);
    m_session = Connect();
    EXPECT_EQ(ErrorNumber(QStringLiteral("select * from #mine")), 208);
    // A procedure's end with it.
    Exec(QStringLiteral("create procedure MakeTemp as create table #p (n int) insert into #p "
                        "values (1) select count(*) from #p"));
    EXPECT_EQ(Transcript(QStringLiteral("exec MakeTemp select object_id('tempdb..#p')")),
              Utf8({"(1 rows affected)", "1", "NULL"}));
}

TEST_F(ModernQueryTest, CatalogFunctions) {
    Exec(QStringLiteral("create table W (v varchar(max), b varbinary(8), d decimal(12, 2))"));
    const std::vector<TTranscriptCase> cases = {
        {"select col_length('Emp', 'Name'), col_length('dbo.Emp', 'ID'), col_length('[Emp]', "
         "'Pay'), col_length('Emp', 'Nope'), col_length('Nope', 'x')",
         {"40|4|8|NULL|NULL"}},
        {"select col_length('W', 'v'), col_length('W', 'b'), col_length('W', 'd')", {"-1|8|9"}},
        {"select object_name(object_id('Emp')), object_name(-5)", {"Emp|NULL"}},
    };
    ExpectTranscripts(cases);
}

// INFORMATION_SCHEMA's and sys's views list the database's own objects with SQL Server's sizes
// and ids; names compare without regard to case.
TEST_F(ModernQueryTest, CatalogViews) {
    Exec(QStringLiteral(
        "create table Sales.W (ID int identity primary key, V varchar(max), N nvarchar(10) not "
        "null default N'x', D decimal(12, 2), T time(3))"));
    Exec(QStringLiteral("create view V1 as select ID from Emp"));
    const std::vector<TTranscriptCase> cases = {
        {"select TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE from INFORMATION_SCHEMA.TABLES order by "
         "TABLE_NAME",
         {"dbo|Emp|BASE TABLE", "dbo|V1|VIEW", "Sales|W|BASE TABLE"}},
        {"select COLUMN_NAME, ORDINAL_POSITION, IS_NULLABLE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
         "CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION, "
         "COLUMN_DEFAULT from information_schema.columns where table_name = 'w' order by "
         "ORDINAL_POSITION",
         {"ID|1|NO|int|NULL|NULL|10|0|NULL|NULL", "V|2|YES|varchar|-1|-1|NULL|NULL|NULL|NULL",
          "N|3|NO|nvarchar|10|20|NULL|NULL|NULL|(N'x')", "D|4|YES|decimal|NULL|NULL|12|2|NULL|NULL",
          "T|5|YES|time|NULL|NULL|NULL|NULL|3|NULL"}},
        {"select t.name, s.name, t.type, t.type_desc from sys.tables t join sys.schemas s on "
         "s.schema_id = t.schema_id order by t.name",
         {"Emp|dbo|U |USER_TABLE", "W|Sales|U |USER_TABLE"}},
        {"select c.name, c.column_id, ty.name, c.max_length, c.precision, c.scale, c.is_nullable, "
         "c.is_identity from sys.columns c join sys.types ty on ty.user_type_id = "
         "c.user_type_id where c.object_id = object_id('Sales.W') order by c.column_id",
         {"ID|1|int|4|10|0|False|True", "V|2|varchar|-1|0|0|True|False",
          "N|3|nvarchar|20|0|0|False|False", "D|4|decimal|9|12|2|True|False",
          "T|5|time|4|12|3|True|False"}},
        {"select count(*) from sys.objects where object_id = object_id('Emp') and type = 'u'",
         {"1"}},
        {"select name from sys.views", {"V1"}},
        {"if not exists (select * from sys.tables where name = 'EMP') select 'missing' else "
         "select 'there'",
         {"there"}},
        {"select type_desc from sys.objects where parent_object_id = object_id('Sales.W') order "
         "by type_desc",
         {"DEFAULT_CONSTRAINT", "PRIMARY_KEY_CONSTRAINT"}},
    };
    ExpectTranscripts(cases);
}

// STRING_SPLIT gives a row per piece, empty ones too; APPLY runs it for each row before it
// (OUTER APPLY keeps rows with nothing to split).
TEST_F(ModernQueryTest, StringSplitAndApply) {
    const std::vector<TTranscriptCase> cases = {
        {"select value from string_split('a,b,,c', ',')", {"a", "b", "", "c"}},
        {"select s.value from string_split(N'x y', ' ') as s where s.value = 'X'", {"x"}},
        {"select count(*) from string_split('', ',')", {"1"}},
        {"select count(*) from string_split(null, ',')", {"0"}},
        {"select ID, value from Emp cross apply string_split(Name, 'n') where ID < 3 order by ID, "
         "value",
         {"1|", "1|", "1|A", "2|Bob"}},
        {"select e.ID, s.value from Emp e outer apply string_split(case when e.ID = 1 then 'x;y' "
         "end, ';') s where e.ID < 3 order by e.ID, s.value",
         {"1|x", "1|y", "2|NULL"}},
        {"select * from string_split('a,b', ',,')", {"Msg 214"}},
        {"select * from Emp cross apply (select 1 as x) a", {"Msg 40001"}},
        {"select * from Nowhere(1)", {"Msg 40001"}},
    };
    ExpectTranscripts(cases);
}

// What the engine still lacks is "not supported", never a syntax error or another answer.
TEST_F(ModernQueryTest, MissingConstructsSayNotSupported) {
    const char* const batches[] = {
        "insert into Emp (ID) output inserted.ID values (9)",
        "delete from Emp output deleted.ID where ID = 1",
        "update Emp set Pay = 1 output inserted.Pay where ID = 1",
        "merge Emp as t using Emp as s on t.ID = s.ID when matched then update set Pay = 1;",
        "create sequence Numbers start with 1",
        "select next value for Numbers",
        "select * from Emp cross apply (select 1 as x) a",
        "select * from Emp outer apply (select 1 as x) a",
        "select * from string_split('a,b', ',', 1)",
        "declare @t table (n int)",
        "select format(getdate(), 'yyyy')",
    };
    for (const char* batch : batches)
        EXPECT_EQ(ErrorNumber(QString::fromUtf8(batch)), 40001) << batch;
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from Emp")), Utf8({"5"}));
}

} // namespace
} // namespace Digest::Testing
