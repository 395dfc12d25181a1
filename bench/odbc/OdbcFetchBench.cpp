// Filling the record buffer through the ODBC driver against the bare ODBC fetch loop over the
// same statement, on the SQLite ODBC driver: 100,000 rows of ten mixed columns.
#include "data/ConnectionString.h"
#include "data/Driver.h"
#include "data/RecordBuffer.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

using namespace Digest;

namespace {

constexpr int RowCount = 100000;
const char* const SqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

const QString Select = QStringLiteral(
    "select ID, Code, Name, Price, Qty, Total, Created, Active, Weight, Note from Goods");

// The database, made once per run.
struct TDatabase {
    QTemporaryDir Dir;
    QString Odbc;
    QString Ado;

    TDatabase() {
        Odbc =
            QStringLiteral("Driver=%1;Database=%2")
                .arg(QString::fromLatin1(SqliteDriver), Dir.filePath(QStringLiteral("bench.db")));
        Ado = QStringLiteral("Provider=MSDASQL.1;Extended Properties=\"%1\"").arg(Odbc);
        auto session = OpenOdbcSession(TConnectionString(Ado));
        session->Execute(
            QStringLiteral(
                "create table Goods (ID int not null primary key, Code varchar(12), "
                "Name nvarchar(40), Price float, Qty int, Total bigint, Created datetime, "
                "Active bit, Weight float, Note varchar(60))"),
            {});
        session->Execute(
            QStringLiteral(
                "with recursive N(I) as (select 1 union all select I + 1 from N where I < %1) "
                "insert into Goods select I, 'C-' || I, 'Товар номер ' || I, I * 1.25, I % 100, "
                "I * 1000003, datetime('2024-01-01', '+' || (I % 1000) || ' minutes'), I % 2, "
                "I / 7.0, case when I % 5 = 0 then null else 'Примечание ' || (I % 977) end "
                "from N")
                .arg(RowCount),
            {});
    }
};

TDatabase& Database() {
    static TDatabase database;
    return database;
}

// The bare loop: bound columns, a row array, every value touched once.
void BareFetch(benchmark::State& state, SQLULEN arraySize) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::u16string connect = Database().Odbc.toStdU16String();
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(connect.data()),
                                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
        state.SkipWithError("connect failed");
        return;
    }
    std::u16string sql = Select.toStdU16String();
    // C types and widths as the driver binds them.
    struct TColumn {
        SQLSMALLINT CType;
        SQLLEN Width;
    };
    const TColumn columns[] = {{SQL_C_SBIGINT, 8},
                               {SQL_C_WCHAR, 26},
                               {SQL_C_WCHAR, 82},
                               {SQL_C_DOUBLE, 8},
                               {SQL_C_SBIGINT, 8},
                               {SQL_C_SBIGINT, 8},
                               {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
                               {SQL_C_BIT, 1},
                               {SQL_C_DOUBLE, 8},
                               {SQL_C_WCHAR, 122}};
    std::vector<std::vector<char>> data;
    std::vector<std::vector<SQLLEN>> indicators;
    for (const auto& c : columns) {
        data.emplace_back(static_cast<size_t>(c.Width) * arraySize);
        indicators.emplace_back(arraySize);
    }
    qint64 rows = 0;
    qint64 checksum = 0;
    for (auto _ : state) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arraySize), 0);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(sql.data()), SQL_NTS);
        for (SQLUSMALLINT i = 0; i < std::size(columns); ++i)
            SQLBindCol(stmt, i + 1, columns[i].CType, data[i].data(), columns[i].Width,
                       indicators[i].data());
        rows = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            for (SQLULEN r = 0; r < fetched; ++r)
                for (size_t i = 0; i < std::size(columns); ++i)
                    checksum += indicators[i][r] + data[i][r * columns[i].Width];
            rows += static_cast<qint64>(fetched);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["rows"] = static_cast<double>(rows);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void BM_BareFetchRowByRow(benchmark::State& state) {
    BareFetch(state, 1);
}

void BM_BareFetchRowArray(benchmark::State& state) {
    BareFetch(state, 256);
}

// Raw bytes of the values as the driver delivers them: 4 per int, 8 per bigint, double and
// date-time, 1 per bit, 2 per UTF-16 character; nothing for NULL.
double RawBytesPerRow(const TRecordBuffer& rows) {
    double total = 0;
    for (qsizetype r = 0; r < rows.RowCount(); ++r)
        for (int c = 0; c < rows.ColumnCount(); ++c) {
            if (rows.IsNull(r, c))
                continue;
            switch (rows.Column(c).DataType) {
            case ftInteger:
            case ftAutoInc:
            case ftSmallint:
                total += 4;
                break;
            case ftLargeint:
            case ftFloat:
            case ftDateTime:
                total += 8;
                break;
            case ftBoolean:
                total += 1;
                break;
            default:
                total += 2.0 * static_cast<double>(rows.AsString(r, c).size());
                break;
            }
        }
    return total / static_cast<double>(rows.RowCount());
}

void BM_DriverFetchAll(benchmark::State& state) {
    auto session = OpenOdbcSession(TConnectionString(Database().Ado));
    double bytesPerRow = 0;
    double rawPerRow = 0;
    qsizetype rowCount = 0;
    for (auto _ : state) {
        auto cursor = session->Execute(Select, {});
        TRecordBuffer rows(cursor->Columns());
        cursor->FetchAll(rows);
        state.PauseTiming();
        rowCount = rows.RowCount();
        bytesPerRow = static_cast<double>(rows.MemoryUsage()) / static_cast<double>(rowCount);
        if (rawPerRow == 0)
            rawPerRow = RawBytesPerRow(rows);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rowCount);
    state.counters["bytes_per_row"] = bytesPerRow;
    state.counters["raw_bytes_per_row"] = rawPerRow;
    state.counters["memory_ratio"] = bytesPerRow / rawPerRow;
}

} // namespace

BENCHMARK(BM_BareFetchRowByRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFetchRowArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverFetchAll)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Database();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
