// Mapping of ADO connection strings to ODBC ones, and keeping passwords out of messages.
#include "odbc/OdbcConnectInfo.h"

#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Digest;

namespace {

// Parses the ADO text and maps it. FromAdo reports what it refuses by throwing EDataError, as
// later tests expect.
TOdbcConnectInfo Map(const char* ado) {
    return TOdbcConnectInfo::FromAdo(TConnectionString(QString::fromUtf8(ado)));
}

} // namespace

TEST(OdbcConnectInfo, MapsAdoStringsToOdbcOnes) {
    // Settings appended after every FreeTDS string, unless the ADO string names its own language.
    // Strings mapped to a DSN get none of them.
    const QString tail = QStringLiteral(";Language=us_english;TDS_Version=7.3;ClientCharset=UTF-8");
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
        // Integrated security is Kerberos, which needs the server's host name, not an address.
        {"Provider=SQLOLEDB.1;Data Source=(local);Integrated Security=SSPI",
         QStringLiteral("Driver=FreeTDS;Server=%1;Trusted_Connection=Yes")
                 .arg(QSysInfo::machineHostName()) +
             tail},
        // A domain login asks for FreeTDS's NTLM, with or without integrated security.
        {"Provider=SQLOLEDB.1;Data Source=db1;Integrated Security=SSPI;User ID=CORP\\ann;"
         "Password=pw",
         QStringLiteral("Driver=FreeTDS;Server=db1;UID=CORP\\ann;PWD=pw") + tail},
        {"Provider=SQLOLEDB.1;Data Source=db1;User ID=CORP\\ann;Password=pw",
         QStringLiteral("Driver=FreeTDS;Server=db1;UID=CORP\\ann;PWD=pw") + tail},
        // The caller's language instead of the default.
        {"Provider=SQLOLEDB.1;Data Source=db1;Current Language=Deutsch",
         QStringLiteral("Driver=FreeTDS;Server=db1;Language=Deutsch;TDS_Version=7.3;"
                        "ClientCharset=UTF-8")},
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
    // The failure output names the ADO input, so the failing case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(Map(c.Ado).Text, c.Odbc) << c.Ado;
}

// A data source that names a server of freetds.conf is passed as that section; with a port or
// an instance, or a name no section has, it is a host.
TEST(OdbcConnectInfo, NamesFreeTdsSectionsByServername) {
    // The conf file has a global section and one named server. FREETDSCONF points at it for the
    // test and is restored at the end.
    QTemporaryDir folder;
    const QString conf = folder.filePath(QStringLiteral("freetds.conf"));
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[global]\ntds version = 7.3\n[Sales Box]\nhost = 10.1.2.3\nport = 1444\n");
    file.close();
    const QByteArray saved = qgetenv("FREETDSCONF");
    qputenv("FREETDSCONF", conf.toLocal8Bit());
    const QString tail = QStringLiteral(";Language=us_english;TDS_Version=7.3;ClientCharset=UTF-8");
    // Matching the section name ignores case: sales box finds Sales Box and is passed as
    // Servername.
    EXPECT_EQ(Map("Provider=SQLOLEDB.1;Data Source=sales box;User ID=ann;Password=pw").Text,
              QStringLiteral("Driver=FreeTDS;Servername=sales box;UID=ann;PWD=pw") + tail);
    // With a port, the same name is a host again.
    EXPECT_EQ(Map("Provider=SQLOLEDB.1;Data Source=Sales Box,1433").Text,
              QStringLiteral("Driver=FreeTDS;Server=Sales Box;Port=1433") + tail);
    // global heads the defaults section, not a server, so it maps to a host.
    EXPECT_EQ(Map("Provider=SQLOLEDB.1;Data Source=global").Text,
              QStringLiteral("Driver=FreeTDS;Server=global") + tail);
    // The assertion above returns before the variable is changed, so reaching here is the only
    // case that needs restoring.
    if (saved.isNull())
        qunsetenv("FREETDSCONF");
    else
        qputenv("FREETDSCONF", saved);
}

// A braced value ends at "};", so a password holding it cannot be passed. The error names FreeTDS
// but not the text after the cut.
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
    // With no timeout given, 15 is used. Both key spellings are read, 0 is kept as given, and a
    // non-number is refused.
    EXPECT_EQ(Map("Provider=SQLOLEDB.1;Data Source=db1").ConnectTimeout, 15);
    EXPECT_EQ(Map("Provider=SQLOLEDB.1;Data Source=db1;Connect Timeout=3").ConnectTimeout, 3);
    EXPECT_EQ(Map("Data Source=Sales;Connection Timeout=0").ConnectTimeout, 0);
    EXPECT_THROW(Map("Provider=SQLOLEDB.1;Data Source=db1;Connect Timeout=soon"), EDataError);
}

// Refused: the embedded data source, a non-SQL Server provider, a string with no Data Source, and
// a port that is not a number.
TEST(OdbcConnectInfo, RefusesStringsForOtherDrivers) {
    for (const char* ado :
         {"Data Source=(embedded);Initial Catalog=AdventureWorks",
          "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb",
          "Provider=SQLOLEDB.1;Initial Catalog=Sales", "Provider=SQLOLEDB.1;Data Source=db1,port"})
        EXPECT_THROW(Map(ado), EDataError) << ado;
}

TEST(OdbcConnectInfo, ScrubsEveryFormOfThePassword) {
    const auto info = Map("Provider=SQLOLEDB.1;Data Source=db1;User ID=ann;Password=\"x}y;z\"");
    // The password is replaced as given and in its braced form with doubled closing braces, braces
    // included, by eight asterisks each.
    EXPECT_EQ(info.Scrub(QStringLiteral("login ann with x}y;z failed, string PWD={x}}y;z}")),
              QStringLiteral("login ann with ******** failed, string PWD=********"));
    // The plain braced form is scrubbed up to its closing "};", so the key after it stays
    // readable.
    EXPECT_EQ(info.Scrub(QStringLiteral("string PWD={x}y;z};TDS_Version=7.3")),
              QStringLiteral("string PWD=********;TDS_Version=7.3"));
    // A password found inside Extended Properties is scrubbed as well.
    const auto odbc = Map("Provider=MSDASQL.1;Extended Properties=\"DSN=Sales;PWD={top secret}\"");
    EXPECT_EQ(odbc.Scrub(QStringLiteral("bad top secret")), QStringLiteral("bad ********"));
}
