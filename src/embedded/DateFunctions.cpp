/*
 * Implements the date and time SQL functions a session registers on its SQLite connection. It
 * covers now, newid, conversion to text by style or by type, date parts and names, date
 * arithmetic, and boundary counts. Each function taking a date reads it through ValueToDateTime,
 * which accepts a number of days since 1900, the stored text form, or any text ReadDateTime
 * accepts under the session's date order. Results are returned as FormatStored text or integers.
 * The session context passed to RegisterDateFunctions supplies DateOrder and DateFirst, and
 * failures become SQL errors through ResultError.
 */
#include "embedded/FunctionSupport.h"

#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace Digest::Embedded {

namespace {

// ---- dates
// ---------------------------------------------------------------------------------------

QString NowText() {
    // Uses local time at millisecond precision; Fraction stays 0.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    TDateTimeParts parts{date.year(),   date.month(),  date.day(), time.hour(),
                         time.minute(), time.second(), time.msec()};
    return FormatStored(parts);
}

void GetDateFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    ResultText(ctx, NowText());
}

/// __sysdatetime(): now to 100 ns, as datetime2(7) holds it.
void SysDateTimeFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto now = std::chrono::system_clock::now();
    // Units of 100 ns since the epoch. Units / 10000 is whole milliseconds, converted in the
    // system time zone, and the remainder is the fraction. For example, units 12345678901234567
    // gives 1234567890123 ms and Fraction 4567.
    const qint64 units =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
    TDateTimeParts parts =
        FromQDateTime(QDateTime::fromMSecsSinceEpoch(units / 10000, QTimeZone::systemTimeZone()));
    parts.Fraction = static_cast<int>(units % 10000);
    ResultText(ctx, FormatStored(parts));
}

void NewIdFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    // An upper-case UUID without braces.
    ResultText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

} // namespace

TDateReadResult ValueToDateTime(sqlite3_context* ctx, sqlite3_value* value, TDateTimeParts& parts) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        // A number is a day count from 1 January 1900, and its fractional part is the time of day.
        // 1.5 is 2 January 1900 12:00. -0.25 floors to -1, giving 31 December 1899 at 18:00.
        const double days = sqlite3_value_double(value);
        const double whole = std::floor(days);
        parts = DateFrom1900(static_cast<qint64>(whole));
        qint64 ms = std::llround((days - whole) * 86400000.0);
        parts.Hour = static_cast<int>(ms / 3600000);
        parts.Minute = static_cast<int>(ms / 60000 % 60);
        parts.Second = static_cast<int>(ms / 1000 % 60);
        parts.Millisecond = static_cast<int>(ms % 1000);
        return TDateReadResult::Ok;
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const int length = sqlite3_value_bytes(value);
        // The fast path takes only stored-form lengths: 10 (date only) or 23 to 27. A 19-character
        // text without milliseconds goes through ReadDateTime. FractionDigits is length - 20, so
        // 23 gives 3 and 27 gives 7.
        if (ReadStored(text, length, parts) && (length == 10 || (length >= 23 && length <= 27))) {
            parts.FractionDigits = length > 10 ? length - 20 : 0;
            // ReadStored checks only digits and separators, so the calendar date is validated
            // here.
            return IsValidDate(parts.Year, parts.Month, parts.Day) ? TDateReadResult::Ok
                                                                   : TDateReadResult::OutOfRange;
        }
        // Any other text is read as a literal under the session's SET DATEFORMAT order.
        return ReadDateTime(ValueText(value), Context(ctx)->DateOrder, parts);
    }
    }
}

namespace {

QString MonthName(int month) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Expects Month 1 to 12; 1 is "Jan".
    return QString::fromLatin1(names[(month - 1) % 12]);
}

