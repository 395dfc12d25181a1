/*
 * Implements the SQL functions __cast, __textdate and __moneytext, which translated SQL calls to
 * convert values as SQL Server would. CastFunction builds the target type from its integer
 * arguments and sends the value down one path by kind: exact numerics, exact sources, text,
 * integers, floats, date-times, uniqueidentifier or binary. Any other value is passed through
 * unchanged. Each path reports failure through ResultError with SQL Server's error number.
 * TRY_CAST sets the shared ConversionErrorsGiveNull flag for the length of one call. Exact values
 * are stored scaled, so the eight-argument form of __cast also carries the source's base type and
 * scale needed to read them.
 */
#include "embedded/FunctionSupport.h"
#include "embedded/Functions.h"
#include "embedded/SqlType.h"

#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Digest::Embedded {

namespace {

// ---- conversion ------------------------------------------------------------------------------

QString SourceTypeName(sqlite3_value* value) {
    // Maps a storage class to the type name used in error messages. NULL and TEXT both become
    // varchar.
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QStringLiteral("int");
    case SQLITE_FLOAT:
        return QStringLiteral("float");
    case SQLITE_BLOB:
        return QStringLiteral("varbinary");
    default:
        return QStringLiteral("varchar");
    }
}

// A whole float below 1e15 is written without a fraction, so 3.0 gives "3". Any other float is
// written with 15 significant digits.
QString NumberText(sqlite3_value* value) {
    if (sqlite3_value_type(value) == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(value);
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    return ValueText(value);
}

/// A float as CAST and CONVERT's style 0 write it: at most six digits, in scientific notation
/// with a three-digit exponent when the value needs it ("0.333333", "1.23457e+006").
QString FloatText(double value) {
    // %.6g keeps six significant digits. The exponent is then padded to three digits: in
    // "1.23457e+06", e is at index 7, left(9) keeps "1.23457e+", and "06" becomes "006".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        const QString digits = text.mid(e + 2);
        text = text.left(e + 2) + digits.rightJustified(3, QLatin1Char('0'));
    }
    return text;
}

// A blob is read as UTF-8, a float goes through FloatText, and anything else through NumberText.
// The result is then fitted to the type's length.
void CastToText(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type, TCastMode mode) {
    QString text;
    if (sqlite3_value_type(value) == SQLITE_BLOB)
        text = QString::fromUtf8(static_cast<const char*>(sqlite3_value_blob(value)),
                                 sqlite3_value_bytes(value));
    else if (sqlite3_value_type(value) == SQLITE_FLOAT)
        text = FloatText(sqlite3_value_double(value));
    else
        text = NumberText(value);
    // A Length of 0 or less means no limit.
    if (type.Length > 0 && text.size() > type.Length) {
        // Trailing blanks past the length are dropped silently. Only non-blank overflow counts,
        // and in Assign mode that overflow is a truncation error.
        qsizetype trimmed = text.size();
        while (trimmed > type.Length && text[trimmed - 1] == QLatin1Char(' '))
            --trimmed;
        if (trimmed > type.Length && mode == TCastMode::Assign) {
            ResultError(ctx, ServerErrors::Truncation());
            return;
        }
        // A number is never cut: an integer too long for char or varchar is "*", anything else
        // an overflow.
        const int storage = sqlite3_value_type(value);
        if (trimmed > type.Length && (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)) {
            const bool narrow = type.Base == TBaseType::Char || type.Base == TBaseType::VarChar;
            // For example, cast(12345 as char(3)) gives "*  " and cast(12345 as varchar(3)) gives
            // "*".
            if (storage == SQLITE_INTEGER && narrow) {
                ResultText(ctx, type.Base == TBaseType::Char
                                    ? QStringLiteral("*").leftJustified(type.Length)
                                    : QStringLiteral("*"));
                return;
            }
            // A float, or an integer going into nchar or nvarchar, that is too long is an overflow
            // error.
            ResultError(ctx, ServerErrors::ConversionOverflow(storage == SQLITE_FLOAT
                                                                  ? QStringLiteral("float")
                                                                  : QStringLiteral("expression"),
                                                              type.BaseName()));
            return;
        }
        // Plain text in a cast is cut to the length.
        text.truncate(type.Length);
    }
    // char and nchar are padded to their full length, so 'ab' as char(4) gives "ab  ".
    if ((type.Base == TBaseType::Char || type.Base == TBaseType::NChar) && type.Length > 0 &&
        text.size() < type.Length)
        text = text.leftJustified(type.Length, QLatin1Char(' '));
    ResultText(ctx, text);
}

