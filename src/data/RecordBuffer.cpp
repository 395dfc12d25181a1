/*
 * Stores the rows of one result column by column. Each column keeps fixed-width value slots in
 * segments taken from a shared arena, plus a NULL bitmap; texts and bytes instead keep end offsets
 * into chunks of bytes, with two more bitmaps telling how each text cell is encoded. Rows are
 * built one at a time: AppendRow adds a NULL cell to every column, then the Set methods fill that
 * last row, converting values whose type does not fit the column's storage kind. Value, AsString,
 * AsInteger and AsFloat decode a cell by row and column. ReaderCopy, NewRows and TakeRows let a
 * second buffer sharing the arena append rows and hand them to this one, while Clear, Squeeze and
 * MemoryUsage manage the memory.
 */
#include "data/RecordBuffer.h"

#include "data/CodePage1251.h"
#include "data/DataError.h"

#include <QDate>
#include <QStringEncoder>
#include <QTime>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Digest {

namespace {

// Milliseconds in a day: the factor between the day number and the time of day in a packed value.
constexpr qint64 MsecsPerDay = 86400000;

// Date-times are kept as milliseconds from the start of the Julian day count, which needs no
// time zone and orders like the values themselves.
qint64 PackDateTime(const QDate& date, const QTime& time) {
    // An invalid date packs as day 0 and an invalid time as midnight, so a half-valid value still
    // packs; day 2451545 at noon gives 2451545 * 86400000 + 43200000.
    const qint64 day = date.isValid() ? date.toJulianDay() : 0;
    const qint64 ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    return day * MsecsPerDay + ms;
}

QDate UnpackDate(qint64 packed) {
    // Integer division recovers the day number; the remainder in UnpackTime is the time of day.
    return QDate::fromJulianDay(packed / MsecsPerDay);
}

QTime UnpackTime(qint64 packed) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(packed % MsecsPerDay));
}

// Drivers deliver dates by parts a row at a time; these spare a QDate and a QTime per cell for
// the dates of the common era, and give what QDate::toJulianDay gives for them.
bool IsPlainDate(int year, int month, int day) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Years before 1 and impossible days are refused here and take the QDate path in
    // SetDateTimeParts.
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    // Gregorian leap rule: 2000 is a leap year, 1900 is not.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= Days[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsPlainTime(int hour, int minute, int second, int msec) {
    // A second of 60 is not plain and takes the QTime path.
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           msec >= 0 && msec < 1000;
}