/// A date-time as convert(varchar, d, style) writes it; nothing for a style SQL Server does not
/// have for dates.
std::optional<QString> FormatStyle(const TDateTimeParts& p, int style) {
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    const QString yyyy = QString::number(p.Year).rightJustified(4, QLatin1Char('0'));
    // Styles from 100 up write four-digit years, lower styles two. Style 1 gives "07/04/96" and
    // 101 gives "07/04/1996".
    const QString year = style >= 100 ? yyyy : two(p.Year % 100);
    const QString time =
        two(p.Hour) + QLatin1Char(':') + two(p.Minute) + QLatin1Char(':') + two(p.Second);
    const QString ms = QString::number(p.Millisecond).rightJustified(3, QLatin1Char('0'));
    const QString month = MonthName(p.Month);
    // "Jul  4 1996 12:00" of styles 0 and 9: day and hour padded with blanks, a 12-hour clock.
    const QString monthDay = month + QLatin1Char(' ') +
                             QString::number(p.Day).rightJustified(2, QLatin1Char(' ')) +
                             QLatin1Char(' ') + yyyy + QLatin1Char(' ');
    const QString hour12 =
        QString::number(p.Hour % 12 == 0 ? 12 : p.Hour % 12).rightJustified(2, QLatin1Char(' '));
    const QString meridiem = p.Hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    // Style 23 is answered before the range test, which would otherwise refuse it.
    if (style == 23)
        return yyyy + QLatin1Char('-') + two(p.Month) + QLatin1Char('-') + two(p.Day);
    // Accepts styles 0–14, 20, 21, 25, 100–114, 120, 121 and 126, plus 23 above; every other style
    // yields nothing.
    if (style < 0 || style > 126 || (style > 14 && style < 20) ||
        (style > 21 && style < 100 && style != 25) || (style > 114 && style < 120) ||
        (style > 121 && style < 126) || style == 22)
        return std::nullopt;
    // The layout comes from the last two digits, so 1 and 101 differ only in the year. Case 26 is
    // reached only as 126.
    switch (style % 100) {
    case 0:
        // 1996-07-04 22:05 gives "Jul  4 1996 10:05PM".
        return monthDay + hour12 + QLatin1Char(':') + two(p.Minute) + meridiem;
    case 1:
        return two(p.Month) + QLatin1Char('/') + two(p.Day) + QLatin1Char('/') + year;
    case 2:
        return year + QLatin1Char('.') + two(p.Month) + QLatin1Char('.') + two(p.Day);
    case 3:
        return two(p.Day) + QLatin1Char('/') + two(p.Month) + QLatin1Char('/') + year;
    case 4:
        return two(p.Day) + QLatin1Char('.') + two(p.Month) + QLatin1Char('.') + year;
    case 5:
        return two(p.Day) + QLatin1Char('-') + two(p.Month) + QLatin1Char('-') + year;
    case 6:
        return two(p.Day) + QLatin1Char(' ') + month + QLatin1Char(' ') + year;
    case 7:
        return month + QLatin1Char(' ') + two(p.Day) + QStringLiteral(", ") + year;
    case 8:
        return time;
    case 9:
        return monthDay + hour12 + QLatin1Char(':') + two(p.Minute) + QLatin1Char(':') +
               two(p.Second) + QLatin1Char(':') + ms + meridiem;
    case 10:
        return two(p.Month) + QLatin1Char('-') + two(p.Day) + QLatin1Char('-') + year;
    case 11:
        return year + QLatin1Char('/') + two(p.Month) + QLatin1Char('/') + two(p.Day);
    case 12:
        return year + two(p.Month) + two(p.Day);
    case 13:
        return two(p.Day) + QLatin1Char(' ') + month + QLatin1Char(' ') + yyyy + QLatin1Char(' ') +
               time + QLatin1Char(':') + ms;
    case 14:
        return time + QLatin1Char(':') + ms;
    case 20:
        return yyyy + QLatin1Char('-') + two(p.Month) + QLatin1Char('-') + two(p.Day) +
               QLatin1Char(' ') + time;
    case 21:
    case 25:
        return yyyy + QLatin1Char('-') + two(p.Month) + QLatin1Char('-') + two(p.Day) +
               QLatin1Char(' ') + time + QLatin1Char('.') + ms;
    case 26: // ISO 8601 leaves out a fraction of 0
        return yyyy + QLatin1Char('-') + two(p.Month) + QLatin1Char('-') + two(p.Day) +
               QLatin1Char('T') + time + (p.Millisecond ? QLatin1Char('.') + ms : QString());
    default:
        return std::nullopt;
    }
}

// __datetext(value, style): a date-time as text.
void DateTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TDateTimeParts parts;
    if (ValueToDateTime(ctx, argv[0], parts) != TDateReadResult::Ok) {
        ResultError(ctx, ServerErrors::DateConversion());
        return;
    }
    // The style is read as an integer. An unknown style raises error 281 naming it.
    const int style = static_cast<int>(sqlite3_value_int64(argv[1]));
    if (const std::optional<QString> text = FormatStyle(parts, style))
        ResultText(ctx, *text);
    else
        ResultError(ctx, EDataError(QStringLiteral("%1 is not a valid style number when "
                                                   "converting from datetime to a character "
                                                   "string.")
                                        .arg(style),
                                    281, 16));
}

