/*
 * Reads the results of one executed ODBC statement into record buffers, one result at a time. The
 * constructor describes the first result and registers the cursor as the connection's active one.
 * FetchAll and Fetch pull rows through FetchFromStatement, which binds the leading columns as
 * column-wise arrays and reads any later ones with SQLGetData. NextResult advances with
 * SQLMoreResults and raises any deferred error first. Detach reads every remaining result into
 * m_pending and frees the statement, after which NextResult and FetchAll serve the results from
 * memory.
 */
#include "odbc/OdbcCursor.h"

#include "odbc/OdbcConnection.h"
#include "odbc/OdbcDiagnostics.h"
#include "odbc/OdbcParameters.h"

#include <QDate>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <sqlext.h>
#include <sqlucode.h>
#include <utility>

namespace Digest {

namespace {

// How a column's values travel from the driver to the buffer.
enum class TReadKind { Int, Bool, Double, Decimal, Date, Time, Timestamp, Guid, Text, Binary };

// Any field type not listed here, unknown ones included, is read as wide text.
TReadKind ReadKindOf(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftShortint:
    case ftByte:
    case ftWord:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc:
        return TReadKind::Int;
    case ftBoolean:
        return TReadKind::Bool;
    case ftFloat:
    case ftCurrency:
        return TReadKind::Double;
    case ftBCD:
    case ftFMTBcd:
        return TReadKind::Decimal;
    case ftDate:
        return TReadKind::Date;
    case ftTime:
        return TReadKind::Time;
    case ftDateTime:
    case ftTimeStamp:
        return TReadKind::Timestamp;
    case ftGuid:
        return TReadKind::Guid;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
        return TReadKind::Binary;
    default:
        return TReadKind::Text;
    }
}

// The decimal kind is fetched as character text, so its digits never pass through a double. The
// last return is reached only for a value outside the enum.
SQLSMALLINT CTypeOf(TReadKind kind) {
    switch (kind) {
    case TReadKind::Int:
        return SQL_C_SBIGINT;
    case TReadKind::Bool:
        return SQL_C_BIT;
    case TReadKind::Double:
        return SQL_C_DOUBLE;
    case TReadKind::Decimal:
        return SQL_C_CHAR;
    case TReadKind::Date:
        return SQL_C_TYPE_DATE;
    case TReadKind::Time:
        // The time struct has no fractions; the timestamp one keeps the milliseconds.
        return SQL_C_TYPE_TIMESTAMP;
    case TReadKind::Timestamp:
        return SQL_C_TYPE_TIMESTAMP;
    case TReadKind::Guid:
        return SQL_C_GUID;
    case TReadKind::Text:
        return SQL_C_WCHAR;
    case TReadKind::Binary:
        return SQL_C_BINARY;
    }
    return SQL_C_WCHAR;
}

// Bytes of one bound element; for texts room for the declared characters and the terminator.
SQLLEN ElementWidth(TReadKind kind, const TOdbcColumnDescription& column) {
    switch (kind) {
    case TReadKind::Int:
        return sizeof(SQLBIGINT);
    case TReadKind::Bool:
        return 1;
    case TReadKind::Double:
        return sizeof(double);
    // For example, a decimal column of declared size 10 still gets max(10, 38) + 4 = 42 bytes, so
    // a driver that under-declares precision has room to spare.
    case TReadKind::Decimal:
        // Sign, point, leading zero and terminator around the digits.
        return static_cast<SQLLEN>(std::max<SQLULEN>(column.ColumnSize, 38) + 4);
    case TReadKind::Date:
        return sizeof(SQL_DATE_STRUCT);
    case TReadKind::Time:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case TReadKind::Timestamp:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case TReadKind::Guid:
        return sizeof(SQLGUID);
    // For example, a text column of declared size 50 gets (50 + 1) * 2 = 102 bytes.
    case TReadKind::Text:
        return static_cast<SQLLEN>((column.ColumnSize + 1) * sizeof(char16_t));
    // A binary column declared with size 0 still gets one byte, so its element is never empty.
    case TReadKind::Binary:
        return static_cast<SQLLEN>(std::max<SQLULEN>(column.ColumnSize, 1));
    }
    return 0;
}

// Room left for the data in an element of a variable-length kind.
SQLLEN Capacity(TReadKind kind, SQLLEN width) {
    // The terminator the driver writes is excluded, so an indicator above this value means
    // truncation. A 102-byte text element holds 100 bytes, which is 50 UTF-16 units; binary has no
    // terminator and keeps its full width.
    switch (kind) {
    case TReadKind::Text:
        return width - static_cast<SQLLEN>(sizeof(char16_t));
    case TReadKind::Decimal:
        return width - 1;
    default:
        return width;
    }
}

// Only these kinds carry a length in their indicator and can be truncated, so only they go through
// the truncation check and StoreVariable.
bool IsVariable(TReadKind kind) {
    return kind == TReadKind::Text || kind == TReadKind::Binary || kind == TReadKind::Decimal;
}

// The copy is needed because element r sits at offset Width * r, which need not be aligned for T.
template <typename T>
T Load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Passes Data1 to Data4 to QUuid in field order and returns the braced, upper-case form.
QString GuidText(const SQLGUID& g) {
    const QUuid uuid(g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                     g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return uuid.toString(QUuid::WithBraces).toUpper();
}

// Stores one fixed-size value at P into the buffer's current row.
void StoreFixed(TRecordBuffer& into, int column, TReadKind kind, const char* p) {
    // Variable kinds fall through to the default case and store nothing. The driver's fraction is
    // in nanoseconds, and dividing by 1,000,000 keeps milliseconds: 123456789 becomes 123.
    switch (kind) {
    case TReadKind::Int:
        into.SetInt(column, Load<SQLBIGINT>(p));
        break;
    case TReadKind::Bool:
        into.SetBool(column, *p != 0);
        break;
    case TReadKind::Double:
        into.SetDouble(column, Load<double>(p));
        break;
    case TReadKind::Date: {
        const auto d = Load<SQL_DATE_STRUCT>(p);
        into.SetDateTimeParts(column, d.year, d.month, d.day);
        break;
    }
    case TReadKind::Time: {
        const auto t = Load<SQL_TIMESTAMP_STRUCT>(p);
        // A time of day alone sits on day 0 of the count, as the buffer keeps times.
        static const QDate epoch = QDate::fromJulianDay(0);
        into.SetDateTimeParts(column, epoch.year(), epoch.month(), epoch.day(), t.hour, t.minute,
                              t.second, static_cast<int>(t.fraction / 1000000u));
        break;
    }
    case TReadKind::Timestamp: {
        const auto ts = Load<SQL_TIMESTAMP_STRUCT>(p);
        into.SetDateTimeParts(column, ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                              static_cast<int>(ts.fraction / 1000000u));
        break;
    }
    case TReadKind::Guid:
        into.SetText(column, GuidText(Load<SQLGUID>(p)));
        break;
    default:
        break;
    }
}

// Bytes counts the data without its terminator; for text it is halved to get UTF-16 code units.
void StoreVariable(TRecordBuffer& into, int column, TReadKind kind, const char* p, SQLLEN bytes) {
    switch (kind) {
    case TReadKind::Text:
        into.SetText(column, reinterpret_cast<const char16_t*>(p),
                     static_cast<qsizetype>(bytes / 2));
        break;
    case TReadKind::Decimal: {
        // Some drivers write ".5" and "-.5", SQL Server's every digit of the scale ("1.50"); the
        // buffer keeps the embedded server's form, "0.5" and "1.5".
        QByteArray text(p, static_cast<qsizetype>(bytes));
        // Traced: "-.500" gives sign = 1; a '0' is inserted at 1 to make "-0.500", then trailing
        // zeros are stripped to leave "-0.5".
        const qsizetype sign = text.startsWith('-') ? 1 : 0;
        if (text.size() > sign && text[sign] == '.')
            text.insert(sign, '0');
        // Trailing zeros are stripped only when a point is present, so "100" stays "100" while
        // "1.50" becomes "1.5" and "2.000" becomes "2".
        if (text.contains('.')) {
            while (text.endsWith('0'))
                text.chop(1);
            if (text.endsWith('.'))
                text.chop(1);
        }
        // A negative zero such as "-0.000" is reduced to "-0." and then to "-0" by the steps
        // above, and becomes plain "0" here.
        if (text == "-0")
            text = "0";
        into.SetTextUtf8(column, text.constData(), text.size());
        break;
    }
    case TReadKind::Binary:
        into.SetBytes(column, p, static_cast<qsizetype>(bytes));
        break;
    default:
        break;
    }
}

// Rows bound per fetch call: enough to amortise the call, small enough to stay in cache.
constexpr SQLLEN TargetArrayBytes = 256 * 1024;
// The block size is computed as TargetArrayBytes divided by the row's bound bytes and then clamped
// to this cap.
constexpr SQLULEN MaxArraySize = 1024;
// Size of m_chunk, the buffer that each piecewise SQLGetData call fills.
constexpr size_t ChunkBytes = 64 * 1024;

} // namespace

// A bound column: a contiguous array of elements and their length indicators.
struct TOdbcCursor::TBinding {
    // Zero-based index into the result's columns; it is bound as Column + 1.
    int Column = 0;
    TReadKind Kind = TReadKind::Text;
    // Bytes per element. Data holds Width * array size bytes, and Indicators holds one entry per
    // row of the block.
    SQLLEN Width = 0;
    std::vector<char> Data;
    std::vector<SQLLEN> Indicators;
};

// DescribeResult runs first, so a failure to describe the result throws before the connection
// records this cursor as active.
TOdbcCursor::TOdbcCursor(std::shared_ptr<TOdbcConnection> connection, TOdbcHandle statement,
                         std::unique_ptr<TOdbcParameters> parameters)
    : m_connection(std::move(connection))
    , m_statement(std::move(statement))
    , m_parameters(std::move(parameters)) {
    DescribeResult();
    m_connection->SetActiveCursor(this);
}

TOdbcCursor::~TOdbcCursor() {
    ReleaseStatement();
}

// Clears the connection's active cursor only if it still points here. The parameters are dropped
// only after the statement is closed and reset, since they hold its bound values. A second call is
// harmless because the handle is already reset.
void TOdbcCursor::ReleaseStatement() {
    if (m_connection && m_connection->ActiveCursor() == this)
        m_connection->SetActiveCursor(nullptr);
    if (m_statement) {
        SQLFreeStmt(m_statement.Get(), SQL_CLOSE);
        m_statement.Reset();
    }
    m_parameters.reset();
}

// The message comes from the statement's diagnostics, with "<what> failed." as the fallback text;
// informational server records are added to the connection's messages.
void TOdbcCursor::ThrowStatementError(const QString& what) {
    throw DiagnosticsError(SQL_HANDLE_STMT, m_statement.Get(), m_connection->Info(),
                           what + QStringLiteral(" failed."), &m_connection->Messages());
}

void TOdbcCursor::CollectStatementMessages() {
    CollectMessages(SQL_HANDLE_STMT, m_statement.Get(), m_connection->Info(),
                    m_connection->Messages());
}

// Fatal stays true unless some record has a positive native number, is not an informational server
// message, and has a state outside the 08 and HY classes. A 42000 record with a native error
// number makes the error non-fatal; an 08S01 record alone leaves it fatal.
EDataError TOdbcCursor::MoreResultsError(bool& fatal) {
    const auto records = ReadDiagnostics(SQL_HANDLE_STMT, m_statement.Get());
    // A statement's error is the server's (a message number, a state outside the connection's
    // and the driver's classes); the batch goes on after it.
    fatal = std::none_of(records.begin(), records.end(), [](const TOdbcDiagnostic& record) {
        return record.Native > 0 && !record.IsServerMessage() &&
               !record.State.startsWith(QStringLiteral("08")) &&
               !record.State.startsWith(QStringLiteral("HY"));
    });
    return DiagnosticsError(SQL_HANDLE_STMT, m_statement.Get(), m_connection->Info(),
                            QStringLiteral("Moving to the next result failed."),
                            &m_connection->Messages());
}

// Resets the current result and the fetched flag before describing; RowsAffected stays -1 when the
// driver gives no count.
void TOdbcCursor::DescribeResult() {
    m_current = TResult();
    m_fetched = false;
    SQLHSTMT stmt = m_statement.Get();
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &count)))
        ThrowStatementError(QStringLiteral("Reading the result's columns"));
    SQLLEN rows = -1;
    if (SQL_SUCCEEDED(SQLRowCount(stmt, &rows)))
        m_current.RowsAffected = rows;
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        TOdbcColumnDescription d;
        // The first attempt uses 256 wide characters. When the reported length fills that buffer,
        // the name is described again with length + 1 characters.
        std::vector<SQLWCHAR> name(256);
        SQLSMALLINT nameLength = 0;
        auto describe = [&] {
            return SQLDescribeColW(stmt, i, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                   &nameLength, &d.SqlType, &d.ColumnSize, &d.DecimalDigits,
                                   &d.Nullable);
        };
        SQLRETURN rc = describe();
        if (SQL_SUCCEEDED(rc) && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
            name.resize(static_cast<size_t>(nameLength) + 1);
            rc = describe();
        }
        if (!SQL_SUCCEEDED(rc))
            ThrowStatementError(QStringLiteral("Describing column %1").arg(i));
        // Clamping keeps the copy inside the buffer even if the second attempt still reports a
        // longer name.
        d.Name = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()),
                                    std::min<qsizetype>(nameLength, name.size() - 1));
        // Some drivers (SQLite's) know nullability only through the descriptor.
        SQLLEN nullable = SQL_NULLABLE_UNKNOWN;
        // The descriptor can only tighten nullability to SQL_NO_NULLS; it never loosens what
        // SQLDescribeColW reported.
        if (SQL_SUCCEEDED(
                SQLColAttributeW(stmt, i, SQL_DESC_NULLABLE, nullptr, 0, nullptr, &nullable)) &&
            nullable == SQL_NO_NULLS)
            d.Nullable = SQL_NO_NULLS;
        SQLLEN autoUnique = SQL_FALSE;
        if (SQL_SUCCEEDED(SQLColAttributeW(stmt, i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr,
                                           &autoUnique)))
            d.AutoIncrement = autoUnique == SQL_TRUE;
        // The type name is read only for decimal and numeric columns. The driver reports it in
        // bytes, so it is halved to characters and clamped to 63 to leave the terminating zero.
        if (d.SqlType == SQL_DECIMAL || d.SqlType == SQL_NUMERIC) {
            SQLWCHAR typeName[64] = {};
            SQLSMALLINT typeBytes = 0;
            if (SQL_SUCCEEDED(SQLColAttributeW(stmt, i, SQL_DESC_TYPE_NAME, typeName,
                                               sizeof(typeName), &typeBytes, nullptr)))
                d.TypeName = QString::fromUtf16(
                    reinterpret_cast<const char16_t*>(typeName),
                    std::clamp<qsizetype>(typeBytes / 2, 0, std::size(typeName) - 1));
        }
        // Columns and Descriptions are kept parallel; both are indexed by the zero-based column
        // number throughout the cursor.
        m_current.Columns.push_back(ColumnInfoOf(d));
        m_current.Descriptions.push_back(std::move(d));
    }
}

