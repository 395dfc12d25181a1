/*
 * Each test gets its own database: SetUp checks the temporary directory, picks the connection
 * string, then creates and fills the Product and Doc tables through Exec.
 */
#include "OdbcFixture.h"

#include "support/TestBackend.h"

namespace Digest {

// On the ODBC backend this returns the string SetUp stored; otherwise it builds a provider string
// whose %1 becomes the path of test.db inside this test's temporary directory.
QString TOdbcFixture::ConnectionString() const {
    if (Testing::OnOdbcBackend())
        return m_odbcBackendString;
    return QStringLiteral("Provider=MSDASQL.1;Extended Properties=\"Driver=/usr/lib/x86_64-linux-"
                          "gnu/odbc/libsqlite3odbc.so;Database=%1\"")
        .arg(m_dir.filePath(QStringLiteral("test.db")));
}

void TOdbcFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    // This must come before SetConnectionString, because ConnectionString returns this stored
    // string on that backend.
    if (Testing::OnOdbcBackend())
        m_odbcBackendString = Testing::TestDatabase(m_dir.path(), QStringLiteral("odbc"));
    // The rows give the tests their cases: a midnight date (2), NULLs (3), a Cyrillic name and a
    // doubled quote stored as NT'4 (4), a colon inside a code (5).
    m_connection.SetConnectionString(ConnectionString());
    // The driver takes one statement per call.
    for (const char* sql : {
             "create table Product (ProductID integer primary key not null, Name nvarchar(50) not "
             "null, Code varchar(10), Price real, Sold datetime)",
             "insert into Product values (1, 'Bolt M8', 'BK-1', 1.5, '2003-02-01 13:05:09')",
             "insert into Product values (2, 'bolt m10', 'BK-2', 2.25, '2003-02-01 00:00:00')",
             "insert into Product values (3, 'Nut', NULL, NULL, NULL)",
             "insert into Product values (4, 'Гайка', 'NT''4', 0.1, NULL)",
             "insert into Product values (5, 'Washer', 'W:5', 3, NULL)",
             "create table Doc (DocID integer primary key not null, ProductID integer, Title "
             "varchar(50))",
             "insert into Doc values (10, 1, 'Bolt drawing')",
             "insert into Doc values (11, 1, 'Bolt spec')",
             "insert into Doc values (12, 2, 'M10 drawing')",
             "insert into Doc values (13, 4, 'Гайка')",
         })
        Exec(sql);
}

} // namespace Digest