// __isotext(value, base, scale): date, time and datetime2 as CAST writes them, "yyyy-mm-dd",
// "hh:mi:ss.nnnnnnn" and both, with as many fraction digits as the type's scale.
void IsoTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TDateTimeParts p;
    if (ValueToDateTime(ctx, argv[0], p) != TDateReadResult::Ok) {
        ResultError(ctx, ServerErrors::DateConversion());
        return;
    }
    const auto base = static_cast<TBaseType>(sqlite3_value_int(argv[1]));
    // Scale is clamped to 0 to 7. The fraction is written as seven digits of 100 ns and cut to
    // scale. Millisecond 123 with Fraction 4500 gives ".123" at scale 3 and ".12345" at scale 5.
    const int scale = std::clamp(sqlite3_value_int(argv[2]), 0, 7);
    auto digits = [](int v, int n) {
        return QString::number(v).rightJustified(n, QLatin1Char('0'));
    };
    const QString date = digits(p.Year, 4) + QLatin1Char('-') + digits(p.Month, 2) +
                         QLatin1Char('-') + digits(p.Day, 2);
    QString time = digits(p.Hour, 2) + QLatin1Char(':') + digits(p.Minute, 2) + QLatin1Char(':') +
                   digits(p.Second, 2);
    if (scale > 0)
        time += QLatin1Char('.') + digits(p.Millisecond * 10000 + p.Fraction, 7).left(scale);
    // Base picks the date, the time, or both joined by a blank.
    if (base == TBaseType::Date)
        ResultText(ctx, date);
    else if (base == TBaseType::Time)
        ResultText(ctx, time);
    else
        ResultText(ctx, date + QLatin1Char(' ') + time);
}

/// A datepart name as written: year, yy, yyyy, month, mm, m, day, dd, d, hour, hh, …
QChar DatePartCode(const QString& name) {
    // Case-insensitive. Each name maps to the one-letter code that the DATEPART, DATENAME, DATEADD
    // and DATEDIFF switches use. An unknown name gives a null QChar, which reaches their default
    // branches as "not supported".
    const QString n = name.toLower();
    if (n == QLatin1StringView("year") || n == QLatin1StringView("yy") ||
        n == QLatin1StringView("yyyy"))
        return QLatin1Char('y');
    if (n == QLatin1StringView("month") || n == QLatin1StringView("mm") ||
        n == QLatin1StringView("m"))
        return QLatin1Char('m');
    if (n == QLatin1StringView("day") || n == QLatin1StringView("dd") ||
        n == QLatin1StringView("d"))
        return QLatin1Char('d');
    if (n == QLatin1StringView("hour") || n == QLatin1StringView("hh"))
        return QLatin1Char('h');
    if (n == QLatin1StringView("minute") || n == QLatin1StringView("mi") ||
        n == QLatin1StringView("n"))
        return QLatin1Char('n');
    if (n == QLatin1StringView("second") || n == QLatin1StringView("ss") ||
        n == QLatin1StringView("s"))
        return QLatin1Char('s');
    if (n == QLatin1StringView("millisecond") || n == QLatin1StringView("ms"))
        return QLatin1Char('l');
    if (n == QLatin1StringView("microsecond") || n == QLatin1StringView("mcs"))
        return QLatin1Char('u');
    if (n == QLatin1StringView("nanosecond") || n == QLatin1StringView("ns"))
        return QLatin1Char('z');
    if (n == QLatin1StringView("dayofyear") || n == QLatin1StringView("dy") ||
        n == QLatin1StringView("y"))
        return QLatin1Char('j');
    if (n == QLatin1StringView("week") || n == QLatin1StringView("wk") ||
        n == QLatin1StringView("ww"))
        return QLatin1Char('k');
    if (n == QLatin1StringView("iso_week") || n == QLatin1StringView("isowk") ||
        n == QLatin1StringView("isoww"))
        return QLatin1Char('i');
    if (n == QLatin1StringView("weekday") || n == QLatin1StringView("dw"))
        return QLatin1Char('w');
    if (n == QLatin1StringView("quarter") || n == QLatin1StringView("qq") ||
        n == QLatin1StringView("q"))
        return QLatin1Char('q');
    return QChar();
}

