// The ODBC path over a real TDS wire: FreeTDS against digest-server, checked against what the
// embedded driver gives for the same batch.
#include "TdsServerProcess.h"
#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "data/Driver.h"
#include "data/RecordBuffer.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Digest;
using Digest::Testing::TTdsServerProcess;

namespace {

// The message's state is left out: FreeTDS's ODBC driver does not hand it on.
QString ErrorLine(const EDataError& error) {
    // Number, class, line and message laid out like a SQL Server error header, so the two drivers'
    // errors compare as text.
    return QStringLiteral("Msg %1, Level %2, Line %3: %4")
        .arg(error.Number())
        .arg(error.Severity())
        .arg(error.Line())
        .arg(error.Message());
}

// What a batch gives, in order: each result's rows or count, each error, each message.
QStringList Transcript(TDriverSession& session, const QString& sql,
                       const std::vector<QVariant>& params = {}) {
    // Messages are taken before each result and before each error, so they land where the batch
    // produced them.
    QStringList lines;
    const auto takeMessages = [&] {
        for (const QString& message : session.TakeMessages())
            lines << QStringLiteral("message: ") + message;
    };
    std::unique_ptr<TDriverCursor> cursor;
    // An error from Execute ends the transcript at once: the messages, then the error line.
    try {
        cursor = session.Execute(sql, params);
    } catch (const EDataError& error) {
        takeMessages();
        lines << ErrorLine(error);
        return lines;
    }
    for (;;) {
        takeMessages();
        // A result without columns adds no line. Rows are flattened row by row: two rows (1, one)
        // and (2, two) give "rows: 1,one,2,two".
        if (cursor->HasColumns()) {
            TRecordBuffer rows(cursor->Columns());
            cursor->FetchAll(rows);
            takeMessages();
            QStringList values;
            for (qsizetype r = 0; r < rows.RowCount(); ++r)
                for (int c = 0; c < rows.ColumnCount(); ++c)
                    values << rows.Value(r, c).toString();
            lines << QStringLiteral("rows: ") + values.join(QLatin1Char(','));
        }
        // An error raised while moving to the next result is recorded and the loop goes on.
        // Results after a failed statement therefore still appear, and the loop ends only when
        // NextResult returns false.
        try {
            if (!cursor->NextResult())
                break;
        } catch (const EDataError& error) {
            takeMessages();
            lines << ErrorLine(error);
        }
    }
    // Catches messages after the last result, such as a trailing print.
    takeMessages();
    return lines;
}

class OdbcServer : public ::testing::Test {
protected:
    // One server serves the whole suite, with three extra logins whose passwords hold braces,
    // semicolons, quotes and an equals sign. A start failure is kept in s_error so each test
    // reports it in SetUp.
    static void SetUpTestSuite() {
        s_server = std::make_unique<TTdsServerProcess>();
        if (!s_server->Start({QStringLiteral("--login"), QStringLiteral("braced:p;w}"),
                              QStringLiteral("--login"), QStringLiteral("doubled:{x}}y;"),
                              QStringLiteral("--login"), QStringLiteral("quoted:a'b=c {d")}))
            s_error = s_server->Error();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        // An assertion in SetUp stops the test before its body runs.
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        ASSERT_TRUE(m_folder.isValid());
    }

