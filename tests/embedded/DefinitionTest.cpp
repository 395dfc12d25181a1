#include "EmbeddedFixture.h"

namespace Digest::Testing {
namespace {

using DefinitionTest = TEmbeddedFixture;

// The table texts the library sends, exactly as it sends them.
const char* const GeneratorTable =
    " CREATE TABLE [dbo].[Generator](    [NMValue] [varchar](20) COLLATE Cyrillic_General_CI_AS "
    "NOT NULL,   [CDValue] [int] NULL )";
const char* const DataStorageTable =
    "CREATE TABLE [dbo].[DataStorage] (  [CDData] [int] IDENTITY (1, 1) NOT NULL ,  [CDDataType] "
    "[int] NULL ,  [CDOper] [int] NULL ,  [Name] [nvarchar] (255) COLLATE Cyrillic_General_CI_AS "
    "NOT NULL ,  [Description] [nvarchar] (255) COLLATE Cyrillic_General_CI_AS NULL ,  [Data] "
    "[image] NULL) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]";
const char* const DataParamsTable =
    "CREATE TABLE [dbo].[DataParams] (  [CDDataParam] [int] IDENTITY (1, 1) NOT NULL ,  "
    "[CDData] [int] NOT NULL ,  [ParamName] [nvarchar] (255) COLLATE Cyrillic_General_CI_AS NOT "
    "NULL ,  [Param] [image] NULL ,  [Description] [nvarchar] (255) COLLATE "
    "Cyrillic_General_CI_AS NULL) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]";
const char* const DataVocTable =
    " CREATE TABLE [dbo].[DATAVOC](    [NOMER] [int] IDENTITY(1,1) NOT NULL,   [IDNTF] "
    "[nvarchar](50) COLLATE Cyrillic_General_CI_AS NOT NULL,   [NMATR] [nvarchar](50) COLLATE "
    "Cyrillic_General_CI_AS NOT NULL,   [TYPEATTR] [int] NOT NULL CONSTRAINT "
    "[DF_DATAVOC_TYPEATR]  DEFAULT ((0)),  CONSTRAINT [PK_DATAVOC] PRIMARY KEY NONCLUSTERED "
    "([NOMER] ASC) WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY] ) ON [PRIMARY]";

TEST_F(DefinitionTest, LibraryTablesRunAsWritten) {
    for (const char* sql : {GeneratorTable, DataStorageTable, DataParamsTable, DataVocTable})
        EXPECT_EQ(Error(QString::fromUtf8(sql)), QString()) << sql;

    Exec(QStringLiteral("insert into Generator values ('ProductID', 1)"));
    EXPECT_EQ(Rows(QStringLiteral("select CDValue from Generator where NMValue = 'PRODUCTID'")),
              QStringList{QStringLiteral("1")});

    Exec(QStringLiteral("insert into DataVoc (IDNTF, NMATR) values (N'Name', N'Название')"));
    Exec(QStringLiteral("insert into DataVoc (IDNTF, NMATR, TypeAttr) values (N'Production."
                        "Product', N'Продукты', 1)"));
    EXPECT_EQ(Rows(QStringLiteral("select Nomer, IDNTF, NmAtr, TypeAttrNm = CASE TypeAttr  WHEN "
                                  "1 THEN N'Таблица'  ELSE N'Поле' END from DataVoc WITH "
                                  "(NOLOCK)")),
              Utf8({"1|Name|Название|Поле", "2|Production.Product|Продукты|Таблица"}));
    EXPECT_EQ(Rows(QStringLiteral("select * from DataVoc WITH(NOLOCK) where TypeAttr = 0 or "
                                  "TypeAttr is null")),
              Utf8({"1|Name|Название|0"}));

    const QByteArray blob("\x00\x01\xFFsettings", 11);
    Exec(QStringLiteral("insert into DataStorage (CDDataType, CDOper, Name, Data) values (1, 0, "
                        "N'SLProduction.Product', ?); select SCOPE_IDENTITY()"),
         {blob});
    const TRecordBuffer stored = Fetch(QStringLiteral(
        "SELECT * FROM DataStorage WHERE CDOper= 0 AND NAME = 'slproduction.product' and "
        "CDDataType=1"));
    ASSERT_EQ(stored.RowCount(), 1);
    EXPECT_EQ(stored.Value(0, stored.IndexOf(u"Data")).toByteArray(), blob);
    EXPECT_EQ(FieldTypeName(stored.Column(stored.IndexOf(u"Data")).DataType),
              FieldTypeName(ftBlob));
    EXPECT_EQ(FieldTypeName(stored.Column(0).DataType), FieldTypeName(ftAutoInc));
}

TEST_F(DefinitionTest, AlterTableAddsColumns) {
    Exec(QStringLiteral("create table dbo.Item (Id int not null primary key)"));
    Exec(QStringLiteral("insert into Item values (1)"));
    Exec(QStringLiteral("alter table Item add Note nvarchar(20) null, Qty int not null "
                        "constraint DF_Item_Qty default (3)"));
    Exec(QStringLiteral("ALTER TABLE dbo.Item CHECK CONSTRAINT ALL"));
    EXPECT_EQ(Rows(QStringLiteral("select * from Item")), Utf8({"1|NULL|3"}));
    const TRecordBuffer columns = Fetch(QStringLiteral("exec sp_columns Item"));
    EXPECT_EQ(Texts(columns).size(), 3);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table Item add Flag bit not null")), 4901);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table Item add Note int")), 2705);
    EXPECT_EQ(Error(QStringLiteral("alter table Item add constraint CK_Qty check (Qty > 0)")),
              QString());
    EXPECT_EQ(ErrorNumber(QStringLiteral("insert into Item (Id, Qty) values (2, 0)")), 547);
    // A column nothing depends on goes; one a constraint names stays.
    EXPECT_EQ(Error(QStringLiteral("alter table Item drop column Note")), QString());
    EXPECT_EQ(Rows(QStringLiteral("select * from Item")), Utf8({"1|3"}));
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table Item drop column Qty")), 5074);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table Item drop column Nothing")), 4924);
    Exec(QStringLiteral("alter table Item add Extra int null"));
    EXPECT_EQ(Rows(QStringLiteral("select * from Item")), Utf8({"1|3|NULL"}));
}