bool TOdbcCursor::HasColumns() const {
    return !m_current.Columns.empty();
}

std::vector<TColumnInfo> TOdbcCursor::Columns() const {
    return m_current.Columns;
}

qint64 TOdbcCursor::RowsAffected() const {
    return m_current.RowsAffected;
}

// Runs at most once per result. m_fetched is set before a stored error is thrown, so a second call
// returns quietly.
void TOdbcCursor::FetchAll(TRecordBuffer& into) {
    if (!HasColumns() || m_fetched)
        return;
    m_fetched = true;
    if (m_current.FetchError)
        throw *m_current.FetchError;
    if (m_current.Rows) {
        // Read ahead by Detach.
        if (into.RowCount() == 0) {
            // An empty target takes the read-ahead buffer whole; a non-empty one gets the rows
            // appended value by value.
            into = std::move(*m_current.Rows);
        } else {
            const TRecordBuffer& rows = *m_current.Rows;
            for (qsizetype r = 0; r < rows.RowCount(); ++r) {
                into.AppendRow();
                for (int c = 0; c < rows.ColumnCount(); ++c)
                    into.SetVariant(c, rows.Value(r, c));
            }
        }
        m_current.Rows.reset();
        return;
    }
    // After Detach a result whose rows were already taken has neither rows nor a statement, so
    // nothing is read.
    if (!m_statement)
        return;
    FetchFromStatement(into);
}

