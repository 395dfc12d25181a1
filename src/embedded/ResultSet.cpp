/*
 * Turns the rows of a batch result into cells of a TRecordBuffer, whether they stream from a
 * SQLite statement that is already on its first row or sit in memory as QVariant rows. Each
 * column's declared type is first folded into a fetch kind, and the kind picks how a cell is
 * written. Exact numbers are rebuilt from scaled integers or 16-byte blobs as text without
 * trailing fraction zeros, dates are parsed from text, and GUIDs are put in braces. A streamed set
 * steps its statement after each row and calls the release callback once, with the rows read, when
 * reading ends, fails or the set is destroyed. Columns of unknown type get a type from the first
 * row's storage class at construction.
 */
#include "embedded/ResultSet.h"

#include "data/RecordBuffer.h"
#include "embedded/DateFormat.h"
#include "embedded/Decimal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Digest::Embedded {

namespace {

/// How a column's values go into the record buffer.
enum class TFetchKind { Bool, Int, Double, DateTime, Time, Text, Decimal, Guid, Bytes };

// The order of the tests matters. Bit is tested before the integer check, and Time before the
// general date-time check, so a time column gets the time-only reader. A Null-typed column is
// fetched as an integer, and anything that matches none of the tests is fetched as text.
TFetchKind FetchKindOf(const TSqlType& type) {
    if (type.Base == TBaseType::Bit)
        return TFetchKind::Bool;
    if (type.IsInteger() || type.Base == TBaseType::Null)
        return TFetchKind::Int;
    if (type.IsExactNumeric())
        return TFetchKind::Decimal;
    if (type.Base == TBaseType::Float || type.Base == TBaseType::Real)
        return TFetchKind::Double;
    if (type.Base == TBaseType::Time)
        return TFetchKind::Time;
    if (type.IsDateTime())
        return TFetchKind::DateTime;
    if (type.Base == TBaseType::UniqueIdentifier)
        return TFetchKind::Guid;
    if (type.IsBinary())
        return TFetchKind::Bytes;
    return TFetchKind::Text;
}

// Formats the float with Scale fraction digits, or 0 when Scale is negative. Trailing zeros and a
// bare point are stripped only when a point is present, so integer digits such as 100 keep their
// zeros. For example, 2.5 at scale 4 gives "2.5000" and then "2.5", and 3.0 at scale 2 gives "3".
QString DecimalText(double value, int scale) {
    QString text = QString::number(value, 'f', std::max(scale, 0));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

/// An exact value stored as Units at Scale, written without trailing zeros after the point,
/// without building a string for the usual 64-bit values.
void SetScaled(TRecordBuffer& into, int column, qint64 units, int scale) {
    // Scales outside 0..18 take TDecimal's string path. Inside that range the text fits the
    // 48-byte buffer: at most 20 digits of a 64-bit magnitude plus a point and a sign.
    if (scale < 0 || scale > 18) {
        into.SetText(column, TDecimal(units, std::max(scale, 0)).ToString());
        return;
    }
    // The magnitude is taken in unsigned arithmetic, so the most negative qint64 negates without
    // overflow.
    quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    char digits[48];
    int end = 48;
    int fraction = scale;
    // Units 12500 at scale 3 drop two zeros, leaving 125 with one fraction digit, and are written
    // as "12.5". Units 5000 at scale 3 become 5 with no fraction and are written as "5".
    while (fraction > 0 && magnitude % 10 == 0) { // trailing zeros of the fraction go
        magnitude /= 10;
        --fraction;
    }
    // Digits are written right to left from the end of the buffer. When the magnitude has fewer
    // digits than the fraction, the leading fraction digits come out as zeros, so 5 at scale 2
    // gives "0.05".
    for (int i = 0; i < fraction; ++i) {
        digits[--end] = char('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (fraction > 0)
        digits[--end] = '.';
    // This is a do-while so that a zero integer part still writes one digit.
    do {
        digits[--end] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (units < 0)
        digits[--end] = '-';
    // Only the written tail is passed: from End to the end of the buffer, which is 48 - End bytes.
    into.SetTextLatin1(column, digits + end, 48 - end);
}

/// The same for a value past 64 bits, kept as 16 bytes.
void SetScaledBytes(TRecordBuffer& into, int column, const char* bytes, int size, int scale) {
    // The bytes are decoded into TDecimal units. When decoding gives nothing, the cell is not set.
    const std::optional<TDecimal::TUnits> units = TDecimal::DecodeUnits(bytes, size);
    if (!units)
        return; // not an exact number: left NULL
    QString text = TDecimal(*units, std::max(scale, 0)).ToString();
    // The exact text is trimmed the same way DecimalText trims, so trailing fraction zeros and a
    // bare point go.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    into.SetText(column, text);
}

// Reads hh:mm:ss with an optional .zzz, taking each field's digits at fixed offsets. For example,
// "13:05:09.250" gives 13, 5, 9 and 250. Milliseconds are read only when there are at least 12
// characters and a point at index 8.
bool ReadTimeText(const char* text, int length, TDateTimeParts& parts) {
    // hh:mm:ss[.zzz]
    if (length < 8 || text[2] != ':' || text[5] != ':')
        return false;
    auto two = [&](int at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    // The parts are reset first, so the date fields of a time-only value and any missing
    // milliseconds keep their defaults.
    parts = TDateTimeParts();
    parts.Hour = two(0);
    parts.Minute = two(3);
    parts.Second = two(6);
    if (length >= 12 && text[8] == '.')
        parts.Millisecond = (text[9] - '0') * 100 + (text[10] - '0') * 10 + (text[11] - '0');
    return true;
}

void SetDateText(TRecordBuffer& into, int column, const char* text, int length, bool timeOnly) {
    TDateTimeParts parts;
    // Time columns use the fixed-offset reader above, and every other date-time column uses
    // ReadStored.
    const bool ok = timeOnly ? ReadTimeText(text, length, parts) : ReadStored(text, length, parts);
    if (!ok)
        return; // not a date-time: left NULL
    into.SetDateTimeParts(column, parts.Year, parts.Month, parts.Day, parts.Hour, parts.Minute,
                          parts.Second, parts.Millisecond);
}

/// Text straight into the buffer's chunks, so no string is built per cell.
void SetTextCell(TRecordBuffer& into, int column, sqlite3_value* value) {
    // sqlite3_value_text is called before sqlite3_value_bytes, so the byte count is that of the
    // UTF-8 text just produced.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    into.SetTextUtf8(column, text, sqlite3_value_bytes(value));
}

/// One cell from a SQLite value.
void SetCell(TRecordBuffer& into, int column, TFetchKind kind, const TSqlType& type,
             sqlite3_value* value) {
    // A SQL NULL returns before the switch, so the cell stays unset whatever the column's kind.
    // The caller has already appended the row.
    const int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL)
        return;
    switch (kind) {
    case TFetchKind::Bool:
        into.SetBool(column, sqlite3_value_int64(value) != 0);
        return;
    case TFetchKind::Int:
        into.SetInt(column, sqlite3_value_int64(value));
        return;
    case TFetchKind::Double:
        into.SetDouble(column, sqlite3_value_double(value));
        return;
    case TFetchKind::DateTime:
    case TFetchKind::Time:
        SetDateText(into, column, reinterpret_cast<const char*>(sqlite3_value_text(value)),
                    sqlite3_value_bytes(value), kind == TFetchKind::Time);
        return;
    case TFetchKind::Decimal:
        // Stored scaled by the type's scale; a float is a value written by an older engine.
        if (storage == SQLITE_INTEGER) {
            // Integer storage holds the value times 10^Scale, and SetScaled writes it back as
            // decimal text.
            SetScaled(into, column, sqlite3_value_int64(value), type.Scale);
        } else if (storage == SQLITE_BLOB) {
            // Blob storage holds units too large for 64 bits.
            SetScaledBytes(into, column, static_cast<const char*>(sqlite3_value_blob(value)),
                           sqlite3_value_bytes(value), type.Scale);
        } else if (storage == SQLITE_FLOAT) {
            into.SetText(column, DecimalText(sqlite3_value_double(value), type.Scale));
        } else {
            // Text storage is passed through as it was written.
            into.SetTextUtf8(column, reinterpret_cast<const char*>(sqlite3_value_text(value)),
                             sqlite3_value_bytes(value));
        }
        return;
    case TFetchKind::Guid: {
        const QString text = QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
        // GUID text is wrapped in braces, so a stored abc becomes {abc}.
        into.SetText(column, QLatin1Char('{') + text + QLatin1Char('}'));
        return;
    }
    case TFetchKind::Bytes:
        // Blobs are copied as they are. Any other storage is copied as the bytes of its UTF-8
        // text.
        if (storage == SQLITE_BLOB) {
            into.SetBytes(column, static_cast<const char*>(sqlite3_value_blob(value)),
                          sqlite3_value_bytes(value));
        } else {
            const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            into.SetBytes(column, text, sqlite3_value_bytes(value));
        }
        return;
    case TFetchKind::Text:
        // A text column that holds a blob keeps its bytes rather than being read as text.
        if (storage == SQLITE_BLOB)
            into.SetBytes(column, static_cast<const char*>(sqlite3_value_blob(value)),
                          sqlite3_value_bytes(value));
        else
            SetTextCell(into, column, value);
        return;
    }
}

/// One cell from a value kept in memory.
void SetCell(TRecordBuffer& into, int column, TFetchKind kind, const TSqlType& type,
             const QVariant& value) {
    if (value.isNull())
        return;
    switch (kind) {
    case TFetchKind::DateTime:
    case TFetchKind::Time: {
        // Date and time values are read from their UTF-8 string form with the same readers the
        // streamed path uses.
        const QByteArray text = value.toString().toUtf8();
        SetDateText(into, column, text.constData(), static_cast<int>(text.size()),
                    kind == TFetchKind::Time);
        return;
    }
    case TFetchKind::Decimal:
        // The variant's type picks the path. Doubles get DecimalText, LongLong and Int values are
        // treated as scaled units, byte arrays as encoded units, and anything else as its string.
        if (value.typeId() == QMetaType::Double) {
            into.SetText(column, DecimalText(value.toDouble(), type.Scale));
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            SetScaled(into, column, value.toLongLong(), type.Scale);
        } else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            SetScaledBytes(into, column, bytes.constData(), static_cast<int>(bytes.size()),
                           type.Scale);
        } else {
            into.SetText(column, value.toString());
        }
        return;
    case TFetchKind::Guid:
        into.SetText(column, QLatin1Char('{') + value.toString() + QLatin1Char('}'));
        return;
    case TFetchKind::Bool:
        // Any nonzero integer value becomes true.
        into.SetBool(column, value.toLongLong() != 0);
        return;
    default:
        // Int, Double, Text and Bytes values go to SetVariant as they are.
        into.SetVariant(column, value);
        return;
    }
}

} // namespace

// A count-only result: m_hasColumns stays false and no rows can be fetched.
TResultSet::TResultSet(qint64 rowsAffected)
    : m_rowsAffected(rowsAffected) {}

// The members are all set before ResolveUnknownTypes runs, because it reads the statement's
// current row.
TResultSet::TResultSet(std::vector<TOutputColumn> columns, sqlite3_stmt* statement, bool hasRow,
                       std::function<void(qint64 rows)> release)
    : m_columns(std::move(columns))
    , m_hasColumns(true)
    , m_statement(statement)
    , m_hasRow(hasRow)
    , m_release(std::move(release)) {
    ResolveUnknownTypes();
}

TResultSet::TResultSet(std::vector<TOutputColumn> columns, std::vector<std::vector<QVariant>> rows)
    : m_columns(std::move(columns))
    , m_hasColumns(true)
    , m_rows(std::move(rows)) {
    // For kept rows, unknown types are guessed from the first row's variant types.
    ResolveUnknownTypes();
}

TResultSet::~TResultSet() {
    // Releases the statement if it is still held, so the release callback also runs for a set that
    // was never read to its end.
    Finish();
}

// The statement pointer is cleared before Release is called, so a second call, or the destructor
// after an explicit Finish, does nothing. Release gets m_rowsRead, which includes rows that
// Materialize moved into memory.
void TResultSet::Finish() {
    if (m_statement) {
        m_statement = nullptr;
        m_hasRow = false;
        if (m_release)
            m_release(m_rowsRead);
    }
}

// Integers become qint64 (LongLong), which is the variant type that ResolveUnknownTypes and the
// in-memory SetCell test for. A NULL gives an invalid QVariant.
QVariant TResultSet::ValueOf(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(value));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                          sqlite3_value_bytes(value)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(value)),
                                   sqlite3_value_bytes(value)));
    default:
        return QVariant();
    }
}