// ALTER COLUMN converts the values as an UPDATE converts them; a change that fails, or one a
// key, index or default depends on, leaves the table as it was.
TEST_F(DefinitionTest, AlterColumnConvertsTheValues) {
    Exec(QStringLiteral("create table A (Id int primary key, Code varchar(10) not null, Price "
                        "decimal(6, 2) null, Qty smallint null, Note nvarchar(5) null constraint "
                        "DF_A_Note default (N'x'))"));
    Exec(QStringLiteral("insert into A (Id, Code, Price, Qty) values (1, '12', 10.25, 3), (2, "
                        "'7', null, null)"));
    Exec(QStringLiteral("create index IX_A_Code on A (Code)"));
    // Longer text under an index, a finer scale, a wider integer.
    EXPECT_EQ(Error(QStringLiteral("alter table A alter column Code varchar(20) not null")),
              QString());
    EXPECT_EQ(Error(QStringLiteral("alter table A alter column Price decimal(8, 3)")), QString());
    EXPECT_EQ(Error(QStringLiteral("alter table A alter column Qty bigint")), QString());
    Exec(QStringLiteral("insert into A (Id, Code, Price, Qty) values (3, 'abcdefghijklmno', "
                        "1.125, 40000)"));
    EXPECT_EQ(Rows(QStringLiteral("select Id, Code, Price, Qty from A order by Id")),
              Utf8({"1|12|10.25|3", "2|7|NULL|NULL", "3|abcdefghijklmno|1.125|40000"}));
    // A value that does not fit or convert, or a NULL for NOT NULL: nothing changes.
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Note nvarchar(1)")), 0);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Note nvarchar(5)")), 0);
    EXPECT_EQ(ErrorNumber(QStringLiteral("update A set Note = N'abcde' where Id = 1")), 0);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Note nvarchar(4)")), 8152);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Qty smallint")), 220);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Qty bigint not null")), 515);
    EXPECT_EQ(Rows(QStringLiteral("select Code, Qty, Note from A where Id < 4 order by Id")),
              Utf8({"12|3|abcde", "7|NULL|x", "abcdefghijklmno|40000|x"}));
    EXPECT_EQ(ErrorNumber(QStringLiteral("insert into A (Id, Code, Qty) values (4, 'd', "
                                         "3000000000)")),
              0);
    Exec(QStringLiteral("delete from A where Id = 4"));
    // Without NOT NULL the column takes NULLs.
    EXPECT_EQ(Error(QStringLiteral("alter table A alter column Code varchar(20)")), QString());
    EXPECT_EQ(Error(QStringLiteral("update A set Code = null where Id = 2")), QString());
    // What a key, an index or a default depends on stays.
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Id bigint")), 5074);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Code nvarchar(20)")), 5074);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Code varchar(5)")), 5074);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Note int")), 5074);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table A alter column Nothing int")), 4924);
    EXPECT_EQ(Error(QStringLiteral("alter table A alter column Note nvarchar(10)")), QString());
    Exec(QStringLiteral("insert into A (Id, Code) values (5, 'e')"));
    EXPECT_EQ(Rows(QStringLiteral("select Note from A where Id = 5")), Utf8({"x"}));
    // Text to numbers, as an UPDATE converts it.
    Exec(QStringLiteral("create table B (V varchar(10)) insert into B values ('12'), (' 7'), "
                        "('x')"));
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table B alter column V int")), 245);
    Exec(QStringLiteral("delete from B where V = 'x'"));
    EXPECT_EQ(Error(QStringLiteral("alter table B alter column V int")), QString());
    EXPECT_EQ(Rows(QStringLiteral("select V + 1 from B order by V")), Utf8({"8", "13"}));
}

