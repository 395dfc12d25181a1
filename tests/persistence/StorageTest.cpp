// The settings store: its tables made once per database, records addressed by operator, name and
// data type with every value bound, saves that update the first matching row, deletes with the
// record's parameters.
#include "PersistenceFixture.h"
#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"
#include "persistence/StorageDigest.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

// Adds one connection on the fixture's database for the stores under test. Counts and direct
// statements go through the fixture's own fresh connections.
class StorageTest : public PersistenceFixture {
protected:
    void SetUp() override {
        PersistenceFixture::SetUp();
        m_connection.SetConnectionString(m_connectionString);
    }

    // The buffer is left positioned at its end, so a store that reads only from the current
    // position would save nothing.
    static bool Save(TStorageBase& store, const QString& name, const QByteArray& data) {
        QByteArray bytes = data;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        // The whole content counts, wherever the stream stands.
        buffer.seek(buffer.size());
        return store.SaveData(name, buffer, u"описание"_s);
    }

    // A failed load gives nullopt. A successful one must also rewind the buffer to 0.
    static std::optional<QByteArray> Load(TStorageBase& store, const QString& name) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        if (!store.LoadData(name, buffer))
            return std::nullopt;
        EXPECT_EQ(buffer.pos(), 0);
        return buffer.data();
    }

    // Counts user tables of that name, so the answer is 0 or 1.
    int TableCount(const QString& name) const {
        return Rows(u"select count(*) from sysobjects where id = object_id(N'"_s + name +
                    u"') and OBJECTPROPERTY(id, N'IsUserTable') = 1"_s)[0][0]
            .toInt();
    }

    TConnection m_connection;
};

TEST_F(StorageTest, TablesAreMadeOncePerDatabase) {
    ASSERT_EQ(TableCount(u"DataStorage"_s), 0);
    {
        // A store given a connection does not own it. A digest store reports data type 6, and a
        // base store reports 0.
        TStorageDigest store(0, &m_connection);
        EXPECT_FALSE(store.OwnsConnection());
        EXPECT_EQ(store.DataType(), 6);
    }
    EXPECT_EQ(TableCount(u"DataStorage"_s), 1);
    EXPECT_EQ(TableCount(u"DataParams"_s), 1);

    // The second store of this database looks no more: tables dropped now stay missing.
    Exec(u"drop table DataParams drop table DataStorage"_s);
    {
        TStorageBase store(0, &m_connection);
        EXPECT_EQ(store.DataType(), 0);
        EXPECT_FALSE(Save(store, u"x"_s, "1"));
    }
    EXPECT_EQ(TableCount(u"DataStorage"_s), 0);

    // Another database of the same process gets its tables: the check is per database.
    QTemporaryDir other;
    TConnection otherConnection;
    otherConnection.SetConnectionString(u"Data Source=(embedded);AttachDbFilename="_s +
                                        other.filePath(u"other.db"_s));
    {
        TStorageDigest store(1, &otherConnection);
        EXPECT_TRUE(Save(store, u"x"_s, "1"));
        EXPECT_EQ(Load(store, u"x"_s), QByteArray("1"));
    }
    // A store with a connection of its own, from the connection string.
    TStorageDigest own(1, nullptr, {},
                       u"Data Source=(embedded);AttachDbFilename="_s +
                           other.filePath(u"other.db"_s));
    EXPECT_TRUE(own.OwnsConnection());
    EXPECT_EQ(Load(own, u"x"_s), QByteArray("1"));
}

TEST_F(StorageTest, DataParamsComesOnlyWithANewDataStorage) {
    // Only DataStorage exists beforehand, made from the store's own statement text, and the store
    // does not add DataParams.
    Exec(TStorageBase::DataStorageTableText);
    TStorageDigest store(0, &m_connection);
    EXPECT_EQ(TableCount(u"DataParams"_s), 0);
    ASSERT_TRUE(Save(store, u"x"_s, "abc"));
    // Its first statement fails; the transaction leaves the record in place.
    EXPECT_FALSE(store.DeleteData(u"x"_s));
    EXPECT_EQ(Load(store, u"x"_s), QByteArray("abc"));
}

