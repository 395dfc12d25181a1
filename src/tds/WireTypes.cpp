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

__extension__ typedef unsigned __int128 TUInt128;

constexpr quint16 PlpMarker = 0xFFFF;
constexpr quint64 PlpNull = ~quint64(0);
constexpr quint64 PlpUnknownLength = ~quint64(0) - 1;
constexpr qint64 TicksPerDay = 25920000; // datetime counts 1/300 s
constexpr qint64 MaxParamBytes = 64LL * 1024 * 1024;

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
    constexpr int Limit = 8000;
    TWireColumn column;
    column.Value = value;
    if (!isMax && size > 0 && size * unitBytes <= Limit) {
        column.Type = type;
        column.Length = size * unitBytes;
    } else if (version >= Tds72 && legacyMax != TWireType::Image && legacyMax != type) {
        column.Type = type;
        column.Length = PlpMarker;
        column.Plp = true;
    } else {
        column.Type = legacyMax;
        column.Length = 0x7FFFFFFF;
    }
    return column;
}

TWireColumn DateAsText(int characters) {
    TWireColumn column = Fixed(TWireType::NVarChar, TWireValue::DateAsText, characters * 2);
    return column;
}

bool HasCollation(TWireType type) {
    return type == TWireType::BigVarChar || type == TWireType::BigChar ||
           type == TWireType::NVarChar || type == TWireType::NChar || type == TWireType::Text ||
           type == TWireType::NText;
}

bool IsLegacyLong(TWireType type) {
    return type == TWireType::Text || type == TWireType::NText || type == TWireType::Image;
}

void WriteUInt(TWireWriter& w, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        w.U8(quint8(value & 0xFF));
        value >>= 8;
    }
}

QString DateText(TFieldType source, const QVariant& value) {
    switch (source) {
    case ftDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ftTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("0000");
    default:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
               QStringLiteral("0000");
    }
}

// Bytes of a variable-length value, as the column's kind sends them.
QByteArray VariableBytes(const TWireColumn& column, const QVariant& value) {
    switch (column.Value) {
    case TWireValue::AnsiText:
        return ToCodePage1251(value.toString());
    case TWireValue::Binary:
        return value.toByteArray();
    default: {
        const QString text = value.toString();
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    }
}

void WriteVariable(TWireWriter& w, const TWireColumn& column, const QVariant* value) {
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
            w.U8(0);
            return;
        }
        const QByteArray bytes = VariableBytes(column, *value);
        w.U8(16);
        w.Bytes(QByteArray(16, '\0')); // text pointer
        w.Bytes(QByteArray(8, '\0'));  // timestamp
        w.U32(quint32(bytes.size()));
        w.Bytes(bytes);
    } else {
        if (!value) {
            w.U16(0xFFFF);
            return;
        }
        const QByteArray bytes = VariableBytes(column, *value);
        w.U16(quint16(bytes.size()));
        w.Bytes(bytes);
    }
}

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
    return QDate(1, 1, 1).daysTo(date);
}

QString DecimalText(bool negative, TUInt128 magnitude, int scale) {
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 0) {
        if (digits.size() <= scale)
            digits.prepend(QString(scale - digits.size() + 1, u'0'));
        digits.insert(digits.size() - scale, u'.');
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

QString TimeText(quint64 units, int scale) {
    // Units of 10^-scale seconds; the engine takes milliseconds.
    quint64 hundredNs = units;
    for (int i = scale; i < 7; ++i)
        hundredNs *= 10;
    const quint64 ms = hundredNs / 10000;
    return QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)).toString(u"HH:mm:ss.zzz");
}

QString DateFromYearOne(quint32 days) {
    return QDate(1, 1, 1).addDays(days).toString(u"yyyy-MM-dd");
}

QString LegacyDateTimeText(qint32 days, quint32 ticks) {
    const QDate date = QDate(1900, 1, 1).addDays(days);
    const qint64 ms = (qint64(ticks) * 10 + 1) / 3;
    return date.toString(u"yyyy-MM-dd") + QLatin1Char(' ') +
           QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)).toString(u"HH:mm:ss.zzz");
}