qint64 JulianDay(int year, int month, int day) {
    // January and February count as months 13 and 14 of the year before, so the leap day falls at
    // the end of the counted year. For year 2000, month 1, day 1: early 1, y 6799, m 10, giving 1
    // + 306 + 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
    const int early = month < 3 ? 1 : 0;
    const qint64 y = qint64(year) + 4800 - early;
    const int m = month + 12 * early - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

QString FloatText(double value) {
    // Fifteen significant digits for display; SetDouble and SetVariant write 17 into text columns.
    return QString::number(value, 'g', 15);
}

// A column's values sit in segments of 16, 16, 32, … 4096 rows, then 8192 rows each: a small
// result stays small, a large one never moves, and a row's slot is found by arithmetic.
constexpr int FirstShift = 4;
// Segment 0 holds rows 0..15, and segment k from 1 to 9 holds 2^(k+3) rows starting at row
// 2^(k+3). Segments 0..9 therefore cover rows 0..8191, and each later segment holds 8192 rows.
constexpr int LastShift = 13;
constexpr size_t GrowingSegments = LastShift - FirstShift;
// Text chunks double from the first size up to the last, so short columns waste little.
constexpr size_t FirstChunkBytes = 256;
// The chunk size stops doubling at 256 KiB.
constexpr size_t LastChunkBytes = size_t(256) << 10;

// Row 20 gives 20 >> 4 = 1 and bit_width 1, so segment 1; row 8191 gives bit_width(511) = 9; row
// 20000 is past the growing segments and gives 9 + (20000 >> 13) = 11.
size_t SegmentOf(quint64 row) {
    if (row < (quint64(1) << LastShift))
        return size_t(std::bit_width(row >> FirstShift));
    return GrowingSegments + size_t(row >> LastShift);
}

// Segment 11 starts at (11 - 9) << 13 = 16384, so row 20000 sits at offset 3616 there.
quint64 SegmentStart(size_t segment) {
    if (segment == 0)
        return 0;
    if (segment <= GrowingSegments)
        return quint64(1) << (FirstShift + segment - 1);
    return quint64(segment - GrowingSegments) << LastShift;
}

// Always a power of two, so Append can size a new segment from the count of segments so far.
quint64 SegmentRows(size_t segment) {
    if (segment == 0)
        return quint64(1) << FirstShift;
    if (segment <= GrowingSegments)
        return quint64(1) << (FirstShift + segment - 1);
    return quint64(1) << LastShift;
}

// Texts and bytes keep a 32-bit end offset per row, not the value itself.
size_t WidthOf(TStorageKind kind) {
    switch (kind) {
    case TStorageKind::Boolean:
        return 1;
    case TStorageKind::Int32:
    case TStorageKind::Text:
    case TStorageKind::Bytes:
        return 4;
    case TStorageKind::Int64:
    case TStorageKind::DateTime:
    case TStorageKind::Double:
        return 8;
    }
    return 8;
}

bool IsLatin1(const char16_t* data, qsizetype length) {
    // ORing every code unit tests them all at once: the result stays below 0x100 only when each
    // unit fits one byte, and an empty text passes.
    char16_t all = 0;
    for (qsizetype i = 0; i < length; ++i)
        all |= data[i];
    return all < 0x100;
}

// The byte of the one-byte Cyrillic form for a character outside ASCII, -1 when it has none.
int CyrillicByte(char32_t c) {
    // A contiguous block of 64 characters from U+0410 maps by offset onto bytes 0xC0..0xFF; any
    // other character is searched in the upper-half table, whose index plus 0x80 is the byte.
    if (c >= 0x0410 && c <= 0x044F)
        return int(0xC0 + (c - 0x0410));
    for (int i = 0; i < 64; ++i)
        if (CodePage1251UpperHalf[i] == c)
            return 0x80 + i;
    return -1;
}

// UTF-8 text in the one-byte Cyrillic form, written to Out (room for Length bytes); the end of
// what was written, nullptr when a character has no byte there.
char* Utf8ToCyrillic(const char* data, qsizetype length, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + length;
    // Each character reads one to three input bytes and writes one, so the output never outruns
    // Length bytes. A four-byte sequence, or a character with no byte, ends with nullptr, and the
    // caller then keeps the cell as UTF-8.
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            *out++ = static_cast<char>(lead);
            ++p;
            continue;
        }
        // Only well-formed sequences: a malformed one reads back as UTF-8 decoding makes it.
        char32_t c = 0;
        if ((lead & 0xE0) == 0xC0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            c = (char32_t(lead & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if ((lead & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
                   (p[2] & 0xC0) == 0x80) {
            c = (char32_t(lead & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            // A three-byte sequence below U+0800 is overlong and is refused.
            if (c < 0x800)
                return nullptr;
            p += 3;
        } else {
            return nullptr;
        }
        const int byte = CyrillicByte(c);
        if (byte < 0)
            return nullptr;
        *out++ = static_cast<char>(byte);
    }
    return out;
}

QString CyrillicToString(const char* data, qsizetype length) {
    // One QChar per byte: bytes below 0x80 stay as they are, the others come from the upper-half
    // table.
    QString text(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        out[i] = byte < 0x80 ? char16_t(byte) : CodePage1251UpperHalf[byte - 0x80];
    }
    return text;
}

bool IsAscii(const char* data, qsizetype length) {
    // Same OR test as IsLatin1, over bytes: every byte below 0x80 means plain ASCII, which reads
    // back the same as Latin-1.
    unsigned char all = 0;
    for (qsizetype i = 0; i < length; ++i)
        all |= static_cast<unsigned char>(data[i]);
    return all < 0x80;
}

} // namespace

// One column's storage. Only the last row is ever written, through Cursor; earlier rows are read
// through At, which finds the slot from the row number.
struct TRecordBuffer::TColumnStore {
    // Kind decides the slot layout and the conversions; Type, the column's declared type, only
    // changes how date-time and BCD values are read back.
    TStorageKind Kind = TStorageKind::Text;
    TFieldType Type = ftUnknown;
    size_t Width = 4;
    std::vector<quint64> Nulls; // one bit per row, set for NULL
    // The value segments in order; segment i holds SegmentRows(i) slots of Width bytes.
    std::vector<char*> Segments;
    char* Cursor = nullptr; // the last row's value
    char* SegmentEnd = nullptr;

    // Texts and bytes: a row's value is the end offset of its cell in the column's chunks laid
    // end to end (their used parts only); a cell never spans two chunks, so it starts where the
    // row before it ended.
    std::vector<TTextChunk> Chunks;
    std::vector<quint64> Utf8;     // texts only: one bit per row, set when kept as UTF-8
    std::vector<quint64> Cyrillic; // texts only: one bit per row, set when in the Cyrillic form
    char* Write = nullptr;         // next free byte of the last chunk
    size_t Free = 0;               // bytes left in the last chunk
    quint32 Total = 0;             // bytes used in all chunks
    // The size to ask for when the next chunk is needed; ReserveText doubles it.
    size_t NextChunk = FirstChunkBytes;

    bool IsVariable() const { return Kind == TStorageKind::Text || Kind == TStorageKind::Bytes; }
    // Row r's bit is bit r & 63 of word r >> 6, so row 130 is bit 2 of word 2.
    bool IsNull(qsizetype row) const { return (Nulls[size_t(row) >> 6] >> (row & 63)) & 1u; }
    void ClearNull(qsizetype row) { Nulls[size_t(row) >> 6] &= ~(quint64(1) << (row & 63)); }
    bool IsUtf8(qsizetype row) const { return (Utf8[size_t(row) >> 6] >> (row & 63)) & 1u; }
    bool IsCyrillic(qsizetype row) const { return (Cyrillic[size_t(row) >> 6] >> (row & 63)) & 1u; }

    template <typename T>
    T& Last() {
        return *reinterpret_cast<T*>(Cursor);
    }

    template <typename T>
    T At(qsizetype row) const {
        const size_t segment = SegmentOf(quint64(row));
        // memcpy reads the slot without aliasing a typed pointer; the offset is the row's distance
        // from its segment's start, times Width.
        T value;
        std::memcpy(&value, Segments[segment] + (quint64(row) - SegmentStart(segment)) * Width,
                    sizeof(T));
        return value;
    }

    void Append(TBufferArena& arena, qsizetype row) {
        // Every 64 rows a new bitmap word is added. It starts all ones, so each cell of a new row
        // is NULL until a setter clears its bit, and the encoding bits start at zero, meaning
        // Latin-1.
        if ((row & 63) == 0) {
            Nulls.push_back(~quint64(0));
            if (Kind == TStorageKind::Text) {
                Utf8.push_back(0);
                Cyrillic.push_back(0);
            }
        }
        // Cursor and SegmentEnd are both null before the first row, so the first call also takes
        // the allocation branch.
        if (Cursor)
            Cursor += Width;
        if (Cursor == SegmentEnd) {
            // Segments.size() is the index of the segment being made, so its size follows
            // SegmentRows: 16, 16, 32, … rows.
            const size_t bytes = SegmentRows(Segments.size()) * Width;
            char* segment = arena.Allocate(bytes);
            Segments.push_back(segment);
            Cursor = segment;
            SegmentEnd = segment + bytes;
        }
        switch (Width) {
        case 1:
            Last<quint8>() = 0;
            break;
        case 4:
            // A variable cell starts with end offset Total, the same as its begin. A cell left
            // NULL therefore has length zero, and the next row's Begin still lines up.
            Last<quint32>() = IsVariable() ? Total : 0;
            break;
        default:
            Last<quint64>() = 0;
            break;
        }
    }

    // Row 0 begins at offset 0; every other row begins where the row before it ended.
    quint32 Begin(qsizetype row) const { return row == 0 ? 0 : At<quint32>(row - 1); }

    /// The first byte of the cell that starts at Begin (a cell of at least one byte).
    const char* CellData(quint32 begin) const {
        // upper_bound finds the first chunk whose Base lies beyond Begin, and the step back gives
        // the last chunk with Base at or below it. When two chunks share a Base because one was
        // reserved and left unused, the later one wins, and that is the one the bytes were written
        // to.
        auto chunk =
            std::upper_bound(Chunks.begin(), Chunks.end(), begin,
                             [](quint32 value, const TTextChunk& c) { return value < c.Base; });
        --chunk;
        return chunk->Data + (begin - chunk->Base);
    }

    QString Text(qsizetype row) const {
        const quint32 begin = Begin(row);
        const quint32 end = At<quint32>(row);
        // An empty cell yields an empty, non-null string without touching the chunks, which
        // CellData needs.
        if (begin == end)
            return QString(QLatin1StringView(""));
        const char* data = CellData(begin);
        // With both encoding bits clear, the cell is one byte per character as Latin-1.
        if (IsUtf8(row))
            return QString::fromUtf8(data, qsizetype(end - begin));
        if (IsCyrillic(row))
            return CyrillicToString(data, qsizetype(end - begin));
        return QString::fromLatin1(data, qsizetype(end - begin));
    }

    QByteArray Bytes(qsizetype row) const {
        const quint32 begin = Begin(row);
        const quint32 end = At<quint32>(row);
        if (begin == end)
            return QByteArray("", 0);
        return QByteArray(CellData(begin), qsizetype(end - begin));
    }
};

TRecordBuffer::TRecordBuffer(std::vector<TColumnInfo> columns)
    : m_columns(std::move(columns)) {
    // Each column gets a store whose kind and slot width follow from its declared type; no rows
    // and no memory yet.
    m_stores.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_stores[i].Type = m_columns[i].DataType;
        m_stores[i].Kind = StorageKindOf(m_columns[i].DataType);
        m_stores[i].Width = WidthOf(m_stores[i].Kind);
    }
}

TRecordBuffer::TRecordBuffer(TRecordBuffer&&) noexcept = default;
TRecordBuffer& TRecordBuffer::operator=(TRecordBuffer&&) noexcept = default;
TRecordBuffer::~TRecordBuffer() = default;

int TRecordBuffer::IndexOf(QStringView name) const {
    // The first column whose name matches regardless of case; -1 when none.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (name.compare(m_columns[i].Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void TRecordBuffer::Reserve(qsizetype rows) {
    // Reserves bitmap words and segment pointer slots only, not the segments themselves. For 100
    // rows that is (100 + 63) / 64 = 2 words and SegmentOf(99) + 1 = 4 segment slots.
    if (rows <= 0)
        return;
    for (auto& store : m_stores) {
        store.Nulls.reserve(size_t(rows + 63) / 64);
        if (store.Kind == TStorageKind::Text) {
            store.Utf8.reserve(size_t(rows + 63) / 64);
            store.Cyrillic.reserve(size_t(rows + 63) / 64);
        }
        store.Segments.reserve(SegmentOf(quint64(rows - 1)) + 1);
    }
}

void TRecordBuffer::AppendRow() {
    // Every column gets a NULL cell for the new row. The Set methods then fill this last row, so
    // they need an AppendRow first.
    for (auto& store : m_stores)
        store.Append(Arena(), m_rowCount);
    ++m_rowCount;
}

char* TRecordBuffer::ReserveText(TColumnStore& store, size_t bytes) {
    // The current chunk is reused while it has room. Otherwise a new chunk starts whose Base is
    // the current Total, which leaves the old chunk's unused tail out of the offsets.
    if (!store.Chunks.empty() && store.Free >= bytes)
        return store.Write;
    size_t granted = 0;
    // At least Bytes, preferably the next chunk size; the arena's Granted count becomes the
    // chunk's Free.
    char* data = Arena().Allocate(bytes, std::max(bytes, store.NextChunk), granted);
    store.Chunks.push_back({store.Total, data});
    store.NextChunk = std::min(store.NextChunk * 2, LastChunkBytes);
    store.Write = data;
    store.Free = granted;
    return data;
}

// Commits the bytes written from Write up to End as the last row's cell: it advances the chunk,
// sets the row's end offset, clears its NULL bit and marks its encoding. Latin-1 sets neither
// encoding bit.
void TRecordBuffer::CommitText(TColumnStore& store, char* end, TTextForm form) {
    const size_t used = size_t(end - store.Write);
    // Offsets are 32-bit, so one column's bytes are limited to about 4 GiB in all; the check
    // throws before Total wraps.
    if (used > std::numeric_limits<quint32>::max() - store.Total)
        throw EDataError(QStringLiteral("A column of the result is too large to hold in memory."));
    store.Write = end;
    store.Free -= used;
    store.Total += static_cast<quint32>(used);
    store.Last<quint32>() = store.Total;
    const qsizetype row = m_rowCount - 1;
    store.ClearNull(row);
    if (form == TTextForm::Utf8)
        store.Utf8[size_t(row) >> 6] |= quint64(1) << (row & 63);
    else if (form == TTextForm::Cyrillic)
        store.Cyrillic[size_t(row) >> 6] |= quint64(1) << (row & 63);
}

void TRecordBuffer::SetBool(int column, bool value) {
    auto& store = m_stores[size_t(column)];
    // A non-Boolean column takes the value as 1 or 0 through SetInt.
    if (store.Kind != TStorageKind::Boolean)
        return SetInt(column, value ? 1 : 0);
    store.Last<quint8>() = value ? 1 : 0;
    store.ClearNull(m_rowCount - 1);
}

void TRecordBuffer::SetInt(int column, qint64 value) {
    auto& store = m_stores[size_t(column)];
    switch (store.Kind) {
    case TStorageKind::Boolean:
        store.Last<quint8>() = value != 0;
        break;
    case TStorageKind::Int32:
        store.Last<qint32>() = static_cast<qint32>(value);
        break;
    case TStorageKind::Int64:
        store.Last<qint64>() = value;
        break;
    case TStorageKind::Double:
        store.Last<double>() = static_cast<double>(value);
        break;
    case TStorageKind::DateTime:
        // Kinds without an integer slot go through SetVariant, SetText or SetBytes, which clear
        // the NULL bit themselves.
        return SetVariant(column, QVariant(value));
    case TStorageKind::Text:
        return SetText(column, QString::number(value));
    case TStorageKind::Bytes: {
        const QByteArray text = QByteArray::number(value);
        return SetBytes(column, text.constData(), text.size());
    }
    }
    // Reached only by the kinds stored in place above.
    store.ClearNull(m_rowCount - 1);
}

void TRecordBuffer::SetDouble(int column, double value) {
    auto& store = m_stores[size_t(column)];
    switch (store.Kind) {
    case TStorageKind::Double:
        store.Last<double>() = value;
        store.ClearNull(m_rowCount - 1);
        return;
    case TStorageKind::Text:
        // 17 significant digits, so the text reads back as the same double.
        return SetText(column, QString::number(value, 'g', 17));
    case TStorageKind::Boolean:
    case TStorageKind::Int32:
    case TStorageKind::Int64:
        // Integer columns get the value rounded to the nearest integer.
        return SetInt(column, qRound64(value));
    case TStorageKind::DateTime:
    case TStorageKind::Bytes:
        return SetVariant(column, QVariant(value));
    }
}

void TRecordBuffer::SetDateTime(int column, const QDateTime& value) {
    // An invalid date-time leaves the cell NULL.
    if (!value.isValid())
        return;
    SetDateTimeParts(column, value.date().year(), value.date().month(), value.date().day(),
                     value.time().hour(), value.time().minute(), value.time().second(),
                     value.time().msec());
}

void TRecordBuffer::SetDateTimeParts(int column, int year, int month, int day, int hour, int minute,
                                     int second, int msec) {
    auto& store = m_stores[size_t(column)];
    // Fast path: a valid common-era date and time pack by arithmetic, without a QDate or QTime.
    if (store.Kind == TStorageKind::DateTime && IsPlainDate(year, month, day) &&
        IsPlainTime(hour, minute, second, msec)) {
        const qint64 ms = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec;
        store.Last<qint64>() = JulianDay(year, month, day) * MsecsPerDay + ms;
        store.ClearNull(m_rowCount - 1);
        return;
    }
    // Otherwise QDate and QTime judge the parts; invalid ones pack as day 0 or midnight in
    // PackDateTime.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (store.Kind != TStorageKind::DateTime) {
        // A column not stored as DateTime gets a QTime for ftTime columns, else a UTC QDateTime,
        // converted by SetVariant.
        if (m_columns[size_t(column)].DataType == ftTime)
            return SetVariant(column, time);
        return SetVariant(column, QDateTime(date, time, Qt::UTC));
    }
    store.Last<qint64>() = PackDateTime(date, time);
    store.ClearNull(m_rowCount - 1);
}

void TRecordBuffer::SetText(int column, QStringView value) {
    SetText(column, reinterpret_cast<const char16_t*>(value.utf16()), value.size());
}

void TRecordBuffer::SetText(int column, const char16_t* data, qsizetype length) {
    auto& store = m_stores[size_t(column)];
    if (store.Kind != TStorageKind::Text)
        return SetVariant(column, QString(reinterpret_cast<const QChar*>(data), length));
    // Text whose code units all fit a byte is stored one byte per character as Latin-1; any other
    // text tries the Cyrillic form first, then UTF-8.
    if (!IsLatin1(data, length))
        return SetUtf16Text(column, data, length);
    char* begin = ReserveText(store, size_t(length));
    for (qsizetype i = 0; i < length; ++i)
        begin[i] = static_cast<char>(data[i]);
    CommitText(store, begin + length, TTextForm::Latin1);
}

// Encoded straight into the chunk: no string is built per cell.
void TRecordBuffer::SetUtf16Text(int column, const char16_t* data, qsizetype length) {
    auto& store = m_stores[size_t(column)];
    // First try: one byte per character, so Length bytes suffice; the loop stops at the first
    // character with no byte.
    char* cyrillic = ReserveText(store, size_t(length));
    qsizetype i = 0;
    for (; i < length; ++i) {
        const int byte = data[i] < 0x80 ? int(data[i]) : CyrillicByte(data[i]);
        if (byte < 0)
            break;
        cyrillic[i] = static_cast<char>(byte);
    }
    if (i == length)
        return CommitText(store, cyrillic + length, TTextForm::Cyrillic);
    // Fallback: the first reservation is left uncommitted, and UTF-8 goes into a fresh reservation
    // as large as the encoder may need. CommitText counts only what was written.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype room = encoder.requiredSpace(length);
    char* begin = ReserveText(store, size_t(room));
    char* end =
        encoder.appendToBuffer(begin, QStringView(reinterpret_cast<const QChar*>(data), length));
    CommitText(store, end, TTextForm::Utf8);
}

void TRecordBuffer::SetTextUtf8(int column, const char* data, qsizetype length) {
    auto& store = m_stores[size_t(column)];
    if (store.Kind != TStorageKind::Text)
        return SetText(column, QString::fromUtf8(data, length));
    // Length bytes serve all three forms, since the Cyrillic form never outgrows its UTF-8 input.
    char* begin = ReserveText(store, size_t(length));
    if (IsAscii(data, length)) {
        std::memcpy(begin, data, size_t(length));
        return CommitText(store, begin + length, TTextForm::Latin1);
    }
    // Utf8ToCyrillic may have written part of the cell before failing; the copy below overwrites
    // it.
    if (char* end = Utf8ToCyrillic(data, length, begin))
        return CommitText(store, end, TTextForm::Cyrillic);
    // Kept as it came: a cell is decoded only when it is read.
    std::memcpy(begin, data, size_t(length));
    CommitText(store, begin + length, TTextForm::Utf8);
}

void TRecordBuffer::SetTextLatin1(int column, const char* data, qsizetype length) {
    auto& store = m_stores[size_t(column)];
    if (store.Kind != TStorageKind::Text)
        return SetVariant(column, QString::fromLatin1(data, length));
    char* begin = ReserveText(store, size_t(length));
    std::memcpy(begin, data, size_t(length));
    CommitText(store, begin + length, TTextForm::Latin1);
}

void TRecordBuffer::SetBytes(int column, const char* data, qsizetype length) {
    auto& store = m_stores[size_t(column)];
    if (store.Kind != TStorageKind::Bytes)
        return SetVariant(column, QByteArray(data, length));
    char* begin = ReserveText(store, size_t(length));
    std::memcpy(begin, data, size_t(length));
    // Bytes are copied as they are; the Latin-1 form sets no encoding bit, and byte columns have
    // no encoding bitmaps.
    CommitText(store, begin + length, TTextForm::Latin1);
}

void TRecordBuffer::SetVariant(int column, const QVariant& value) {
    // An invalid or null variant leaves the cell NULL.
    if (!value.isValid() || value.isNull())
        return;
    auto& store = m_stores[size_t(column)];
    switch (store.Kind) {
    case TStorageKind::Boolean:
        // A text counts as true when it says true in any case or holds a nonzero integer, so
        // "TRUE" and "5" are true and "yes" is false.
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            return SetBool(column, text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
                                       text.toLongLong() != 0);
        }
        return SetBool(column, value.toBool());
    case TStorageKind::Int32:
    case TStorageKind::Int64: {
        bool ok = false;
        // An integer conversion comes first. Failing that, a text such as "12.6" is read as a
        // double and rounded to 13, and anything else throws.
        const qint64 number = value.toLongLong(&ok);
        if (!ok) {
            const double real = value.toString().trimmed().toDouble(&ok);
            if (!ok)
                throw EDataError(QStringLiteral("Cannot convert '%1' to an integer in column '%2'.")
                                     .arg(value.toString(), m_columns[size_t(column)].Name));
            return SetInt(column, qRound64(real));
        }
        return SetInt(column, number);
    }
    case TStorageKind::Double: {
        bool ok = false;
        // A failed conversion throws rather than storing 0.
        const double number = value.toDouble(&ok);
        if (!ok)
            throw EDataError(QStringLiteral("Cannot convert '%1' to a number in column '%2'.")
                                 .arg(value.toString(), m_columns[size_t(column)].Name));
        return SetDouble(column, number);
    }
    case TStorageKind::DateTime: {
        QDateTime dateTime;
        switch (value.typeId()) {
        case QMetaType::QDate:
            // A date alone becomes midnight of that day; below, a time alone falls on Julian day
            // 0.
            dateTime = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
            break;
        case QMetaType::QTime:
            dateTime = QDateTime(QDate::fromJulianDay(0), value.toTime(), Qt::UTC);
            break;
        case QMetaType::QDateTime:
            // Only the date and time parts are packed below, so the value's time zone is not kept.
            dateTime = value.toDateTime();
            break;
        default: {
            const QString text = value.toString().trimmed();
            // Formats are tried in order and the first valid parse wins. A bare time HH:mm:ss is
            // tried last, and a text matching none throws.
            for (const auto* format :
                 {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
                  "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy"}) {
                dateTime = QDateTime::fromString(text, QString::fromLatin1(format));
                if (dateTime.isValid())
                    break;
            }
            if (!dateTime.isValid()) {
                const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
                if (time.isValid())
                    dateTime = QDateTime(QDate::fromJulianDay(0), time, Qt::UTC);
            }
            if (!dateTime.isValid())
                throw EDataError(QStringLiteral("Cannot convert '%1' to a date in column '%2'.")
                                     .arg(text, m_columns[size_t(column)].Name));
        }
        }
        store.Last<qint64>() = PackDateTime(dateTime.date(), dateTime.time());
        store.ClearNull(m_rowCount - 1);
        return;
    }
    case TStorageKind::Text:
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            // Doubles get 17 digits, as in SetDouble, instead of the variant's own text.
            return SetText(column, QString::number(value.toDouble(), 'g', 17));
        default:
            return SetText(column, value.toString());
        }
    case TStorageKind::Bytes: {
        // Byte arrays are stored as they are; any other value is stored as the UTF-8 of its text.
        const QByteArray bytes = value.typeId() == QMetaType::QByteArray
                                     ? value.toByteArray()
                                     : value.toString().toUtf8();
        return SetBytes(column, bytes.constData(), bytes.size());
    }
    }
}

