#include "EmbeddedFixture.h"

namespace Digest::Testing {
namespace {

/// Products and documents linked by foreign keys, with checks and unique keys.
class ChangeTest : public TEmbeddedFixture {
protected:
    void SetUp() override {
        TEmbeddedFixture::SetUp();
        Exec(QStringLiteral(
            "CREATE TABLE Production.Product (ProductID int IDENTITY(1,1) NOT NULL, Name "
            "nvarchar(50) NOT NULL, SafetyStockLevel smallint NOT NULL, Style nchar(2) NULL, "
            "CONSTRAINT PK_Product_ProductID PRIMARY KEY CLUSTERED (ProductID ASC), "
            "CONSTRAINT CK_Product_SafetyStockLevel CHECK (SafetyStockLevel > 0), "
            "CONSTRAINT CK_Product_Style CHECK (upper(Style) IN ('U', 'M', 'W') OR Style IS "
            "NULL))"));
        Exec(QStringLiteral("CREATE UNIQUE INDEX AK_Product_Name ON Production.Product (Name)"));
        Exec(QStringLiteral(
            "CREATE TABLE Production.ProductDocument (ProductID int NOT NULL, DocumentID int NOT "
            "NULL, CONSTRAINT PK_ProductDocument PRIMARY KEY (ProductID, DocumentID), "
            "CONSTRAINT FK_ProductDocument_Product_ProductID FOREIGN KEY (ProductID) REFERENCES "
            "Production.Product (ProductID))"));
        Exec(QStringLiteral("CREATE TABLE dbo.Plain (Code varchar(5) NOT NULL PRIMARY KEY, Note "
                            "varchar(3) NULL)"));
        Exec(QStringLiteral("insert into Production.Product (Name, SafetyStockLevel, Style) "
                            "values (N'Blade', 10, 'u')"));
    }
};

TEST_F(ChangeTest, InsertUpdateDeleteAndIdentity) {
    EXPECT_EQ(Rows(QStringLiteral("insert into Production.Product (Name, SafetyStockLevel) "
                                  "values (N'Chain', 5); select SCOPE_IDENTITY()")),
              Utf8({"2"}));
    EXPECT_EQ(Rows(QStringLiteral("insert into Plain values ('A', 'x'); select "
                                  "SCOPE_IDENTITY()")),
              Utf8({"NULL"}));
    EXPECT_EQ(Rows(QStringLiteral("select @@IDENTITY")), Utf8({"2"}));

    auto cursor = m_session->Execute(
        QStringLiteral("update Production.Product set SafetyStockLevel = SafetyStockLevel + 1"),
        {});
    EXPECT_FALSE(cursor->HasColumns());
    EXPECT_EQ(cursor->RowsAffected(), 2);

    Exec(QStringLiteral("update Production.Product set Name = Name + N' X' where ProductID = 2"));
    Exec(QStringLiteral("delete from Plain where Code = 'a'"));
    Exec(QStringLiteral("delete Plain"));
    EXPECT_EQ(Rows(QStringLiteral("select Name, SafetyStockLevel, Style from "
                                  "Production.Product order by ProductID")),
              Utf8({"Blade|11|u ", "Chain X|6|NULL"}));
    // Identity values are not reused after a delete.
    Exec(QStringLiteral("delete from Production.Product where ProductID = 2"));
    EXPECT_EQ(Rows(QStringLiteral("insert into Production.Product (Name, SafetyStockLevel) "
                                  "values (N'Pedal', 1) select SCOPE_IDENTITY()")),
              Utf8({"3"}));
}

TEST_F(ChangeTest, ConstraintViolationsGiveSqlServerMessages) {
    Exec(QStringLiteral("insert into Production.ProductDocument values (1, 7)"));
    Exec(QStringLiteral("insert into Plain values ('A', NULL)"));
    struct TErrorCase {
        const char* Sql;
        int Number;
        const char* Message;
    };
    const TErrorCase cases[] = {
        {"insert into Plain values ('a', NULL)", 2627,
         "Violation of PRIMARY KEY constraint 'PK__Plain__"},
        {"insert into Production.Product (Name, SafetyStockLevel) values (N'BLADE', 1)", 2601,
         "Cannot insert duplicate key row in object 'Production.Product' with unique index "
         "'AK_Product_Name'."},
        {"insert into Production.ProductDocument values (1, 7)", 2627,
         "Violation of PRIMARY KEY constraint 'PK_ProductDocument'. Cannot insert duplicate key "
         "in object 'Production.ProductDocument'."},
        {"delete from Production.Product where ProductID = 1", 547,
         "The DELETE statement conflicted with the REFERENCE constraint "
         "\"FK_ProductDocument_Product_ProductID\". The conflict occurred in database \"Test\", "
         "table \"Production.ProductDocument\", column 'ProductID'."},
        {"update Production.ProductDocument set ProductID = 5", 547,
         "The UPDATE statement conflicted with the FOREIGN KEY constraint "
         "\"FK_ProductDocument_Product_ProductID\". The conflict occurred in database \"Test\", "
         "table \"Production.Product\", column 'ProductID'."},
        {"insert into Production.ProductDocument values (9, 1)", 547,
         "The INSERT statement conflicted with the FOREIGN KEY constraint "
         "\"FK_ProductDocument_Product_ProductID\". The conflict occurred in database \"Test\", "
         "table \"Production.Product\", column 'ProductID'."},
        {"insert into Production.Product (Name, SafetyStockLevel) values (N'X', 0)", 547,
         "The INSERT statement conflicted with the CHECK constraint "
         "\"CK_Product_SafetyStockLevel\". The conflict occurred in database \"Test\", table "
         "\"Production.Product\", column 'SafetyStockLevel'."},
        {"update Production.Product set Style = 'Q'", 547,
         "The UPDATE statement conflicted with the CHECK constraint \"CK_Product_Style\". The "
         "conflict occurred in database \"Test\", table \"Production.Product\", column 'Style'."},
        {"insert into Production.Product (SafetyStockLevel) values (3)", 515,
         "Cannot insert the value NULL into column 'Name', table "
         "'Test.Production.Product'; column does not allow nulls. INSERT fails."},
        {"update Plain set Code = NULL", 515,
         "Cannot insert the value NULL into column 'Code', table 'Test.dbo.Plain'; column does "
         "not allow nulls. UPDATE fails."},
        {"insert into Plain values ('B', 'four')", 8152,
         "String or binary data would be truncated."},
        {"insert into Production.Product (ProductID, Name, SafetyStockLevel) values (9, 'x', 1)",
         544,
         "Cannot insert explicit value for identity column in table 'Product' when "
         "IDENTITY_INSERT is set to OFF."},
        {"insert into Plain (Code) values ('C', 'D')", 110, "There are fewer columns"},
        {"insert into Plain (Code, Nope) values ('C', 'D')", 207, "Invalid column name 'Nope'."},
        {"insert into Production.Product (Name, SafetyStockLevel) values (N'Y', 'many')", 245,
         "Conversion failed when converting the varchar value 'many' to data type smallint."},
    };
    for (const TErrorCase& c : cases) {
        const QString sql = QString::fromUtf8(c.Sql);
        EXPECT_TRUE(Error(sql).startsWith(QString::fromUtf8(c.Message)))
            << c.Sql << "\n → " << Error(sql).toStdString();
        EXPECT_EQ(ErrorNumber(sql), c.Number) << c.Sql;
    }
    // Nothing of a failed statement stays.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from Production.Product")), Utf8({"1"}));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from Production.ProductDocument")), Utf8({"1"}));
    EXPECT_EQ(Rows(QStringLiteral("select Style from Production.Product")), Utf8({"u "}));
}

TEST_F(ChangeTest, ConstraintErrorsEndOnlyTheirStatement) {
    auto cursor = m_session->Execute(
        QStringLiteral("select 1 insert into Plain values ('A', NULL), ('A', NULL) select 2 "
                       "select * from Nowhere select 3"),
        {});
    EXPECT_TRUE(cursor->HasColumns());
    EXPECT_THROW(cursor->NextResult(), EDataError); // the duplicate key
    ASSERT_TRUE(cursor->NextResult());              // the batch goes on
    TRecordBuffer two(cursor->Columns());
    cursor->FetchAll(two);
    EXPECT_EQ(Texts(two), Utf8({"2"}));
    EXPECT_THROW(cursor->NextResult(), EDataError); // an unknown table ends the batch
    EXPECT_FALSE(cursor->NextResult());
}

TEST_F(ChangeTest, MultiRowChangesAreAtomic) {
    Exec(QStringLiteral("insert into Plain values ('B', NULL)"));
    EXPECT_EQ(ErrorNumber(QStringLiteral("insert into Plain values ('A', NULL), ('B', NULL)")),
              2627);
    EXPECT_EQ(Rows(QStringLiteral("select Code from Plain")), Utf8({"B"}));
    EXPECT_EQ(ErrorNumber(QStringLiteral(
                  "insert into Plain (Code) select Name from Production.Product union all "
                  "select 'b'")),
              2627);
    EXPECT_EQ(Rows(QStringLiteral("select Code from Plain")), Utf8({"B"}));
}

TEST_F(ChangeTest, KeysCompareCaseInsensitivelyForCyrillic) {
    Exec(QStringLiteral("insert into Production.Product (Name, SafetyStockLevel) values "
                        "(N'Ёлка', 1)"));
    EXPECT_EQ(ErrorNumber(QStringLiteral("insert into Production.Product (Name, "
                                         "SafetyStockLevel) values (N'ёЛКА', 1)")),
              2601);
    EXPECT_EQ(Rows(QStringLiteral("select Name from Production.Product where Name = N'ЁЛКА'")),
              Utf8({"Ёлка"}));
    Exec(QStringLiteral("insert into Production.Product (Name, SafetyStockLevel) values "
                        "(N'абв', 1), (N'Абг', 1), (N'АБа', 1)"));
    EXPECT_EQ(Rows(QStringLiteral("select Name from Production.Product where Name like N'аб%' "
                                  "order by Name")),
              Utf8({"АБа", "абв", "Абг"}));
}

TEST_F(ChangeTest, ConnectionsShareOneFile) {
    auto other = Connect();
    auto cursor = other->Execute(QStringLiteral("insert into Plain values ('Z', NULL)"), {});
    EXPECT_EQ(Rows(QStringLiteral("select Code from Plain")), Utf8({"Z"}));
    other->Execute(QStringLiteral("create table Later (x int)"), {});
    Exec(QStringLiteral("insert into Later values (1)"));
    EXPECT_EQ(Rows(QStringLiteral("select x from Later")), Utf8({"1"}));
}

} // namespace
} // namespace Digest::Testing
