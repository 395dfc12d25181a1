// The ODBC driver against a real driver: the SQLite ODBC driver on a temporary database file.
#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "data/Driver.h"
#include "data/RecordBuffer.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Digest;

namespace {

const char* const SqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

class OdbcSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_session = Open();
    }

    std::unique_ptr<TDriverSession> Open(const QString& extra = {}) {
        return OpenOdbcSession(TConnectionString(
            QStringLiteral("Provider=MSDASQL.1;Extended Properties=\"Driver=%1;Database=%2\"%3")
                .arg(QString::fromLatin1(SqliteDriver), m_dir.filePath(QStringLiteral("test.db")),
                     extra)));
    }

    // Runs Sql and returns the rows of its first result.
    TRecordBuffer Query(const QString& sql, const std::vector<QVariant>& params = {}) {
        auto cursor = m_session->Execute(sql, params);
        EXPECT_TRUE(cursor->HasColumns()) << sql.toStdString();
        TRecordBuffer rows(cursor->Columns());
        cursor->FetchAll(rows);
        return rows;
    }

    qint64 Exec(const QString& sql, const std::vector<QVariant>& params = {}) {
        return m_session->Execute(sql, params)->RowsAffected();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TDriverSession> m_session;
};

} // namespace

TEST_F(OdbcSession, ExecutesChangesAndFetchesRows) {
    Exec(QStringLiteral("create table T (ID int not null primary key, Name varchar(20))"));
    EXPECT_EQ(Exec(QStringLiteral("insert into T values (1, 'one'), (2, null), (3, 'three')")), 3);
    EXPECT_EQ(Exec(QStringLiteral("update T set Name = 'x' where ID > 1")), 2);
    EXPECT_EQ(Exec(QStringLiteral("delete from T where ID = 99")), 0);

    auto cursor = m_session->Execute(QStringLiteral("select ID, Name from T order by ID"), {});
    ASSERT_TRUE(cursor->HasColumns());
    TRecordBuffer rows(cursor->Columns());
    cursor->FetchAll(rows);
    ASSERT_EQ(rows.RowCount(), 3);
    EXPECT_EQ(rows.AsInteger(2, 0), 3);
    EXPECT_EQ(rows.AsString(0, 1), QStringLiteral("one"));
    EXPECT_EQ(rows.AsString(1, 1), QStringLiteral("x"));
    // The driver takes no batches, so one statement is one result.
    EXPECT_FALSE(cursor->NextResult());
    EXPECT_FALSE(cursor->NextResult());
}

TEST_F(OdbcSession, ReportsColumnTypesSizesAndNullability) {
    Exec(QStringLiteral(
        "create table T (ID integer primary key autoincrement, Qty int not null, Total bigint, "
        "Small smallint, Tiny tinyint, Flag bit, Price float, Code varchar(12), Note text, "
        "Born date, At time, Sold datetime, Hash varbinary(16))"));
    auto cursor = m_session->Execute(QStringLiteral("select * from T"), {});
    struct Expected {
        const char* Name;
        TFieldType Type;
        int Size;
        bool Required;
    };
    const Expected expected[] = {
        {"ID", ftAutoInc, 0, false},     {"Qty", ftInteger, 0, true},
        {"Total", ftLargeint, 0, false}, {"Small", ftSmallint, 0, false},
        {"Tiny", ftByte, 0, false},      {"Flag", ftBoolean, 0, false},
        {"Price", ftFloat, 0, false},    {"Code", ftString, 12, false},
        {"Note", ftMemo, 0, false},      {"Born", ftDate, 0, false},
        {"At", ftTime, 0, false},        {"Sold", ftDateTime, 0, false},
        {"Hash", ftVarBytes, 16, false},
    };
    const auto columns = cursor->Columns();
    ASSERT_EQ(columns.size(), std::size(expected));
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].Name, QString::fromLatin1(expected[i].Name));
        EXPECT_EQ(FieldTypeName(columns[i].DataType), FieldTypeName(expected[i].Type))
            << expected[i].Name;
        EXPECT_EQ(columns[i].Size, expected[i].Size) << expected[i].Name;
        EXPECT_EQ(columns[i].Required, expected[i].Required) << expected[i].Name;
    }
}