// Results served from memory cannot be split, so they are delivered whole and false is returned. A
// maxRows of 0 or less still reads one block.
bool TOdbcCursor::Fetch(TRecordBuffer& into, qsizetype maxRows) {
    if (!HasColumns() || m_fetched)
        return false;
    if (m_current.FetchError || m_current.Rows || !m_statement) {
        FetchAll(into);
        return false;
    }
    // The bindings are made again for each call: the statement stays as FetchAll leaves it.
    const bool more = FetchFromStatement(into, std::max<qsizetype>(maxRows, 1));
    if (!more)
        m_fetched = true;
    return more;
}

bool TOdbcCursor::FetchFromStatement(TRecordBuffer& into, qsizetype maxRows) {
    const qsizetype start = into.RowCount();
    SQLHSTMT stmt = m_statement.Get();
    const auto& descriptions = m_current.Descriptions;
    const int count = static_cast<int>(descriptions.size());

    // Columns before the first long one are bound; the rest are read with SQLGetData, which
    // drivers allow only after the last bound column.
    int firstLong = count;
    // Example: columns int, nvarchar(20), nvarchar(max), int bind the first two and read the last
    // two with SQLGetData. A text column declared with size 0 counts as long, since its bound
    // element would have no room for data.
    for (int c = 0; c < count; ++c)
        if (IsLongColumn(descriptions[c]) ||
            (ReadKindOf(m_current.Columns[c].DataType) == TReadKind::Text &&
             descriptions[c].ColumnSize == 0)) {
            firstLong = c;
            break;
        }

    std::vector<TBinding> bindings(static_cast<size_t>(firstLong));
    SQLLEN rowBytes = 0;
    for (int c = 0; c < firstLong; ++c) {
        TBinding& b = bindings[c];
        b.Column = c;
        b.Kind = ReadKindOf(m_current.Columns[c].DataType);
        b.Width = ElementWidth(b.Kind, descriptions[c]);
        // Each row costs its element width plus one indicator. For a bigint and an nvarchar(50) on
        // a 64-bit build that is 8 + 8 + 102 + 8 = 126 bytes, so 262144 / 126 = 2080 rows, clamped
        // to 1024.
        rowBytes += b.Width + static_cast<SQLLEN>(sizeof(SQLLEN));
    }
    // A block of rows per call, unless a value longer than its buffer could neither be ruled
    // out nor read again from its row of the block.
    const bool variable = std::any_of(bindings.begin(), bindings.end(),
                                      [](const TBinding& b) { return IsVariable(b.Kind); });
    const bool blockSafe =
        !variable || m_connection->TrustsDeclaredSizes() || m_connection->CanReadBackInBlock();
    SQLULEN arraySize = 1;
    // Blocks are used only when every column is bound, because the SQLGetData columns are read row
    // by row. With one nvarchar(4000) column the block is 262144 / 8010 = 32 rows.
    if (firstLong == count && rowBytes > 0 && blockSafe && m_connection->FetchesInBlocks())
        arraySize =
            std::clamp<SQLULEN>(static_cast<SQLULEN>(TargetArrayBytes / rowBytes), 1, MaxArraySize);

    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status;
    // Column-wise binding matches TBinding, where each column owns its own contiguous array.
    if (arraySize > 1) {
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_BIND_BY_COLUMN)), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arraySize), 0);
        // The driver may settle on another size.
        SQLULEN actual = 1;
        if (SQL_SUCCEEDED(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &actual, 0, nullptr)))
            arraySize = std::max<SQLULEN>(actual, 1);
        else
            arraySize = 1;
    }
    // The status array and the fetched counter are set even for single-row fetches, since the row
    // loop reads both.
    status.resize(arraySize);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);

    // Declared after status, fetched and bindings, so its destructor unbinds and clears the
    // driver's pointers before those locals are destroyed, on return or on throw.
    struct TResetOnExit {
        TOdbcCursor* Cursor;
        ~TResetOnExit() { Cursor->ResetBindings(); }
    } reset{this};

    for (TBinding& b : bindings) {
        // Buffers are sized before binding; resizing them later would move the memory the driver
        // writes to.
        b.Data.resize(static_cast<size_t>(b.Width) * arraySize);
        b.Indicators.resize(arraySize);
        const SQLRETURN rc =
            SQLBindCol(stmt, static_cast<SQLUSMALLINT>(b.Column + 1), CTypeOf(b.Kind),
                       b.Data.data(), b.Width, b.Indicators.data());
        if (!SQL_SUCCEEDED(rc))
            ThrowStatementError(
                QStringLiteral("Binding column '%1'").arg(descriptions[b.Column].Name));
    }

    for (;;) {
        // Cleared before each call so that a failing fetch does not replay the previous block's
        // count.
        fetched = 0;
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA || rc == SQL_SUCCESS_WITH_INFO)
            CollectStatementMessages();
        if (rc == SQL_NO_DATA) {
            // The count of a select comes with the end of its rows (none under nocount).
            SQLLEN rows = -1;
            if (SQL_SUCCEEDED(SQLRowCount(stmt, &rows)) && rows >= 0)
                m_current.RowsAffected = rows;
            break;
        }
        // Deferring is done only for block fetches: with one row per call any error is thrown at
        // once. A deferred error still processes the rows this block delivered and then ends the
        // loop.
        bool endsHere = false;
        if (!SQL_SUCCEEDED(rc)) {
            // A server's error after the rows of a block belongs to a later statement: the rows
            // stay, the error waits for NextResult. A failure of the fetch itself ends here.
            bool fatal = true;
            EDataError error = MoreResultsError(fatal);
            if (fatal || arraySize == 1)
                throw error;
            m_deferred = std::move(error);
            endsHere = true;
        }
        // Rows appended before a row error stay in the buffer when the error is thrown.
        for (SQLULEN r = 0; r < fetched; ++r) {
            if (status[r] == SQL_ROW_NOROW)
                break;
            if (status[r] == SQL_ROW_ERROR)
                ThrowStatementError(QStringLiteral("Fetching row %1").arg(into.RowCount() + 1));
            into.AppendRow();
            for (const TBinding& b : bindings) {
                const SQLLEN indicator = b.Indicators[r];
                // A null value leaves that column unset in the appended row.
                if (indicator == SQL_NULL_DATA)
                    continue;
                const char* p = b.Data.data() + static_cast<size_t>(b.Width) * r;
                if (!IsVariable(b.Kind)) {
                    StoreFixed(into, b.Column, b.Kind, p);
                    continue;
                }
                // Checked whatever the call returned: not every driver warns of truncation.
                if (indicator == SQL_NO_TOTAL || indicator > Capacity(b.Kind, b.Width)) {
                    RecoverTruncated(into, b.Column, r, arraySize > 1);
                    continue;
                }
                StoreVariable(into, b.Column, b.Kind, p, indicator);
            }
            // Reached only with single-row fetches, because any SQLGetData column keeps the array
            // size at 1, so r is 0 here.
            for (int c = firstLong; c < count; ++c)
                ReadByGetData(into, c);
        }
        if (endsHere)
            break;
        // The limit is checked after whole blocks, so one call can return more than maxRows: with
        // maxRows 100 and a 1024-row block, up to 1024 rows arrive.
        if (maxRows >= 0 && into.RowCount() - start >= maxRows)
            return true;
    }
    return false;
}

