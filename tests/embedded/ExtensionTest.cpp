// The engine's database files in the sqlite3 shell, with and without the loadable extension.
#include "EmbeddedFixture.h"

#include <QProcess>
#include <QStandardPaths>

namespace Digest::Testing {
namespace {

using ExtensionTest = TEmbeddedFixture;

struct TShellRun {
    QString Output;
    int ExitCode = -1;
};

TShellRun Sqlite3(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("sqlite3"), arguments);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    return {QString::fromUtf8(process.readAll()), process.exitCode()};
}

TEST_F(ExtensionTest, TheSqliteShellOrdersTextAfterLoadingTheExtension) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "no sqlite3 shell on this machine";
    Exec(QStringLiteral("create table Names (Name nvarchar(20) not null) insert into Names "
                        "values (N'b'), (N'A'), (N'в'), (N'Б'), (N'a')"));
    m_session.reset();
    const QString query =
        QStringLiteral("select group_concat(Name, ',') from (select Name from Names order by "
                       "Name, Name collate binary); select count(*) from Names where Name = 'B' "
                       "or Name like 'б%';");

    const TShellRun plain = Sqlite3({m_path, query});
    EXPECT_NE(plain.ExitCode, 0);
    EXPECT_TRUE(plain.Output.contains(QStringLiteral("no such collation sequence: DIGEST_WS")))
        << plain.Output.toStdString();

    const TShellRun loaded = Sqlite3(
        {QStringLiteral("-cmd"), QStringLiteral(".load ") + QStringLiteral(DIGEST_SQLITE_EXTENSION),
         m_path, query});
    EXPECT_EQ(loaded.ExitCode, 0) << loaded.Output.toStdString();
    EXPECT_EQ(loaded.Output, QStringLiteral("A,a,b,Б,в\n2\n"));
}

// Money is stored as an integer of ten-thousandths: SQLite's own sum of it is exact, and
// decimal_text writes it as the number it is.
TEST_F(ExtensionTest, TheSqliteShellSumsMoneyExactly) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "no sqlite3 shell on this machine";
    Exec(QStringLiteral("create table Prices (Price money not null) insert into Prices values "
                        "(922337203685.4775), (0.0001), (0.1), (0.2)"));
    m_session.reset();
    const TShellRun loaded = Sqlite3(
        {QStringLiteral("-cmd"), QStringLiteral(".load ") + QStringLiteral(DIGEST_SQLITE_EXTENSION),
         m_path, QStringLiteral("select decimal_text(sum(Price), 4) from Prices;")});
    EXPECT_EQ(loaded.ExitCode, 0) << loaded.Output.toStdString();
    EXPECT_EQ(loaded.Output, QStringLiteral("922337203685.7776\n"));
}

} // namespace
} // namespace Digest::Testing