// Only columns typed Unknown are changed, and only from the first row: the statement's current
// row, otherwise the first kept row. With no rows, or when the first value is NULL or of another
// variant type, the column becomes nvarchar.
void TResultSet::ResolveUnknownTypes() {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        TSqlType& type = m_columns[i].Type;
        if (type.Base != TBaseType::Unknown)
            continue;
        int storage = SQLITE_NULL;
        qsizetype length = 0;
        if (m_statement && m_hasRow) {
            storage = sqlite3_column_type(m_statement, static_cast<int>(i));
            // sqlite3_column_bytes16 gives the UTF-16 size in bytes, so halving it counts UTF-16
            // units, as QString::size does for kept rows.
            length = sqlite3_column_bytes16(m_statement, static_cast<int>(i)) / 2;
        } else if (!m_rows.empty()) {
            // Each kept row is expected to hold a value for every column.
            const QVariant& value = m_rows.front()[i];
            switch (value.typeId()) {
            case QMetaType::LongLong:
                storage = SQLITE_INTEGER;
                break;
            case QMetaType::Double:
                storage = SQLITE_FLOAT;
                break;
            case QMetaType::QByteArray:
                storage = SQLITE_BLOB;
                break;
            case QMetaType::QString:
                storage = SQLITE_TEXT;
                length = value.toString().size();
                break;
            default:
                break;
            }
        }
        switch (storage) {
        case SQLITE_INTEGER:
            type = TSqlType::FromName(QStringLiteral("bigint"));
            break;
        case SQLITE_FLOAT:
            type = TSqlType::FromName(QStringLiteral("float"));
            break;
        case SQLITE_BLOB:
            type = TSqlType::FromName(QStringLiteral("varbinary"), -1, -1, true);
            break;
        default:
            // The length passed is the larger of the first value's length and 4000, so a 10-unit
            // value gives 4000 and a 6000-unit value gives 6000.
            type = TSqlType::FromName(QStringLiteral("nvarchar"),
                                      static_cast<int>(std::max<qsizetype>(length, 4000)));
            break;
        }
    }
}