bool TRecordBuffer::IsNull(qsizetype row, int column) const {
    return m_stores[size_t(column)].IsNull(row);
}

QVariant TRecordBuffer::Value(qsizetype row, int column) const {
    const auto& store = m_stores[size_t(column)];
    // A NULL cell reads as an invalid QVariant, while an empty text or byte cell reads as an
    // empty, non-null value.
    if (store.IsNull(row))
        return {};
    switch (store.Kind) {
    case TStorageKind::Boolean:
        return QVariant(store.At<quint8>(row) != 0);
    case TStorageKind::Int32:
        return QVariant(store.At<qint32>(row));
    case TStorageKind::Int64:
        return QVariant(store.At<qint64>(row));
    case TStorageKind::Double:
        return QVariant(store.At<double>(row));
    case TStorageKind::DateTime: {
        const qint64 packed = store.At<qint64>(row);
        // The declared type picks the shape: a QDate, a QTime, or a UTC QDateTime.
        if (store.Type == ftDate)
            return QVariant(UnpackDate(packed));
        if (store.Type == ftTime)
            return QVariant(UnpackTime(packed));
        return QVariant(QDateTime(UnpackDate(packed), UnpackTime(packed), Qt::UTC));
    }
    case TStorageKind::Text: {
        const QString text = store.Text(row);
        // BCD columns hold their digits as text and read back as a double.
        if (store.Type == ftBCD || store.Type == ftFMTBcd)
            return QVariant(text.toDouble());
        return QVariant(text);
    }
    case TStorageKind::Bytes:
        return QVariant(store.Bytes(row));
    }
    return {};
}