TEST_F(OdbcSession, BindsParametersOfEveryKind) {
    Exec(QStringLiteral("create table P (I int, B bigint, F float, S nvarchar(40), D datetime, "
                        "Dt date, Tm time, Y bit, X blob)"));
    const QDateTime sold(QDate(2024, 2, 29), QTime(23, 59, 58, 125), Qt::UTC);
    const std::vector<QVariant> values = {
        QVariant(42),
        QVariant(qint64(9007199254740993)),
        QVariant(-2.5),
        QVariant(QStringLiteral("Гайка «M8» — ёж")),
        QVariant(sold),
        QVariant(QDate(1999, 12, 31)),
        QVariant(QTime(7, 8, 9)),
        QVariant(true),
        QVariant(QByteArray("\x00\xff\x10", 3)),
    };
    EXPECT_EQ(Exec(QStringLiteral("insert into P values (?, ?, ?, ?, ?, ?, ?, ?, ?)"), values), 1);
    const TRecordBuffer rows = Query(QStringLiteral("select * from P"));
    ASSERT_EQ(rows.RowCount(), 1);
    EXPECT_EQ(rows.Value(0, 0), QVariant(42));
    EXPECT_EQ(rows.Value(0, 1), QVariant(qint64(9007199254740993)));
    EXPECT_EQ(rows.Value(0, 2), QVariant(-2.5));
    EXPECT_EQ(rows.Value(0, 3), values[3]);
    EXPECT_EQ(rows.Value(0, 4).toDateTime(), sold);
    EXPECT_EQ(rows.Value(0, 5), QVariant(QDate(1999, 12, 31)));
    EXPECT_EQ(rows.Value(0, 6), QVariant(QTime(7, 8, 9)));
    EXPECT_EQ(rows.Value(0, 7), QVariant(true));
    EXPECT_EQ(rows.Value(0, 8), values[8]);

    // NULLs, untyped and typed, and Cyrillic in a condition.
    Exec(QStringLiteral("insert into P (I, S, D, X) values (?, ?, ?, ?)"),
         {QVariant(), QVariant(QMetaType::fromType<QString>()),
          QVariant(QMetaType::fromType<QDateTime>()), QVariant(QMetaType::fromType<QByteArray>())});
    const TRecordBuffer nulls = Query(QStringLiteral("select I, S, D, X from P where I is null"));
    ASSERT_EQ(nulls.RowCount(), 1);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(nulls.IsNull(0, c)) << c;
    const TRecordBuffer found = Query(QStringLiteral("select count(*) from P where S = ?"),
                                      {QVariant(QStringLiteral("Гайка «M8» — ёж"))});
    EXPECT_EQ(found.AsInteger(0, 0), 1);
}

TEST_F(OdbcSession, ReadsLongValuesAndValuesLongerThanDeclared) {
    Exec(QStringLiteral("create table L (ID int, Code varchar(4), Body text, Photo blob)"));
    QString body;
    for (int i = 0; body.size() < 200000; ++i)
        body += QStringLiteral("строка %1; ").arg(i);
    QByteArray photo(300000, '\0');
    for (qsizetype i = 0; i < photo.size(); ++i)
        photo[i] = static_cast<char>(i * 7);
    // SQLite keeps what it is given whatever the declared size.
    Exec(QStringLiteral("insert into L values (1, ?, ?, ?)"),
         {QVariant(QStringLiteral("much longer than four")), QVariant(body), QVariant(photo)});
    Exec(QStringLiteral("insert into L values (2, 'ok', '', x'')"));
    const TRecordBuffer rows = Query(QStringLiteral("select Code, Body, Photo from L order by ID"));
    ASSERT_EQ(rows.RowCount(), 2);
    EXPECT_EQ(rows.AsString(0, 0), QStringLiteral("much longer than four"));
    EXPECT_EQ(rows.AsString(0, 1), body);
    EXPECT_EQ(rows.Value(0, 2).toByteArray(), photo);
    EXPECT_EQ(rows.AsString(1, 0), QStringLiteral("ok"));
    EXPECT_EQ(rows.AsString(1, 1), QString());
    EXPECT_FALSE(rows.IsNull(1, 1));
}