QByteArray ReadPlp(TWireReader& r) {
    const quint64 total = r.U64("PLP length");
    if (total == PlpNull)
        return QByteArray();
    if (total != PlpUnknownLength && total > quint64(MaxParamBytes))
        throw ETdsError(QStringLiteral("PLP length %1 too large").arg(total));
    QByteArray bytes;
    for (;;) {
        const quint32 chunk = r.U32("PLP chunk length");
        if (chunk == 0)
            break;
        if (bytes.size() + qint64(chunk) > MaxParamBytes)
            throw ETdsError(QStringLiteral("PLP value too large"));
        bytes.append(r.Bytes(chunk, "PLP chunk"));
    }
    if (total != PlpUnknownLength && quint64(bytes.size()) != total)
        throw ETdsError(QStringLiteral("PLP chunks do not add up to the length announced"));
    return bytes.isNull() ? QByteArray("") : bytes;
}

QVariant TextValue(TWireType type, const QByteArray& bytes) {
    if (type == TWireType::NVarChar || type == TWireType::NChar || type == TWireType::NText) {
        if (bytes.size() % 2)
            throw ETdsError(QStringLiteral("Unicode value of odd length"));
        return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    }
    if (type == TWireType::BigVarChar || type == TWireType::BigChar || type == TWireType::VarChar ||
        type == TWireType::Char || type == TWireType::Text)
        return FromCodePage1251(bytes);
    return bytes;
}

// A money value of Bytes bytes in units of 1/10000, from a sign and a magnitude scaled to 4
// digits; nothing past the type's range.
std::optional<qint64> MoneyUnits(bool negative, const QByteArray& magnitude16, int bytes) {
    TUInt128 value = 0;
    for (qsizetype k = magnitude16.size() - 1; k >= 0; --k)
        value = (value << 8) | quint8(magnitude16[k]);
    const TUInt128 limit = TUInt128(1) << (bytes * 8 - 1); // the negative end is one unit longer
    if (value > limit || (value == limit && !negative))
        return std::nullopt;
    return negative ? qint64(~quint64(value) + 1) : qint64(value);
}

void WriteRowTokens(QByteArray& out, const std::vector<TWireColumn>& columns,
                    const TRecordBuffer& rows, qsizetype row);

void WriteUserTypeAndFlags(TWireWriter& w, const TWireColumn& column, quint32 version) {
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
    if (HasCollation(column.Type))
        w.Bytes(ServerCollation());
}

void WriteValue(TWireWriter& w, const TWireColumn& column, const TRecordBuffer& rows, qsizetype row,
                int c);

// A column by its field kind alone. The kinds do not tell money from decimal, real from float, or
// datetime from datetime2: each goes as the wire type that carries every value of the kind exactly.
TWireColumn KindColumn(const TColumnInfo& info, quint32 version) {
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
        column.Scale = 7;
        break;
    case ftDate:
        column = newDates ? Fixed(TWireType::DateN, TWireValue::Date, 3) : DateAsText(10);
        break;
    case ftTime:
        column = newDates ? Fixed(TWireType::TimeN, TWireValue::Time, 5) : DateAsText(16);
        column.Scale = 7;
        break;
    case ftString:
    case ftMemo:
    case ftFmtMemo:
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

TWireColumn WireColumn(const TColumnInfo& info, quint32 version, TDeclaredType declared) {
    // Each declared type goes as SQL Server sends it, so clients see its name and its values
    // round-trip exactly (a datetime's .997 stays .997).
    TWireColumn column;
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
        // Clients before 7.3 know no datetime2: SQL Server sends them its text.
        if (version >= Tds73A) {
            column = Fixed(TWireType::DateTime2N, TWireValue::DateTime2, 8);
            column.Scale = 7;
        } else {
            column = DateAsText(27);
        }
        break;
    case TDeclaredType::Text:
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
    column.Name = info.Name;
    column.Nullable = !info.Required;
    column.Identity = info.DataType == ftAutoInc;
    column.Source = info.DataType;
    return column;
}

void WriteColumnMetadata(QByteArray& out, const std::vector<TWireColumn>& columns,
                         quint32 version) {
    TWireWriter w(out);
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
        w.BVarChar(column.Name);
    }
}

void WriteReturnValue(QByteArray& out, quint16 ordinal, const QString& name,
                      const TWireColumn& column, const TRecordBuffer& rows, int index,
                      quint32 version) {
    const qsizetype start = out.size();
    try {
        TWireWriter w(out);
        w.U8(0xAC);
        w.U16(ordinal);
        w.BVarChar(name);
        w.U8(0x01); // an output parameter
        WriteUserTypeAndFlags(w, column, version);
        WriteTypeInfo(w, column);
        WriteValue(w, column, rows, 0, index);
    } catch (...) {
        out.truncate(start);
        throw;
    }
}

