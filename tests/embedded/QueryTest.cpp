/*
 * Checks that SQL run on the embedded server gives the rows, column types and error texts that SQL
 * Server gives, all against one small product table. Each test starts from SetUp, which creates
 * the table and inserts four rows. Rows turns a query into one string per row with columns joined
 * by '|', so "1|Blade" is ProductID 1, Name Blade. Error and ErrorNumber return the message and
 * number of a failing statement. The date test changes the session date format, so later
 * statements in that test depend on the format it last set.
 */
#include "EmbeddedFixture.h"

namespace Digest::Testing {
namespace {

/// A small product table with a Cyrillic name, a NULL colour and dates.
class QueryTest : public TEmbeddedFixture {
protected:
    // The base SetUp runs before the first Exec, because the statements need the fixture's
    // database.
    void SetUp() override {
        TEmbeddedFixture::SetUp();
        // Name is UNIQUE NOT NULL. Code is char(4), so stored values are padded to four
        // characters: 'V_1' reads back as "V_1 " and '[x]' as "[x] ".
        Exec(QStringLiteral(
            "CREATE TABLE Production.Product (ProductID int IDENTITY(1,1) NOT NULL, "
            "Name nvarchar(50) NOT NULL, Color nvarchar(15) NULL, ListPrice money NOT NULL, "
            "SellStartDate datetime NOT NULL, Code char(4) NULL, "
            "CONSTRAINT PK_Product_ProductID PRIMARY KEY CLUSTERED (ProductID ASC), "
            "CONSTRAINT AK_Product_Name UNIQUE NONCLUSTERED (Name ASC))"));
        // IDENTITY(1,1) numbers the rows in the order of this VALUES list: Blade 1, Chain 2,
        // Велосипед 3, 50% off 4. Chain is the only row with NULL Color and Code, Велосипед is the
        // only one with a time part, and '50% off' holds a literal percent sign for the ESCAPE
        // cases.
        Exec(QStringLiteral(
            "insert into Production.Product (Name, Color, ListPrice, SellStartDate, Code) values "
            "(N'Blade', N'Black', 10.5, '20030201', 'B1'), "
            "(N'Chain', NULL, 20, '20030301', NULL), "
            "(N'Велосипед', N'Red', 0, '20040115 10:30:00', 'V_1'), "
            "(N'50% off', N'Blue', 1.25, '20040116', '[x]')"));
    }
};

// Expected holds one string per result row, in the order the query returns them. An empty vector
// means no rows.
struct TQueryCase {
    const char* Sql;
    std::vector<const char*> Expected;
};

// The expectations trace the rows above. Matching is case-insensitive, even for Cyrillic, so
// N'chain' finds Chain and N'_ЕЛ%' finds Велосипед. Cyrillic names sort after Latin ones, so "top
// 2 ... desc" gives Велосипед, then Chain. NULL sorts first in GROUP BY Color. Integer division
// truncates: 7 / 2 is 3. datediff from 1 February to 1 March 2003 is 28 days. Convert style 104
// writes dd.mm.yyyy.
TEST_F(QueryTest, QueriesGiveSqlServerResults) {
    const TQueryCase cases[] = {
        {"select ProductID, Name from Production.Product order by 1",
         {"1|Blade", "2|Chain", "3|Велосипед", "4|50% off"}},
        {"select top 2 Name from Production.Product order by Name desc", {"Велосипед", "Chain"}},
        {"select distinct top 1 Color from Production.Product where Color is not null order by "
         "Color",
         {"Black"}},
        {"select top 0 * from Production.Product", {}},
        {"select [ProductID] from [production].[PRODUCT] WITH (NOLOCK) where name = N'chain'",
         {"2"}},
        {"select p.Name from Production.Product p WITH(NOLOCK) where p.ProductID = 1 option "
         "(fast 1)",
         {"Blade"}},
        {"select Production.Product.Name from Production.Product where ProductID = 2", {"Chain"}},
        {"select Kind = CASE ProductID WHEN 1 THEN N'Таблица' ELSE N'Поле' END from "
         "Production.Product where ProductID < 3 order by ProductID",
         {"Таблица", "Поле"}},
        {"select Name as N, 'x' 'Lit' from Production.Product where ProductID = 1", {"Blade|x"}},
        {"select Name from Production.Product where ProductID in (select ProductID from "
         "Production.Product where Color = 'red')",
         {"Велосипед"}},
        {"select Name from Production.Product where ProductID not in (1, 2, 3)", {"50% off"}},
        {"select Name from Production.Product where ProductID between 2 and 3 order by 1",
         {"Chain", "Велосипед"}},
        {"select Name from Production.Product where Name like 'b%'", {"Blade"}},
        {"select Name from Production.Product where Name like '%0/%%' escape('/')", {"50% off"}},
        {"select Name from Production.Product where Name like '[a-c]%' order by 1",
         {"Blade", "Chain"}},
        {"select Name from Production.Product where Name like '[^a-c]%' order by 1",
         {"50% off", "Велосипед"}},
        {"select Name from Production.Product where Name like N'вел%'", {"Велосипед"}},
        {"select Name from Production.Product where Name like N'_ЕЛ%'", {"Велосипед"}},
        {"select Code from Production.Product where Code like 'V/_1' escape '/'", {"V_1 "}},
        {"select Code from Production.Product where Code like '/[x/]%' escape('/')", {"[x] "}},
        {"select Name from Production.Product where Name = N'ВЕЛОСИПЕД'", {"Велосипед"}},
        {"select Name from Production.Product where upper(Name) = N'ВЕЛОСИПЕД'", {"Велосипед"}},
        {"select lower(Name), len(Code), Code from Production.Product where ProductID = 3",
         {"велосипед|3|V_1 "}},
        {"select Name from Production.Product where Code = 'B1'", {"Blade"}},
        {"select count(*) from Production.Product", {"4"}},
        {"set nocount off select count(*) from Production.Product where Color is null", {"1"}},
        {"select isnull(Color, N'-'), Name + N'!' from Production.Product where ProductID = 2",
         {"-|Chain!"}},
        {"select Color, count(*) from Production.Product group by Color having count(*) > 0 "
         "order by Color",
         {"NULL|1", "Black|1", "Blue|1", "Red|1"}},
        {"select ListPrice from Production.Product where ProductID in (1, 4) order by 1",
         {"1.25", "10.5"}},
        {"select convert(varchar(10), SellStartDate, 104) from Production.Product where "
         "ProductID = 1",
         {"01.02.2003"}},
        {"select cast(ProductID as nvarchar(10)) + N'/' + Name from Production.Product where "
         "ProductID = 1",
         {"1/Blade"}},
        {"select substring(Name, 2, 3), left(Name, 2), right(Name, 2) from Production.Product "
         "where ProductID = 1",
         {"lad|Bl|de"}},
        {"select year(SellStartDate), month(SellStartDate), day(SellStartDate) from "
         "Production.Product where ProductID = 3",
         {"2004|1|15"}},
        {"select a.Name, b.Name from Production.Product a join Production.Product b on "
         "b.ProductID = a.ProductID + 1 where a.ProductID = 1",
         {"Blade|Chain"}},
        {"select a.Name, b.Name from Production.Product a left outer join Production.Product b "
         "on b.ProductID = a.ProductID + 10 where a.ProductID = 1",
         {"Blade|NULL"}},
        {"select a.Name from Production.Product a, Production.Product b where a.ProductID = "
         "b.ProductID and b.Name = 'chain'",
         {"Chain"}},
        {"select Name from (select Name, ProductID from Production.Product) d where "
         "d.ProductID = 1",
         {"Blade"}},
        {"select Name from Production.Product where exists (select * from Production.Product q "
         "where q.ProductID = Production.Product.ProductID + 1) order by 1",
         {"Blade", "Chain", "Велосипед"}},
        {"select (select max(ProductID) from Production.Product), 1 + 2 * 3, 7 / 2, 7 % 4",
         {"4|7|3|3"}},
        {"select Name from Production.Product where ProductID = 1 union select Name from "
         "Production.Product where ProductID = 2 order by Name",
         {"Blade", "Chain"}},
        {"select 'It''s', N'Ещё', NULL", {"It's|Ещё|NULL"}},
        {"select Name -- a comment\n from /* another */ Production.Product where ProductID = 1",
         {"Blade"}},
        {"SELECT NAME FROM PRODUCTION.PRODUCT WHERE PRODUCTID = 1", {"Blade"}},
        {"select coalesce(Color, Code, N'none') from Production.Product where ProductID = 2",
         {"none"}},
        {"select datediff(day, '20030201', '20030301'), dateadd(month, 1, SellStartDate) from "
         "Production.Product where ProductID = 1",
         {"28|01.03.2003"}},
    };
    // EXPECT_EQ rather than ASSERT_EQ lets every case run after one fails, and streaming the SQL
    // names the case that failed.
    for (const TQueryCase& c : cases)
        EXPECT_EQ(Rows(QString::fromUtf8(c.Sql)), Utf8(c.Expected)) << c.Sql;
}

// Placeholders take the values by position. The first ? gets 2, which finds Chain. The second gets
// 'blade', which finds Blade despite the case. The first query therefore returns both rows sorted
// by name, and the second computes 41 + 1 = 42.
TEST_F(QueryTest, ParametersAreBoundInOrder) {
    EXPECT_EQ(Rows(QStringLiteral("select Name from Production.Product where ProductID = ? or "
                                  "Name = ? order by 1"),
                   {2, QStringLiteral("blade")}),
              (QStringList{QStringLiteral("Blade"), QStringLiteral("Chain")}));
    EXPECT_EQ(Rows(QStringLiteral("select ? + 1, ?"), {41, QStringLiteral("text")}),
              (QStringList{QStringLiteral("42|text")}));
}

// The GROUP BY lists every plain column, so count(*) can stand beside them. Because ProductID is
// unique, each group holds one row. "over_all" and "Caption" are aliases given without AS.
TEST_F(QueryTest, ResultColumnsReportSqlServerTypes) {
    const TRecordBuffer buffer = Fetch(QStringLiteral(
        "select ProductID, Name, Color, ListPrice, SellStartDate, Code, count(*) over_all, "
        "N'Поле' Caption, SCOPE_IDENTITY() Id from Production.Product group by ProductID, Name, "
        "Color, ListPrice, SellStartDate, Code"));
    // Size is the declared character length for string columns and 0 for the others. Required
    // mirrors NOT NULL, except ProductID: it is declared NOT NULL yet is expected as not required.
    struct TExpected {
        const char* Name;
        TFieldType Type;
        int Size;
        bool Required;
    };
    // Caption's size 4 is the length of the literal N'Поле'. Expressions (count, SCOPE_IDENTITY)
    // are expected as not required.
    const TExpected expected[] = {
        {"ProductID", ftAutoInc, 0, false},
        {"Name", ftWideString, 50, true},
        {"Color", ftWideString, 15, false},
        {"ListPrice", ftBCD, 0, true},
        {"SellStartDate", ftDateTime, 0, true},
        {"Code", ftFixedChar, 4, false},
        {"over_all", ftInteger, 0, false},
        {"Caption", ftWideString, 4, false},
        {"Id", ftFMTBcd, 0, false},
    };
    // ASSERT stops the test here on a count mismatch, so the loop never reads past the end of
    // expected.
    ASSERT_EQ(buffer.ColumnCount(), int(std::size(expected)));
    for (int i = 0; i < buffer.ColumnCount(); ++i) {
        const TColumnInfo& column = buffer.Column(i);
        EXPECT_EQ(column.Name, QString::fromLatin1(expected[i].Name));
        // Types are compared through FieldTypeName, so a mismatch prints readable type names.
        EXPECT_EQ(FieldTypeName(column.DataType), FieldTypeName(expected[i].Type))
            << expected[i].Name;
        EXPECT_EQ(column.Size, expected[i].Size) << expected[i].Name;
        EXPECT_EQ(column.Required, expected[i].Required) << expected[i].Name;
    }
}

// One statement per case sets the format, and the next compares SellStartDate with a text literal.
// Under mdy, '01.02.2003' means 2 January 2003, which no row has, so nothing returns. '2003-02-01'
// and '20030201' find Blade even under dmy, and a leading space is allowed.
TEST_F(QueryTest, DateTextsFollowTheSessionDateFormat) {
    struct TDateCase {
        const char* Format;
        const char* Literal;
        std::vector<const char*> Expected;
    };
    const TDateCase cases[] = {
        {"dmy", "01.02.2003", {"Blade"}}, {"dmy", " 01.02.2003 00:00:00", {"Blade"}},
        {"mdy", "02/01/2003", {"Blade"}}, {"mdy", "01.02.2003", {}},
        {"ymd", "2003.02.01", {"Blade"}}, {"dmy", "2003-02-01", {"Blade"}},
        {"dmy", "20030201", {"Blade"}},
    };
    for (const TDateCase& c : cases) {
        // The date format stays in force for the session, so each case sets its own before it
        // queries.
        Exec(QStringLiteral("set dateformat %1").arg(QLatin1StringView(c.Format)));
        EXPECT_EQ(Rows(QStringLiteral("select Name from Production.Product where SellStartDate = "
                                      "'%1'")
                           .arg(QLatin1StringView(c.Literal))),
                  Utf8(c.Expected))
            << c.Format << " " << c.Literal;
    }
    // Back to dmy, the BETWEEN bounds cover all of 15 January 2004, so the 10:30 row of Велосипед
    // falls inside.
    Exec(QStringLiteral("set dateformat dmy"));
    EXPECT_EQ(Rows(QStringLiteral("select Name from Production.Product where SellStartDate "
                                  "between ' 15.01.2004 00:00:00' and ' 15.01.2004 23:59:59'")),
              QStringList{QStringLiteral("Велосипед")});
    // Text columns keep what they are given.
    Exec(QStringLiteral("update Production.Product set Color = '01.02.2003', SellStartDate = "
                        "'05.06.2007 08:09:10' where ProductID = 2"));
    // Color is nvarchar, so the date-like text comes back unchanged. SellStartDate was parsed as
    // dmy and reads back in the same day.month order.
    EXPECT_EQ(Rows(QStringLiteral("select Color, SellStartDate from Production.Product where "
                                  "ProductID = 2")),
              QStringList{QStringLiteral("01.02.2003|05.06.2007 08:09:10")});
    // 31 February is a well-formed date that does not exist, which gives the out-of-range message.
    // 'tomorrow' below cannot be parsed at all and gives the conversion message.
    EXPECT_EQ(Error(QStringLiteral("select * from Production.Product where SellStartDate = "
                                   "'31.02.2003'")),
              QStringLiteral("The conversion of a varchar data type to a datetime data type "
                             "resulted in an out-of-range value."));
    EXPECT_EQ(Error(QStringLiteral("select * from Production.Product where SellStartDate = "
                                   "'tomorrow'")),
              QStringLiteral("Conversion failed when converting date and/or time from character "
                             "string."));
}

// Each case runs its SQL twice, once for the message and once for the number. dbo.Product fails
// because the table exists only in the Production schema.
TEST_F(QueryTest, NamingErrorsUseSqlServerTexts) {
    struct TErrorCase {
        const char* Sql;
        int Number;
        const char* Message;
    };
    const TErrorCase cases[] = {
        {"select * from Nowhere", 208, "Invalid object name 'Nowhere'."},
        {"select * from dbo.Product", 208, "Invalid object name 'dbo.Product'."},
        {"select Missing from Production.Product", 207, "Invalid column name 'Missing'."},
        {"select q.Name from Production.Product p", 4104,
         "The multi-part identifier \"q.Name\" could not be bound."},
        {"select ProductID from Production.Product a, Production.Product b", 209,
         "Ambiguous column name 'ProductID'."},
        {"select * from Production.Product where", 102, "Incorrect syntax near 'where'."},
        {"select * from Production.Product where Name = 'abc", 105,
         "Unclosed quotation mark after the character string 'abc'."},
        {"select Name Production.Product", 102, "Incorrect syntax near '.'."},
        {"select nofunc(1)", 195, "'nofunc' is not a recognized built-in function name."},
        {"select @undeclared", 137, "Must declare the scalar variable \"@undeclared\"."},
        {"select * from Production.Product where Name like 'a' escape 'xy'", 506,
         "The invalid escape character \"xy\" was specified in a LIKE predicate."},
    };
    for (const TErrorCase& c : cases) {
        EXPECT_EQ(Error(QString::fromUtf8(c.Sql)), QString::fromUtf8(c.Message)) << c.Sql;
        EXPECT_EQ(ErrorNumber(QString::fromUtf8(c.Sql)), c.Number) << c.Sql;
    }
}

// Each input may be rejected only by an EDataError carrying a non-empty message. Any other
// exception escapes the try and fails the test.
TEST_F(QueryTest, MalformedTextGivesErrorsNeverCrashes) {
    const char* const inputs[] = {
        "(",
        ")",
        "select",
        "select (",
        "select 1 +",
        "select * from",
        "select * from [open",
        "select \"open",
        "/* open comment",
        "select N'",
        "insert",
        "insert into",
        "update x",
        "delete from",
        "create table",
        "create table t (",
        "create table t (a)",
        "create table t (a int,",
        "declare",
        "declare @",
        "set",
        "set @x",
        "exec",
        "if",
        "if 1 = 1",
        "begin",
        "begin end",
        "case when",
        "select case end",
        "select cast(1 as",
        "select convert(",
        "select 1 where 1 between 2",
        "select * from t where a in (",
        "select ?",
        "select @@nothing",
        "select 0x",
        "select 1e",
        "select $",
        "select 1 ! 2",
        "create procedure",
        "create procedure p @a",
        "exec sp_executesql",
        "select top",
        "select * from (select 1)",
        "select a.* from",
        ";;;",
        "select 'a' collate",
    };
    for (const char* input : inputs) {
        try {
            Exec(QString::fromUtf8(input));
        } catch (const EDataError& error) {
            EXPECT_FALSE(error.Message().isEmpty()) << input;
        }
    }
    // After all the broken inputs, the session still answers and the table still holds its four
    // rows.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from Production.Product")), Utf8({"4"}));
}

// Only the start of the message is fixed, so the text after the prefix can name the construct
// without being pinned here.
TEST_F(QueryTest, UnsupportedConstructsNameThemselves) {
    for (const char* sql : {"select * from Production.Product p cross apply (select 1 as x) a",
                            "create index IX on Production.Product (Name) include (ListPrice)",
                            "declare @t table (n int)"}) {
        const QString message = Error(QString::fromUtf8(sql));
        EXPECT_TRUE(message.startsWith(QStringLiteral("The embedded server does not support")))
            << sql << " → " << message.toStdString();
    }
}

} // namespace
} // namespace Digest::Testing