// Returns the statement to unbound single-row fetching, so that later SQLGetData reads and the
// next call's bindings start clean.
void TOdbcCursor::ResetBindings() {
    SQLHSTMT stmt = m_statement.Get();
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
}

// A value longer than its column's declared size (some drivers declare less than they hold):
// read it again whole, from its row of the block when rows come in blocks.
void TOdbcCursor::RecoverTruncated(TRecordBuffer& into, int column, SQLULEN rowInArray,
                                   bool blockCursor) {
    // Which capability applies depends on the cursor kind: with block cursors SQLSetPos must first
    // position on the value's row, 1-based within the block, before SQLGetData can read it.
    SQLHSTMT stmt = m_statement.Get();
    const QString name = m_current.Descriptions[column].Name;
    const bool possible =
        blockCursor ? m_connection->CanReadBackInBlock() : m_connection->CanReadBackBound();
    if (!possible)
        throw EDataError(QStringLiteral("A value of column '%1' is longer than the column's "
                                        "declared size of %2 and the driver cannot read it whole.")
                             .arg(name)
                             .arg(m_current.Descriptions[column].ColumnSize));
    if (blockCursor && !SQL_SUCCEEDED(SQLSetPos(stmt, static_cast<SQLSETPOSIROW>(rowInArray + 1),
                                                SQL_POSITION, SQL_LOCK_NO_CHANGE)))
        ThrowStatementError(QStringLiteral("Reading the value of column '%1'").arg(name));
    ReadByGetData(into, column);
}

