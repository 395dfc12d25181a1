#include "EmbeddedFixture.h"

namespace Digest::Testing {
namespace {

class QueryTest : public TEmbeddedFixture {
protected:
    void SetUp() override {
        TEmbeddedFixture::SetUp();
        Exec(QStringLiteral(
            "CREATE TABLE Production.Product (ProductID int IDENTITY(1,1) NOT NULL, "
            "Name nvarchar(50) NOT NULL, Color nvarchar(15) NULL, ListPrice money NOT NULL, "
            "SellStartDate datetime NOT NULL, "
            "CONSTRAINT PK_Product_ProductID PRIMARY KEY CLUSTERED (ProductID ASC), "
            "CONSTRAINT AK_Product_Name UNIQUE NONCLUSTERED (Name ASC))"));
        Exec(QStringLiteral(
            "insert into Production.Product (Name, Color, ListPrice, SellStartDate) values "
            "(N'Blade', N'Black', 10.5, '2003-02-01'), (N'Chain', NULL, 20, '2003-03-01'), "
            "(N'Велосипед', N'Red', 0, '2004-01-15 10:30:00')"));
    }
};

TEST_F(QueryTest, SelectsRows) {
    EXPECT_EQ(Rows(QStringLiteral("select ProductID, Name from Production.Product order by 1")),
              (QStringList{QStringLiteral("1|Blade"), QStringLiteral("2|Chain"),
                           QStringLiteral("3|Велосипед")}));
}

} // namespace
} // namespace Digest::Testing
