// The classic sample databases' install scripts, written by others for SQL Server, load unchanged
// and their views and procedures answer.
#include "EmbeddedFixture.h"
#include "data/ScriptBatches.h"

#include <QFile>

namespace Digest::Testing {
namespace {

class SampleDatabasesTest : public TEmbeddedFixture {
protected:
    /// Runs a script batch by batch as digest-sqlcmd -i does; the batches that reported an
    /// error, with their first line and the errors.
    QStringList RunScript(const char* name) {
        QFile file(QStringLiteral(DIGEST_SAMPLES_DIR "/") + QString::fromLatin1(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        QStringList failures;
        for (const TScriptBatch& batch : SplitScriptBatches(QString::fromUtf8(file.readAll()))) {
            if (batch.Text.trimmed().isEmpty())
                continue;
            QStringList errors;
            for (const QString& line : Transcript(batch.Text))
                if (line.startsWith(QLatin1StringView("Msg ")))
                    errors.append(line);
            if (!errors.isEmpty())
                failures.append(QStringLiteral("line %1: %2")
                                    .arg(batch.FirstLine)
                                    .arg(errors.join(QStringLiteral(", "))));
        }
        return failures;
    }

    /// Rows per table as "table|count".
    QStringList Counts(const std::vector<const char*>& tables) {
        QStringList counts;
        for (const char* table : tables)
            counts.append(
                QString::fromLatin1(table) + QLatin1Char('|') +
                Rows(QStringLiteral("select count(*) from [%1]").arg(QString::fromLatin1(table)))
                    .value(0));
        return counts;
    }
};

// The counts are the INSERT statements of each table in the script.
TEST_F(SampleDatabasesTest, NorthwindLoadsAndAnswers) {
    EXPECT_EQ(RunScript("instnwnd.sql"), QStringList());
    EXPECT_EQ(Counts({"Categories", "Customers", "Employees", "EmployeeTerritories",
                      "Order Details", "Orders", "Products", "Region", "Shippers", "Suppliers",
                      "Territories", "CustomerCustomerDemo", "CustomerDemographics"}),
              Utf8({"Categories|8", "Customers|91", "Employees|9", "EmployeeTerritories|49",
                    "Order Details|2155", "Orders|830", "Products|77", "Region|4", "Shippers|3",
                    "Suppliers|29", "Territories|53", "CustomerCustomerDemo|0",
                    "CustomerDemographics|0"}));
    // Order 10248: three lines, as the script inserts them.
    EXPECT_EQ(Rows(QStringLiteral("exec CustOrdersDetail 10248")),
              Utf8({"Queso Cabrales|14|12|0|168", "Singaporean Hokkien Fried Mee|9.8|10|0|98",
                    "Mozzarella di Giovanni|34.8|5|0|174"}));
    const QStringList expensive = Rows(QStringLiteral("exec [Ten Most Expensive Products]"));
    ASSERT_EQ(expensive.size(), 10);
    EXPECT_EQ(expensive.front(), QStringLiteral("Côte de Blaye|263.5"));
    EXPECT_EQ(expensive.back(), QStringLiteral("Rössle Sauerkraut|45.6"));
    // SET ROWCOUNT inside the procedure ended with it.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from Products")), Utf8({"77"}));
    const QStringList seafood = Rows(QStringLiteral("exec SalesByCategory 'Seafood'"));
    EXPECT_EQ(seafood.size(), 12);
    // Every view reads, views over views and joins in parentheses among them.
    EXPECT_EQ(Counts({"Alphabetical list of products", "Current Product List",
                      "Products Above Average Price", "Customer and Suppliers by City",
                      "Quarterly Orders", "Summary of Sales by Year", "Summary of Sales by Quarter",
                      "Sales Totals by Amount", "Category Sales for 1997", "Product Sales for 1997",
                      "Sales by Category", "Order Details Extended", "Order Subtotals", "Invoices",
                      "Orders Qry", "Products by Category"}),
              Utf8({"Alphabetical list of products|69", "Current Product List|69",
                    "Products Above Average Price|25", "Customer and Suppliers by City|120",
                    "Quarterly Orders|86", "Summary of Sales by Year|809",
                    "Summary of Sales by Quarter|809", "Sales Totals by Amount|66",
                    "Category Sales for 1997|8", "Product Sales for 1997|77",
                    "Sales by Category|77", "Order Details Extended|2155", "Order Subtotals|830",
                    "Invoices|2155", "Orders Qry|830", "Products by Category|69"}));
    // Each line's price is rounded to money from real arithmetic, as on SQL Server.
    EXPECT_EQ(Rows(QStringLiteral("select sum(Subtotal) from [Order Subtotals]")),
              Utf8({"1265793.03"}));
    // Customers sort as SQL Server sorts words: B's Beverages among the Bs.
    EXPECT_EQ(
        Rows(QStringLiteral("select CompanyName from Customers where CompanyName like "
                            "'B%' order by CompanyName")),
        Utf8({"Berglunds snabbköp", "Blauer See Delikatessen", "Blondesddsl père et fils",
              "Bólido Comidas preparadas", "Bon app'", "Bottom-Dollar Markets", "B's Beverages"}));
}

// The script as published: it makes the database pubs beside the fixture's and moves to it.
TEST_F(SampleDatabasesTest, PubsLoadsAndAnswers) {
    EXPECT_EQ(RunScript("instpubs.sql"), QStringList());
    EXPECT_EQ(Rows(QStringLiteral("use pubs select db_name()")), Utf8({"pubs"}));
    EXPECT_EQ(
        Counts({"authors", "discounts", "employee", "jobs", "pub_info", "publishers", "roysched",
                "sales", "stores", "titleauthor", "titles"}),
        Utf8({"authors|23", "discounts|3", "employee|43", "jobs|14", "pub_info|8", "publishers|8",
              "roysched|86", "sales|21", "stores|6", "titleauthor|25", "titles|18"}));
    EXPECT_EQ(Rows(QStringLiteral("exec byroyalty 40")),
              Utf8({"213-46-8915", "267-41-2394", "672-71-3249"}));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from titleview")), Utf8({"25"}));
    // Average prices per publisher, then over all of them.
    const QStringList q1 = Rows(QStringLiteral("exec reptq1"));
    ASSERT_EQ(q1.size(), 4);
    EXPECT_EQ(q1.mid(0, 3), Utf8({"0736|9.784", "0877|15.41", "1389|18.976"}));
    EXPECT_TRUE(q1.back().startsWith(QLatin1StringView("ALL|14.766")));
    // Types within publishers, a total per publisher, then the grand total.
    const QStringList q2 = Rows(QStringLiteral("exec reptq2"));
    ASSERT_EQ(q2.size(), 12);
    EXPECT_EQ(q2.mid(8), Utf8({"ALL|0736|5657", "ALL|0877|7369", "ALL|1389|4988", "ALL|ALL|6090"}));
    EXPECT_EQ(Rows(QStringLiteral("exec reptq3 $0, $20, 'business'")).last(),
              QStringLiteral("ALL|ALL|9"));
    // The trigger refuses a level outside the job's range and undoes the insert.
    EXPECT_EQ(Transcript(QStringLiteral("insert employee values ('PMA42629M', 'Paul', 'M', "
                                        "'Ames', 5, 100, '0877', '08/27/92')")),
              Utf8({"Msg 50000", "Msg 3609"}));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from employee")), Utf8({"43"}));
}

// The published pubs script with its server administration lines commented out runs in a
// database named pubs made beforehand, as its first batch checks.
TEST_F(SampleDatabasesTest, PubsWithoutAdministrationLoads) {
    EXPECT_EQ(Transcript(QStringLiteral("create database pubs use pubs select db_name()")),
              Utf8({"pubs"}));
    EXPECT_EQ(RunScript("instpubs.embedded.sql"), QStringList());
    EXPECT_EQ(Counts({"authors", "titles", "titleauthor", "roysched", "sales"}),
              Utf8({"authors|23", "titles|18", "titleauthor|25", "roysched|86", "sales|21"}));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from titleview")), Utf8({"25"}));
}

} // namespace
} // namespace Digest::Testing