bool ParseInteger(const QString& text, qint64& value) {
    // An empty or blank text is 0 to the integer types, as on SQL Server.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        value = 0;
        return true;
    }
    // toLongLong rejects a fraction, stray characters and values outside the 64-bit range.
    bool ok = false;
    value = trimmed.toLongLong(&ok);
    return ok;
}

void CastToInteger(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type) {
    qint64 result = 0;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        result = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT: {
        // The fraction is cut toward zero. The check is written as !(…) so that NaN fails it.
        // 9223372036854775808.0 is exactly 2^63, so the upper bound is exclusive.
        const double number = std::trunc(sqlite3_value_double(value));
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) {
            ResultError(ctx, ServerErrors::ArithmeticOverflow(type.BaseName(),
                                                              QString::number(number, 'f', 0)));
            return;
        }
        result = static_cast<qint64>(number);
        break;
    }
    default: {
        const QString text = ValueText(value);
        // bit also accepts "true" and "false" in any case.
        if (type.Base == TBaseType::Bit) {
            const QString t = text.trimmed();
            if (t.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0) {
                sqlite3_result_int(ctx, 1);
                return;
            }
            if (t.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0) {
                sqlite3_result_int(ctx, 0);
                return;
            }
        }
        if (!ParseInteger(text, result)) {
            ResultError(
                ctx, ServerErrors::ValueConversion(SourceTypeName(value), text, type.BaseName()));
            return;
        }
    }
    }
    qint64 low = 0;
    qint64 high = 0;
    // bit turns any nonzero value into 1 with no range check. bigint and every other type here
    // take the full 64-bit range. For example, 300 into tinyint gives an arithmetic overflow that
    // names 300.
    switch (type.Base) {
    case TBaseType::Bit:
        sqlite3_result_int(ctx, result != 0 ? 1 : 0);
        return;
    case TBaseType::TinyInt:
        low = 0, high = 255;
        break;
    case TBaseType::SmallInt:
        low = -32768, high = 32767;
        break;
    case TBaseType::Int:
        low = INT32_MIN, high = INT32_MAX;
        break;
    default:
        low = INT64_MIN, high = INT64_MAX;
        break;
    }
    if (result < low || result > high) {
        ResultError(ctx,
                    ServerErrors::ArithmeticOverflow(type.BaseName(), QString::number(result)));
        return;
    }
    sqlite3_result_int64(ctx, result);
}

/// A number as float or real: real keeps the 24 bits of mantissa SQL Server stores, so
/// cast(0.05 as real) is 0.0500000007450581 as a float, as on the server.
void ResultFloat(sqlite3_context* ctx, double number, const TSqlType& type) {
    if (type.Base == TBaseType::Real) {
        // Only finite values above float's maximum are an overflow. The cast below then drops the
        // mantissa to float precision.
        if (std::isfinite(number) && std::abs(number) > std::numeric_limits<float>::max()) {
            ResultError(ctx, ServerErrors::ArithmeticOverflow(type.BaseName()));
            return;
        }
        number = static_cast<double>(static_cast<float>(number));
    }
    sqlite3_result_double(ctx, number);
}

void CastToNumber(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type) {
    double number = 0;
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
        const qint64 integer = sqlite3_value_int64(value);
        // Past 2^24 an integer may have no real of its own value.
        if (type.Base == TBaseType::Real && (integer > (1 << 24) || integer < -(1 << 24)))
            ResultFloat(ctx, static_cast<double>(integer), type);
        else
            sqlite3_result_int64(ctx, integer);
        return;
    }
    if (sqlite3_value_type(value) == SQLITE_FLOAT) {
        number = sqlite3_value_double(value);
    } else {
        bool ok = false;
        const QString text = ValueText(value).trimmed();
        // ok stays false for blank text, so the check below exempts that case.
        number = text.isEmpty() ? 0 : text.toDouble(&ok); // blank is 0, as to the integers
        if (!ok && !text.isEmpty()) {
            ResultError(ctx,
                        ServerErrors::NumericConversion(SourceTypeName(value), type.BaseName()));
            return;
        }
    }
    ResultFloat(ctx, number, type);
}