/// The week of the year as DATEPART counts it: week 1 holds 1 January, and each week begins on
/// the day SET DATEFIRST names.
int WeekOfYear(const QDate& date, int dateFirst) {
    // The position of 1 January within a week starting on dateFirst, where Qt counts Monday as 1.
    // Take dateFirst 7 with 1 January on a Monday: the position is 2. Then 6 January is in week 1
    // and Sunday 7 January starts week 2.
    const int firstWeekday = (QDate(date.year(), 1, 1).dayOfWeek() - dateFirst + 7) % 7 + 1;
    return (date.dayOfYear() + firstWeekday - 2) / 7 + 1;
}

// On failure, the SQL error is already set: out of range or conversion failure. Callers only
// return.
bool ReadDateArgument(sqlite3_context* ctx, sqlite3_value* value, TDateTimeParts& parts) {
    const TDateReadResult result = ValueToDateTime(ctx, value, parts);
    if (result == TDateReadResult::Ok)
        return true;
    ResultError(ctx, result == TDateReadResult::OutOfRange ? ServerErrors::DateOutOfRange()
                                                           : ServerErrors::DateConversion());
    return false;
}

} // namespace

QDateTime ToQDateTime(const TDateTimeParts& p) {
    // UTC has no daylight-saving gaps, so QDateTime arithmetic in DateAddFunction never skips or
    // repeats a local hour. Fraction is not carried and must be kept separately.
    return QDateTime(QDate(p.Year, p.Month, p.Day),
                     QTime(p.Hour, p.Minute, p.Second, p.Millisecond), Qt::UTC);
}

TDateTimeParts FromQDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    // Fraction and FractionDigits are left 0.
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

namespace {

// __datepart(part, date)
void DatePartFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL date gives NULL. The part name is resolved only after the date reads, so a bad date
    // reports before a bad part.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TDateTimeParts p;
    if (!ReadDateArgument(ctx, argv[1], p))
        return;
    const QChar part = DatePartCode(ValueText(argv[0]));
    const QDate date(p.Year, p.Month, p.Day);
    qint64 value = 0;
    switch (part.unicode()) {
    case 'y':
        value = p.Year;
        break;
    case 'm':
        value = p.Month;
        break;
    case 'd':
        value = p.Day;
        break;
    case 'h':
        value = p.Hour;
        break;
    case 'n':
        value = p.Minute;
        break;
    case 's':
        value = p.Second;
        break;
    case 'l':
        value = p.Millisecond;
        break;
    case 'u':
        // With 123 ms and Fraction 4567, microsecond is 123456 and nanosecond is 123456700.
        value = qint64(p.Millisecond) * 1000 + p.Fraction / 10;
        break;
    case 'z':
        value = (qint64(p.Millisecond) * 10000 + p.Fraction) * 100;
        break;
    case 'j':
        value = date.dayOfYear();
        break;
    case 'w': // the day SET DATEFIRST names is 1
        // Qt numbers Monday 1 to Sunday 7. With DATEFIRST 7, Sunday gives 1 and Monday gives 2.
        value = (date.dayOfWeek() - Context(ctx)->DateFirst + 7) % 7 + 1;
        break;
    case 'q':
        value = (p.Month - 1) / 3 + 1;
        break;
    case 'k':
        value = WeekOfYear(date, Context(ctx)->DateFirst);
        break;
    case 'i':
        // Uses QDate::weekNumber, the ISO 8601 week, which does not depend on DATEFIRST.
        value = date.weekNumber();
        break;
    default:
        ResultError(ctx, ServerErrors::NotSupported(
                             QStringLiteral("the date part %1").arg(ValueText(argv[0]))));
        return;
    }
    sqlite3_result_int64(ctx, value);
}

