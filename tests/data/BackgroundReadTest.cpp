// A large result on the embedded server: Open returns with the first block, a worker reads the
// rest while the event loop takes its blocks, whatever needs the whole result waits for it, and
// whatever replaces or closes the result cancels the read.
#include "data/Connection.h"
#include "data/DataError.h"
#include "data/Field.h"
#include "data/Query.h"
#include "data/ResultReader.h"
#include "support/TestBackend.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Digest;
using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 10000;

// Workers read only the blocks a test lets through, so a read is caught in a known state.
struct THeldReads {
    THeldReads() { TResultReader::Hold(); }
    ~THeldReads() { TResultReader::Unhold(); }
    THeldReads(const THeldReads&) = delete;
    THeldReads& operator=(const THeldReads&) = delete;
};

class BackgroundReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_connection.SetConnectionString(Testing::TestDatabase(m_dir.path(), u"read"_s));
        m_connection.Execute(u"create table Digits (D int not null primary key) "
                             u"insert into Digits values (0), (1), (2), (3), (4), (5), (6), (7), "
                             u"(8), (9) "
                             u"create table Numbers (N int not null primary key, "
                             u"Name nvarchar(20) not null) "
                             u"insert into Numbers select a.D * 1000 + b.D * 100 + c.D * 10 + d.D, "
                             u"N'Число ' + cast(a.D * 1000 + b.D * 100 + c.D * 10 + d.D as "
                             u"nvarchar(10)) from Digits a, Digits b, Digits c, Digits d "
                             u"create table Log (Id int not null)"_s);
        m_query.SetConnection(&m_connection);
    }

    void OpenNumbers(const QString& tail = {}) {
        m_query.Close();
        m_query.SetSQL(u"select N, Name from Numbers order by N"_s + tail);
        m_query.Open();
    }

    // Serves events until the read is done; false when it never ends.
    bool ReadInEventLoop() {
        for (int i = 0; i < 100000 && m_query.Reading(); ++i)
            QCoreApplication::processEvents();
        return !m_query.Reading();
    }

    QString Scalar(const QString& sql) {
        TQuery query;
        query.SetConnection(&m_connection);
        query.SetSQL(sql);
        query.Open();
        return query.Field(0).AsString();
    }

    QTemporaryDir m_dir;
    TConnection m_connection;
    TQuery m_query;
};