QString TRecordBuffer::AsString(qsizetype row, int column) const {
    const auto& store = m_stores[size_t(column)];
    if (store.IsNull(row))
        return {};
    switch (store.Kind) {
    case TStorageKind::Boolean:
        return store.At<quint8>(row) ? QStringLiteral("True") : QStringLiteral("False");
    case TStorageKind::Int32:
        return QString::number(store.At<qint32>(row));
    case TStorageKind::Int64:
        return QString::number(store.At<qint64>(row));
    case TStorageKind::Double:
        return FloatText(store.At<double>(row));
    case TStorageKind::DateTime: {
        const qint64 packed = store.At<qint64>(row);
        const QTime time = UnpackTime(packed);
        if (store.Type == ftTime)
            return time.toString(QStringLiteral("HH:mm:ss"));
        const QString date = UnpackDate(packed).toString(QStringLiteral("dd.MM.yyyy"));
        // A date-time whose time is midnight shows the date alone.
        if (store.Type == ftDate || time.msecsSinceStartOfDay() == 0)
            return date;
        return date + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    }
    case TStorageKind::Text:
        return store.Text(row);
    case TStorageKind::Bytes:
        // Bytes show as uppercase hex, two digits per byte.
        return QString::fromLatin1(store.Bytes(row).toHex().toUpper());
    }
    return {};
}