// __datename(part, date): month and weekday by name (us_english), other parts as numbers.
void DateNameFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TDateTimeParts p;
    if (!ReadDateArgument(ctx, argv[1], p))
        return;
    static const char* const months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    // Indexed by Qt's dayOfWeek, so weekday names do not depend on DATEFIRST. The microsecond and
    // nanosecond parts fall to the error branch.
    static const char* const days[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                       "Friday", "Saturday", "Sunday"};
    const QDate date(p.Year, p.Month, p.Day);
    switch (DatePartCode(ValueText(argv[0])).unicode()) {
    case 'm':
        ResultText(ctx, QString::fromLatin1(months[p.Month - 1]));
        return;
    case 'w':
        ResultText(ctx, QString::fromLatin1(days[date.dayOfWeek() - 1]));
        return;
    case 'y':
        ResultText(ctx, QString::number(p.Year));
        return;
    case 'q':
        ResultText(ctx, QString::number((p.Month - 1) / 3 + 1));
        return;
    case 'd':
        ResultText(ctx, QString::number(p.Day));
        return;
    case 'j':
        ResultText(ctx, QString::number(date.dayOfYear()));
        return;
    case 'k':
        ResultText(ctx, QString::number(WeekOfYear(date, Context(ctx)->DateFirst)));
        return;
    case 'i':
        ResultText(ctx, QString::number(date.weekNumber()));
        return;
    case 'h':
        ResultText(ctx, QString::number(p.Hour));
        return;
    case 'n':
        ResultText(ctx, QString::number(p.Minute));
        return;
    case 's':
        ResultText(ctx, QString::number(p.Second));
        return;
    case 'l':
        ResultText(ctx, QString::number(p.Millisecond));
        return;
    default:
        ResultError(ctx, ServerErrors::NotSupported(
                             QStringLiteral("the date part %1").arg(ValueText(argv[0]))));
    }
}

// __dateadd(part, number, date)
void DateAddFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL number or date gives NULL.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TDateTimeParts p;
    if (!ReadDateArgument(ctx, argv[2], p))
        return;
    const qint64 n = sqlite3_value_int64(argv[1]);
    // The arithmetic runs on a QDateTime. Qt's addMonths and addYears clamp the day, so 31 January
    // plus one month is the last day of February.
    QDateTime value = ToQDateTime(p);
    const char16_t part = DatePartCode(ValueText(argv[0])).unicode();
    switch (part) {
    case 'y':
        // Years, quarters and months are cast to int; day-of-year and weekday add whole days, like
        // day.
        value = value.addYears(static_cast<int>(n));
        break;
    case 'q':
        value = value.addMonths(static_cast<int>(n * 3));
        break;
    case 'm':
        value = value.addMonths(static_cast<int>(n));
        break;
    case 'd':
    case 'j':
    case 'w':
        value = value.addDays(n);
        break;
    case 'k':
        value = value.addDays(n * 7);
        break;
    case 'h':
        value = value.addSecs(n * 3600);
        break;
    case 'n':
        value = value.addSecs(n * 60);
        break;
    case 's':
        value = value.addSecs(n);
        break;
    case 'l':
        value = value.addMSecs(n);
        break;
    case 'u':
    case 'z': {
        // Range is checked only for these two parts.
        if (n < INT32_MIN || n > INT32_MAX) { // DATEADD's number is an int
            ResultError(ctx, ServerErrors::ArithmeticOverflow(QStringLiteral("int")));
            return;
        }
        // In units of 100 ns, the finest a value keeps.
        const qint64 units =
            qint64(p.Millisecond) * 10000 + p.Fraction + (part == 'u' ? n * 10 : n / 100);
        // Floor division keeps the fraction in 0 to 9999. Units -1 gives ms -1 and Fraction 9999.
        const qint64 ms = units >= 0 ? units / 10000 : (units - 9999) / 10000;
        // The value already includes p.Millisecond, so only the change in whole milliseconds is
        // added.
        value = value.addMSecs(ms - p.Millisecond);
        p.Fraction = static_cast<int>(units - ms * 10000);
        break;
    }
    default:
        ResultError(ctx, ServerErrors::NotSupported(
                             QStringLiteral("the date part %1").arg(ValueText(argv[0]))));
        return;
    }
    TDateTimeParts result = FromQDateTime(value);
    // FromQDateTime leaves Fraction 0, so the fraction from p is put back. It is the updated one
    // for microsecond and nanosecond parts.
    result.Fraction = p.Fraction;
    ResultText(ctx, FormatStored(result));
}