// DROP CONSTRAINT takes a foreign key, a check, a default or a key added later away; ADD DEFAULT
// … FOR gives a column a default. The rows stay; a failing statement changes nothing.
TEST_F(DefinitionTest, ConstraintsAreDroppedAndDefaultsAdded) {
    Exec(QStringLiteral("create table P (Id int constraint PK_P primary key) insert into P values "
                        "(1)"));
    Exec(QStringLiteral("create table C (Id int not null, PId int constraint FK_C_P references P "
                        "(Id), Q int constraint CK_C_Q check (Q > 0), R int constraint DF_C_R "
                        "default (5))"));
    Exec(QStringLiteral("alter table C add constraint UQ_C_Id unique (Id) insert into C (Id, PId, "
                        "Q) values (1, 1, 1)"));
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table P drop constraint PK_P")), 3725);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table C drop constraint CK_C_Q, constraint "
                                         "Nothing")),
              3728);
    EXPECT_EQ(ErrorNumber(QStringLiteral("insert into C (Id, PId, Q) values (2, 1, -1)")), 547);
    EXPECT_EQ(Error(QStringLiteral("alter table C drop constraint FK_C_P, CK_C_Q")), QString());
    EXPECT_EQ(Error(QStringLiteral("insert into C (Id, PId, Q) values (2, 9, -1)")), QString());
    EXPECT_EQ(Error(QStringLiteral("alter table C drop DF_C_R")), QString());
    EXPECT_EQ(Error(QStringLiteral("alter table C add constraint DF_C_Q default 7 for Q")),
              QString());
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table C add default 8 for Q")), 1781);
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table C add default 8 for Nothing")), 1752);
    Exec(QStringLiteral("insert into C (Id) values (3)"));
    EXPECT_EQ(Rows(QStringLiteral("select Id, PId, Q, R from C order by Id")),
              Utf8({"1|1|1|5", "2|9|-1|5", "3|NULL|7|NULL"}));
    EXPECT_EQ(ErrorNumber(QStringLiteral("insert into C (Id) values (3)")), 2627);
    EXPECT_EQ(Error(QStringLiteral("alter table C drop constraint UQ_C_Id, DF_C_Q")), QString());
    EXPECT_EQ(Error(QStringLiteral("insert into C (Id) values (3)")), QString());
    EXPECT_EQ(Rows(QStringLiteral("select count(*), count(Q) from C")), Utf8({"4|3"}));
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table C drop constraint Nothing")), 3728);
    EXPECT_EQ(Error(QStringLiteral("alter table C drop constraint if exists Nothing")), QString());
    // A key made with its table is part of SQLite's table: not taken out here.
    EXPECT_EQ(ErrorNumber(QStringLiteral("alter table P drop constraint PK_P")), 40001);
    EXPECT_EQ(ErrorNumber(QStringLiteral("insert into P values (1)")), 2627);
}