qint64 TRecordBuffer::AsInteger(qsizetype row, int column) const {
    const auto& store = m_stores[size_t(column)];
    // NULL reads as 0 here and in AsFloat, unlike Value.
    if (store.IsNull(row))
        return 0;
    switch (store.Kind) {
    case TStorageKind::Boolean:
        return store.At<quint8>(row);
    case TStorageKind::Int32:
        return store.At<qint32>(row);
    case TStorageKind::Int64:
        return store.At<qint64>(row);
    case TStorageKind::Double:
        return qRound64(store.At<double>(row));
    default:
        break;
    }
    // Text, byte and date-time cells go through their display text. An integer text is taken as it
    // is, a decimal text is rounded, and anything else throws.
    const QString text = AsString(row, column).trimmed();
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (ok)
        return number;
    const double real = text.toDouble(&ok);
    if (ok)
        return qRound64(real);
    throw EDataError(QStringLiteral("'%1' is not a valid integer value in column '%2'.")
                         .arg(text, m_columns[size_t(column)].Name));
}

double TRecordBuffer::AsFloat(qsizetype row, int column) const {
    const auto& store = m_stores[size_t(column)];
    if (store.IsNull(row))
        return 0;
    switch (store.Kind) {
    case TStorageKind::Boolean:
        return store.At<quint8>(row);
    case TStorageKind::Int32:
        return store.At<qint32>(row);
    case TStorageKind::Int64:
        return double(store.At<qint64>(row));
    case TStorageKind::Double:
        return store.At<double>(row);
    default:
        break;
    }
    // Other kinds are parsed from their display text, and a text that is no number throws.
    const QString text = AsString(row, column).trimmed();
    bool ok = false;
    const double real = text.toDouble(&ok);
    if (ok)
        return real;
    throw EDataError(QStringLiteral("'%1' is not a valid floating point value in column '%2'.")
                         .arg(text, m_columns[size_t(column)].Name));
}