    static std::unique_ptr<TDriverSession> OpenOdbc(const QString& user, const QString& password) {
        // The password goes into the ADO string in double quotes, so any quote inside it is
        // doubled.
        QString quoted = password;
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return OpenOdbcSession(TConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=master;"
                           "User ID=%2;Password=\"%3\";Connect Timeout=10")
                .arg(s_server->Port())
                .arg(user, quoted)));
    }
    static std::unique_ptr<TDriverSession> OpenOdbc() {
        return OpenOdbc(s_server->Login(), s_server->Password());
    }
    // The reference database is a file in this test's own temporary folder, so the embedded side
    // starts empty in each test.
    std::unique_ptr<TDriverSession> OpenEmbedded() {
        return OpenEmbeddedSession(TConnectionString(
            QStringLiteral("Provider=SQLOLEDB.1;Data Source=(embedded);AttachDbFilename=%1")
                .arg(m_folder.filePath(QStringLiteral("reference.sqlite")))));
    }

    // Runs Setup then Batch on both drivers; the transcripts of Batch.
    std::pair<QStringList, QStringList> BothWays(const QString& setup, const QString& batch) {
        // Each driver gets its own session. The setup runs on both, and its transcripts are
        // dropped.
        auto odbc = OpenOdbc();
        auto embedded = OpenEmbedded();
        for (TDriverSession* session : {odbc.get(), embedded.get()})
            Transcript(*session, setup);
        return {Transcript(*odbc, batch), Transcript(*embedded, batch)};
    }

    // Per test, since each test gets a new fixture object.
    QTemporaryDir m_folder;
    // Shared by every test of the suite; started and stopped once.
    static inline std::unique_ptr<TTdsServerProcess> s_server;
    static inline QString s_error;
};

TEST_F(OdbcServer, PasswordsWithBracesAndSemicolonsReachTheServerUnchanged) {
    const struct {
        const char* User;
        const char* Password;
    } cases[] = {{"braced", "p;w}"}, {"doubled", "{x}}y;"}, {"quoted", "a'b=c {d"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User);
        try {
            // Each login is tried even after one fails: errors are added as failures, not thrown
            // out of the loop.
            auto session = OpenOdbc(QString::fromLatin1(c.User), QString::fromLatin1(c.Password));
            EXPECT_EQ(Transcript(*session, QStringLiteral("select 7 as seven")),
                      QStringList{QStringLiteral("rows: 7")});
        } catch (const EDataError& error) {
            ADD_FAILURE() << ErrorLine(error).toStdString();
        }
    }
}