void WriteRow(QByteArray& out, const std::vector<TWireColumn>& columns, const TRecordBuffer& rows,
              qsizetype row) {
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
    w.U8(0xD1);
    for (int c = 0; c < int(columns.size()); ++c)
        WriteValue(w, columns[size_t(c)], rows, row, c);
}

void WriteValue(TWireWriter& w, const TWireColumn& column, const TRecordBuffer& rows, qsizetype row,
                int c) {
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
            const QVariant value = DateText(column.Source, rows.Value(row, c));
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
        WriteUInt(w, quint64(value.toLongLong()), column.Length);
        break;
    case TWireValue::Bit:
        w.U8(1);
        w.U8(value.toBool() ? 1 : 0);
        break;
    case TWireValue::Decimal: {
        bool negative = false;
        QByteArray magnitude;
        if (!ScaledDecimal(rows.AsString(row, c), column.Scale, &negative, &magnitude))
            throw EDataError(QStringLiteral("Arithmetic overflow error converting %1 to data "
                                            "type numeric.")
                                 .arg(rows.AsString(row, c)),
                             8115);
        w.U8(quint8(column.Length));
        w.U8(negative ? 0 : 1);
        w.Bytes(magnitude.constData(), column.Length - 1);
        break;
    }
    case TWireValue::Money: {
        bool negative = false;
        QByteArray magnitude;
        std::optional<qint64> units;
        if (ScaledDecimal(rows.AsString(row, c), 4, &negative, &magnitude))
            units = MoneyUnits(negative, magnitude, column.Length);
        if (!units)
            throw EDataError(QStringLiteral("Arithmetic overflow error converting expression "
                                            "to data type %1.")
                                 .arg(column.Length == 8 ? u"money" : u"smallmoney"),
                             8115);
        w.U8(quint8(column.Length));
        if (column.Length == 8)
            w.U32(quint32(quint64(*units) >> 32));
        w.U32(quint32(quint64(*units) & 0xFFFFFFFF));
        break;
    }
    case TWireValue::Float:
        w.U8(quint8(column.Length));
        if (column.Length == 4) {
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
        qint64 ticks = (qint64(dt.time().msecsSinceStartOfDay()) * 3 + 5) / 10;
        if (ticks >= TicksPerDay) {
            ticks -= TicksPerDay;
            ++days;
        }
        w.U8(8);
        w.U32(quint32(qint32(days)));
        w.U32(quint32(ticks));
        break;
    }
    case TWireValue::SmallDateTime: {
        const QDateTime dt = value.toDateTime();
        qint64 days = QDate(1900, 1, 1).daysTo(dt.date());
        qint64 minutes = (qint64(dt.time().msecsSinceStartOfDay()) + 30000) / 60000;
        if (minutes >= 24 * 60) {
            minutes -= 24 * 60;
            ++days;
        }
        w.U8(4);
        w.U16(quint16(days));
        w.U16(quint16(minutes));
        break;
    }
    case TWireValue::Date:
        w.U8(3);
        WriteUInt(w, quint64(DaysFromYearOne(value.toDate())), 3);
        break;
    case TWireValue::Time:
        w.U8(5);
        WriteUInt(w, quint64(value.toTime().msecsSinceStartOfDay()) * 10000, 5);
        break;
    case TWireValue::DateTime2: {
        const QDateTime dt = value.toDateTime();
        w.U8(8);
        WriteUInt(w, quint64(dt.time().msecsSinceStartOfDay()) * 10000, 5);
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

// The declaration of a parameter's type, for a variable that takes its value back: "int",
// "nvarchar(40)", "decimal(9,2)". Lengths are the wire's, in bytes.
QString DeclarationOf(TWireType type, int maxLength, int precision, int scale) {
    const auto sized = [&](const char* name, int unitBytes) {
        const QString base = QString::fromLatin1(name);
        if (maxLength == PlpMarker || maxLength / unitBytes > 8000 / unitBytes)
            return base + QStringLiteral("(max)");
        return base + QStringLiteral("(%1)").arg(std::max(1, maxLength / unitBytes));
    };
    switch (type) {
    case TWireType::Int1:
        return QStringLiteral("tinyint");
    case TWireType::Bit:
    case TWireType::BitN:
        return QStringLiteral("bit");
    case TWireType::Int2:
        return QStringLiteral("smallint");
    case TWireType::Int8:
        return QStringLiteral("bigint");
    case TWireType::IntN:
        return maxLength == 1   ? QStringLiteral("tinyint")
               : maxLength == 2 ? QStringLiteral("smallint")
               : maxLength == 8 ? QStringLiteral("bigint")
                                : QStringLiteral("int");
    case TWireType::Float4:
        return QStringLiteral("real");
    case TWireType::Float8:
        return QStringLiteral("float");
    case TWireType::FltN:
        return maxLength == 4 ? QStringLiteral("real") : QStringLiteral("float");
    case TWireType::Money:
        return QStringLiteral("money");
    case TWireType::Money4:
        return QStringLiteral("smallmoney");
    case TWireType::MoneyN:
        return maxLength == 4 ? QStringLiteral("smallmoney") : QStringLiteral("money");
    case TWireType::DateTime:
        return QStringLiteral("datetime");
    case TWireType::DateTime4:
        return QStringLiteral("smalldatetime");
    case TWireType::DateTimeN:
        return maxLength == 4 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime");
    case TWireType::Guid:
        return QStringLiteral("uniqueidentifier");
    case TWireType::Decimal:
    case TWireType::Numeric:
    case TWireType::DecimalN:
    case TWireType::NumericN:
        return QStringLiteral("decimal(%1,%2)").arg(precision).arg(scale);
    case TWireType::DateN:
        return QStringLiteral("date");
    case TWireType::TimeN:
        return QStringLiteral("time(%1)").arg(scale);
    case TWireType::DateTime2N:
    case TWireType::DateTimeOffsetN: // kept in UTC, as the value is read
        return QStringLiteral("datetime2(%1)").arg(scale);
    case TWireType::BigVarChar:
    case TWireType::VarChar:
        return sized("varchar", 1);
    case TWireType::BigChar:
    case TWireType::Char:
        return sized("char", 1);
    case TWireType::NVarChar:
        return sized("nvarchar", 2);
    case TWireType::NChar:
        return sized("nchar", 2);
    case TWireType::BigVarBinary:
    case TWireType::VarBinary:
        return sized("varbinary", 1);
    case TWireType::BigBinary:
    case TWireType::Binary:
        return sized("binary", 1);
    case TWireType::Text:
        return QStringLiteral("varchar(max)");
    case TWireType::NText:
        return QStringLiteral("nvarchar(max)");
    case TWireType::Image:
        return QStringLiteral("varbinary(max)");
    default:
        return QStringLiteral("int");
    }
}

} // namespace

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
        exponent = text.mid(i + 1).toInt(&ok);
        if (!ok || std::abs(exponent) > 400)
            return false;
        i = text.size();
    }
    if (digits.isEmpty() || i != text.size())
        return false;
    // Shift the digits to Scale places after the point, rounding half away from zero.
    int shift = scale - fraction + exponent;
    bool roundUp = false;
    if (shift < 0) {
        const qsizetype keep = digits.size() + shift;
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
    if (value == 0)
        *negative = false;
    magnitude16->resize(16);
    for (int k = 0; k < 16; ++k) {
        (*magnitude16)[k] = char(quint8(value & 0xFF));
        value >>= 8;
    }
    return true;
}

