#pragma once

#include <QString>

namespace Digest::Testing {

/// The server the database tests run on. By default the embedded one, on a file in the test's
/// folder; with DIGEST_TEST_BACKEND=odbc a digest-server the test program starts once, reached
/// through the ODBC driver (unixODBC + FreeTDS) as a SQL Server is.
bool OnOdbcBackend();

/// The connection string of a new empty database called Name. Embedded: the file Folder/File
/// (Name.db when File is empty). ODBC: a database of the program's digest-server, named after
/// Name and unique in the program (Folder is not used).
QString TestDatabase(const QString& folder, const QString& name, const QString& file = {});

} // namespace Digest::Testing

/// Skips the test on the ODBC backend, saying why (a difference listed in the README).
#define DIGEST_SKIP_ON_ODBC(reason)                                                                \
    if (::Digest::Testing::OnOdbcBackend())                                                        \
    GTEST_SKIP() << (reason)

namespace Digest::Testing {} // namespace Digest::Testing