std::vector<TColumnInfo> TResultSet::Columns() const {
    std::vector<TColumnInfo> columns;
    columns.reserve(m_columns.size());
    for (const TOutputColumn& column : m_columns) {
        TColumnInfo info;
        info.Name = column.Name;
        info.DataType = column.Type.FieldType(column.Identity);
        info.Size = column.Type.FieldSize();
        // Identity columns are never reported as required, even when they are not nullable.
        info.Required = !column.Nullable && !column.Identity;
        // Precision and scale are filled in only for exact numeric types.
        if (column.Type.IsExactNumeric()) {
            info.Precision = column.Type.Precision;
            info.Scale = column.Type.Scale;
        }
        columns.push_back(info);
    }
    return columns;
}

std::vector<TSqlType> TResultSet::ColumnTypes() const {
    std::vector<TSqlType> types;
    types.reserve(m_columns.size());
    for (const TOutputColumn& column : m_columns)
        types.push_back(column.Type);
    return types;
}

void TResultSet::FetchAll(TRecordBuffer& into) {
    // Each call asks for as many rows as qsizetype can count, and the loop ends once Fetch reports
    // that no rows remain.
    while (Fetch(into, std::numeric_limits<qsizetype>::max())) {
    }
}

bool TResultSet::Fetch(TRecordBuffer& into, qsizetype maxRows) {
    // In a streamed set the current row is written first and the statement is stepped afterwards,
    // so m_hasRow always tells whether a row is waiting to be read.
    const qsizetype before = into.RowCount();
    // The affected count is updated in a destructor, so it runs on every return and also when a
    // step error throws. It adds what Into gained in this call to the previous count, with -1
    // taken as 0. For example, -1 followed by 50 rows gives 50, and another 20 rows give 70.
    struct TCount {
        TResultSet& Result;
        TRecordBuffer& Into;
        qsizetype Before;
        ~TCount() {
            if (Result.m_countsRows)
                Result.m_rowsAffected =
                    std::max<qint64>(Result.m_rowsAffected, 0) + Into.RowCount() - Before;
        }
    } counter{*this, into, before};
    const int count = static_cast<int>(m_columns.size());
    // Fetch kinds are worked out once per call, not once per cell.
    std::vector<TFetchKind> kinds;
    kinds.reserve(m_columns.size());
    for (const TOutputColumn& column : m_columns)
        kinds.push_back(FetchKindOf(column.Type));
    qsizetype taken = 0;
    if (m_statement) {
        while (m_hasRow && taken < maxRows) {
            // The row is appended before its cells are set, and cells that are never set remain
            // NULL.
            into.AppendRow();
            ++taken;
            ++m_rowsRead;
            for (int i = 0; i < count; ++i)
                SetCell(into, i, kinds[static_cast<size_t>(i)],
                        m_columns[static_cast<size_t>(i)].Type,
                        sqlite3_column_value(m_statement, i));
            const int rc = sqlite3_step(m_statement);
            if (rc == SQLITE_ROW)
                continue;
            m_hasRow = false;
            // The database handle is taken before Finish drops the statement pointer, and the
            // error is thrown only after the statement has been released.
            if (rc != SQLITE_DONE) {
                sqlite3* db = sqlite3_db_handle(m_statement);
                Finish();
                ThrowSqliteError(db);
            }
        }
        // Returns true while a row waits. Otherwise the statement is released now rather than at
        // destruction.
        if (m_hasRow)
            return true;
        Finish();
        return false;
    }
    // m_nextRow carries over between calls, so each call resumes where the last one stopped.
    for (; m_nextRow < m_rows.size() && taken < maxRows; ++m_nextRow, ++taken) {
        into.AppendRow();
        const std::vector<QVariant>& row = m_rows[m_nextRow];
        for (int i = 0; i < count; ++i)
            SetCell(into, i, kinds[static_cast<size_t>(i)], m_columns[static_cast<size_t>(i)].Type,
                    row[static_cast<size_t>(i)]);
    }
    return m_nextRow < m_rows.size();
}

// Does something only for a streamed set. Every remaining row, starting with the current one, is
// copied into m_rows through ValueOf, and then the statement is released. Later Fetch calls read
// those rows from m_nextRow, which is still 0 for a streamed set.
void TResultSet::Materialize() {
    if (!m_statement)
        return;
    const int count = static_cast<int>(m_columns.size());
    while (m_hasRow) {
        std::vector<QVariant> row;
        row.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            row.push_back(ValueOf(sqlite3_column_value(m_statement, i)));
        m_rows.push_back(std::move(row));
        ++m_rowsRead;
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            continue;
        m_hasRow = false;
        if (rc != SQLITE_DONE) {
            sqlite3* db = sqlite3_db_handle(m_statement);
            Finish();
            ThrowSqliteError(db);
        }
    }
    Finish();
}

} // namespace Digest::Embedded