// Fixed kinds are read in one call into a zeroed, aligned 32-byte buffer, which has room for any
// of their C structs.
void TOdbcCursor::ReadByGetData(TRecordBuffer& into, int column) {
    SQLHSTMT stmt = m_statement.Get();
    const auto& d = m_current.Descriptions[column];
    const TReadKind kind = ReadKindOf(m_current.Columns[column].DataType);
    const auto number = static_cast<SQLUSMALLINT>(column + 1);
    const QString what = QStringLiteral("Reading the value of column '%1'").arg(d.Name);

    if (!IsVariable(kind)) {
        alignas(16) char value[32] = {};
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(stmt, number, CTypeOf(kind), value, sizeof(value), &indicator);
        if (!SQL_SUCCEEDED(rc))
            ThrowStatementError(what);
        if (indicator != SQL_NULL_DATA)
            StoreFixed(into, column, kind, value);
        return;
    }

    // Piecewise: each call fills the chunk (less its terminator) until the value ends.
    if (m_chunk.size() < ChunkBytes)
        m_chunk.resize(ChunkBytes);
    // Bytes each chunk spends on the terminator the driver appends: two for wide text, one for
    // decimal text, none for binary.
    const SQLLEN terminator = kind == TReadKind::Text ? 2 : kind == TReadKind::Decimal ? 1 : 0;
    std::vector<char> value;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, number, CTypeOf(kind), m_chunk.data(),
                                        static_cast<SQLLEN>(m_chunk.size()), &indicator);
        // SQL_NO_DATA signals that every part was already returned; if it comes on the first call,
        // an empty value is stored.
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            ThrowStatementError(what);
        if (indicator == SQL_NULL_DATA)
            return;
        // Example: with a 65536-byte chunk a text value reports 100000 bytes, so 65534 are taken.
        // The next call reports the remaining 34466, which fit and end the loop.
        const SQLLEN room = static_cast<SQLLEN>(m_chunk.size()) - terminator;
        const bool more = indicator == SQL_NO_TOTAL || indicator > room;
        const SQLLEN got = more ? room : indicator;
        // A value that fits the first chunk is stored straight from the chunk without copying.
        if (!more && value.empty()) {
            StoreVariable(into, column, kind, m_chunk.data(), got);
            return;
        }
        // On the first part the indicator gives the whole length, so the buffer is reserved once.
        if (value.empty() && indicator != SQL_NO_TOTAL)
            value.reserve(static_cast<size_t>(indicator));
        value.insert(value.end(), m_chunk.data(), m_chunk.data() + got);
        if (!more)
            break;
    }
    StoreVariable(into, column, kind, value.data(), static_cast<SQLLEN>(value.size()));
}

