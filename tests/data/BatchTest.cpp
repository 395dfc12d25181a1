/*
 * Runs multi-statement batches on the embedded server through TQuery and TConnection. The tests
 * check which statements give Open and NextRecordset a result set, how ExecSQL adds up affected
 * rows, and when an error in a later statement is raised. Each test gets a fresh database with
 * table T, whose identity starts at 1, so the IDs in the expectations are predictable.
 */
#include "OdbcFixture.h"
#include "data/DataError.h"
#include "data/Field.h"
#include "data/Query.h"
#include "support/TestBackend.h"

#include <QSignalSpy>

using namespace Digest;

namespace {

// Batches of several statements, which the SQLite ODBC driver refuses: on the embedded server.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The database files live in the temporary directory, so each test starts from an empty
        // database, and the files go when the directory is destroyed.
        m_connection.SetConnectionString(Testing::TestDatabase(
            m_dir.path(), QStringLiteral("batch"), QStringLiteral("batch.mdf")));
        m_connection.Execute(QStringLiteral(
            "create table T (ID int identity(1,1) primary key, Name nvarchar(20) not null)"));
        m_query.SetConnection(&m_connection);
    }

    QTemporaryDir m_dir;
    TConnection m_connection;
    TQuery m_query;
};

} // namespace

TEST_F(BatchTest, OpenSkipsCountsAndNextRecordsetWalksTheResults) {
    m_query.SetSQL(QStringLiteral("set nocount off insert into T (Name) values (:Name); "
                                  "select SCOPE_IDENTITY()"));
    m_query.ParamByName(QStringLiteral("Name")).SetValue(QStringLiteral("first"));
    // The insert's row count is not a result set, so Open lands on the select, and
    // SCOPE_IDENTITY() gives 1, the first identity value.
    m_query.Open();
    EXPECT_EQ(m_query.Field(0).AsInteger(), 1);
    EXPECT_FALSE(m_query.NextRecordset());
    EXPECT_FALSE(m_query.Active());

    m_query.SetSQL(QStringLiteral("insert into T (Name) values ('second') "
                                  "select ID, Name from T order by ID "
                                  "update T set Name = Name "
                                  "select count(*) as N from T where ID > :Id; "
                                  "select Name from T where ID = :id"));
    // One parameter named "ID" feeds both :Id and :id, so parameter names match without regard to
    // case. With 1, the count of IDs above 1 is 1, and the last select finds "first".
    m_query.ParamByName(QStringLiteral("ID")).SetValue(1);
    QSignalSpy changes(&m_query, &TQuery::DataChanged);
    m_query.Open();
    // Open skips the leading insert's count and stops at the first select, which now holds two
    // rows.
    EXPECT_EQ(m_query.FieldCount(), 2);
    EXPECT_EQ(m_query.RecordCount(), 2);
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("Name")).DataType(), ftWideString);
    // Field metadata comes from the column declaration nvarchar(20) not null: a wide string of
    // size 20 that is required.
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("Name")).Size(), 20);
    EXPECT_TRUE(m_query.FieldByName(QStringLiteral("Name")).Required());

    // The update's count between the two selects is skipped as well.
    ASSERT_TRUE(m_query.NextRecordset());
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    EXPECT_EQ(m_query.FindField(QStringLiteral("ID")), nullptr);
    ASSERT_TRUE(m_query.NextRecordset());
    EXPECT_EQ(m_query.Field(0).AsString(), QStringLiteral("first"));
    EXPECT_FALSE(m_query.NextRecordset());
    EXPECT_FALSE(m_query.Active());
    EXPECT_FALSE(m_query.NextRecordset());
    // Four signals: one each for Open, the two successful moves and the move past the end. The
    // call on the already inactive query adds none.
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(BatchTest, ExecSqlCountsRowsOfTheWholeBatch) {
    m_query.SetSQL(QStringLiteral("set nocount off insert into T (Name) values ('a') "
                                  "insert into T (Name) values ('b') select * from T "
                                  "update T set Name = Name + ':x'"));
    // Only affected-row counts add up: 1 + 1 from the inserts, nothing from the select and 2 from
    // the update.
    EXPECT_EQ(m_query.ExecSQL(), 4);
    EXPECT_FALSE(m_query.Active());
    // One row reads 'a:x', so the update ran after the select within the batch.
    EXPECT_EQ(m_connection.Execute(QStringLiteral("delete from T where Name = 'a:x'")), 1);
}

TEST_F(BatchTest, ErrorOfALaterStatementSurfacesWhenItIsReached) {
    m_connection.Execute(QStringLiteral("insert into T (Name) values ('a')"));
    m_query.SetSQL(QStringLiteral("select Name from T select * from NoSuchTable"));
    QString message;
    try {
        m_query.Open();
        EXPECT_EQ(m_query.Field(0).AsString(), QStringLiteral("a"));
        // The missing table fails only here, once the batch moves past the first result, which has
        // already been read.
        m_query.NextRecordset();
    } catch (const EDataError& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, QStringLiteral("Invalid object name 'NoSuchTable'."));
    // The failure leaves the query closed.
    EXPECT_FALSE(m_query.Active());

    // The connection is free for the next statement at once.
    m_query.SetSQL(QStringLiteral("select count(*) from T"));
    m_query.Open();
    EXPECT_EQ(m_query.Field(0).AsInteger(), 1);
}
