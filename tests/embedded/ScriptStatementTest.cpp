// Statements that scripts written for SQL Server use to build a database: views, triggers,
// alias types, RAISERROR, IDENTITY_INSERT, grouping sets and databases of the data folder.
#include "EmbeddedFixture.h"

namespace Digest::Testing {
namespace {

// Pairs one batch of SQL with the lines its transcript must hold, in order. An empty list expects
// the batch to print nothing, as the DDL statements below do. The anonymous namespace keeps the
// type private to this file, so the like-named struct in the other test file does not clash.
struct TTranscriptCase {
    const char* Sql;
    std::vector<const char*> Expected;
};

class ScriptStatementTest : public TEmbeddedFixture {
protected:
    // Runs the cases in order on the fixture's one session, so each batch sees the tables, views
    // and settings that earlier batches left behind. Streaming the SQL after a failed comparison
    // names the case that failed.
    void ExpectTranscripts(const std::vector<TTranscriptCase>& cases) {
        for (const TTranscriptCase& c : cases)
            EXPECT_EQ(Transcript(QString::fromUtf8(c.Sql)), Utf8(c.Expected)) << c.Sql;
    }
};

TEST_F(ScriptStatementTest, ViewsReadAsTables) {
    Exec(QStringLiteral(
        "create table A (ID int primary key, Name nvarchar(20)) create table B (ID int, AID int, "
        "Qty int) create table C (BID int, Note varchar(10)) insert into A values (1, N'one'), "
        "(2, N'two') insert into B values (10, 1, 5), (11, 1, 7), (12, 2, 1) insert into C values "
        "(10, 'x'), (12, 'y')"));
    // Totals sums B.Qty per A row: one gets 5 + 7 = 12 and two gets 1. The lookup by N'ONE'
    // expects a case-blind match. [Big Totals] keeps only one with Qty > 5, and after the ALTER to
    // Qty > 0 it keeps both. Recreating Totals, a view with an unnamed column and dropping a view
    // as a table must all fail. In the parenthesized join only B rows 10 and 12 have a C note,
    // giving one|x and two|y.
    const std::vector<TTranscriptCase> cases = {
        {"create view Totals as select A.Name, sum(B.Qty) as Qty from A join B on B.AID = A.ID "
         "group by A.Name",
         {}},
        {"select Name, Qty from Totals where Name = N'ONE'", {"one|12"}},
        {"create view [Big Totals] (N, Q) as select Name, Qty from Totals where Qty > 5", {}},
        {"select * from [Big Totals] join A on A.Name = [Big Totals].N", {"one|12|1|one"}},
        {"alter view [Big Totals] (N, Q) as select Name, Qty from Totals where Qty > 0", {}},
        {"select count(*) from [Big Totals]", {"2"}},
        {"create view Totals as select 1 as X", {"Msg 2714"}},
        {"create view V2 as select 1", {"Msg 4511"}},
        {"select count(*) from sysobjects where name = 'Totals' and type = 'V' and sysstat & 0xf "
         "= 2",
         {"1"}},
        {"drop table Totals", {"Msg 3705"}},
        {"drop view [Big Totals], Totals select count(*) from sysobjects where type = 'V'", {"0"}},
        // A join in parentheses.
        {"select A.Name, C.Note from A join (B join C on C.BID = B.ID) on B.AID = A.ID order by "
         "C.Note",
         {"one|x", "two|y"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ScriptStatementTest, TriggersSeeInsertedAndDeletedRows) {
    Exec(QStringLiteral("create table Item (ID int primary key, Level int) create table Log (Op "
                        "varchar(10), ID int, Level int)"));
    // The trigger runs once per statement over all its rows. It takes the largest inserted Level,
    // and above 10 it raises an error and rolls back. Otherwise it logs each inserted row as new
    // and each deleted row as old.
    Exec(QStringLiteral(
        "create trigger ItemCheck on Item for insert, update as set nocount on declare @level "
        "int select "
        "@level = max(Level) from inserted if @level > 10 begin raiserror ('Level %d is above "
        "%d.', 16, 1, @level, 10) rollback transaction end insert into Log select 'new', ID, "
        "Level from inserted insert into Log select 'old', ID, Level from deleted"));
    // The two-row insert logs new|1|5 and new|2|6, and the update of row 2 logs new|2|7 from
    // inserted and old|2|6 from deleted. Level 11 aborts the batch, so 'not reached' never prints.
    // In the explicit transaction, row 4 is inserted, but the rollback for row 5 undoes it too,
    // leaving count 0 and @@trancount 0.
    const std::vector<TTranscriptCase> cases = {
        {"insert into Item values (1, 5), (2, 6)", {"(2 rows affected)"}},
        {"update Item set Level = Level + 1 where ID = 2", {"(1 rows affected)"}},
        {"select Op, ID, Level from Log order by Op, ID, Level",
         {"new|1|5", "new|2|6", "new|2|7", "old|2|6"}},
        {"insert into Item values (3, 11) select 'not reached'", {"Msg 50000", "Msg 3609"}},
        {"select count(*) from Item where ID = 3", {"0"}},
        {"begin tran insert into Item values (4, 1) insert into Item values (5, 99)",
         {"(1 rows affected)", "Msg 50000", "Msg 3609"}},
        {"select count(*), @@trancount from Item where ID >= 4", {"0|0"}},
        {"drop trigger ItemCheck insert into Item values (6, 99)", {"(1 rows affected)"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ScriptStatementTest, RaiserrorFormatsItsMessage) {
    // %5d pads 42 to five columns and %% prints one percent sign. Severity 16 reports an error and
    // sets @@error to 50000, while severity 10 prints the bare text and leaves @@error at 0.
    // Severity 20 ends the batch, so select 1 never runs. %x and %o turn 255 and 8 into ff and 10,
    // and %-4s left-aligns ab in four columns.
    const std::vector<TTranscriptCase> cases = {
        {"raiserror('Now at %s, %d of %5d%%', 0, 1, 'start', 3, 42)",
         {"Now at start, 3 of    42%"}},
        {"raiserror('Failed: %s', 16, 1, N'why') select @@error", {"Msg 50000", "50000"}},
        {"raiserror('later', 10, 1) with nowait select @@error", {"later", "0"}},
        {"raiserror('fatal', 20, 1) with log select 1", {"Msg 50000"}},
        {"raiserror(50001, 16, 1)", {"Msg 18054"}},
        {"raiserror('%x %o %-4s|', 1, 1, 255, 8, 'ab')", {"ff 10 ab  |"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ScriptStatementTest, IdentityInsertAndAliasTypes) {
    // The type id is declared NOT NULL, so a column of that type rejects null even though the
    // CREATE TABLE below says nothing about nullability.
    Exec(QStringLiteral("execute sp_addtype id, 'varchar(11)', 'NOT NULL'"));
    Exec(QStringLiteral("create type code from char(2)"));
    // With IDENTITY_INSERT on, N must be named in each insert. After it goes off, the next
    // identity follows the largest value, 10, so 'z' gets 11, and 'q' comes back as 'q ' padded to
    // char(2). A variable of type id cuts the 14-character text to 11 characters. Redefining id or
    // naming a missing table fails.
    const std::vector<TTranscriptCase> cases = {
        {"create table T (N int identity(1, 1) primary key, K id, C code)", {}},
        {"insert into T (K, C) values (null, 'a')", {"Msg 515"}},
        {"insert into T (N, K) values (10, 'x')", {"Msg 544"}},
        {"set identity_insert T on insert into T (N, K) values (10, 'x') insert into T (K) "
         "values ('y')",
         {"(1 rows affected)", "Msg 545"}},
        {"set identity_insert T off insert into T (K, C) values ('z', 'q') select N, K, C from T "
         "order by N",
         {"(1 rows affected)", "10|x|NULL", "11|z|q "}},
        {"declare @k id = '12345678901234' select @k", {"12345678901"}},
        {"execute sp_addtype id, 'int'", {"Msg 219"}},
        {"set identity_insert Nothing on", {"Msg 208"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ScriptStatementTest, RollupAndCubeAddTotals) {
    Exec(QStringLiteral("create table S (P varchar(2), T varchar(5), Q int) insert into S values "
                        "('a', 'x', 1), ('a', 'y', 2), ('b', 'x', 4)"));
    // S sums to a = 1 + 2 = 3, b = 4 and a total of 7, and ordering the text puts ALL between a
    // and b, a case-blind order. Rolling up P, T gives detail rows with G = 0, while the per-P
    // subtotals and the NULL|NULL total have G = 1. The cube yields 3 detail, 2 per-P, 2 per-T and
    // 1 total row, which makes 8. With T = 'x' only 1 and 4 remain, totalling 5.
    const std::vector<TTranscriptCase> cases = {
        {"select case when grouping(P) = 1 then 'ALL' else P end as P, sum(Q) as Q from S "
         "group by P with rollup order by P",
         {"a|3", "ALL|7", "b|4"}},
        {"select P, T, Q, G from (select P, T, sum(Q) as Q, grouping(T) as G from S group by P, "
         "T with rollup) r order by G, P, T",
         {"a|x|1|0", "a|y|2|0", "b|x|4|0", "NULL|NULL|7|1", "a|NULL|3|1", "b|NULL|4|1"}},
        {"select count(*) from (select P, T, sum(Q) as Q from S group by P, T with cube) c", {"8"}},
        {"select P, sum(Q) from S where T = 'x' group by P with rollup", {"a|1", "b|4", "NULL|5"}},
    };
    ExpectTranscripts(cases);
}

TEST_F(ScriptStatementTest, DatabasesAreFilesOfTheDataFolder) {
    // use Nowhere fails but leaves the session in Shop, so Goods still counts 1, and dropping Shop
    // from inside it fails. The recovery option and sp_dboption report that nothing changed
    // instead of failing, while read_only fails. Checkpoint and update statistics print nothing.
    const std::vector<TTranscriptCase> cases = {
        {"create database Shop", {}},
        {"create database Shop", {"Msg 1801"}},
        {"select count(*) from sysdatabases where name = 'Shop'", {"1"}},
        {"use Shop select db_name() create table Goods (N int) insert into Goods values (1)",
         {"Shop", "(1 rows affected)"}},
        {"use Nowhere", {"Msg 911"}},
        {"select count(*) from Goods", {"1"}},
        {"drop database Shop", {"Msg 3702"}},
        {"alter database Shop set recovery simple with no_wait",
         {"The database option 'RECOVERY' does not apply to an embedded database file; nothing "
          "was changed."}},
        {"alter database Shop set read_only", {"Msg 40001"}},
        {"exec sp_dboption 'Shop', 'trunc. log on chkpt.', 'true'",
         {"The database option 'trunc. log on chkpt.' does not apply to an embedded database "
          "file; nothing was changed."}},
        {"checkpoint update statistics Goods select cast(serverproperty('ProductMajorVersion') "
         "as int)",
         {"16"}},
    };
    ExpectTranscripts(cases);
    // Another connection that has the database open keeps it from being dropped.
    std::unique_ptr<TDriverSession> other = Connect();
    other->Execute(QStringLiteral("use Shop"), {});
    // After this session switches to master, only the other session holds Shop, yet the drop still
    // fails and sys.databases still lists the database.
    EXPECT_EQ(Transcript(QStringLiteral("use master drop database Shop")), Utf8({"Msg 3702"}));
    EXPECT_EQ(Transcript(QStringLiteral("select count(*) from sys.databases where name = 'Shop'")),
              Utf8({"1"}));
    // Closing the other session releases Shop, so the drop now succeeds within the same batch that
    // confirms Shop is gone.
    other.reset();
    EXPECT_EQ(Transcript(QStringLiteral("drop database Shop select count(*) from sys.databases "
                                        "where name = 'Shop'")),
              Utf8({"0"}));
}

} // namespace
} // namespace Digest::Testing