// Once m_done is set every later call returns false.
bool TOdbcCursor::NextResult() {
    if (m_done)
        return false;
    if (!m_statement) {
        // Serving results that Detach read ahead.
        if (m_pending.empty()) {
            m_current = TResult();
            m_done = true;
            return false;
        }
        m_current = std::move(m_pending.front());
        m_pending.pop_front();
        m_fetched = false;
        // Throwing leaves an empty, fetched result, so the caller can call again to reach the
        // results that follow the error.
        if (m_current.Error) {
            // A statement's error; the results after it follow.
            const EDataError error = *m_current.Error;
            m_current = TResult();
            m_fetched = true;
            throw error;
        }
        return true;
    }
    // A deferred error comes before SQLMoreResults is called, so it surfaces between the rows it
    // followed and the next result.
    if (m_deferred) {
        const EDataError error = *std::exchange(m_deferred, std::nullopt);
        m_current = TResult();
        m_fetched = true;
        throw error;
    }
    const SQLRETURN rc = SQLMoreResults(m_statement.Get());
    if (rc == SQL_NO_DATA) {
        CollectStatementMessages();
        m_current = TResult();
        m_done = true;
        ReleaseStatement();
        return false;
    }
    // Only a fatal error ends the batch and frees the statement; otherwise the handle stays open
    // so the next call can continue.
    if (!SQL_SUCCEEDED(rc)) {
        // FreeTDS hands the results after a failed statement to the next SQLMoreResults.
        bool fatal = true;
        const EDataError error = MoreResultsError(fatal);
        m_current = TResult();
        m_fetched = true;
        if (fatal) {
            m_done = true;
            ReleaseStatement();
        }
        throw error;
    }
    CollectStatementMessages();
    DescribeResult();
    return true;
}