TEST_F(StorageTest, SavingUpdatesTheFirstMatchingRowWithTheWholeContent) {
    TStorageDigest store(3, &m_connection);
    EXPECT_EQ(Load(store, u"SLProduct"_s), std::nullopt);
    // A 5000-byte value followed by a short one with an embedded zero byte. The row must hold
    // exactly the short value, not a longer value partly overwritten.
    const QByteArray longer(5000, 'L');
    ASSERT_TRUE(Save(store, u"SLProduct"_s, longer));
    ASSERT_TRUE(Save(store, u"SLProduct"_s, "short\0bytes"_ba));
    const auto rows =
        Rows(u"select CDData, CDDataType, CDOper, Name, Description, Data from DataStorage"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 1) << "the identity stays";
    EXPECT_EQ(rows[0][1].toInt(), 6);
    EXPECT_EQ(rows[0][2].toInt(), 3);
    EXPECT_EQ(rows[0][3].toString(), u"SLProduct"_s);
    EXPECT_EQ(rows[0][4].toString(), u"описание"_s);
    EXPECT_EQ(rows[0][5].toByteArray(), "short\0bytes"_ba);
    // The lower-case name finds the same row.
    EXPECT_EQ(Load(store, u"slproduct"_s), "short\0bytes"_ba) << "names compare as the server does";

    // Rows of the same address made by others: the first one is the record.
    Exec(u"insert into DataStorage (CDDataType, CDOper, Name, Data) values (6, 3, N'Twin', "
         u"0x01) insert into DataStorage (CDDataType, CDOper, Name, Data) values (6, 3, "
         u"N'Twin', 0x02)"_s);
    EXPECT_EQ(Load(store, u"Twin"_s), QByteArray("\x01"));
    ASSERT_TRUE(Save(store, u"Twin"_s, "\x03"));
    const auto twins = Rows(u"select Data from DataStorage where Name = N'Twin' order by CDData"_s);
    ASSERT_EQ(twins.size(), 2);
    EXPECT_EQ(twins[0][0].toByteArray(), QByteArray("\x03"));
    EXPECT_EQ(twins[1][0].toByteArray(), QByteArray("\x02"));
}

TEST_F(StorageTest, RecordsAreAddressedByOperatorNameAndDataType) {
    TStorageDigest digestStore(0, &m_connection);
    // Same name and operator, different data type. A third store differs only in operator. The
    // three never see each other's rows.
    TStorageBase baseStore(0, &m_connection);
    TStorageDigest otherOperator(1, &m_connection);
    ASSERT_TRUE(Save(digestStore, u"Same"_s, "six"));
    ASSERT_TRUE(Save(baseStore, u"Same"_s, "zero"));
    EXPECT_EQ(Load(digestStore, u"Same"_s), QByteArray("six"));
    EXPECT_EQ(Load(baseStore, u"Same"_s), QByteArray("zero"));
    EXPECT_EQ(Load(otherOperator, u"Same"_s), std::nullopt);
    EXPECT_TRUE(baseStore.DeleteData(u"Same"_s));
    EXPECT_EQ(Load(baseStore, u"Same"_s), std::nullopt);
    EXPECT_EQ(Load(digestStore, u"Same"_s), QByteArray("six"));
}