/// What a cast knows of its value's own type: exact numbers are stored scaled, so their scale
/// is needed to read them.
struct TCastSource {
    // A Scale of -1 means the source is not exact. With the six-argument __cast, the source stays
    // Unknown.
    TBaseType Base = TBaseType::Unknown;
    int Scale = -1;

    bool IsExact() const { return Scale >= 0; }
    QString Name(sqlite3_value* value) const {
        // Money types are named as themselves, other exact sources as "numeric", and everything
        // else by its storage class.
        if (Base == TBaseType::Money || Base == TBaseType::SmallMoney)
            return TSqlType{Base}.BaseName();
        return IsExact() ? QStringLiteral("numeric") : SourceTypeName(value);
    }
};

QString ExactName(const TSqlType& type) {
    return type.Base == TBaseType::Decimal ? QStringLiteral("numeric") : type.BaseName();
}

/// Text as money reads it: a sign and a currency symbol in either order before the digits, and
/// thousands separators among the whole digits ("-$1,234.56").
std::optional<TDecimal> MoneyFromText(const QString& text) {
    // The first loop takes at most one sign and one currency symbol, in either order. Blanks are
    // allowed only once a currency symbol has been seen. The second loop drops commas that come
    // after a digit and before the point, and passes every other character on for TDecimal::Parse
    // to accept or reject. For example, "-$1,234.56" becomes "-1234.56".
    const QString trimmed = text.trimmed();
    QString number;
    qsizetype at = 0;
    bool sign = false;
    bool currency = false;
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed[at];
        if (!sign && (c == u'-' || c == u'+')) {
            sign = true;
            number += c;
        } else if (!currency && c.category() == QChar::Symbol_Currency) {
            currency = true;
        } else if (!c.isSpace() || !currency) {
            break;
        }
    }
    bool point = false;
    bool digits = false;
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed[at];
        if (c == u',' && !point && digits)
            continue;
        point = point || c == u'.';
        digits = digits || c.isDigit();
        number += c;
    }
    return TDecimal::Parse(number);
}

/// A value as the exact type Type: rounded to its scale, SQL Server's 8115 when it does not fit,
/// 8114 for text that is no number (235 into money).
void CastToExact(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type,
                 const TCastSource& source) {
    // Only money read from text goes through MoneyFromText. Every other value is read with the
    // source's scale.
    const bool money = type.Base == TBaseType::Money || type.Base == TBaseType::SmallMoney;
    const std::optional<TDecimal> number = money && sqlite3_value_type(value) == SQLITE_TEXT
                                               ? MoneyFromText(ValueText(value))
                                               : ValueToDecimal(value, source.Scale);
    if (!number) {
        if (money && sqlite3_value_type(value) == SQLITE_TEXT)
            ResultError(ctx, EDataError(QStringLiteral("Cannot convert a char value to money. The "
                                                       "char value has incorrect syntax."),
                                        235, 16));
        else
            ResultError(ctx,
                        ServerErrors::NumericConversion(SourceTypeName(value), ExactName(type)));
        return;
    }
    // Rescaling to the target scale, or failing to fit the precision, is a conversion overflow.
    const std::optional<TDecimal> result = number->Rescaled(type.Scale);
    if (!result || !FitsExact(*result, type.Base, type.Precision)) {
        ResultError(ctx, ServerErrors::ConversionOverflow(source.Name(value), ExactName(type)));
        return;
    }
    ResultDecimal(ctx, *result);
}

