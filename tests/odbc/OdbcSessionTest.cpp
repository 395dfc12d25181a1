// The ODBC driver against a real driver: the SQLite ODBC driver on a temporary database file.
#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "data/Driver.h"
#include "data/RecordBuffer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Digest;

namespace {

const char* const SqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

class OdbcSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const QString text =
            QStringLiteral("Provider=MSDASQL.1;Extended Properties=\"Driver=%1;Database=%2\"")
                .arg(QString::fromLatin1(SqliteDriver), m_dir.filePath(QStringLiteral("test.db")));
        m_session = OpenOdbcSession(TConnectionString(text));
    }

    // Runs Sql and returns the rows of its first result.
    TRecordBuffer Query(const QString& sql, const std::vector<QVariant>& params = {}) {
        auto cursor = m_session->Execute(sql, params);
        TRecordBuffer rows(cursor->Columns());
        cursor->FetchAll(rows);
        return rows;
    }

    void Exec(const QString& sql, const std::vector<QVariant>& params = {}) {
        m_session->Execute(sql, params);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TDriverSession> m_session;
};

TEST_F(OdbcSessionTest, ExecutesAndFetches) {
    Exec(QStringLiteral(
        "create table T (ID integer not null primary key, Name varchar(20), Price double)"));
    Exec(QStringLiteral("insert into T values (1, 'one', 1.5)"));
    Exec(QStringLiteral("insert into T values (2, null, null)"));
    const TRecordBuffer rows = Query(QStringLiteral("select ID, Name, Price from T order by ID"));
    ASSERT_EQ(rows.RowCount(), 2);
    EXPECT_EQ(rows.AsInteger(0, 0), 1);
    EXPECT_EQ(rows.AsString(0, 1), QStringLiteral("one"));
    EXPECT_DOUBLE_EQ(rows.AsFloat(0, 2), 1.5);
    EXPECT_TRUE(rows.IsNull(1, 1));
    EXPECT_TRUE(rows.IsNull(1, 2));
    for (const auto& c : rows.Columns())
        std::printf("%s %s %d %d\n", qPrintable(c.Name), qPrintable(FieldTypeName(c.DataType)),
                    c.Size, c.Required);
}

} // namespace
