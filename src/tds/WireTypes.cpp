/*
 * Maps a table's columns to TDS wire columns and encodes COLMETADATA, ROW and RETURNVALUE tokens
 * for them. WireColumn first takes a declared SQL type; when the type is AsKind, KindColumn picks
 * one from the field kind alone. The session's TDS version chooses between newer forms and their
 * fallbacks: PLP (max) types versus text, ntext and image, and date and time types versus text.
 * The column vector sent in metadata must be the same one passed to later WriteRow calls, because
 * WriteValue encodes each cell by that column's TWireValue. WriteRow and WriteReturnValue cut the
 * buffer back on an exception, so a value that fails to convert leaves no partial token.
 * ScaledDecimal turns decimal text into the scaled 16-byte magnitude that decimal and money values
 * are built from.
 */
#include "tds/WireTypes.h"

#include "data/DataError.h"
#include "data/RecordBuffer.h"
#include "tds/CodePage1251.h"
#include "tds/Login.h"
#include "tds/Tokens.h"
#include "tds/WireBuffer.h"

#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace Digest::Tds {

namespace {

// Unsigned 128-bit integer, a GCC/Clang extension, wide enough for decimal magnitudes below 10^38.
__extension__ typedef unsigned __int128 TUInt128;

// Sent as a TYPE_INFO length, this marks the column as PLP; in row data, an all-ones total length
// marks a PLP null.
constexpr quint16 PlpMarker = 0xFFFF;
constexpr quint64 PlpNull = ~quint64(0);
// 300 ticks per second times 86400 seconds gives 25,920,000.
constexpr qint64 TicksPerDay = 25920000; // datetime counts 1/300 s

// Length byte for a decimal: one sign byte plus 4, 8, 12 or 16 magnitude bytes. For example,
// precision 18 gives 9.
int DecimalBytes(int precision) {
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

TWireColumn Fixed(TWireType type, TWireValue value, int length) {
    TWireColumn column;
    column.Type = type;
    column.Value = value;
    column.Length = length;
    return column;
}

// Character and binary kinds: Size units of UnitBytes each, (max) past Limit bytes.
TWireColumn Variable(TWireType type, TWireType legacyMax, TWireValue value, int size, int unitBytes,
                     bool isMax, quint32 version) {
    // Largest byte length a non-max character or binary type may declare.
    constexpr int Limit = 8000;
    TWireColumn column;
    column.Value = value;
    // A size of zero or one past the limit counts as max. For example, 5000 UTF-16 characters take
    // 10000 bytes, which is over 8000.
    if (!isMax && size > 0 && size * unitBytes <= Limit) {
        column.Type = type;
        column.Length = size * unitBytes;
    } else if (version >= Tds72 && legacyMax != TWireType::Image && legacyMax != type) {
        column.Type = type;
        column.Length = PlpMarker;
        column.Plp = true;
    } else {
        column.Type = legacyMax;
        // Legacy long types declare the largest 31-bit length as their maximum size.
        column.Length = 0x7FFFFFFF;
    }
    return column;
}

TWireColumn DateAsText(int characters) {
    // An nvarchar of Characters UTF-16 units, two bytes each, used where the client predates the
    // date and time types.
    TWireColumn column = Fixed(TWireType::NVarChar, TWireValue::DateAsText, characters * 2);
    return column;
}

bool IsLegacyLong(TWireType type) {
    // These three types have their own value layout (text pointer and timestamp) and an extra
    // table-name field in metadata.
    return type == TWireType::Text || type == TWireType::NText || type == TWireType::Image;
}

void WriteUInt(TWireWriter& w, quint64 value, int bytes) {
    // Writes the low Bytes bytes least significant first; higher bytes are dropped. The 3-byte
    // dates and 3–5 byte times rely on this.
    for (int i = 0; i < bytes; ++i) {
        w.U8(quint8(value & 0xFF));
        value >>= 8;
    }
}

// Bytes of a time of Scale fraction digits.
int TimeBytes(int scale) {
    // Scale 0–2 takes 3 bytes, 3–4 takes 4 bytes and 5–7 takes 5 bytes, so scale 7 gives 5.
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// A time of day in units of 10^-Scale seconds.
quint64 TimeUnits(const QTime& time, int scale) {
    // Starts from milliseconds and scales by powers of ten, truncating when going down. At
    // 12:00:00.123, scale 7 gives 43200123 × 10^4 = 432001230000, and scale 1 gives 43200123 / 100
    // = 432001.
    quint64 units = quint64(time.msecsSinceStartOfDay());
    for (int i = 3; i < scale; ++i)
        units *= 10;
    for (int i = scale; i < 3; ++i)
        units /= 10;
    return units;
}

// Date and time kinds as text, with the column's digits of the second's fraction.
QString DateText(const TWireColumn& column, const QVariant& value) {
    const auto withFraction = [&](const QString& whole, const QTime& time) {
        if (column.Scale == 0)
            return whole;
        // Milliseconds are zero-padded to three digits, and four more zeros make seven. For msec
        // 5, scale 7 yields ".0050000" and scale 2 yields ".00".
        const QString fraction =
            QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0')) + QStringLiteral("0000");
        return whole + QLatin1Char('.') + fraction.left(column.Scale);
    };
    // Only DateAsText columns come here. Source, not the wire type, decides whether the text is a
    // date, a time or a full timestamp.
    switch (column.Source) {
    case ftDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ftTime:
        return withFraction(value.toTime().toString(QStringLiteral("HH:mm:ss")), value.toTime());
    default: {
        const QDateTime stamp = value.toDateTime();
        return withFraction(stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), stamp.time());
    }
    }
}

// Bytes of a variable-length value, as the column's kind sends them.
QByteArray VariableBytes(const TWireColumn& column, const QVariant& value) {
    switch (column.Value) {
    case TWireValue::AnsiText:
        // Ansi text is converted to code page 1251 bytes, matching the collation sent for
        // character columns.
        return ToCodePage1251(value.toString());
    case TWireValue::Binary:
        return value.toByteArray();
    default: {
        const QString text = value.toString();
        // Unicode text goes as the QString's UTF-16 code units, copied unchanged from its storage.
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    }
}

void WriteVariable(TWireWriter& w, const TWireColumn& column, const QVariant* value) {
    // PLP layout: an 8-byte total length, then one chunk with a 4-byte length, then a zero-length
    // chunk as terminator. An empty value sends total 0 and only the terminator.
    if (column.Plp) {
        if (!value) {
            w.U64(PlpNull);
            return;
        }
        const QByteArray bytes = VariableBytes(column, *value);
        w.U64(quint64(bytes.size()));
        if (!bytes.isEmpty()) {
            w.U32(quint32(bytes.size()));
            w.Bytes(bytes);
        }
        w.U32(0);
    } else if (IsLegacyLong(column.Type)) {
        if (!value) {
            // A zero text-pointer length is the null marker in the legacy long layout.
            w.U8(0);
            return;
        }
        const QByteArray bytes = VariableBytes(column, *value);
        // A non-null legacy value goes as a 16-byte text pointer, an 8-byte timestamp, a 4-byte
        // length and the data.
        w.U8(16);
        w.Bytes(QByteArray(16, '\0')); // text pointer
        w.Bytes(QByteArray(8, '\0'));  // timestamp
        w.U32(quint32(bytes.size()));
        w.Bytes(bytes);
    } else {
        if (!value) {
            // Short variable types mark null with the two-byte length 0xFFFF, so a real value
            // keeps its length below that.
            w.U16(0xFFFF);
            return;
        }
        const QByteArray bytes = VariableBytes(column, *value);
        w.U16(quint16(bytes.size()));
        w.Bytes(bytes);
    }
}

// The first three GUID fields go little-endian and the last eight bytes go as stored.
QByteArray GuidBytes(const QUuid& uuid) {
    QByteArray out;
    TWireWriter w(out);
    w.U32(uuid.data1);
    w.U16(uuid.data2);
    w.U16(uuid.data3);
    w.Bytes(reinterpret_cast<const char*>(uuid.data4), 8);
    return out;
}

// The day count of Date from 1 January of year 1, as date and datetime2 send it.
qint64 DaysFromYearOne(const QDate& date) {
    // For example, 0001-01-02 gives 1. Callers write the result in three bytes.
    return QDate(1, 1, 1).daysTo(date);
}

// A money value of Bytes bytes in units of 1/10000, from a sign and a magnitude scaled to 4
// digits; nothing past the type's range.
std::optional<qint64> MoneyUnits(bool negative, const QByteArray& magnitude16, int bytes) {
    TUInt128 value = 0;
    // Reads the 16 magnitude bytes least significant first into one 128-bit value.
    for (qsizetype k = magnitude16.size() - 1; k >= 0; --k)
        value = (value << 8) | quint8(magnitude16[k]);
    // The limit is 2^63 for money (8 bytes) and 2^31 for smallmoney (4 bytes). Smallmoney
    // -214748.3648 scales to 2147483648 = 2^31, which passes only because it is negative.
    const TUInt128 limit = TUInt128(1) << (bytes * 8 - 1); // the negative end is one unit longer
    if (value > limit || (value == limit && !negative))
        return std::nullopt;
    // A negative result is formed as the two's complement of the magnitude.
    return negative ? qint64(~quint64(value) + 1) : qint64(value);
}

// Declared ahead because WriteRow, outside this namespace, calls it before its definition.
void WriteRowTokens(QByteArray& out, const std::vector<TWireColumn>& columns,
                    const TRecordBuffer& rows, qsizetype row);

void WriteUserTypeAndFlags(TWireWriter& w, const TWireColumn& column, quint32 version) {
    // The user type field is four bytes from TDS 7.2 and two bytes before.
    if (version >= Tds72)
        w.U32(0); // user type
    else
        w.U16(0);
    quint16 flags = 0x0008; // updatable: unknown
    if (column.Nullable)
        flags |= 0x0001;
    if (column.Identity)
        flags |= 0x0010;
    w.U16(flags);
}

// TYPE_INFO: the type and its length, precision, scale and collation.
void WriteTypeInfo(TWireWriter& w, const TWireColumn& column) {
    // Layout after the type byte depends on the type: decimal has length, precision and scale;
    // date has nothing; time and datetime2 have the scale alone, which implies the length; big
    // character and binary types have a 2-byte length; legacy long types have a 4-byte length; all
    // others have a 1-byte length.
    w.U8(quint8(column.Type));
    switch (column.Type) {
    case TWireType::DecimalN:
        w.U8(quint8(column.Length));
        w.U8(column.Precision);
        w.U8(column.Scale);
        break;
    case TWireType::DateN:
        break;
    case TWireType::TimeN:
    case TWireType::DateTime2N:
        w.U8(column.Scale);
        break;
    case TWireType::BigVarChar:
    case TWireType::BigChar:
    case TWireType::NVarChar:
    case TWireType::NChar:
    case TWireType::BigVarBinary:
    case TWireType::BigBinary:
        w.U16(quint16(column.Length));
        break;
    case TWireType::Text:
    case TWireType::NText:
    case TWireType::Image:
        w.U32(quint32(column.Length));
        break;
    default:
        w.U8(quint8(column.Length));
        break;
    }
    // Character types follow with the five collation bytes.
    if (HasCollation(column.Type))
        w.Bytes(ServerCollation());
}

void WriteValue(TWireWriter& w, const TWireColumn& column, const TRecordBuffer& rows, qsizetype row,
                int c);

// A column by its field kind alone. The kinds do not tell money from decimal, real from float, or
// datetime from datetime2: each goes as the wire type that carries every value of the kind exactly.
TWireColumn KindColumn(const TColumnInfo& info, quint32 version) {
    // Date, time and datetime2 exist only from TDS 7.3A on.
    const bool newDates = version >= Tds73A;
    TWireColumn column;
    switch (info.DataType) {
    case ftByte:
        column = Fixed(TWireType::IntN, TWireValue::Integer, 1);
        break;
    case ftShortint:
    case ftSmallint:
    case ftWord:
        column = Fixed(TWireType::IntN, TWireValue::Integer, 2);
        break;
    case ftInteger:
    case ftAutoInc:
        column = Fixed(TWireType::IntN, TWireValue::Integer, 4);
        break;
    case ftLargeint:
        column = Fixed(TWireType::IntN, TWireValue::Integer, 8);
        break;
    case ftBoolean:
        column = Fixed(TWireType::BitN, TWireValue::Bit, 1);
        break;
    case ftBCD:
    case ftFMTBcd:
    case ftCurrency: {
        // Precision outside 1–38 falls back to 18, and scale is clamped into 0..precision. For
        // example, precision 0 and scale 4 give decimal(18,4) in 9 bytes.
        const int precision = info.Precision > 0 && info.Precision <= 38 ? info.Precision : 18;
        column = Fixed(TWireType::DecimalN, TWireValue::Decimal, DecimalBytes(precision));
        column.Precision = quint8(precision);
        column.Scale = quint8(std::clamp(info.Scale, 0, precision));
        break;
    }
    case ftFloat:
        column = Fixed(TWireType::FltN, TWireValue::Float, 8);
        break;
    case ftDateTime:
    case ftTimeStamp:
        // datetime2 keeps every millisecond; datetime's 1/300 s would round some of them.
        column = newDates ? Fixed(TWireType::DateTime2N, TWireValue::DateTime2, 8)
                          : Fixed(TWireType::DateTimeN, TWireValue::DateTime, 8);
        // The datetime2 length of 8 is TimeBytes(7) plus 3 date bytes. The datetime branch never
        // reads this scale.
        column.Scale = 7;
        break;
    case ftDate:
        // Ten characters fit "yyyy-MM-dd".
        column = newDates ? Fixed(TWireType::DateN, TWireValue::Date, 3) : DateAsText(10);
        break;
    case ftTime:
        // Length 5 is TimeBytes(7). The 16-character text is "HH:mm:ss", a point and seven
        // fraction digits.
        column = newDates ? Fixed(TWireType::TimeN, TWireValue::Time, 5) : DateAsText(16);
        column.Scale = 7;
        break;
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        // ftString fits varchar(size) when the size allows, while memo kinds always go as max. A
        // memo becomes a PLP varchar(max) on 7.2 and later and text before.
        column = Variable(TWireType::BigVarChar, TWireType::Text, TWireValue::AnsiText, info.Size,
                          1, info.DataType != ftString, version);
        break;
    case ftFixedChar:
        column = Variable(TWireType::BigChar, TWireType::Text, TWireValue::AnsiText, info.Size, 1,
                          false, version);
        break;
    case ftFixedWideChar:
        column = Variable(TWireType::NChar, TWireType::NText, TWireValue::UnicodeText, info.Size, 2,
                          false, version);
        break;
    case ftBytes:
        column = Variable(TWireType::BigBinary, TWireType::Image, TWireValue::Binary, info.Size, 1,
                          false, version);
        break;
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
        column = Variable(TWireType::BigVarBinary, TWireType::Image, TWireValue::Binary, info.Size,
                          1, info.DataType != ftVarBytes, version);
        // Variable leaves binary max as image, so the varying binary kinds are switched here to
        // PLP varbinary(max) when the client supports it.
        if (column.Type == TWireType::Image && version >= Tds72) {
            column.Type = TWireType::BigVarBinary;
            column.Length = PlpMarker;
            column.Plp = true;
        }
        break;
    case ftGuid:
        column = Fixed(TWireType::Guid, TWireValue::Guid, 16);
        break;
    default: // nvarchar, ntext, and values whose type only their data shows
        column = Variable(TWireType::NVarChar, TWireType::NText, TWireValue::UnicodeText,
                          info.Size > 0 ? info.Size : 4000, 2,
                          info.DataType == ftWideMemo || info.DataType == ftFmtMemo, version);
        break;
    }
    return column;
}

} // namespace

bool HasCollation(TWireType type) {
    // Binary and numeric types carry no collation in TYPE_INFO.
    return type == TWireType::BigVarChar || type == TWireType::BigChar ||
           type == TWireType::NVarChar || type == TWireType::NChar || type == TWireType::Text ||
           type == TWireType::NText;
}

TWireColumn WireColumn(const TColumnInfo& info, quint32 version, TDeclaredType declared) {
    // Each declared type goes as SQL Server sends it, so clients see its name and its values
    // round-trip exactly (a datetime's .997 stays .997).
    TWireColumn column;
    // Declared types take precedence over the field kind, whose mapping cannot tell these types
    // apart.
    switch (declared) {
    case TDeclaredType::Money:
        column = Fixed(TWireType::MoneyN, TWireValue::Money, 8);
        break;
    case TDeclaredType::SmallMoney:
        column = Fixed(TWireType::MoneyN, TWireValue::Money, 4);
        break;
    case TDeclaredType::Real:
        column = Fixed(TWireType::FltN, TWireValue::Float, 4);
        break;
    case TDeclaredType::DateTime:
        column = Fixed(TWireType::DateTimeN, TWireValue::DateTime, 8);
        break;
    case TDeclaredType::SmallDateTime:
        column = Fixed(TWireType::DateTimeN, TWireValue::SmallDateTime, 4);
        break;
    case TDeclaredType::DateTime2:
    case TDeclaredType::Time: {
        // The scale as declared. Clients before 7.3 know neither type: SQL Server sends them text.
        const int scale = std::clamp(info.Scale, 0, 7);
        const bool time = declared == TDeclaredType::Time;
        if (version >= Tds73A)
            column =
                time ? Fixed(TWireType::TimeN, TWireValue::Time, TimeBytes(scale))
                     : Fixed(TWireType::DateTime2N, TWireValue::DateTime2, TimeBytes(scale) + 3);
        else
            column = DateAsText((time ? 8 : 19) + (scale > 0 ? scale + 1 : 0));
        column.Scale = quint8(scale);
        break;
    }
    case TDeclaredType::Text:
        // Legacy long columns declare the largest 31-bit length.
        column = Fixed(TWireType::Text, TWireValue::AnsiText, 0x7FFFFFFF);
        break;
    case TDeclaredType::NText:
        column = Fixed(TWireType::NText, TWireValue::UnicodeText, 0x7FFFFFFF);
        break;
    case TDeclaredType::Image:
        column = Fixed(TWireType::Image, TWireValue::Binary, 0x7FFFFFFF);
        break;
    case TDeclaredType::AsKind:
        column = KindColumn(info, version);
        break;
    }
    // Source keeps the field kind because DateText chooses its format from it.
    column.Name = info.Name;
    column.Nullable = !info.Required;
    column.Identity = info.DataType == ftAutoInc;
    column.Source = info.DataType;
    return column;
}

void WriteColumnMetadata(QByteArray& out, const std::vector<TWireColumn>& columns,
                         quint32 version) {
    TWireWriter w(out);
    // Token byte, then a two-byte column count, then for each column: user type and flags,
    // TYPE_INFO, an optional table name, and the name.
    w.U8(0x81);
    w.U16(quint16(columns.size()));
    for (const TWireColumn& column : columns) {
        WriteUserTypeAndFlags(w, column, version);
        WriteTypeInfo(w, column);
        if (IsLegacyLong(column.Type)) {
            // The table the column comes from: none named.
            if (version >= Tds72)
                w.U8(0);
            else
                w.U16(0);
        }
        // Names longer than 255 characters are cut by BVarChar.
        w.BVarChar(column.Name);
    }
}

void WriteReturnValue(QByteArray& out, quint16 ordinal, const QString& name,
                      const TWireColumn& column, const TRecordBuffer& rows, int index,
                      quint32 version) {
    // The buffer size at entry, so a failed value can be cut back to it.
    const qsizetype start = out.size();
    try {
        TWireWriter w(out);
        w.U8(0xAC);
        w.U16(ordinal);
        w.BVarChar(name);
        w.U8(0x01); // an output parameter
        WriteUserTypeAndFlags(w, column, version);
        WriteTypeInfo(w, column);
        // The parameter values sit in row 0 of Rows, and Index picks the column.
        WriteValue(w, column, rows, 0, index);
    } catch (...) {
        out.truncate(start);
        throw;
    }
}

void WriteRow(QByteArray& out, const std::vector<TWireColumn>& columns, const TRecordBuffer& rows,
              qsizetype row) {
    // The buffer size at entry, restored if any value throws.
    const qsizetype start = out.size();
    try {
        WriteRowTokens(out, columns, rows, row);
    } catch (...) {
        out.truncate(start); // half a row would make the rest of the stream unreadable
        throw;
    }
}

namespace {

void WriteRowTokens(QByteArray& out, const std::vector<TWireColumn>& columns,
                    const TRecordBuffer& rows, qsizetype row) {
    TWireWriter w(out);
    // Values follow in metadata order, one per column, each in the layout WriteValue picks from
    // the column.
    w.U8(0xD1);
    for (int c = 0; c < int(columns.size()); ++c)
        WriteValue(w, columns[size_t(c)], rows, row, c);
}

void WriteValue(TWireWriter& w, const TWireColumn& column, const TRecordBuffer& rows, qsizetype row,
                int c) {
    // Variable kinds pass a null pointer so WriteVariable writes the null marker of their own
    // layout. Fixed kinds mark null with a zero length byte.
    const bool isNull = rows.IsNull(row, c);
    switch (column.Value) {
    case TWireValue::AnsiText:
    case TWireValue::UnicodeText:
    case TWireValue::Binary: {
        if (isNull) {
            WriteVariable(w, column, nullptr);
        } else {
            const QVariant value = rows.Value(row, c);
            WriteVariable(w, column, &value);
        }
        return;
    }
    case TWireValue::DateAsText: {
        if (isNull) {
            WriteVariable(w, column, nullptr);
        } else {
            // The date or time value is formatted to text and then sent like any nvarchar value.
            const QVariant value = DateText(column, rows.Value(row, c));
            WriteVariable(w, column, &value);
        }
        return;
    }
    default:
        break;
    }
    if (isNull) {
        w.U8(0);
        return;
    }
    const QVariant value = rows.Value(row, c);
    switch (column.Value) {
    case TWireValue::Integer:
        w.U8(quint8(column.Length));
        // The 64-bit two's complement is cut to Length bytes, so a negative value keeps its sign
        // bits within the column's width.
        WriteUInt(w, quint64(value.toLongLong()), column.Length);
        break;
    case TWireValue::Bit:
        w.U8(1);
        w.U8(value.toBool() ? 1 : 0);
        break;
    case TWireValue::Decimal: {
        bool negative = false;
        QByteArray magnitude;
        // A value that does not parse or reaches 10^38 at the column's scale fails with error
        // 8115.
        if (!ScaledDecimal(rows.AsString(row, c), column.Scale, &negative, &magnitude))
            throw EDataError(QStringLiteral("Arithmetic overflow error converting %1 to data "
                                            "type numeric.")
                                 .arg(rows.AsString(row, c)),
                             8115);
        w.U8(quint8(column.Length));
        // Sign byte 1 means positive and 0 means negative. Then come Length−1 low bytes of the
        // magnitude: "12.5" at scale 2 in 9 bytes gives 1250, sent as E2 04 followed by six zeros.
        w.U8(negative ? 0 : 1);
        w.Bytes(magnitude.constData(), column.Length - 1);
        break;
    }
    case TWireValue::Money: {
        bool negative = false;
        QByteArray magnitude;
        std::optional<qint64> units;
        // Money always has four decimal places, so 1.5 becomes 15000 units.
        if (ScaledDecimal(rows.AsString(row, c), 4, &negative, &magnitude))
            units = MoneyUnits(negative, magnitude, column.Length);
        if (!units)
            throw EDataError(QStringLiteral("Arithmetic overflow error converting expression "
                                            "to data type %1.")
                                 .arg(column.Length == 8 ? u"money" : u"smallmoney"),
                             8115);
        w.U8(quint8(column.Length));
        // Money sends its high 32 bits before its low 32 bits; smallmoney sends only the low four
        // bytes.
        if (column.Length == 8)
            w.U32(quint32(quint64(*units) >> 32));
        w.U32(quint32(quint64(*units) & 0xFFFFFFFF));
        break;
    }
    case TWireValue::Float:
        w.U8(quint8(column.Length));
        if (column.Length == 4) {
            // A 4-byte column narrows the value to float before taking its bits.
            const float f = float(value.toDouble());
            quint32 bits = 0;
            std::memcpy(&bits, &f, 4);
            w.U32(bits);
        } else {
            const double d = value.toDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &d, 8);
            w.U64(bits);
        }
        break;
    case TWireValue::DateTime: {
        const QDateTime dt = value.toDateTime();
        qint64 days = QDate(1900, 1, 1).daysTo(dt.date());
        // Milliseconds times 0.3, rounded to the nearest tick. At 23:59:59.999, (86399999·3+5)/10
        // = 25920000, which reaches TicksPerDay and rolls over to tick 0 of the next day.
        qint64 ticks = (qint64(dt.time().msecsSinceStartOfDay()) * 3 + 5) / 10;
        if (ticks >= TicksPerDay) {
            ticks -= TicksPerDay;
            ++days;
        }
        w.U8(8);
        // Days before 1900-01-01 are negative and go out as a signed 32-bit count.
        w.U32(quint32(qint32(days)));
        w.U32(quint32(ticks));
        break;
    }
    case TWireValue::SmallDateTime: {
        const QDateTime dt = value.toDateTime();
        qint64 days = QDate(1900, 1, 1).daysTo(dt.date());
        // Rounds to the nearest minute, so 23:59:30 gives 1440 and rolls over to the next day.
        qint64 minutes = (qint64(dt.time().msecsSinceStartOfDay()) + 30000) / 60000;
        if (minutes >= 24 * 60) {
            minutes -= 24 * 60;
            ++days;
        }
        // Smalldatetime stores the day count in 16 unsigned bits, so only 0 to 65535 days after
        // 1900-01-01 fit.
        if (days < 0 || days > 0xFFFF)
            throw EDataError(QStringLiteral("Arithmetic overflow error converting expression to "
                                            "data type smalldatetime."),
                             8115);
        w.U8(4);
        w.U16(quint16(days));
        w.U16(quint16(minutes));
        break;
    }
    case TWireValue::Date:
        w.U8(3);
        // The date is a 3-byte day count and has no time part.
        WriteUInt(w, quint64(DaysFromYearOne(value.toDate())), 3);
        break;
    case TWireValue::Time:
        w.U8(quint8(column.Length));
        WriteUInt(w, TimeUnits(value.toTime(), column.Scale), column.Length);
        break;
    case TWireValue::DateTime2: {
        const QDateTime dt = value.toDateTime();
        w.U8(quint8(column.Length));
        // The time units fill the first Length−3 bytes, and the 3-byte day count follows.
        WriteUInt(w, TimeUnits(dt.time(), column.Scale), column.Length - 3);
        WriteUInt(w, quint64(DaysFromYearOne(dt.date())), 3);
        break;
    }
    case TWireValue::Guid: {
        const QUuid uuid(rows.AsString(row, c));
        w.U8(16);
        w.Bytes(GuidBytes(uuid));
        break;
    }
    default:
        break;
    }
}

} // namespace

// Accepts an optional sign, digits with at most one point, and an optional exponent, surrounded by
// spaces. It returns false when there are no digits, when characters trail, when the exponent
// exceeds ±400, or when the result reaches 10^38. On success the magnitude is value × 10^scale in
// 16 little-endian bytes, with the sign kept apart.
bool ScaledDecimal(QStringView text, int scale, bool* negative, QByteArray* magnitude16) {
    text = text.trimmed();
    *negative = false;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        *negative = text[i] == u'-';
        ++i;
    }
    QString digits;
    int fraction = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit()) {
            digits += c;
            if (point)
                ++fraction;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    int exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        bool ok = false;
        // Everything after the 'e' must parse as one integer, so "1e" and "1e5x" fail.
        exponent = text.mid(i + 1).toInt(&ok);
        if (!ok || std::abs(exponent) > 400)
            return false;
        i = text.size();
    }
    // A lone "." has no digits, and "12abc" stops at the 'a' with characters left over.
    if (digits.isEmpty() || i != text.size())
        return false;
    // Shift the digits to Scale places after the point, rounding half away from zero.
    int shift = scale - fraction + exponent;
    bool roundUp = false;
    if (shift < 0) {
        const qsizetype keep = digits.size() + shift;
        // When keep is negative, even the rounding digit lies beyond the digits, so the result is
        // 0 with no round-up.
        roundUp = keep >= 0 && keep < digits.size() && digits[keep] >= u'5';
        digits = digits.left(std::max<qsizetype>(keep, 0));
        shift = 0;
    }
    const TUInt128 limit = [] {
        TUInt128 value = 1;
        for (int k = 0; k < 38; ++k)
            value *= 10;
        return value;
    }();
    TUInt128 value = 0;
    for (const QChar c : digits) {
        value = value * 10 + TUInt128(c.unicode() - u'0');
        // Checking after each digit keeps the value below 10^38, far under 2^128, so the
        // multiplication never wraps.
        if (value >= limit)
            return false;
    }
    if (roundUp)
        ++value;
    for (int k = 0; k < shift; ++k) {
        value *= 10;
        if (value >= limit)
            return false;
    }
    // A value that scales to zero is sent as positive, so "-0.001" at scale 2 has no sign.
    if (value == 0)
        *negative = false;
    magnitude16->resize(16);
    for (int k = 0; k < 16; ++k) {
        (*magnitude16)[k] = char(quint8(value & 0xFF));
        value >>= 8;
    }
    return true;
}

} // namespace Digest::Tds