TEST_F(DefinitionTest, SettingsStatementsRunAsTheLibrarySendsThem) {
    Exec(QString::fromUtf8(DataStorageTable));
    const QString where = QStringLiteral("WHERE CDOper= 0 AND NAME = 'SLX' and CDDataType=1");
    const QString deleteBoth = QStringLiteral("DELETE FROM DataParams  where CDData in (select "
                                              "CDData from DataStorage ") +
                               where + QStringLiteral(");\r\nDELETE FROM DataStorage ") + where;
    // Without DataParams the first statement fails and nothing is deleted.
    Exec(QStringLiteral("insert into DataStorage (CDDataType, CDOper, Name) values (1, 0, 'SLX')"));
    EXPECT_EQ(Error(deleteBoth), QStringLiteral("Invalid object name 'DataParams'."));
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM DataStorage ") + where), Utf8({"1"}));
    Exec(QString::fromUtf8(DataParamsTable));
    Exec(QStringLiteral("insert into DataParams (CDData, ParamName) values (1, N'Fields')"));
    Exec(deleteBoth);
    EXPECT_EQ(Rows(QStringLiteral("select (select count(*) from DataStorage), (select count(*) "
                                  "from DataParams)")),
              Utf8({"0|0"}));
}

TEST_F(DefinitionTest, ColumnTypesAreReportedAsSqlServerDeclaresThem) {
    Exec(QStringLiteral(
        "create table dbo.Kinds (a int identity(10, 1) primary key, b smallint not null, c "
        "tinyint, d bigint, e bit, f decimal(8, 2), g numeric(20, 4), h money, i float, j real, "
        "k datetime, l smalldatetime, m date, n time, o char(3), p varchar(7), q nchar(2), r "
        "nvarchar(50), s varchar(max), t nvarchar(max), u text, v ntext, w image, x "
        "varbinary(16), y varbinary(max), z uniqueidentifier)"));
    const TRecordBuffer buffer = Fetch(QStringLiteral("select * from Kinds"));
    struct TExpected {
        TFieldType Type;
        int Size;
    };
    const TExpected expected[] = {
        {ftAutoInc, 0},       {ftSmallint, 0},    {ftByte, 0},      {ftLargeint, 0},
        {ftBoolean, 0},       {ftBCD, 0},         {ftFMTBcd, 0},    {ftBCD, 0},
        {ftFloat, 0},         {ftFloat, 0},       {ftDateTime, 0},  {ftDateTime, 0},
        {ftDate, 0},          {ftTime, 0},        {ftFixedChar, 3}, {ftString, 7},
        {ftFixedWideChar, 2}, {ftWideString, 50}, {ftMemo, 0},      {ftWideMemo, 0},
        {ftMemo, 0},          {ftWideMemo, 0},    {ftBlob, 0},      {ftVarBytes, 16},
        {ftBlob, 0},          {ftGuid, 38},
    };
    ASSERT_EQ(buffer.ColumnCount(), int(std::size(expected)));
    for (int i = 0; i < buffer.ColumnCount(); ++i) {
        EXPECT_EQ(FieldTypeName(buffer.Column(i).DataType), FieldTypeName(expected[i].Type))
            << buffer.Column(i).Name.toStdString();
        EXPECT_EQ(buffer.Column(i).Size, expected[i].Size) << buffer.Column(i).Name.toStdString();
    }
    EXPECT_TRUE(buffer.Column(1).Required);
    EXPECT_FALSE(buffer.Column(2).Required);
    EXPECT_EQ(buffer.Column(5).Precision, 8);
    EXPECT_EQ(buffer.Column(5).Scale, 2);

    Exec(QStringLiteral(
        "insert into Kinds (b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, "
        "y, z) values (1, 2, 3000000000, 1, 12.345, 1.5, 9.99, 0.5, 2.5, '2003-02-01 10:20:30', "
        "'2003-02-01 10:20:40', '2003-02-01', '10:20:30', 'ab', 'abc', N'щ', N'Юникод', 'long', "
        "N'длинный', 'text', N'нтекст', 0x0102, 0x03, 0x04, "
        "'6F9619FF-8B86-D011-B42D-00C04FC964FF')"));
    EXPECT_EQ(Rows(QStringLiteral("select * from Kinds")),
              Utf8({"10|1|2|3000000000|True|12.35|1.5|9.99|0.5|2.5|01.02.2003 10:20:30|"
                    "01.02.2003 10:21:00|01.02.2003|10:20:30|ab |abc|щ |Юникод|long|длинный|text|"
                    "нтекст|0102|03|04|{6F9619FF-8B86-D011-B42D-00C04FC964FF}"}));
}