TEST_F(OdbcSession, FetchesResultsLargerThanOneBlock) {
    Exec(QStringLiteral("create table N (ID int, Half float, Name varchar(10))"));
    Exec(QStringLiteral("with recursive S(I) as (select 1 union all select I + 1 from S where I < "
                        "5000) insert into N select I, I / 2.0, case when I % 3 = 0 then null "
                        "else 'n' || I end from S"));
    // Fixed-size columns only, then with a text column: both fetch strategies.
    for (const auto& sql : {QStringLiteral("select ID, Half from N order by ID"),
                            QStringLiteral("select ID, Half, Name from N order by ID")}) {
        const TRecordBuffer rows = Query(sql);
        ASSERT_EQ(rows.RowCount(), 5000) << sql.toStdString();
        qint64 sum = 0;
        for (qsizetype r = 0; r < rows.RowCount(); ++r)
            sum += rows.AsInteger(r, 0);
        EXPECT_EQ(sum, 5000LL * 5001 / 2);
        EXPECT_DOUBLE_EQ(rows.AsFloat(4999, 1), 2500.0);
        if (rows.ColumnCount() == 3) {
            EXPECT_TRUE(rows.IsNull(2, 2));
            EXPECT_EQ(rows.AsString(4998, 2), QStringLiteral("n4999"));
        }
    }
}

TEST_F(OdbcSession, ErrorsCarryTheDriversMessage) {
    struct Case {
        QString Sql;
        QString Fragment;
    };
    const Case cases[] = {
        {QStringLiteral("select * from Missing"), QStringLiteral("no such table: Missing")},
        {QStringLiteral("selec 1"), QStringLiteral("syntax error")},
        {QStringLiteral("select 1; select 2"), QStringLiteral("only one SQL statement")},
    };
    for (const auto& c : cases) {
        try {
            m_session->Execute(c.Sql, {});
            ADD_FAILURE() << "no error for " << c.Sql.toStdString();
        } catch (const EDataError& error) {
            EXPECT_TRUE(error.Message().contains(c.Fragment)) << error.Message().toStdString();
            EXPECT_FALSE(error.Message().startsWith(QLatin1Char('[')))
                << error.Message().toStdString();
        }
    }
    // The session stays usable after errors.
    EXPECT_EQ(Query(QStringLiteral("select 7")).AsInteger(0, 0), 7);
}

TEST_F(OdbcSession, UnknownDriverIsAClearError) {
    try {
        OpenOdbcSession(TConnectionString(QStringLiteral(
            "Provider=MSDASQL.1;Password=pw-123;Extended Properties=\"Driver=/nonexistent/"
            "libnothing.so;Database=x;PWD=pw-123\"")));
        FAIL() << "connected without a driver";
    } catch (const EDataError& error) {
        EXPECT_FALSE(error.Message().isEmpty());
        EXPECT_FALSE(error.Message().contains(QStringLiteral("pw-123")))
            << error.Message().toStdString();
    }
}

TEST_F(OdbcSession, EarlierCursorKeepsItsRowsWhenAnotherStatementRuns) {
    Exec(QStringLiteral("create table T (ID int)"));
    Exec(QStringLiteral("insert into T values (1), (2), (3)"));
    auto first = m_session->Execute(QStringLiteral("select ID from T order by ID"), {});
    auto second = m_session->Execute(QStringLiteral("select count(*) from T"), {});
    TRecordBuffer counted(second->Columns());
    second->FetchAll(counted);
    EXPECT_EQ(counted.AsInteger(0, 0), 3);
    TRecordBuffer rows(first->Columns());
    first->FetchAll(rows);
    ASSERT_EQ(rows.RowCount(), 3);
    EXPECT_EQ(rows.AsInteger(2, 0), 3);
    EXPECT_FALSE(first->NextResult());
}

TEST_F(OdbcSession, CursorOutlivesItsSession) {
    auto cursor = m_session->Execute(QStringLiteral("select 'a' union all select 'b'"), {});
    m_session.reset();
    TRecordBuffer rows(cursor->Columns());
    cursor->FetchAll(rows);
    EXPECT_EQ(rows.RowCount(), 2);
}

TEST_F(OdbcSession, NamesItsDatabase) {
    EXPECT_FALSE(m_session->DatabaseName().isEmpty());
}