// Does nothing when the statement is already gone, so repeated calls are harmless.
void TOdbcCursor::Detach() {
    if (!m_statement)
        return;
    // Reads the rows of the current result unless they were taken; a failure is kept for the
    // FetchAll that will ask for them.
    auto readRows = [this](TResult& result) {
        if (result.Columns.empty())
            return true;
        auto rows = std::make_unique<TRecordBuffer>(result.Columns);
        try {
            FetchFromStatement(*rows);
            result.Rows = std::move(rows);
            return true;
        } catch (const EDataError& error) {
            result.FetchError = error;
            return false;
        }
    };
    const auto takeDeferred = [this] {
        if (!m_deferred)
            return;
        TResult failed;
        failed.Error = std::exchange(m_deferred, std::nullopt);
        m_pending.push_back(std::move(failed));
    };
    // A current result already fetched is not read again. If reading its rows fails, the
    // statement's state is unknown, so no further results are read.
    bool readable = m_fetched || readRows(m_current);
    // The current result is set aside because DescribeResult reuses m_current for each later
    // result.
    TResult current = std::move(m_current);
    // The deferred error belongs to the statement after the current result, so it is queued ahead
    // of any later result.
    takeDeferred();
    while (readable) {
        const SQLRETURN rc = SQLMoreResults(m_statement.Get());
        if (rc == SQL_NO_DATA) {
            CollectStatementMessages();
            break;
        }
        // A non-fatal error is queued in its place and reading continues with the results after
        // it; a fatal one ends the walk.
        if (!SQL_SUCCEEDED(rc)) {
            bool fatal = true;
            TResult failed;
            failed.Error = MoreResultsError(fatal);
            m_pending.push_back(std::move(failed));
            if (fatal)
                break;
            continue;
        }
        if (rc == SQL_SUCCESS_WITH_INFO)
            CollectStatementMessages();
        try {
            DescribeResult();
        } catch (const EDataError& error) {
            TResult failed;
            failed.Error = error;
            m_pending.push_back(std::move(failed));
            break;
        }
        // Each described result is queued even when reading its rows failed; its FetchError is
        // then thrown by the FetchAll that asks for it.
        readable = readRows(m_current);
        m_pending.push_back(std::move(m_current));
        takeDeferred();
    }
    // The current result is restored and the statement freed, leaving NextResult to serve
    // m_pending in order.
    m_current = std::move(current);
    ReleaseStatement();
}

} // namespace Digest