// Sets an environment variable for the life of the object (FreeTDS and unixODBC read theirs at
// each connection).
class TScopedEnvironment {
public:
    // The old value is saved with its null state, so the destructor can tell an unset variable
    // from an empty one.
    TScopedEnvironment(const char* name, const QString& value)
        : m_name(name)
        , m_saved(qgetenv(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    ~TScopedEnvironment() {
        if (m_saved.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_saved);
    }
    // Copies are deleted because two objects would each restore the same variable.
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    const char* m_name;
    QByteArray m_saved;
};

// A server named in FreeTDS's configuration, and an ODBC data source, both pointing at
// digest-server: the ADO strings that name them reach it.
TEST_F(OdbcServer, FreeTdsSectionsAndOdbcDataSourcesReachTheirServer) {
    const QString conf = m_folder.filePath(QStringLiteral("freetds.conf"));
    const QString ini = m_folder.filePath(QStringLiteral("odbc.ini"));
    // A freetds.conf server section and an odbc.ini data source are written, each with the
    // server's port in place of %1.
    for (const auto& [path, text] :
         {std::pair{conf, QStringLiteral("[global]\n  tds version = 7.3\n[Digest Test Box]\n"
                                         "  host = 127.0.0.1\n  port = %1\n")},
          std::pair{ini, QStringLiteral("[Digest Test Dsn]\nDriver = FreeTDS\n"
                                        "Server = 127.0.0.1\nPort = %1\nTDS_Version = 7.3\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.arg(s_server->Port()).toUtf8());
    }
    // Set before any connection is opened and restored in reverse order when the test ends.
    const TScopedEnvironment freeTds("FREETDSCONF", conf);
    const TScopedEnvironment odbc("ODBCINI", ini);
    // The first string names the section in another case; the second names the data source through
    // MSDASQL.
    for (const QString& ado : {QStringLiteral("Provider=SQLOLEDB.1;Data Source=digest test box"),
                               QStringLiteral("Provider=MSDASQL.1;Data Source=Digest Test Dsn")}) {
        SCOPED_TRACE(ado.toStdString());
        try {
            auto session = OpenOdbcSession(
                TConnectionString(ado + QStringLiteral(";User ID=%1;Password=%2;Connect Timeout=10")
                                            .arg(s_server->Login(), s_server->Password())));
            EXPECT_EQ(Transcript(*session, QStringLiteral("select 7 as seven")),
                      QStringList{QStringLiteral("rows: 7")});
        } catch (const EDataError& error) {
            ADD_FAILURE() << ErrorLine(error).toStdString();
        }
    }
}

TEST_F(OdbcServer, PrintAndInformationalMessagesArriveInOrderAsOverTheEmbeddedDriver) {
    const QString batch =
        QStringLiteral("print 'before';\nselect 1 as a;\nprint N'между';\n"
                       "raiserror('told at class 10', 10, 2);\nselect 2 as b;\nprint 'after'");
    // print and a class 10 raiserror arrive as messages, not errors, interleaved with the rows in
    // batch order, and the same on both drivers.
    const auto [odbc, embedded] = BothWays(QStringLiteral("select 0"), batch);
    EXPECT_EQ(odbc, embedded);
    EXPECT_EQ(odbc, (QStringList{QStringLiteral("message: before"), QStringLiteral("rows: 1"),
                                 QStringLiteral("message: между"),
                                 QStringLiteral("message: told at class 10"),
                                 QStringLiteral("rows: 2"), QStringLiteral("message: after")}));
    // A batch of messages alone, and messages around a count.
    for (const QString& only : {QStringLiteral("print 'one';\nprint 'two'"),
                                QStringLiteral("print 'one';\ncreate table printed (v int);\n"
                                               "insert into printed values (1);\nprint 'two'")}) {
        const auto [odbcOnly, embeddedOnly] = BothWays(QStringLiteral("select 0"), only);
        EXPECT_EQ(odbcOnly, embeddedOnly);
        EXPECT_EQ(odbcOnly,
                  (QStringList{QStringLiteral("message: one"), QStringLiteral("message: two")}));
    }
}

TEST_F(OdbcServer, ErrorsKeepTheirClassStateAndLine) {
    const QString cases[] = {
        QStringLiteral("select 1 as a;\nraiserror('class fourteen', 14, 3)"),
        QStringLiteral("select 1 as a\n\n\nselect * from no_such_table"),
        QStringLiteral("raiserror('class eleven', 11, 7)"),
    };
    for (const QString& batch : cases) {
        SCOPED_TRACE(batch.toStdString());
        // Each batch ends in an error, so the comparison covers number, class and line, such as
        // the line-4 error after blank lines.
        const auto [odbc, embedded] = BothWays(QStringLiteral("select 0"), batch);
        EXPECT_EQ(odbc, embedded);
        EXPECT_TRUE(odbc.last().startsWith(QStringLiteral("Msg ")))
            << odbc.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST_F(OdbcServer, ResultsAroundAFailedStatementAllArrive) {
    const QString setup =
        QStringLiteral("create table keyed (id int primary key, name nvarchar(20));\n"
                       "insert into keyed values (1, N'one'), (2, N'two')");
    const QString batch = QStringLiteral("select id, name from keyed order by id;\n"
                                         "insert into keyed values (1, N'again');\n"
                                         "select count(*) as n from keyed;\n"
                                         "select name from keyed where id = 2");
    // The duplicate key fails with error 2627 at class 14; the results before and after it still
    // arrive.
    const auto [odbc, embedded] = BothWays(setup, batch);
    EXPECT_EQ(odbc, embedded);
    ASSERT_EQ(odbc.size(), 4) << odbc.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(odbc[0], QStringLiteral("rows: 1,one,2,two"));
    EXPECT_TRUE(odbc[1].startsWith(QStringLiteral("Msg 2627, Level 14"))) << odbc[1].toStdString();
    EXPECT_EQ(odbc[2], QStringLiteral("rows: 2"));
    EXPECT_EQ(odbc[3], QStringLiteral("rows: two"));
}

TEST_F(OdbcServer, AnotherStatementReadsTheRestOfABatchWithAnErrorFirst) {
    auto session = OpenOdbc();
    Transcript(*session, QStringLiteral("create table once (id int primary key);\n"
                                        "insert into once values (1)"));
    auto cursor = session->Execute(QStringLiteral("select id from once;\n"
                                                  "insert into once values (1);\n"
                                                  "select 5 as five;\nselect 6 as six"),
                                   {});
    // The first result, select id, is current and not yet read.
    ASSERT_TRUE(cursor->HasColumns());
    // A second statement on the connection makes the first cursor read the rest ahead.
    EXPECT_EQ(Transcript(*session, QStringLiteral("select 9 as nine")),
              QStringList{QStringLiteral("rows: 9")});
    TRecordBuffer rows(cursor->Columns());
    cursor->FetchAll(rows);
    // The read-ahead kept the first result's one row.
    ASSERT_EQ(rows.RowCount(), 1);
    // The next result is the duplicate-key error, raised by NextResult.
    EXPECT_THROW(cursor->NextResult(), EDataError);
    QStringList later;
    // After that error, both remaining selects still arrive.
    while (cursor->NextResult()) {
        TRecordBuffer next(cursor->Columns());
        cursor->FetchAll(next);
        later << next.Value(0, 0).toString();
    }
    EXPECT_EQ(later, (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
}

TEST_F(OdbcServer, DateTimeParametersFindTheRowsTheirLiteralsFind) {
    // Stored as datetime (1/300 s), the values a datetime column holds and ones it rounds.
    const QString setup = QStringLiteral(
        "create table stamped (id int primary key, at datetime not null, day time(3));\n"
        "insert into stamped values (1, '2024-02-29T23:59:59.997', '23:59:59.997'),\n"
        "  (2, '2024-03-01T00:00:00.003', '00:00:00.003'),\n"
        "  (3, '2024-03-01T12:30:45.007', '12:30:45.007'),\n"
        "  (4, '2024-03-01T12:30:45.998', '12:30:45.998')");
    auto odbc = OpenOdbc();
    auto embedded = OpenEmbedded();
    // Both drivers hold the same four rows, stored at datetime precision.
    for (TDriverSession* session : {odbc.get(), embedded.get()})
        Transcript(*session, setup);
    const struct {
        QDateTime At;
        const char* Found;
    } cases[] = {
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 997)), "rows: 1"},
        {QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0, 3)), "rows: 2"},
        {QDateTime(QDate(2024, 3, 1), QTime(12, 30, 45, 7)), "rows: 3"},
        // .998 is stored as .997: the literal '...45.998' finds the row, so must the value.
        {QDateTime(QDate(2024, 3, 1), QTime(12, 30, 45, 998)), "rows: 4"},
        {QDateTime(QDate(2024, 3, 1), QTime(12, 30, 45, 500)), "rows: "},
    };
    // Each value must find the same row on both drivers and under set dateformat dmy. Half past
    // second 45 finds none, so the joined rows are empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.At.toString(Qt::ISODateWithMs).toStdString());
        const QString lookup = QStringLiteral("select id from stamped where at = ?");
        EXPECT_EQ(Transcript(*odbc, lookup, {c.At}), QStringList{QString::fromLatin1(c.Found)});
        EXPECT_EQ(Transcript(*embedded, lookup, {c.At}), QStringList{QString::fromLatin1(c.Found)});
        // The set dateformat of a digest's connection changes nothing.
        const QString dmy = QStringLiteral("set dateformat dmy;\n") + lookup;
        EXPECT_EQ(Transcript(*odbc, dmy, {c.At}), QStringList{QString::fromLatin1(c.Found)});
    }
    // A time keeps its milliseconds.
    const QString byTime = QStringLiteral("select id from stamped where day = ?");
    // Row 3's time(3) value, .007, is found by a QTime parameter.
    for (TDriverSession* session : {odbc.get(), embedded.get()})
        EXPECT_EQ(Transcript(*session, byTime, {QTime(12, 30, 45, 7)}),
                  QStringList{QStringLiteral("rows: 3")});
}

TEST_F(OdbcServer, WideDecimalsAndTimesAreTheSameFieldsOnBothDrivers) {
    const QString setup = QStringLiteral(
        "create table measured (narrow decimal(18,2) not null, wide decimal(25,4),\n"
        "  widest numeric(38,0), at time(7), short time(3));\n"
        "insert into measured values (1234567890123456.70, 123456789012345678901.2345,\n"
        "  99999999999999999999999999999999999999, '23:59:58.9876543', '01:02:03.004')");
    const QString select = QStringLiteral("select * from measured");
    auto odbc = OpenOdbc();
    auto embedded = OpenEmbedded();
    for (TDriverSession* session : {odbc.get(), embedded.get()})
        Transcript(*session, setup);
    // One line per column: name, type name, precision, scale, size, whether required, and the
    // first row's value. Times are printed to milliseconds, so .9876543 reads .987.
    const auto describe = [&](TDriverSession& session) {
        QStringList lines;
        auto cursor = session.Execute(select, {});
        TRecordBuffer rows(cursor->Columns());
        cursor->FetchAll(rows);
        for (int c = 0; c < rows.ColumnCount(); ++c) {
            const TColumnInfo& column = rows.Column(c);
            lines << QStringLiteral("%1 %2(%3,%4) size %5%6: %7")
                         .arg(column.Name, FieldTypeName(column.DataType))
                         .arg(column.Precision)
                         .arg(column.Scale)
                         .arg(column.Size)
                         .arg(column.Required ? QStringLiteral(" required") : QString())
                         .arg(column.DataType == ftTime
                                  ? rows.Value(0, c).toTime().toString(u"HH:mm:ss.zzz")
                                  : rows.AsString(0, c));
        }
        return lines;
    };
    const QStringList overOdbc = describe(*odbc);
    // Decimal(18,2) maps to ftBCD and wider decimals to ftFMTBcd, over ODBC as over the embedded
    // driver.
    EXPECT_EQ(overOdbc, describe(*embedded));
    EXPECT_EQ(overOdbc,
              (QStringList{
                  QStringLiteral("narrow ftBCD(18,2) size 0 required: 1234567890123456.7"),
                  QStringLiteral("wide ftFMTBcd(25,4) size 0: 123456789012345678901.2345"),
                  QStringLiteral("widest ftFMTBcd(38,0) size 0: "
                                 "99999999999999999999999999999999999999"),
                  QStringLiteral("at ftTime(0,0) size 0: 23:59:58.987"),
                  QStringLiteral("short ftTime(0,0) size 0: 01:02:03.004"),
              }));
}

} // namespace

namespace {

// The counts of a batch's results, in order, as the data layer adds them up.
QList<qint64> Counts(TDriverSession& session, const QString& sql,
                     const std::vector<QVariant>& params) {
    // Row results are fetched and dropped. A result without columns counts only when RowsAffected
    // is not negative. The do-while form is needed because Execute leaves the first result
    // current.
    QList<qint64> counts;
    auto cursor = session.Execute(sql, params);
    do {
        if (cursor->HasColumns()) {
            TRecordBuffer rows(cursor->Columns());
            cursor->FetchAll(rows);
        } else if (cursor->RowsAffected() >= 0) {
            counts << cursor->RowsAffected();
        }
    } while (cursor->NextResult());
    return counts;
}

// With bound parameters FreeTDS would send the batch as sp_executesql and fold the counts of the
// statements inside the call (DONEINPROC without rows) into the last one.
TEST_F(OdbcServer, ParametersLeaveTheCountsOfABatchAsTheyAre) {
    auto odbc = OpenOdbc();
    auto embedded = OpenEmbedded();
    const QString batch = QStringLiteral("insert into counted values (?), (?);\n"
                                         "update counted set v = v + 1 where v >= ?");
    const std::vector<QVariant> params{QVariant(10), QVariant(20), QVariant(0)};
    // Each driver gets its own table with one row. Inserting 10 and 20 counts 2; the update then
    // reaches 1, 10 and 20, so it counts 3.
    for (TDriverSession* session : {odbc.get(), embedded.get()}) {
        Transcript(*session, QStringLiteral("create table counted (v int);\n"
                                            "insert into counted values (1)"));
        EXPECT_EQ(Counts(*session, batch, params), (QList<qint64>{2, 3}));
    }
}

// Over FreeTDS the values go into the text as literals: what they hold must never change what
// the statement does, markers inside strings, names and comments are no markers, and each value
// reads back as the embedded driver's bound one does.
TEST_F(OdbcServer, ParameterValuesNeverChangeTheStatement) {
    // The bracketed column name, the comment after the insert and the block comment all hold a ?
    // that must not take a value.
    const QString setup = QStringLiteral(
        "create table inlined (id int primary key, name nvarchar(60), raw varbinary(8), f float,\n"
        "  d date, at datetime, ok bit, big bigint, [odd?name] int)");
    const QString insert = QStringLiteral(
        "insert into inlined (id, name, raw, f, d, at, ok, big, [odd?name]) -- who? not a mark\n"
        "values (?, ?, ?, ?, ?, ?, ?, ?, ? /* nor this? */)");
    const QString select =
        QStringLiteral("select id, name, raw, f, d, at, ok, big, [odd?name], '?' as q, ? as t\n"
                       "from inlined where id = 10 - ? order by id");
    // The text value holds a quote, a semicolon, a comment marker and a marker. The bytes hold a
    // zero, and the double is a tiny negative.
    const std::vector<QVariant> first{
        QVariant(11),
        QVariant(QStringLiteral("x'); drop table inlined; --? Ёж")),
        QVariant(QByteArray("\x00\x01\xff", 3)),
        QVariant(-1.5e-300),
        QVariant(QDate(2024, 2, 29)),
        QVariant(QDateTime(QDate(2024, 3, 1), QTime(12, 30, 45, 997))),
        QVariant(true),
        QVariant(qint64(-9000000000)),
        QVariant(-3)};
    // Nulls, typed or not, go into any column (SQL Server converts no text to binary).
    const std::vector<QVariant> second{
        QVariant(12), QVariant(), QVariant(), QVariant(QMetaType::fromType<double>()),
        QVariant(),   QVariant(), QVariant(), QVariant(),
        QVariant()};
    auto odbc = OpenOdbc();
    auto embedded = OpenEmbedded();
    for (TDriverSession* session : {odbc.get(), embedded.get()}) {
        Transcript(*session, setup);
        // An insert adds no transcript line, so an empty list means no error and no message.
        EXPECT_EQ(Transcript(*session, insert, first), QStringList{});
        EXPECT_EQ(Transcript(*session, insert, second), QStringList{});
    }
    for (int id : {11, 12}) {
        // For id 11 the key is -1, and "10 - ?" becomes "10 - -1", which is 11. The quoted a'b
        // reads back as column t.
        const std::vector<QVariant> keys{QVariant(QStringLiteral("a'b")), QVariant(10 - id)};
        const QStringList overOdbc = Transcript(*odbc, select, keys);
        EXPECT_EQ(overOdbc, Transcript(*embedded, select, keys));
        ASSERT_EQ(overOdbc.size(), 1);
        EXPECT_TRUE(overOdbc[0].startsWith(QStringLiteral("rows: %1,").arg(id)))
            << overOdbc[0].toStdString();
    }
    // Exactly the two inserted rows remain, so no value changed the statement it went into.
    EXPECT_EQ(Transcript(*odbc, QStringLiteral("select count(*) from inlined")),
              QStringList{QStringLiteral("rows: 2")});
    // Markers and values that differ in number are refused, as bound ones are.
    EXPECT_THROW(odbc->Execute(QStringLiteral("select ?, ?"), {QVariant(1)}), EDataError);
    EXPECT_THROW(odbc->Execute(QStringLiteral("select ?"), {QVariant(1), QVariant(2)}), EDataError);
}

} // namespace