/// An exact value converted to another kind: text with every digit of its scale (money with
/// two, as style 0 writes it), an integer cut toward zero, a float.
void CastFromExact(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type,
                   const TCastSource& source) {
    const std::optional<TDecimal> number = ValueToDecimal(value, source.Scale);
    if (!number) {
        ResultError(ctx, ServerErrors::NumericConversion(SourceTypeName(value), type.BaseName()));
        return;
    }
    if (type.IsText()) {
        const bool money = source.Base == TBaseType::Money || source.Base == TBaseType::SmallMoney;
        // Money is written with two decimals. Other exact values are written with every digit of
        // their scale.
        QString text = money ? number->ToString(2) : number->ToString();
        // Unlike CastToText, too-long text is never cut. It is an overflow error instead.
        if (type.Length > 0 && text.size() > type.Length) {
            ResultError(ctx, ServerErrors::ConversionOverflow(source.Name(value), type.BaseName()));
            return;
        }
        if ((type.Base == TBaseType::Char || type.Base == TBaseType::NChar) && type.Length > 0)
            text = text.leftJustified(type.Length, QLatin1Char(' '));
        ResultText(ctx, text);
        return;
    }
    if (type.Base == TBaseType::Float || type.Base == TBaseType::Real) {
        ResultFloat(ctx, number->ToDouble(), type);
        return;
    }
    if (type.IsInteger()) {
        // The divisor is 10^scale. For example, units 12345 at scale 2 gives a whole part of 123.
        TInt128 divisor = 1;
        for (int i = 0; i < number->Scale(); ++i)
            divisor *= 10;
        const TInt128 whole = number->Units() / divisor;
        // bit tests the scaled units, so any nonzero value, even 0.01, gives 1.
        if (type.Base == TBaseType::Bit) {
            sqlite3_result_int(ctx, number->Units() != 0 ? 1 : 0);
            return;
        }
        const TDecimal integral(whole, 0);
        const bool fits =
            (type.Base == TBaseType::TinyInt && whole >= 0 && whole <= 255) ||
            (type.Base == TBaseType::SmallInt && whole >= -32768 && whole <= 32767) ||
            (type.Base == TBaseType::Int && whole >= INT32_MIN && whole <= INT32_MAX) ||
            (type.Base == TBaseType::BigInt && whole >= INT64_MIN && whole <= INT64_MAX);
        if (!fits) {
            ResultError(ctx,
                        ServerErrors::ArithmeticOverflow(type.BaseName(), integral.ToString()));
            return;
        }
        sqlite3_result_int64(ctx, static_cast<qint64>(whole));
        return;
    }
    // Any other target, such as a date-time or a binary type, cannot be converted from an exact
    // value.
    ResultError(ctx, EDataError(QStringLiteral("Explicit conversion from data type %1 to %2 is not "
                                               "allowed.")
                                    .arg(source.Name(value), type.BaseName()),
                                529, 16));
}

/// Rounds to datetime's ticks of 1/300 second, as SQL Server stores it: .999 → next second,
/// .995 → .997, .992 → .993, .991 → .990.
void RoundToTicks(TDateTimeParts& parts) {
    // Worked examples: .995 gives ticks (2985+5)/10 = 299 and a millisecond of (2990+1)/3 = 997.
    // .999 gives 300 ticks and a millisecond of 1000, which carries into the next second.
    const int ticks = (parts.Millisecond * 3 + 5) / 10;
    const int millisecond = (ticks * 10 + 1) / 3;
    if (millisecond < 1000) {
        parts.Millisecond = millisecond;
        return;
    }
    parts.Millisecond = 0;
    // The carry goes through QDateTime, so a rollover of minute, day or year is handled.
    const QDateTime next = ToQDateTime(parts).addSecs(1);
    parts = FromQDateTime(next);
}

/// The digits of the second's fraction a value of Type keeps: datetime2(n) and time(n) keep n
/// (7 for columns from before the precision was recorded).
int FractionPrecision(const TSqlType& type) {
    // A Precision of 0 is read as unrecorded and gives 7. Otherwise the scale is clamped to 0..7.
    return type.Precision == 0 ? 7 : std::clamp(type.Scale, 0, 7);
}

/// Rounds the second's fraction to Digits digits, as datetime2(n) and time(n) store it.
void RoundFraction(TDateTimeParts& parts, int digits) {
    // units counts 100-nanosecond steps, and unit is 10^(7 - digits). For example, with 3 digits,
    // 0.1234567 s is 1234567 units, which rounds to 1230000, giving millisecond 123 and fraction
    // 0.
    qint64 unit = 1;
    for (int i = digits; i < 7; ++i)
        unit *= 10;
    qint64 units = qint64(parts.Millisecond) * 10000 + parts.Fraction;
    units = (units + unit / 2) / unit * unit;
    // Rounding up to a full second carries over, and FractionDigits is restored after the parts
    // are rebuilt.
    if (units >= 10000000) {
        parts.Millisecond = 0;
        parts.Fraction = 0;
        const int fractionDigits = parts.FractionDigits;
        parts = FromQDateTime(ToQDateTime(parts).addSecs(1));
        parts.FractionDigits = fractionDigits;
        return;
    }
    parts.Millisecond = static_cast<int>(units / 10000);
    parts.Fraction = static_cast<int>(units % 10000);
}