TEST_F(BackgroundReadTest, OpenReturnsTheFirstBlockAndTheEventLoopReadsTheRest) {
    QSignalSpy arrived(&m_query, &TQuery::RowsArrived);
    QSignalSpy finished(&m_query, &TQuery::ReadFinished);
    OpenNumbers();
    ASSERT_TRUE(m_query.Reading());
    EXPECT_GT(m_query.RowsRead(), 30);
    EXPECT_LT(m_query.RowsRead(), Rows);
    EXPECT_EQ(m_query.Field(1).AsString(), u"Число 0"_s);
    EXPECT_EQ(m_connection.Reader(), &m_query);

    ASSERT_TRUE(ReadInEventLoop());
    EXPECT_EQ(m_query.RowsRead(), Rows);
    EXPECT_FALSE(m_query.Partial());
    EXPECT_GE(arrived.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(m_connection.Reader(), nullptr);
    EXPECT_EQ(m_query.Buffer().AsString(Rows - 1, 1), u"Число 9999"_s);
    EXPECT_EQ(m_query.RecNo(), 1); // the reading moved nothing
}

// Each operation that needs every row waits for them, without the event loop, while the worker is
// still reading: it is let through one block per report of the wait.
TEST_F(BackgroundReadTest, OperationsThatNeedTheWholeResultReadItFirst) {
    const THeldReads held;
    QObject::connect(&m_query, &TQuery::ReadWaiting, &m_query,
                     [](int) { TResultReader::Allow(1); });
    struct TCase {
        const char* Name;
        std::function<void(TQuery&)> Operation;
        int RecNo; // where the operation leaves the query
    };
    const std::vector<TCase> cases = {
        {"RecordCount", [](TQuery& q) { EXPECT_EQ(q.RecordCount(), Rows); }, 1},
        {"Last", [](TQuery& q) { q.Last(); }, Rows},
        {"Locate",
         [](TQuery& q) { EXPECT_TRUE(q.Locate(u"Name"_s, u"число 9500"_s, loCaseInsensitive)); },
         9501},
        {"Filter",
         [](TQuery& q) {
             q.SetFilter(u"[N] = '9998'"_s);
             EXPECT_TRUE(q.FindFirst());
         },
         9999},
        {"Bookmark",
         [](TQuery& q) {
             q.SetKeyFields({u"N"_s});
             EXPECT_TRUE(q.BookmarkValid(u"K9990"_s));
             q.GotoBookmark(u"K9990"_s);
         },
         9991},
        {"NextRecordset", [](TQuery& q) { EXPECT_FALSE(q.NextRecordset()); }, 0},
    };
    for (const TCase& c : cases) {
        OpenNumbers();
        ASSERT_TRUE(m_query.Reading()) << c.Name;
        c.Operation(m_query);
        EXPECT_FALSE(m_query.Reading()) << c.Name;
        EXPECT_EQ(m_query.RecNo(), c.RecNo) << c.Name;
        if (m_query.Active()) {
            EXPECT_EQ(m_query.RowsRead(), Rows) << c.Name;
        }
    }
}

TEST_F(BackgroundReadTest, WalkingWithNextReadsOnAsItGoes) {
    auto held = std::make_unique<THeldReads>();
    TResultReader::Allow(4); // enough for row 7001, not for all
    OpenNumbers();
    EXPECT_EQ(m_query.MoveBy(7000), 7000);
    EXPECT_EQ(m_query.Field(0).AsInteger(), 7000);
    EXPECT_TRUE(m_query.Reading());
    held.reset();
    int walked = 0;
    int last = -1;
    for (m_query.First(); !m_query.Eof(); m_query.Next()) {
        const int n = int(m_query.Field(0).AsInteger());
        ASSERT_EQ(n, last + 1);
        last = n;
        ++walked;
    }
    EXPECT_EQ(walked, Rows);
    EXPECT_FALSE(m_query.Reading());
}

// FreeTDS runs one statement at a time on a connection, and a result must never be taken for
// whole while rows are missing: any new statement on the connection reads the rest first.
TEST_F(BackgroundReadTest, ANewStatementOnTheConnectionReadsTheRestFirst) {
    OpenNumbers();
    ASSERT_TRUE(m_query.Reading());
    EXPECT_EQ(Scalar(u"select count(*) from Numbers"_s), QString::number(Rows));
    EXPECT_FALSE(m_query.Reading());
    EXPECT_EQ(m_query.RowsRead(), Rows);

    OpenNumbers();
    ASSERT_TRUE(m_query.Reading());
    m_connection.Execute(u"insert into Numbers values (-1, N'minus')"_s);
    EXPECT_EQ(m_query.RowsRead(), Rows); // read before the insert
    EXPECT_FALSE(m_query.Partial());
}

// The batch goes on past the rows a reader no longer wants, as a server finishes a batch.
TEST_F(BackgroundReadTest, ClosingOrDestroyingWhileReadingStillRunsTheRestOfTheBatch) {
    OpenNumbers(u" insert into Log values (1)"_s);
    ASSERT_TRUE(m_query.Reading());
    QSignalSpy finished(&m_query, &TQuery::ReadFinished);
    m_query.Close();
    EXPECT_FALSE(m_query.Reading());
    EXPECT_FALSE(m_query.Active());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(m_connection.Reader(), nullptr);

    auto query = std::make_unique<TQuery>();
    query->SetConnection(&m_connection);
    query->SetSQL(u"select N from Numbers insert into Log values (2)"_s);
    query->Open();
    ASSERT_TRUE(query->Reading());
    query.reset();
    EXPECT_EQ(Scalar(u"select count(*) from Log"_s), u"2"_s);

    // A reopen while reading starts over with a whole, fresh result.
    OpenNumbers();
    OpenNumbers(u" desc"_s);
    EXPECT_EQ(m_query.Field(0).AsInteger(), Rows - 1);
    EXPECT_EQ(m_query.RecordCount(), Rows);
}

TEST_F(BackgroundReadTest, ACancelledReadLeavesAPartialResultThatSaysSo) {
    auto held = std::make_unique<THeldReads>();
    OpenNumbers();
    const int first = m_query.RowsRead();
    QSignalSpy finished(&m_query, &TQuery::ReadFinished);
    m_query.CancelRead();
    EXPECT_FALSE(m_query.Reading());
    EXPECT_TRUE(m_query.Partial());
    EXPECT_TRUE(m_query.ReadError().isEmpty());
    EXPECT_EQ(finished.count(), 1);
    // The rows there stay consistent and nothing more is read.
    EXPECT_EQ(m_query.RecordCount(), first);
    m_query.Last();
    EXPECT_EQ(m_query.Field(0).AsInteger(), first - 1);
    EXPECT_FALSE(m_query.Locate(u"N"_s, Rows - 1));
    // The connection is free for the next statement; a reopen is whole again.
    held.reset();
    EXPECT_EQ(Scalar(u"select count(*) from Numbers"_s), QString::number(Rows));
    OpenNumbers();
    EXPECT_FALSE(m_query.Partial());
    EXPECT_EQ(m_query.RecordCount(), Rows);
}

// A wait for the rest reports each block, and its handler may interrupt it.
TEST_F(BackgroundReadTest, AWaitReportsItsProgressAndCanBeCancelled) {
    const THeldReads held;
    OpenNumbers();
    std::vector<int> reported;
    QObject::connect(&m_query, &TQuery::ReadWaiting, &m_query, [&](int rows) {
        reported.push_back(rows);
        if (rows >= 3000)
            m_query.CancelRead();
        else
            TResultReader::Allow(1);
    });
    const int count = m_query.RecordCount();
    ASSERT_GE(reported.size(), 2u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_TRUE(m_query.Partial());
    EXPECT_EQ(count, reported.back());
    EXPECT_LT(count, Rows);
}

// A new order or criterion while rows still arrive cancels the old read at once (its worker is
// held here, so waiting for it would never end) and the new result reads from the start.
TEST_F(BackgroundReadTest, ANewQueryCancelsTheReadOfTheOldOne) {
    {
        const THeldReads held;
        OpenNumbers();
        ASSERT_TRUE(m_query.Reading());
        const int first = m_query.RowsRead();
        QSignalSpy arrived(&m_query, &TQuery::RowsArrived);
        QSignalSpy finished(&m_query, &TQuery::ReadFinished);
        OpenNumbers(u" desc"_s);
        EXPECT_EQ(finished.count(), 1) << "the old read ended";
        EXPECT_EQ(m_query.RowsRead(), first);
        EXPECT_EQ(m_query.Field(0).AsInteger(), Rows - 1);
        EXPECT_FALSE(m_query.Partial());
        EXPECT_EQ(m_connection.Reader(), &m_query);
        QCoreApplication::processEvents();
        EXPECT_EQ(arrived.count(), 0) << "nothing of the old read joins the new result";
    }
    ASSERT_TRUE(ReadInEventLoop());
    EXPECT_EQ(m_query.RowsRead(), Rows);
    EXPECT_EQ(m_query.Buffer().AsInteger(Rows - 1, 0), 0);
    EXPECT_EQ(m_query.Buffer().AsString(5000, 1), u"Число 4999"_s);
}

// Rows join the result a whole block at a time: every row there is complete at every moment.
TEST_F(BackgroundReadTest, ArrivingBlocksHoldOnlyWholeRows) {
    const THeldReads held;
    OpenNumbers();
    int checked = 0;
    const auto check = [&] {
        const TRecordBuffer& rows = m_query.Buffer();
        for (qsizetype row = checked; row < rows.RowCount(); ++row) {
            ASSERT_EQ(rows.AsInteger(row, 0), row);
            ASSERT_EQ(rows.AsString(row, 1), u"Число "_s + QString::number(row));
        }
        checked = int(rows.RowCount());
    };
    check();
    QObject::connect(&m_query, &TQuery::RowsArrived, &m_query, check);
    while (m_query.Reading()) {
        const int before = m_query.RowsRead();
        TResultReader::Allow(1);
        while (m_query.RowsRead() == before && m_query.Reading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_EQ(checked, Rows);
    EXPECT_FALSE(m_query.Partial());
}

// Whatever goes first, the query, its connection or the read, nothing is left reading.
TEST_F(BackgroundReadTest, DestroyingTheConnectionOrTheQueryWhileReadingIsSafe) {
    const THeldReads held;
    auto connection = std::make_unique<TConnection>();
    connection->SetConnectionString(m_connection.ConnectionString());
    auto query = std::make_unique<TQuery>();
    query->SetConnection(connection.get());
    query->SetSQL(u"select N, Name from Numbers"_s);
    query->Open();
    ASSERT_TRUE(query->Reading());
    const int first = query->RowsRead();
    connection.reset();
    EXPECT_FALSE(query->Reading());
    EXPECT_TRUE(query->Partial());
    EXPECT_EQ(query->RecordCount(), first);
    EXPECT_EQ(query->Buffer().AsString(first - 1, 1), u"Число "_s + QString::number(first - 1));
    QCoreApplication::processEvents();

    query->SetConnection(&m_connection);
    query->Open();
    ASSERT_TRUE(query->Reading());
    TResultReader::Allow(1);
    query.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(Scalar(u"select count(*) from Numbers"_s), QString::number(Rows));
}

} // namespace