TBufferArena& TRecordBuffer::Arena() {
    // Made on first use, and shared with reader copies through the pointer.
    if (!m_arena)
        m_arena = std::make_shared<TBufferArena>();
    return *m_arena;
}

TRecordBuffer TRecordBuffer::ReaderCopy() {
    // Same columns and no rows, but the same arena, so rows the copy appends live in memory this
    // buffer keeps alive too. Arena() first makes sure there is one to share.
    TRecordBuffer copy(m_columns);
    Arena();
    copy.m_arena = m_arena;
    return copy;
}

TRecordBuffer::TNewRows TRecordBuffer::NewRows(qsizetype from) const {
    TNewRows rows;
    rows.From = from;
    rows.To = m_rowCount;
    rows.Columns.reserve(m_stores.size());
    // Rows From onward start in bitmap word From >> 6; for From 100 that is word 1, holding rows
    // 64..127.
    const size_t word = size_t(from) >> 6;
    for (const TColumnStore& store : m_stores) {
        TNewRows::TColumn column;
        // The word holding row From may have changed since: it is taken again.
        column.Nulls.assign(store.Nulls.begin() + qsizetype(std::min(word, store.Nulls.size())),
                            store.Nulls.end());
        if (store.Kind == TStorageKind::Text) {
            column.Utf8.assign(store.Utf8.begin() + qsizetype(std::min(word, store.Utf8.size())),
                               store.Utf8.end());
            column.Cyrillic.assign(store.Cyrillic.begin() +
                                       qsizetype(std::min(word, store.Cyrillic.size())),
                                   store.Cyrillic.end());
        }
        // Only the segment and chunk pointer lists are copied; the values stay in the shared arena
        // where the writer put them.
        column.Segments = store.Segments;
        column.Chunks = store.Chunks;
        rows.Columns.push_back(std::move(column));
    }
    return rows;
}