/// True when Parts lies in the range of the date-time type Base.
bool InDateRange(const TDateTimeParts& parts, TBaseType base) {
    // Only datetime's lower bound is checked here. smalldatetime runs from 1900 to 2079-06-06, and
    // every other type passes.
    if (base == TBaseType::DateTime)
        return parts.Year >= 1753;
    if (base == TBaseType::SmallDateTime)
        return parts.Year >= 1900 &&
               (parts.Year < 2079 ||
                (parts.Year == 2079 && (parts.Month < 6 || (parts.Month == 6 && parts.Day <= 6))));
    return true;
}

/// A value as the date-time type Type. Text that is no date, or names a day no calendar has, is
/// SQL Server's 241; datetime and smalldatetime give 242 for a date outside their range.
void CastToDateTime(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type,
                    const TDateOrder* order = nullptr, bool fromDateTime = false) {
    TDateTimeParts parts;
    TDateReadResult result = TDateReadResult::Ok;
    // A date order, which only __textdate passes, applies only to text.
    if (order && sqlite3_value_type(value) == SQLITE_TEXT)
        result = ReadDateTime(ValueText(value), *order, parts);
    else
        result = ValueToDateTime(ctx, value, parts);
    const bool legacy = type.Base == TBaseType::DateTime || type.Base == TBaseType::SmallDateTime;
    // A date-time value stored as text is not reported as varchar.
    const bool text = !fromDateTime && sqlite3_value_type(value) == SQLITE_TEXT;
    const QString from = text ? QStringLiteral("varchar") : SourceTypeName(value);
    // These cases give 241: no date at all, out of range for the newer types, or datetime and
    // smalldatetime text with more than 3 fraction digits. An out-of-range date for the legacy
    // types gives 242 just below.
    if (result == TDateReadResult::NotADate || (result == TDateReadResult::OutOfRange && !legacy) ||
        (legacy && text && parts.FractionDigits > 3)) {
        ResultError(ctx, ServerErrors::DateConversion());
        return;
    }
    if (result == TDateReadResult::OutOfRange || !InDateRange(parts, type.Base)) {
        ResultError(ctx, ServerErrors::DateOutOfRange(from, type.BaseName()));
        return;
    }
    if (type.Base == TBaseType::DateTime) {
        // datetime keeps milliseconds only, so the finer fraction is dropped before rounding to
        // ticks.
        parts.Fraction = 0;
        RoundToTicks(parts);
    }
    if (type.Base == TBaseType::SmallDateTime) {
        // Rounded to the minute.
        if (parts.Second >= 30 || (parts.Second == 29 && parts.Millisecond >= 999)) {
            const QDateTime rounded = ToQDateTime(parts).addSecs(60);
            parts = FromQDateTime(rounded);
        }
        parts.Second = 0;
        parts.Millisecond = 0;
        parts.Fraction = 0;
    }
    if (type.Base == TBaseType::DateTime2 || type.Base == TBaseType::Time)
        RoundFraction(parts, FractionPrecision(type));
    if (type.Base == TBaseType::Date)
        parts.Fraction = 0;
    QString stored = FormatStored(parts);
    // date keeps the first 10 characters of the stored form, and time keeps what follows the 11th.
    if (type.Base == TBaseType::Date)
        stored.truncate(10);
    else if (type.Base == TBaseType::Time)
        stored = stored.mid(11);
    ResultText(ctx, stored);
}

void CastToGuid(sqlite3_context* ctx, sqlite3_value* value) {
    const QString text = ValueText(value).trimmed();
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QLatin1StringView("00000000-0000-0000-0000-000000000000")) {
        ResultError(ctx, EDataError(QStringLiteral("Conversion failed when converting from a "
                                                   "character string to uniqueidentifier."),
                                    8169, 16));
        return;
    }
    // The GUID is stored upper-case, without braces.
    ResultText(ctx, uuid.toString(QUuid::WithoutBraces).toUpper());
}

/// __textdate(text, base, order): text read as a date-time in the order a CONVERT style names
/// (dd.mm.yyyy for 104 whatever SET DATEFORMAT says), converted to the date-time type Base.
void TextDateFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TSqlType type;
    // The base type and date order arrive as integer enum values written into the translated SQL.
    type.Base = static_cast<TBaseType>(sqlite3_value_int(argv[1]));
    const auto order = static_cast<TDateOrder>(sqlite3_value_int(argv[2]));
    CastToDateTime(ctx, argv[0], type, &order);
}

