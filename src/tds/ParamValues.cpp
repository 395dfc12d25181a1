// The values of RPC parameters as clients send them: each TYPE_INFO and the value after it.
#include "tds/CodePage1251.h"
#include "tds/TdsError.h"
#include "tds/WireBuffer.h"
#include "tds/WireTypes.h"

#include <QDate>
#include <QTime>
#include <QUuid>
#include <algorithm>
#include <cstring>

namespace Digest::Tds {

namespace {

// A 128-bit unsigned integer, a GCC and Clang extension. It holds decimal magnitudes of up to 16
// bytes.
__extension__ typedef unsigned __int128 TUInt128;

// A maximum length of 0xFFFF in a two-byte-length type announces that the value follows in PLP
// chunks rather than with a two-byte length.
constexpr quint16 PlpMarker = 0xFFFF;
constexpr quint64 PlpNull = ~quint64(0);
// A PLP total of all ones means NULL. One less means the chunks come without a known total, so
// their sum is not checked.
constexpr quint64 PlpUnknownLength = ~quint64(0) - 1;
// Caps both the announced PLP total and the running size of its chunks, and also the four-byte
// length of text, ntext and image values.
constexpr qint64 MaxParamBytes = 64LL * 1024 * 1024;

// Builds the digits of the magnitude, then inserts the point scale places from the right,
// left-padding with zeros so one digit stays before it. Example: magnitude 5 with scale 2 gives
// "5", then "005", then "0.05". The do-while turns magnitude 0 into "0".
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

// Example: scale 3 with units 45296789 is multiplied by 10^4 to give 452967890000
// hundred-nanosecond units, which is 45296789 ms, printed as "12:34:56.789". Digits finer than a
// millisecond are dropped.
QString TimeText(quint64 units, int scale) {
    // Units of 10^-scale seconds; the engine takes milliseconds.
    quint64 hundredNs = units;
    for (int i = scale; i < 7; ++i)
        hundredNs *= 10;
    const quint64 ms = hundredNs / 10000;
    return QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)).toString(u"HH:mm:ss.zzz");
}

// Days are counted from 0001-01-01, so 0 gives "0001-01-01".
QString DateFromYearOne(quint32 days) {
    return QDate(1, 1, 1).addDays(days).toString(u"yyyy-MM-dd");
}

// Days are signed and counted from 1900-01-01. Ticks are 1/300 s, turned to milliseconds with
// rounding: 300 ticks give 3001/3 = 1000 ms, and 1 tick gives 11/3 = 3 ms.
QString LegacyDateTimeText(qint32 days, quint32 ticks) {
    const QDate date = QDate(1900, 1, 1).addDays(days);
    const qint64 ms = (qint64(ticks) * 10 + 1) / 3;
    return date.toString(u"yyyy-MM-dd") + QLatin1Char(' ') +
           QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)).toString(u"HH:mm:ss.zzz");
}

// Reads the eight-byte total, then chunks, each with a four-byte length, until a zero-length chunk
// ends the value. It returns a null array for PLP NULL and a non-null one otherwise, even when
// empty, so callers can tell NULL from an empty value.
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

// Unicode types take their bytes directly as QChar units, two bytes each, so 4 bytes give 2
// characters. Narrow character types go through FromCodePage1251, and binary types are returned as
// the raw QByteArray.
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

// The declaration of a parameter's type, for a variable that takes its value back: "int",
// "nvarchar(40)", "decimal(9,2)". Lengths are the wire's, in bytes.
QString DeclarationOf(TWireType type, int maxLength, int precision, int scale) {
    // Turns the byte length into characters: nvarchar with 80 bytes gives nvarchar(40). The PLP
    // marker, or more than 8000 bytes' worth of units, gives (max), so nvarchar at 8000 is
    // nvarchar(4000) and at 8002 is nvarchar(max). A length of 0 prints as (1).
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
        // Length 4, any other length, and the 0 passed before the length is read all give int.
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
    // Int4 is not listed above, so it lands here as int, as does any other unlisted type.
    default:
        return QStringLiteral("int");
    }
}
} // namespace

