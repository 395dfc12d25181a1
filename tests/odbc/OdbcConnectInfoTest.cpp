// Mapping of ADO connection strings to ODBC ones, and keeping passwords out of messages.
#include "odbc/OdbcConnectInfo.h"

#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Digest;

namespace {

TOdbcConnectInfo Map(const char* ado) {
    return TOdbcConnectInfo::FromAdo(TConnectionString(QString::fromUtf8(ado)));
}

} // namespace

TEST(OdbcConnectInfo, MapsAdoStringsToOdbcOnes) {
    const QString tail = QStringLiteral(";TDS_Version=7.3;ClientCharset=UTF-8");
    struct Case {
        const char* Ado;
        QString Odbc;
    };
    const Case cases[] = {
        {"Provider=SQLOLEDB.1;Data Source=db1;Initial Catalog=AdventureWorks;User "
         "ID=sa;Password=pw",
         QStringLiteral("Driver=FreeTDS;Server=db1;Database=AdventureWorks;UID=sa;PWD=pw") + tail},
        {"Provider=SQLOLEDB.1;Data Source=db1,1444;User ID=sa;Password=pw",
         QStringLiteral("Driver=FreeTDS;Server=db1;Port=1444;UID=sa;PWD=pw") + tail},
        {"Provider=SQLOLEDB.1;Data Source=tcp:db1, 1444",
         QStringLiteral("Driver=FreeTDS;Server=db1;Port=1444") + tail},
        {"Provider=MSOLEDBSQL;Data Source=db1\\SQLEXPRESS;Initial Catalog=Sales",
         QStringLiteral("Driver=FreeTDS;Server=db1\\SQLEXPRESS;Database=Sales") + tail},
        {"Provider=SQLNCLI10;Data Source=(local);Initial Catalog=Sales",
         QStringLiteral("Driver=FreeTDS;Server=127.0.0.1;Database=Sales") + tail},
        // The demo's own string: integrated security, no login sent.
        {"Initial Catalog=AdventureWorks;Data Source=db1;Provider=SQLOLEDB.1;Integrated "
         "Security=SSPI;Persist Security Info=False;",
         QStringLiteral(
             "Driver=FreeTDS;Server=db1;Database=AdventureWorks;Trusted_Connection=Yes") +
             tail},
        // Values that could end the value or open another key are braced; FreeTDS takes what
        // is inside the braces as it stands.
        {"Provider=SQLOLEDB.1;Data Source=db1;User ID=ann;Password=\"a;b}c=d\"",
         QStringLiteral("Driver=FreeTDS;Server=db1;UID=ann;PWD={a;b}c=d}") + tail},
        {"Provider=SQLOLEDB.1;Data Source=db1;Application Name=Digest Demo;Workstation ID=pc7",
         QStringLiteral("Driver=FreeTDS;Server=db1;APP=Digest Demo;WSID=pc7") + tail},
        // DSNs: the string named databases are built from, with empty logins left out.
        {"Provider=MSDASQL.1;Password=;Persist Security Info=True;User ID=;Data Source=Sales;",
         QStringLiteral("DSN=Sales")},
        {"Provider=MSDASQL.1;Password=pw;User ID=ann;Data Source=Sales",
         QStringLiteral("DSN=Sales;UID=ann;PWD=pw")},
        {"Data Source=Sales;Initial Catalog=Archive", QStringLiteral("DSN=Sales;Database=Archive")},
        {"Provider=MSDASQL.1;Extended Properties=\"Driver={SQLite3};Database=/tmp/a.db\"",
         QStringLiteral("Driver={SQLite3};Database=/tmp/a.db")},
        {"Provider=MSDASQL.1;User ID=ann;Password=pw;Extended Properties=\"DSN=Sales;UID=bob\"",
         QStringLiteral("DSN=Sales;UID=bob;PWD=pw")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Map(c.Ado).Text, c.Odbc) << c.Ado;
}

TEST(OdbcConnectInfo, RefusesAValueFreeTdsWouldCutWithoutShowingIt) {
    try {
        Map("Provider=SQLOLEDB.1;Data Source=db1;User ID=ann;Password=\"x};secret\"");
        FAIL() << "a password holding '};' was passed on";
    } catch (const EDataError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("FreeTDS")));
        EXPECT_FALSE(error.Message().contains(QStringLiteral("secret")));
    }
}

TEST(OdbcConnectInfo, ReadsTheConnectTimeout) {
    EXPECT_EQ(Map("Provider=SQLOLEDB.1;Data Source=db1").ConnectTimeout, 15);
    EXPECT_EQ(Map("Provider=SQLOLEDB.1;Data Source=db1;Connect Timeout=3").ConnectTimeout, 3);
    EXPECT_EQ(Map("Data Source=Sales;Connection Timeout=0").ConnectTimeout, 0);
    EXPECT_THROW(Map("Provider=SQLOLEDB.1;Data Source=db1;Connect Timeout=soon"), EDataError);
}

TEST(OdbcConnectInfo, RefusesStringsForOtherDrivers) {
    for (const char* ado :
         {"Data Source=(embedded);Initial Catalog=AdventureWorks",
          "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb",
          "Provider=SQLOLEDB.1;Initial Catalog=Sales", "Provider=SQLOLEDB.1;Data Source=db1,port"})
        EXPECT_THROW(Map(ado), EDataError) << ado;
}

TEST(OdbcConnectInfo, ScrubsEveryFormOfThePassword) {
    const auto info = Map("Provider=SQLOLEDB.1;Data Source=db1;User ID=ann;Password=\"x}y;z\"");
    EXPECT_EQ(info.Scrub(QStringLiteral("login ann with x}y;z failed, string PWD={x}}y;z}")),
              QStringLiteral("login ann with ******** failed, string PWD=********"));
    EXPECT_EQ(info.Scrub(QStringLiteral("string PWD={x}y;z};TDS_Version=7.3")),
              QStringLiteral("string PWD=********;TDS_Version=7.3"));
    const auto odbc = Map("Provider=MSDASQL.1;Extended Properties=\"DSN=Sales;PWD={top secret}\"");
    EXPECT_EQ(odbc.Scrub(QStringLiteral("bad top secret")), QStringLiteral("bad ********"));
}