/// __cast(value, base type, length, precision, scale, mode[, source base, source scale])
void CastFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TSqlType type;
    type.Base = static_cast<TBaseType>(sqlite3_value_int(argv[1]));
    type.Length = sqlite3_value_int(argv[2]);
    type.Precision = sqlite3_value_int(argv[3]);
    type.Scale = sqlite3_value_int(argv[4]);
    const auto mode = static_cast<TCastMode>(sqlite3_value_int(argv[5]));
    // The earlier value of the flag is saved and restored. Combining trying with Before keeps an
    // outer TRY_CAST in force during a nested plain cast.
    struct TTryScope { // TRY_CAST: every failure below gives NULL
        bool Before = ConversionErrorsGiveNull;
        explicit TTryScope(bool trying) { ConversionErrorsGiveNull = trying || Before; }
        ~TTryScope() { ConversionErrorsGiveNull = Before; }
    } tryScope(mode == TCastMode::Try);
    TCastSource source;
    if (argc > 7) {
        source.Base = static_cast<TBaseType>(sqlite3_value_int(argv[6]));
        source.Scale = sqlite3_value_int(argv[7]);
    }
    // The order matters. An exact target is checked first, then an exact source, so decimal to
    // text goes through CastFromExact and not CastToText.
    if (type.IsExactNumeric())
        CastToExact(ctx, argv[0], type, source);
    else if (source.IsExact())
        CastFromExact(ctx, argv[0], type, source);
    else if (type.IsText())
        CastToText(ctx, argv[0], type, mode);
    else if (type.IsInteger())
        CastToInteger(ctx, argv[0], type);
    else if (type.IsNumeric())
        CastToNumber(ctx, argv[0], type);
    else if (type.IsDateTime())
        CastToDateTime(ctx, argv[0], type, nullptr, TSqlType{source.Base}.IsDateTime());
    else if (type.Base == TBaseType::UniqueIdentifier)
        CastToGuid(ctx, argv[0]);
    else if (type.IsBinary() && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        // In an assignment, text into a binary type other than image is error 257. Otherwise the
        // text's UTF-8 bytes become the blob.
        if (mode == TCastMode::Assign && type.Base != TBaseType::Image) {
            ResultError(ctx, EDataError(QStringLiteral("Implicit conversion from data type "
                                                       "nvarchar to %1 is not allowed. Use the "
                                                       "CONVERT function to run this query.")
                                            .arg(type.BaseName()),
                                        257, 16));
            return;
        }
        const QByteArray bytes = ValueText(argv[0]).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which go away at the end of this scope.
        sqlite3_result_blob(ctx, bytes.constData(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT);
    } else
        sqlite3_result_value(ctx, argv[0]);
}

/// __moneytext(value, scale, style): money as CONVERT's style 1 ("1,234,567.50") or 2 (four
/// decimals) writes it.
void MoneyTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::optional<TDecimal> number =
        ValueToDecimal(argv[0], static_cast<int>(sqlite3_value_int64(argv[1])));
    if (!number) {
        ResultError(
            ctx, ServerErrors::NumericConversion(SourceTypeName(argv[0]), QStringLiteral("money")));
        return;
    }
    const int style = static_cast<int>(sqlite3_value_int64(argv[2]));
    // Style 2 writes four decimals. Any other style writes two.
    QString text = number->ToString(style == 2 ? 4 : 2);
    if (style == 1) {
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const qsizetype first = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        // Commas go in every three digits leftward from the point and stop before a leading minus.
        // For example, "1234567.50" becomes "1234,567.50" and then "1,234,567.50". "-123.00" gets
        // no comma.
        for (qsizetype at = (point < 0 ? text.size() : point) - 3; at > first; at -= 3)
            text.insert(at, QLatin1Char(','));
    }
    ResultText(ctx, text);
}

} // namespace

void RegisterConversionFunctions(sqlite3* db, TSessionContext* context) {
    // SQLite picks between the two __cast registrations by argument count, so the 6- and
    // 8-argument calls share CastFunction.
    Register(db, "__moneytext", 3, PureFunction, context, MoneyTextFunction);
    Register(db, "__textdate", 3, PureFunction, context, TextDateFunction);
    Register(db, "__cast", 6, PureFunction, context, CastFunction);
    // … and the source's type and scale, for exact sources: their values are stored scaled.
    Register(db, "__cast", 8, PureFunction, context, CastFunction);
}

} // namespace Digest::Embedded