// Reads one parameter from the type byte on: the type-specific TYPE_INFO, then the value. TypeName
// is first set with no sizes and then refined once the TYPE_INFO supplies them. A NULL value
// returns with Value left as an empty QVariant. A length that does not fit the type, or an
// unsupported type, throws ETdsError.
TParamValue ReadParamValue(TWireReader& r) {
    TParamValue param;
    param.Type = TWireType(r.U8("parameter type"));
    param.TypeName = DeclarationOf(param.Type, 0, 0, 0);
    // Reads the bytes little-endian and sign-extends from the top bit: two bytes FE FF give
    // 0xFFFE, bit 15 is set, and the upper bits are filled to give -2.
    const auto fixedInteger = [&](int bytes, bool isSigned) {
        quint64 raw = 0;
        for (int k = 0; k < bytes; ++k)
            raw |= quint64(r.U8("parameter value")) << (8 * k);
        if (isSigned && bytes < 8 && (raw >> (8 * bytes - 1)) & 1)
            raw |= ~quint64(0) << (8 * bytes);
        return qint64(raw);
    };
    // The value's bits are copied into a float or double unchanged. A 4-byte float is widened to
    // double.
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
    // Money counts units of 1/10000, and the 8-byte form sends its high 32 bits first. The
    // magnitude is taken as -(units+1)+1 so the most negative value does not overflow. Example:
    // -12345 units give "-1.2345".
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
    // datetime is signed days from 1900 plus 1/300-second ticks. smalldatetime is unsigned days
    // plus minutes, which become ticks at 60×300 per minute: 90 minutes give 1620000 ticks, which
    // is 5400000 ms, printed as 01:30:00.000.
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
        // Any nonzero byte becomes 1.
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
        // These types send a one-byte maximum length, then the actual length, where 0 means NULL.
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
            // Only the one-byte form, tinyint, is read unsigned.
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
            // The first three groups are read through the reader as numbers and the last eight
            // bytes are taken in order. The result is printed upper-case without braces.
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
        // The maximum length byte is read and not used. Precision and scale come from the
        // TYPE_INFO.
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
        // The length counts the sign byte plus at most 16 magnitude bytes.
        if (length < 2 || length > 17)
            throw ETdsError(QStringLiteral("decimal parameter of length %1").arg(length));
        // A sign byte of 0 means negative, and any other value means positive.
        const bool negative = r.U8("parameter sign") == 0;
        TUInt128 magnitude = 0;
        const QByteArray bytes = r.Bytes(length - 1, "parameter value");
        // The magnitude is little-endian, so it is folded from the last byte down: 39 30 gives
        // 0x3039 = 12345, which with scale 2 is "123.45".
        for (qsizetype k = bytes.size() - 1; k >= 0; --k)
            magnitude = (magnitude << 8) | quint8(bytes[k]);
        // A negative zero is printed without a minus.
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
        // The time takes 3 bytes for scale 0 to 2, 4 bytes for 3 to 4, and 5 bytes for 5 to 7.
        // datetime2 at scale 7 then expects 5+3 = 8 bytes, and datetimeoffset expects 10.
        const int timeBytes = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
        const int expected = timeBytes + (param.Type == TWireType::TimeN ? 0 : 3) +
                             (param.Type == TWireType::DateTimeOffsetN ? 2 : 0);
        if (length != expected)
            throw ETdsError(QStringLiteral("time parameter of length %1").arg(length));
        quint64 units = 0;
        for (int k = 0; k < timeBytes; ++k)
            units |= quint64(r.U8("parameter value")) << (8 * k);
        QString text = TimeText(units, scale);
        // The three date bytes, little-endian days, follow the time on the wire.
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
        // A two-byte maximum length. The PLP marker switches to chunked reading.
        const quint16 maxLength = r.U16("parameter maximum length");
        param.TypeName = DeclarationOf(param.Type, maxLength, 0, 0);
        // Character types carry a five-byte collation, which is skipped.
        if (HasCollation(param.Type))
            r.Skip(5, "parameter collation");
        QByteArray bytes;
        if (maxLength == PlpMarker) {
            bytes = ReadPlp(r);
            if (bytes.isNull())
                return param;
        } else {
            const quint16 length = r.U16("parameter length");
            // A length of 0xFFFF means NULL. An empty value is made a non-null empty array so that
            // it stays distinct from NULL.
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
        // These older types use one-byte lengths, with 0xFF as NULL.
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
        // The four-byte maximum length is read and not used. A length of all ones means NULL.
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
