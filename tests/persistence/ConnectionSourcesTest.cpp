// Where connections come from: the server list of this machine's FreeTDS and ODBC set-up, and
// named database definitions turned into connection strings.
#include "PersistenceFixture.h"
#include "core/DigestError.h"
#include "persistence/DatabaseDefinitions.h"
#include "persistence/ServerDiscovery.h"
#include "persistence/StorageDigest.h"

#include <QDir>
#include <QFile>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

void WriteFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A machine of the test's own: its home, FreeTDS file and ODBC sources.
class ServerList : public ::testing::Test {
protected:
    ServerList()
        : m_home("HOME", m_dir.path().toLocal8Bit())
        , m_freeTds("FREETDSCONF", m_dir.filePath(u"etc/freetds.conf"_s).toLocal8Bit())
        , m_odbcIni("ODBCINI", m_dir.filePath(u"odbc.ini"_s).toLocal8Bit())
        , m_odbcSys("ODBCSYSINI", m_dir.filePath(u"etc"_s).toLocal8Bit()) {}

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        WriteFile(m_dir.filePath(u".freetds.conf"_s), "[Beta]\n\thost = beta.local\n[alpha]\n");
        WriteFile(m_dir.filePath(u"etc/freetds.conf"_s),
                  "; the system's file\n[global]\n\ttds version = 7.4\n"
                  "[Alpha]\n\thost = 10.0.0.1\n#[commented]\n[zeta]\n\tport = 1433\n");
        WriteFile(m_dir.filePath(u"odbc.ini"_s),
                  "[DsnOne]\nDriver = FreeTDS\nServername = zeta\n"
                  "[Lite]\nDriver = SQLite3\nDatabase = /tmp/x.db\n"
                  "[beta]\nDriver = ODBC Driver 18 for SQL Server\nServer = beta.local\n");
        WriteFile(m_dir.filePath(u"etc/odbc.ini"_s), "[SysDsn]\nDriver = FreeTDS\n");
        WriteFile(m_dir.filePath(u"etc/odbcinst.ini"_s), "[FreeTDS]\nDriver = libtdsodbc.so\n");
    }

    QTemporaryDir m_dir;
    TEnvironmentOverride m_home;
    TEnvironmentOverride m_freeTds;
    TEnvironmentOverride m_odbcIni;
    TEnvironmentOverride m_odbcSys;
};

TEST_F(ServerList, MergesFreeTdsAndOdbcSourcesInOrderWithoutDuplicates) {
    QStringList names = {u"left over"_s};
    ASSERT_TRUE(ListSqlServers(names, u"ALPHA"_s));
    EXPECT_EQ(names, (QStringList{u"(embedded)"_s, u"ALPHA"_s, u"beta"_s, u"DsnOne"_s, u"SysDsn"_s,
                                  u"zeta"_s}));

    // The second call gives its own list only.
    WriteFile(m_dir.filePath(u"etc/freetds.conf"_s), "[Gamma]\n");
    QFile::remove(m_dir.filePath(u".freetds.conf"_s));
    ASSERT_TRUE(ListSqlServers(names));
    EXPECT_EQ(names,
              (QStringList{u"(embedded)"_s, u"beta"_s, u"DsnOne"_s, u"Gamma"_s, u"SysDsn"_s}));
}

TEST_F(ServerList, WithNothingConfiguredOnlyTheEmbeddedServerIsThere) {
    for (const QString& file :
         {u".freetds.conf"_s, u"etc/freetds.conf"_s, u"odbc.ini"_s, u"etc/odbc.ini"_s})
        QFile::remove(m_dir.filePath(file));
    QStringList names = {u"x"_s, u"y"_s};
    ASSERT_TRUE(ListSqlServers(names));
    EXPECT_EQ(names, QStringList{u"(embedded)"_s});
}

TEST(FreeTdsConfig, SectionsOtherThanGlobalAreServers) {
    EXPECT_EQ(FreeTdsServers(u"[global]\r\n  [ One ]  \r\nhost=x\n[GLOBAL]\n[]\n;[no]\n[Two]"_s),
              (QStringList{u"One"_s, u"Two"_s}));
}

TEST(DatabaseDefinition, ConnectionStringFollowsTheAliasOrTheDsn) {
    struct Case {
        const char* what;
        TDatabaseDefinition definition;
        QString expected;
    };
    const Case cases[] = {
        {"alias wins over the DSN",
         {u"Sales"_s,
          {{u"USER NAME"_s, u"ivan"_s}, {u"PASSWORD"_s, u"pw"_s}, {u"ODBC DSN"_s, u"dsn"_s}}},
         u"Provider=MSDASQL.1;Password=pw;Persist Security Info=True;User ID=ivan;Data "
         u"Source=Sales;"_s},
        {"the DSN without an alias",
         {{}, {{u"odbc dsn"_s, u"dsn"_s}, {u"user name"_s, u"ivan"_s}}},
         u"Provider=MSDASQL.1;Password=;Persist Security Info=True;User ID=ivan;Data "
         u"Source=dsn;"_s},
        {"nothing given",
         {},
         u"Provider=MSDASQL.1;Password=;Persist Security Info=True;User "
         u"ID=;Data Source=;"_s},
        {"a value cannot add keys",
         {u"A"_s, {{u"PASSWORD"_s, u"x;Data Source=evil"_s}}},
         u"Provider=MSDASQL.1;Password=\"x;Data Source=evil\";Persist Security Info=True;User "
         u"ID=;Data Source=A;"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConnectionStringFromDatabase(c.definition), c.expected);
    }
}

TEST(DatabaseDefinition, DefinitionsComeFromTheUsersConfigurationFile) {
    QTemporaryDir dir;
    TEnvironmentOverride config("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(DatabaseDefinitionsFileName(), dir.path() + u"/digest/databases.ini"_s);
    EXPECT_FALSE(FindDatabaseDefinition(u"Settings"_s));
    WriteFile(DatabaseDefinitionsFileName(),
              "[Other]\nALIAS NAME = wrong\n[settings]\n; a comment\nALIAS NAME =\n"
              "USER NAME = ivan\nPASSWORD = s3cr;et, word\nODBC DSN = NoSuchDsn\n");
    const auto definition = FindDatabaseDefinition(u"Settings"_s);
    ASSERT_TRUE(definition);
    EXPECT_TRUE(definition->AliasName.isEmpty());
    EXPECT_EQ(definition->Param(u"PASSWORD"_s), u"s3cr;et, word"_s);
    EXPECT_EQ(definition->Param(u"ODBC DSN"_s), u"NoSuchDsn"_s);

    // A store built from that name reaches for the DSN; its failure never shows the password.
    try {
        TStorageDigest store(0, nullptr, u"Settings"_s);
        ADD_FAILURE() << "the data source does not exist";
    } catch (const std::exception& e) {
        EXPECT_FALSE(ErrorText(e).contains(u"s3cr"_s)) << ErrorText(e).toStdString();
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(u"s3cr"_s));
    }
}

} // namespace