// __datediff(part, start, end[, big]): boundaries crossed, as SQL Server counts them; past int's
// range SQL Server's 535 (datediff_big: past bigint's).
void DateDiffFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TDateTimeParts a;
    TDateTimeParts b;
    if (!ReadDateArgument(ctx, argv[1], a) || !ReadDateArgument(ctx, argv[2], b))
        return;
    // A non-zero fourth argument selects datediff_big's bigint limits instead of int's.
    const bool big = argc > 3 && sqlite3_value_int(argv[3]) != 0;
    const qint64 days = DaysFrom1900(b) - DaysFrom1900(a);
    // Each unit counts boundaries by differencing truncated fields, not elapsed time. 23:59:59 to
    // 00:00:00 the next day is 1 second, 1 minute, 1 hour and 1 day.
    const qint64 seconds =
        ((days * 24 + b.Hour - a.Hour) * 60 + b.Minute - a.Minute) * 60 + b.Second - a.Second;
    // Units of 100 ns in 128 bits: nanoseconds over ten thousand years pass 64 bits.
    const TInt128 units = TInt128(seconds) * 10000000 +
                          (qint64(b.Millisecond) * 10000 + b.Fraction) -
                          (qint64(a.Millisecond) * 10000 + a.Fraction);
    TInt128 value = 0;
    switch (DatePartCode(ValueText(argv[0])).unicode()) {
    case 'y':
        // Only the year numbers count, so 31 December 1996 to 1 January 1997 is 1.
        value = b.Year - a.Year;
        break;
    case 'q':
        // March to April of one year is 1, because they lie in quarters 0 and 1.
        value = (b.Year - a.Year) * 4 + (b.Month - 1) / 3 - (a.Month - 1) / 3;
        break;
    case 'm':
        value = (b.Year - a.Year) * 12 + b.Month - a.Month;
        break;
    case 'd':
    case 'j':
    case 'w':
        value = days;
        break;
    case 'k': {
        // Sundays crossed, whatever SET DATEFIRST says; day 0, 1 January 1900, was a Monday.
        const auto week = [](qint64 day) { return day + 1 >= 0 ? (day + 1) / 7 : (day - 5) / 7; };
        value = week(DaysFrom1900(b)) - week(DaysFrom1900(a));
        break;
    }
    case 'h':
        value = days * 24 + b.Hour - a.Hour;
        break;
    case 'n':
        value = (days * 24 + b.Hour - a.Hour) * 60 + b.Minute - a.Minute;
        break;
    case 's':
        value = seconds;
        break;
    case 'l':
        value = TInt128(seconds) * 1000 + b.Millisecond - a.Millisecond;
        break;
    // Fraction / 10 turns 100-ns units into microseconds, dropping the last digit.
    case 'u':
        value = TInt128(seconds) * 1000000 + (qint64(b.Millisecond) * 1000 + b.Fraction / 10) -
                (qint64(a.Millisecond) * 1000 + a.Fraction / 10);
        break;
    case 'z':
        value = units * 100;
        break;
    default:
        ResultError(ctx, ServerErrors::NotSupported(
                             QStringLiteral("the date part %1").arg(ValueText(argv[0]))));
        return;
    }
    // The result must fit int, or bigint for datediff_big; otherwise error 535 names the function
    // used.
    const TInt128 low = big ? INT64_MIN : INT32_MIN;
    const TInt128 high = big ? INT64_MAX : INT32_MAX;
    if (value < low || value > high) {
        ResultError(ctx, EDataError(QStringLiteral("The %1 function resulted in an overflow. The "
                                                   "number of dateparts separating two date/time "
                                                   "instances is too large. Try to use %1 with a "
                                                   "less precise datepart.")
                                        .arg(big ? QStringLiteral("datediff_big")
                                                 : QStringLiteral("datediff")),
                                    535, 16));
        return;
    }
    sqlite3_result_int64(ctx, static_cast<qint64>(value));
}

} // namespace

void RegisterDateFunctions(sqlite3* db, TSessionContext* context) {
    Register(db, "__datetext", 2, PureFunction, context, DateTextFunction);
    Register(db, "__isotext", 3, PureFunction, context, IsoTextFunction);
    Register(db, "__datepart", 2, PureFunction, context, DatePartFunction);
    Register(db, "__datename", 2, PureFunction, context, DateNameFunction);
    Register(db, "__dateadd", 3, PureFunction, context, DateAddFunction);
    Register(db, "__datediff", 3, PureFunction, context, DateDiffFunction);
    // Registered with three and with four arguments. The fourth, when non-zero, selects
    // datediff_big's limits.
    Register(db, "__datediff", 4, PureFunction, context, DateDiffFunction);
    // Now, newid and sysdatetime are registered without PureFunction because each call can return
    // a different value.
    Register(db, "__getdate", 0, 0, context, GetDateFunction);
    Register(db, "__newid", 0, 0, context, NewIdFunction);
    Register(db, "__sysdatetime", 0, 0, context, SysDateTimeFunction);
}

} // namespace Digest::Embedded