TParamValue ReadParamValue(TWireReader& r) {
    TParamValue param;
    param.Type = TWireType(r.U8("parameter type"));
    param.TypeName = DeclarationOf(param.Type, 0, 0, 0);
    const auto fixedInteger = [&](int bytes, bool isSigned) {
        quint64 raw = 0;
        for (int k = 0; k < bytes; ++k)
            raw |= quint64(r.U8("parameter value")) << (8 * k);
        if (isSigned && bytes < 8 && (raw >> (8 * bytes - 1)) & 1)
            raw |= ~quint64(0) << (8 * bytes);
        return qint64(raw);
    };
    const auto floatValue = [&](int bytes) {
        if (bytes == 4) {
            const quint32 bits = r.U32("parameter value");
            float f = 0;
            std::memcpy(&f, &bits, 4);
            return double(f);
        }
        const quint64 bits = r.U64("parameter value");
        double d = 0;
        std::memcpy(&d, &bits, 8);
        return d;
    };
    const auto moneyValue = [&](int bytes) {
        qint64 units = 0;
        if (bytes == 8) {
            const quint64 high = r.U32("parameter value");
            const quint64 low = r.U32("parameter value");
            units = qint64((high << 32) | low);
        } else {
            units = qint32(r.U32("parameter value"));
        }
        const bool negative = units < 0;
        return DecimalText(negative, negative ? TUInt128(-(units + 1)) + 1 : TUInt128(units), 4);
    };
    const auto dateTimeValue = [&](int bytes) {
        if (bytes == 8) {
            const qint32 days = qint32(r.U32("parameter value"));
            const quint32 ticks = r.U32("parameter value");
            return LegacyDateTimeText(days, ticks);
        }
        const quint16 days = r.U16("parameter value");
        const quint16 minutes = r.U16("parameter value");
        return LegacyDateTimeText(days, quint32(minutes) * 60 * 300);
    };

    switch (param.Type) {
    case TWireType::Null:
        return param;
    case TWireType::Int1:
        param.Value = fixedInteger(1, false);
        return param;
    case TWireType::Bit:
        param.Value = qint64(r.U8("parameter value") ? 1 : 0);
        return param;
    case TWireType::Int2:
        param.Value = fixedInteger(2, true);
        return param;
    case TWireType::Int4:
        param.Value = fixedInteger(4, true);
        return param;
    case TWireType::Int8:
        param.Value = fixedInteger(8, true);
        return param;
    case TWireType::Float4:
        param.Value = floatValue(4);
        return param;
    case TWireType::Float8:
        param.Value = floatValue(8);
        return param;
    case TWireType::Money:
        param.Value = moneyValue(8);
        return param;
    case TWireType::Money4:
        param.Value = moneyValue(4);
        return param;
    case TWireType::DateTime:
        param.Value = dateTimeValue(8);
        return param;
    case TWireType::DateTime4:
        param.Value = dateTimeValue(4);
        return param;
    case TWireType::IntN:
    case TWireType::BitN:
    case TWireType::FltN:
    case TWireType::MoneyN:
    case TWireType::DateTimeN:
    case TWireType::Guid: {
        param.TypeName = DeclarationOf(param.Type, r.U8("parameter maximum length"), 0, 0);
        const quint8 length = r.U8("parameter length");
        if (length == 0)
            return param;
        const bool fits = (param.Type == TWireType::IntN &&
                           (length == 1 || length == 2 || length == 4 || length == 8)) ||
                          (param.Type == TWireType::BitN && length == 1) ||
                          ((param.Type == TWireType::FltN || param.Type == TWireType::MoneyN ||
                            param.Type == TWireType::DateTimeN) &&
                           (length == 4 || length == 8)) ||
                          (param.Type == TWireType::Guid && length == 16);
        if (!fits)
            throw ETdsError(QStringLiteral("parameter of type %1 with length %2")
                                .arg(int(param.Type))
                                .arg(length));
        switch (param.Type) {
        case TWireType::IntN:
            param.Value = fixedInteger(length, length != 1);
            break;
        case TWireType::BitN:
            param.Value = qint64(r.U8("parameter value") ? 1 : 0);
            break;
        case TWireType::FltN:
            param.Value = floatValue(length);
            break;
        case TWireType::MoneyN:
            param.Value = moneyValue(length);
            break;
        case TWireType::DateTimeN:
            param.Value = dateTimeValue(length);
            break;
        default: {
            const QByteArray bytes = r.Bytes(16, "parameter value");
            TWireReader g(bytes);
            const quint32 d1 = g.U32("guid");
            const quint16 d2 = g.U16("guid");
            const quint16 d3 = g.U16("guid");
            const auto* d4 = reinterpret_cast<const uchar*>(bytes.constData() + 8);
            param.Value = QUuid(d1, d2, d3, d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7])
                              .toString(QUuid::WithoutBraces)
                              .toUpper();
            break;
        }
        }
        return param;
    }
    case TWireType::Decimal:
    case TWireType::Numeric:
    case TWireType::DecimalN:
    case TWireType::NumericN: {
        r.U8("parameter maximum length");
        const quint8 precision = r.U8("parameter precision");
        const quint8 scale = r.U8("parameter scale");
        param.TypeName = DeclarationOf(param.Type, 0, precision, scale);
        if (precision < 1 || precision > 38 || scale > precision)
            throw ETdsError(QStringLiteral("decimal parameter of precision %1 and scale %2")
                                .arg(precision)
                                .arg(scale));
        const quint8 length = r.U8("parameter length");
        if (length == 0)
            return param;
        if (length < 2 || length > 17)
            throw ETdsError(QStringLiteral("decimal parameter of length %1").arg(length));
        const bool negative = r.U8("parameter sign") == 0;
        TUInt128 magnitude = 0;
        const QByteArray bytes = r.Bytes(length - 1, "parameter value");
        for (qsizetype k = bytes.size() - 1; k >= 0; --k)
            magnitude = (magnitude << 8) | quint8(bytes[k]);
        param.Value = DecimalText(negative && magnitude != 0, magnitude, scale);
        return param;
    }
    case TWireType::DateN: {
        const quint8 length = r.U8("parameter length");
        if (length == 0)
            return param;
        if (length != 3)
            throw ETdsError(QStringLiteral("date parameter of length %1").arg(length));
        quint32 days = 0;
        for (int k = 0; k < 3; ++k)
            days |= quint32(r.U8("parameter value")) << (8 * k);
        param.Value = DateFromYearOne(days);
        return param;
    }
    case TWireType::TimeN:
    case TWireType::DateTime2N:
    case TWireType::DateTimeOffsetN: {
        const quint8 scale = r.U8("parameter scale");
        param.TypeName = DeclarationOf(param.Type, 0, 0, scale);
        if (scale > 7)
            throw ETdsError(QStringLiteral("time parameter of scale %1").arg(scale));
        const quint8 length = r.U8("parameter length");
        if (length == 0)
            return param;
        const int timeBytes = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
        const int expected = timeBytes + (param.Type == TWireType::TimeN ? 0 : 3) +
                             (param.Type == TWireType::DateTimeOffsetN ? 2 : 0);
        if (length != expected)
            throw ETdsError(QStringLiteral("time parameter of length %1").arg(length));
        quint64 units = 0;
        for (int k = 0; k < timeBytes; ++k)
            units |= quint64(r.U8("parameter value")) << (8 * k);
        QString text = TimeText(units, scale);
        if (param.Type != TWireType::TimeN) {
            quint32 days = 0;
            for (int k = 0; k < 3; ++k)
                days |= quint32(r.U8("parameter value")) << (8 * k);
            text = DateFromYearOne(days) + QLatin1Char(' ') + text;
        }
        if (param.Type == TWireType::DateTimeOffsetN)
            r.U16("parameter offset"); // the value is kept in UTC, as sent
        param.Value = text;
        return param;
    }
    case TWireType::BigVarChar:
    case TWireType::BigChar:
    case TWireType::NVarChar:
    case TWireType::NChar:
    case TWireType::BigVarBinary:
    case TWireType::BigBinary: {
        const quint16 maxLength = r.U16("parameter maximum length");
        param.TypeName = DeclarationOf(param.Type, maxLength, 0, 0);
        if (HasCollation(param.Type))
            r.Skip(5, "parameter collation");
        QByteArray bytes;
        if (maxLength == PlpMarker) {
            bytes = ReadPlp(r);
            if (bytes.isNull())
                return param;
        } else {
            const quint16 length = r.U16("parameter length");
            if (length == 0xFFFF)
                return param;
            bytes = r.Bytes(length, "parameter value");
            if (bytes.isNull())
                bytes = QByteArray("");
        }
        param.Value = TextValue(param.Type, bytes);
        return param;
    }
    case TWireType::VarChar:
    case TWireType::Char:
    case TWireType::VarBinary:
    case TWireType::Binary: {
        param.TypeName = DeclarationOf(param.Type, r.U8("parameter maximum length"), 0, 0);
        const quint8 length = r.U8("parameter length");
        if (length == 0xFF)
            return param;
        param.Value = TextValue(param.Type, r.Bytes(length, "parameter value"));
        return param;
    }
    case TWireType::Text:
    case TWireType::NText:
    case TWireType::Image: {
        r.U32("parameter maximum length");
        if (HasCollation(param.Type))
            r.Skip(5, "parameter collation");
        const quint32 length = r.U32("parameter length");
        if (length == 0xFFFFFFFF)
            return param;
        if (length > quint32(MaxParamBytes))
            throw ETdsError(QStringLiteral("parameter length %1 too large").arg(length));
        QByteArray bytes = r.Bytes(qsizetype(length), "parameter value");
        if (bytes.isNull())
            bytes = QByteArray("");
        param.Value = TextValue(param.Type, bytes);
        return param;
    }
    default:
        throw ETdsError(
            QStringLiteral("parameter of unsupported type 0x%1").arg(int(param.Type), 2, 16));
    }
}

} // namespace Digest::Tds