void TRecordBuffer::TakeRows(TNewRows rows) {
    // A batch that does not start right after the rows already here, or that has another column
    // count, is ignored.
    if (rows.From != m_rowCount || rows.Columns.size() != m_stores.size())
        return;
    const size_t word = size_t(rows.From) >> 6;
    for (size_t i = 0; i < m_stores.size(); ++i) {
        TColumnStore& store = m_stores[i];
        TNewRows::TColumn& column = rows.Columns[i];
        // The bitmaps are cut back to the word holding From and the fresh words appended, so the
        // partial word is replaced as a whole.
        store.Nulls.resize(std::min(word, store.Nulls.size()));
        store.Nulls.insert(store.Nulls.end(), column.Nulls.begin(), column.Nulls.end());
        if (store.Kind == TStorageKind::Text) {
            store.Utf8.resize(std::min(word, store.Utf8.size()));
            store.Utf8.insert(store.Utf8.end(), column.Utf8.begin(), column.Utf8.end());
            store.Cyrillic.resize(std::min(word, store.Cyrillic.size()));
            store.Cyrillic.insert(store.Cyrillic.end(), column.Cyrillic.begin(),
                                  column.Cyrillic.end());
        }
        // The writer's lists cover every row, old and new, so they replace this buffer's lists
        // outright.
        store.Segments = std::move(column.Segments);
        store.Chunks = std::move(column.Chunks);
    }
    m_rowCount = rows.To;
}