TEST_F(StorageTest, NamesTravelAsParametersSoAnyNameWorks) {
    TStorageDigest store(0, &m_connection);
    ASSERT_TRUE(Save(store, u"Other"_s, "other"));
    // Names with quotes and colons would break SQL text they were pasted into. The statement text
    // must not contain them.
    const QStringList names = {u"O'Brien"_s, u"x' or '1'='1"_s, u"a:b"_s, u"Справочник ''"_s};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Save(store, name, name.toUtf8()));
        EXPECT_FALSE(store.StorageQuery().SQL().contains(name));
        EXPECT_EQ(Load(store, name), name.toUtf8());
    }
    for (const QString& name : names) {
        EXPECT_TRUE(store.DeleteData(name));
        EXPECT_EQ(Load(store, name), std::nullopt);
    }
    EXPECT_EQ(Load(store, u"Other"_s), QByteArray("other")) << "no other record is touched";
}

TEST_F(StorageTest, DeletingTakesTheRecordsParameters) {
    TStorageDigest store(0, &m_connection);
    ASSERT_TRUE(Save(store, u"x"_s, "1"));
    ASSERT_TRUE(Save(store, u"y"_s, "2"));
    // Gives both records a parameter row. Deleting x removes only x's parameter and x's record.
    Exec(u"insert into DataParams (CDData, ParamName) select CDData, N'p' from DataStorage"_s);
    EXPECT_TRUE(store.DeleteData(u"x"_s));
    EXPECT_EQ(Rows(u"select count(*) from DataParams"_s)[0][0].toInt(), 1);
    EXPECT_EQ(Rows(u"select count(*) from DataStorage"_s)[0][0].toInt(), 1);
}

TEST_F(StorageTest, AFailedSaveLeavesTheTableAsItWas) {
    TStorageDigest store(0, &m_connection);
    ASSERT_TRUE(Save(store, u"x"_s, "kept"));
    // A name longer than the column holds fails on the server.
    EXPECT_FALSE(Save(store, QString(300, u'n'), "lost"));
    EXPECT_EQ(Rows(u"select count(*) from DataStorage"_s)[0][0].toInt(), 1);
    TQuery open;
    open.SetConnection(&m_connection);
    open.SetSQL(u"select @@TRANCOUNT"_s);
    open.Open();
    EXPECT_EQ(open.Field(0).AsInteger(), 0) << "no transaction is left open on the connection";
    // The store works on.
    EXPECT_TRUE(Save(store, u"x"_s, "new"));
    EXPECT_EQ(Load(store, u"x"_s), QByteArray("new"));
}

// Catalog names differing only in case are one database, to the embedded server as to the
// once-per-database check: the settings of both connections are saved, in one file.
TEST_F(StorageTest, CatalogNamesDifferingInCaseShareOneDatabase) {
    QTemporaryDir folder;
    // The old value is kept so it can be put back. The embedded server's files go to the temporary
    // folder meanwhile.
    const QByteArray saved = qgetenv("DIGEST_DATA_DIR");
    qputenv("DIGEST_DATA_DIR", folder.path().toUtf8());
    {
        TConnection lower;
        lower.SetConnectionString(u"Data Source=(embedded);Initial Catalog=casebooks"_s);
        TConnection upper;
        upper.SetConnectionString(u"Data Source=(embedded);Initial Catalog=CaseBooks"_s);
        TStorageDigest first(1, &lower);
        EXPECT_TRUE(Save(first, u"first"_s, "1"));
        TStorageDigest second(1, &upper);
        EXPECT_TRUE(Save(second, u"second"_s, "2"));
        // Each store reads the other's record, so both connections reach one database.
        EXPECT_EQ(Load(first, u"second"_s), QByteArray("2"));
        EXPECT_EQ(Load(second, u"first"_s), QByteArray("1"));
    }
    qputenv("DIGEST_DATA_DIR", saved);
    // Only one file exists, named after the lower-case catalog.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{u"casebooks.sqlite"_s});
}

TEST_F(StorageTest, AStoreWithoutAnyConnectionFails) {
    // Neither a null connection with no string nor one with an unknown name gives a working store.
    // Both constructions throw.
    EXPECT_THROW(TStorageDigest(0, nullptr), std::exception);
    EXPECT_THROW(TStorageDigest(0, nullptr, u"NoSuchDatabase"_s), std::exception);
}

} // namespace