TEST_F(DefinitionTest, ConstraintsAndDefaultsAreKept) {
    Exec(QStringLiteral(
        "CREATE TABLE dbo.Parent (Id int NOT NULL CONSTRAINT PK_Parent PRIMARY KEY, Code "
        "nvarchar(10) NOT NULL CONSTRAINT UQ_Parent_Code UNIQUE, Qty int NOT NULL DEFAULT (5) "
        "CHECK (Qty >= 0), Created datetime NULL CONSTRAINT DF_Parent_Created DEFAULT "
        "(getdate()), Guid uniqueidentifier NOT NULL DEFAULT newid())"));
    Exec(QStringLiteral("CREATE UNIQUE NONCLUSTERED INDEX IX_Parent_Qty ON dbo.Parent (Qty DESC) "
                        "WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]"));
    Exec(QStringLiteral("insert into Parent (Id, Code) values (1, N'a')"));
    EXPECT_EQ(Rows(QStringLiteral("select Qty, case when Created is null then 0 else 1 end, "
                                  "len(cast(Guid as varchar(40))) from Parent")),
              Utf8({"5|1|36"}));
    EXPECT_EQ(ErrorNumber(QStringLiteral("CREATE TABLE Parent (X int)")), 2714);
    EXPECT_EQ(Error(QStringLiteral("CREATE TABLE Parent (X int)")),
              QStringLiteral("There is already an object named 'Parent' in the database."));
    EXPECT_EQ(ErrorNumber(QStringLiteral("create table Two (a int identity, b int identity)")),
              2744);
    EXPECT_EQ(Error(QStringLiteral("drop table Nothing")),
              QStringLiteral("Cannot drop the table 'Nothing', because it does not exist or you "
                             "do not have permission."));
    Exec(QStringLiteral("drop table Parent"));
    EXPECT_EQ(ErrorNumber(QStringLiteral("select * from Parent")), 208);
    Exec(QStringLiteral("create table Parent (Id int)"));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from Parent")), Utf8({"0"}));
}

} // namespace
} // namespace Digest::Testing