void TRecordBuffer::Squeeze() {
    // Gives back unused arena and vector capacity once no more rows come.
    if (m_arena)
        m_arena->Trim();
    for (auto& store : m_stores) {
        store.Nulls.shrink_to_fit();
        store.Utf8.shrink_to_fit();
        store.Cyrillic.shrink_to_fit();
        store.Segments.shrink_to_fit();
        store.Chunks.shrink_to_fit();
    }
}

size_t TRecordBuffer::MemoryUsage() const {
    // An estimate in bytes: the object, the capacity of its vectors and the arena's capacity. A
    // shared arena counts in full for each buffer that holds it.
    size_t total = sizeof(*this) + m_columns.capacity() * sizeof(TColumnInfo) +
                   m_stores.capacity() * sizeof(TColumnStore) + (m_arena ? m_arena->Capacity() : 0);
    for (const auto& store : m_stores)
        total += (store.Nulls.capacity() + store.Utf8.capacity() + store.Cyrillic.capacity()) *
                     sizeof(quint64) +
                 store.Segments.capacity() * sizeof(char*) +
                 store.Chunks.capacity() * sizeof(TTextChunk);
    return total;
}

void TRecordBuffer::Clear() {
    for (auto& store : m_stores) {
        // A fresh store keeps the column's kind, type and width, so rows can be appended again for
        // the same columns.
        TColumnStore fresh;
        fresh.Kind = store.Kind;
        fresh.Type = store.Type;
        fresh.Width = store.Width;
        store = std::move(fresh);
    }
    // Copies may still read the old rows: they keep their memory.
    m_arena.reset();
    m_rowCount = 0;
}

} // namespace Digest
