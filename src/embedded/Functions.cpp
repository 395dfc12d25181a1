#include "embedded/Functions.h"

#include "embedded/Catalog.h"
#include "embedded/ServerErrors.h"
#include "embedded/SessionContext.h"
#include "embedded/SqlType.h"

#include <QDateTime>
#include <QUuid>
#include <cmath>
#include <cstring>
#include <vector>

namespace Digest::Embedded {

namespace {

// ---- helpers -----------------------------------------------------------------------------------

TSessionContext* Context(sqlite3_context* ctx) {
    return static_cast<TSessionContext*>(sqlite3_user_data(ctx));
}

void ResultError(sqlite3_context* ctx, const EDataError& error) {
    const QByteArray text = ServerErrors::Encode(error).toUtf8();
    sqlite3_result_error(ctx, text.constData(), static_cast<int>(text.size()));
}

QString ValueText(sqlite3_value* value) {
    const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(value));
    if (!data)
        return QString();
    return QString(reinterpret_cast<const QChar*>(data), sqlite3_value_bytes16(value) / 2);
}

void ResultText(sqlite3_context* ctx, const QString& text) {
    sqlite3_result_text16(ctx, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

bool IsAscii(const unsigned char* data, int length) {
    for (int i = 0; i < length; ++i)
        if (data[i] >= 0x80)
            return false;
    return true;
}

int TrimmedLength(const unsigned char* data, int length) {
    while (length > 0 && data[length - 1] == ' ')
        --length;
    return length;
}

// ---- collation
// -----------------------------------------------------------------------------------

int CompareCaseInsensitive(void*, int lengthA, const void* a, int lengthB, const void* b) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    lengthA = TrimmedLength(x, lengthA);
    lengthB = TrimmedLength(y, lengthB);
    const int common = std::min(lengthA, lengthB);
    int i = 0;
    for (; i < common; ++i) {
        unsigned char cx = x[i];
        unsigned char cy = y[i];
        if (cx >= 0x80 || cy >= 0x80)
            break;
        if (cx >= 'A' && cx <= 'Z')
            cx = static_cast<unsigned char>(cx + 32);
        if (cy >= 'A' && cy <= 'Z')
            cy = static_cast<unsigned char>(cy + 32);
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    if (i == common)
        return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
    // Back up to the start of the character and compare the rest as Unicode.
    while (i > 0 && (x[i] & 0xC0) == 0x80)
        --i;
    const QString restA = QString::fromUtf8(reinterpret_cast<const char*>(x + i), lengthA - i);
    const QString restB = QString::fromUtf8(reinterpret_cast<const char*>(y + i), lengthB - i);
    const int result = restA.compare(restB, Qt::CaseInsensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// ---- like
// ----------------------------------------------------------------------------------------

/// A like pattern compiled once per statement: SQL Server's %, _, […] and [^…].
struct TLikePattern {
    enum TKind { Literal, One, Any, Set };
    struct TElement {
        TKind Kind = Literal;
        char16_t Char = 0;
        bool Negated = false;
        std::vector<std::pair<char16_t, char16_t>> Ranges;
    };
    std::vector<TElement> Elements;

    static char16_t Fold(char16_t c) { return QChar(c).toCaseFolded().unicode(); }

    TLikePattern(const QString& pattern, QChar escape) {
        const qsizetype n = pattern.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = pattern[i];
            TElement element;
            if (!escape.isNull() && c == escape && i + 1 < n) {
                element.Char = Fold(pattern[++i].unicode());
            } else if (c == QLatin1Char('%')) {
                element.Kind = Any;
            } else if (c == QLatin1Char('_')) {
                element.Kind = One;
            } else if (c == QLatin1Char('[')) {
                const qsizetype close = pattern.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0) {
                    element.Char = Fold(c.unicode()); // an unclosed bracket is itself
                } else {
                    element.Kind = Set;
                    qsizetype j = i + 1;
                    if (j < close && pattern[j] == QLatin1Char('^')) {
                        element.Negated = true;
                        ++j;
                    }
                    for (; j < close; ++j) {
                        char16_t from = pattern[j].unicode();
                        if (!escape.isNull() && pattern[j] == escape && j + 1 < close)
                            from = pattern[++j].unicode();
                        char16_t to = from;
                        if (j + 2 < close && pattern[j + 1] == QLatin1Char('-')) {
                            to = pattern[j + 2].unicode();
                            j += 2;
                        }
                        element.Ranges.emplace_back(from, to);
                    }
                    i = close;
                }
            } else {
                element.Char = Fold(c.unicode());
            }
            Elements.push_back(std::move(element));
        }
    }

    bool MatchOne(const TElement& element, char16_t c) const {
        switch (element.Kind) {
        case Literal:
            return element.Char == Fold(c);
        case One:
            return true;
        case Set: {
            bool inSet = false;
            const char16_t lower = QChar(c).toLower().unicode();
            const char16_t upper = QChar(c).toUpper().unicode();
            for (const auto& [from, to] : element.Ranges) {
                if ((c >= from && c <= to) || (lower >= from && lower <= to) ||
                    (upper >= from && upper <= to)) {
                    inSet = true;
                    break;
                }
            }
            return inSet != element.Negated;
        }
        case Any:
            return true;
        }
        return false;
    }

    /// Classic wildcard matching with one backtrack point per %.
    bool Match(QStringView text) const {
        size_t p = 0;
        qsizetype t = 0;
        size_t starP = SIZE_MAX;
        qsizetype starT = 0;
        while (t < text.size()) {
            if (p < Elements.size() && Elements[p].Kind == Any) {
                starP = p++;
                starT = t;
            } else if (p < Elements.size() && MatchOne(Elements[p], text[t].unicode())) {
                ++p;
                ++t;
            } else if (starP != SIZE_MAX) {
                p = starP + 1;
                t = ++starT;
            } else {
                return false;
            }
        }
        while (p < Elements.size() && Elements[p].Kind == Any)
            ++p;
        return p == Elements.size();
    }
};

void DeletePattern(void* pattern) {
    delete static_cast<TLikePattern*>(pattern);
}

// like(pattern, value [, escape]), as SQLite calls it for "value LIKE pattern [ESCAPE e]".
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
        (argc == 3 && sqlite3_value_type(argv[2]) == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* pattern = static_cast<TLikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern) {
        QChar escape;
        if (argc == 3) {
            const QString text = ValueText(argv[2]);
            if (text.size() != 1) {
                ResultError(ctx, EDataError(QStringLiteral("The invalid escape character \"%1\" "
                                                           "was specified in a LIKE predicate.")
                                                .arg(text),
                                            506, 16));
                return;
            }
            escape = text[0];
        }
        pattern = new TLikePattern(ValueText(argv[0]), escape);
        sqlite3_set_auxdata(ctx, 0, pattern, DeletePattern);
        pattern = static_cast<TLikePattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!pattern) { // SQLite dropped it at once; match with a temporary copy
            const TLikePattern once(ValueText(argv[0]), escape);
            sqlite3_result_int(ctx, once.Match(ValueText(argv[1])) ? 1 : 0);
            return;
        }
    }
    const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(argv[1]));
    int length = sqlite3_value_bytes16(argv[1]) / 2;
    bool match = pattern->Match(QStringView(data, length));
    // Trailing blanks of the value (a padded char column) do not count.
    if (!match && length > 0 && data[length - 1] == u' ') {
        while (length > 0 && data[length - 1] == u' ')
            --length;
        match = pattern->Match(QStringView(data, length));
    }
    sqlite3_result_int(ctx, match ? 1 : 0);
}

// ---- text functions ----------------------------------------------------------------------------

void CaseFunction(sqlite3_context* ctx, sqlite3_value** argv, bool upper) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* data = sqlite3_value_text(argv[0]);
    const int length = sqlite3_value_bytes(argv[0]);
    if (IsAscii(data, length)) {
        std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        for (char& c : text)
            c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                        : std::tolower(static_cast<unsigned char>(c)));
        sqlite3_result_text(ctx, text.data(), length, SQLITE_TRANSIENT);
        return;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), length);
    ResultText(ctx, upper ? text.toUpper() : text.toLower());
}

void UpperFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    CaseFunction(ctx, argv, true);
}
void LowerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    CaseFunction(ctx, argv, false);
}

// len(x): characters without trailing blanks.
void LenFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString text = ValueText(argv[0]);
    qsizetype length = text.size();
    while (length > 0 && text[length - 1] == QLatin1Char(' '))
        --length;
    sqlite3_result_int64(ctx, length);
}

// charindex(needle, haystack [, start]), case-insensitive as the collation compares.
void CharIndexFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    qsizetype start = argc > 2 ? std::max<qint64>(1, sqlite3_value_int64(argv[2])) - 1 : 0;
    const qsizetype found =
        ValueText(argv[1]).indexOf(ValueText(argv[0]), start, Qt::CaseInsensitive);
    sqlite3_result_int64(ctx, found + 1);
}

void LeftRightFunction(sqlite3_context* ctx, sqlite3_value** argv, bool left) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 count = sqlite3_value_int64(argv[1]);
    if (count < 0) {
        ResultError(ctx,
                    EDataError(QStringLiteral("Invalid length parameter passed to the %1 "
                                              "function.")
                                   .arg(left ? QStringLiteral("left") : QStringLiteral("right")),
                               536, 16));
        return;
    }
    const QString text = ValueText(argv[0]);
    ResultText(ctx, left ? text.left(count) : text.right(count));
}

void LeftFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    LeftRightFunction(ctx, argv, true);
}
void RightFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    LeftRightFunction(ctx, argv, false);
}

void ReplicateFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 count = sqlite3_value_int64(argv[1]);
    if (count < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, ValueText(argv[0]).repeated(std::min<qint64>(count, 8000)));
}

void SpaceFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const qint64 count = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || count < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, QString(std::min<qint64>(count, 8000), QLatin1Char(' ')));
}

void ReverseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString text = ValueText(argv[0]);
    std::reverse(text.begin(), text.end());
    ResultText(ctx, text);
}

// ---- numbers
// -------------------------------------------------------------------------------------

void MathFunction(sqlite3_context* ctx, sqlite3_value** argv, double (*fn)(double)) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER && (fn == ::floor || fn == ::ceil)) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    }
    const double result = fn(sqlite3_value_double(argv[0]));
    if (fn == ::floor || fn == ::ceil)
        sqlite3_result_int64(ctx, static_cast<qint64>(result));
    else
        sqlite3_result_double(ctx, result);
}

void FloorFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    MathFunction(ctx, argv, ::floor);
}
void CeilingFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    MathFunction(ctx, argv, ::ceil);
}
void SqrtFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    MathFunction(ctx, argv, ::sqrt);
}

void PowerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx,
                          std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

// ---- dates
// ---------------------------------------------------------------------------------------

QString NowText() {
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

void NewIdFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    ResultText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

/// The date-time a value stands for: stored text, other date text, or days since 1900.
TDateReadResult ValueToDateTime(sqlite3_context* ctx, sqlite3_value* value, TDateTimeParts& parts) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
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
        if (ReadStored(text, length, parts) && (length == 10 || length == 23))
            return TDateReadResult::Ok;
        return ReadDateTime(ValueText(value), Context(ctx)->DateOrder, parts);
    }
    }
}

QString MonthName(int month) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(names[(month - 1) % 12]);
}

/// A date-time as convert(varchar, d, style) writes it.
QString FormatStyle(const TDateTimeParts& p, int style) {
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    const QString yyyy = QString::number(p.Year).rightJustified(4, QLatin1Char('0'));
    const QString yy = two(p.Year % 100);
    const bool century = style >= 100;
    const QString year = century ? yyyy : yy;
    const QString time =
        two(p.Hour) + QLatin1Char(':') + two(p.Minute) + QLatin1Char(':') + two(p.Second);
    switch (style % 100) {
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
    case 8:
        return time;
    case 10:
        return two(p.Month) + QLatin1Char('-') + two(p.Day) + QLatin1Char('-') + year;
    case 11:
        return year + QLatin1Char('/') + two(p.Month) + QLatin1Char('/') + two(p.Day);
    case 12:
        return year + two(p.Month) + two(p.Day);
    case 20:
        return yyyy + QLatin1Char('-') + two(p.Month) + QLatin1Char('-') + two(p.Day) +
               QLatin1Char(' ') + time;
    case 21:
    case 26:
        return yyyy + QLatin1Char('-') + two(p.Month) + QLatin1Char('-') + two(p.Day) +
               QLatin1Char(style % 100 == 26 ? 'T' : ' ') + time + QLatin1Char('.') +
               QString::number(p.Millisecond).rightJustified(3, QLatin1Char('0'));
    default: {
        // 0 and 100: "Feb  1 2003 12:00AM"
        const int hour12 = p.Hour % 12 == 0 ? 12 : p.Hour % 12;
        return MonthName(p.Month) + QLatin1Char(' ') +
               QString::number(p.Day).rightJustified(2, QLatin1Char(' ')) + QLatin1Char(' ') +
               yyyy + QLatin1Char(' ') +
               QString::number(hour12).rightJustified(2, QLatin1Char(' ')) + QLatin1Char(':') +
               two(p.Minute) + (p.Hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }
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
    ResultText(ctx, FormatStyle(parts, static_cast<int>(sqlite3_value_int64(argv[1]))));
}

/// A datepart name as written: year, yy, yyyy, month, mm, m, day, dd, d, hour, hh, …
QChar DatePartCode(const QString& name) {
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
    if (n == QLatin1StringView("dayofyear") || n == QLatin1StringView("dy") ||
        n == QLatin1StringView("y"))
        return QLatin1Char('j');
    if (n == QLatin1StringView("weekday") || n == QLatin1StringView("dw"))
        return QLatin1Char('w');
    if (n == QLatin1StringView("quarter") || n == QLatin1StringView("qq") ||
        n == QLatin1StringView("q"))
        return QLatin1Char('q');
    return QChar();
}

bool ReadDateArgument(sqlite3_context* ctx, sqlite3_value* value, TDateTimeParts& parts) {
    const TDateReadResult result = ValueToDateTime(ctx, value, parts);
    if (result == TDateReadResult::Ok)
        return true;
    ResultError(ctx, result == TDateReadResult::OutOfRange ? ServerErrors::DateOutOfRange()
                                                           : ServerErrors::DateConversion());
    return false;
}

QDateTime ToQDateTime(const TDateTimeParts& p) {
    return QDateTime(QDate(p.Year, p.Month, p.Day),
                     QTime(p.Hour, p.Minute, p.Second, p.Millisecond), Qt::UTC);
}

TDateTimeParts FromQDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

// __datepart(part, date)
void DatePartFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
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
    case 'j':
        value = date.dayOfYear();
        break;
    case 'w':
        value = date.dayOfWeek() % 7 + 1;
        break; // Sunday is 1 with us_english
    case 'q':
        value = (p.Month - 1) / 3 + 1;
        break;
    default:
        ResultError(ctx, ServerErrors::NotSupported(
                             QStringLiteral("the date part %1").arg(ValueText(argv[0]))));
        return;
    }
    sqlite3_result_int64(ctx, value);
}

// __dateadd(part, number, date)
void DateAddFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TDateTimeParts p;
    if (!ReadDateArgument(ctx, argv[2], p))
        return;
    const qint64 n = sqlite3_value_int64(argv[1]);
    QDateTime value = ToQDateTime(p);
    switch (DatePartCode(ValueText(argv[0])).unicode()) {
    case 'y':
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
    default:
        ResultError(ctx, ServerErrors::NotSupported(
                             QStringLiteral("the date part %1").arg(ValueText(argv[0]))));
        return;
    }
    ResultText(ctx, FormatStored(FromQDateTime(value)));
}

// __datediff(part, start, end): boundaries crossed, as SQL Server counts them.
void DateDiffFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TDateTimeParts a;
    TDateTimeParts b;
    if (!ReadDateArgument(ctx, argv[1], a) || !ReadDateArgument(ctx, argv[2], b))
        return;
    const qint64 days = DaysFrom1900(b) - DaysFrom1900(a);
    qint64 value = 0;
    switch (DatePartCode(ValueText(argv[0])).unicode()) {
    case 'y':
        value = b.Year - a.Year;
        break;
    case 'q':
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
    case 'h':
        value = days * 24 + b.Hour - a.Hour;
        break;
    case 'n':
        value = (days * 24 + b.Hour - a.Hour) * 60 + b.Minute - a.Minute;
        break;
    case 's':
        value =
            ((days * 24 + b.Hour - a.Hour) * 60 + b.Minute - a.Minute) * 60 + b.Second - a.Second;
        break;
    case 'l':
        value = (((days * 24 + b.Hour - a.Hour) * 60 + b.Minute - a.Minute) * 60 + b.Second -
                 a.Second) *
                    1000 +
                b.Millisecond - a.Millisecond;
        break;
    default:
        ResultError(ctx, ServerErrors::NotSupported(
                             QStringLiteral("the date part %1").arg(ValueText(argv[0]))));
        return;
    }
    sqlite3_result_int64(ctx, value);
}

// ---- conversion ------------------------------------------------------------------------------

QString SourceTypeName(sqlite3_value* value) {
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

QString NumberText(sqlite3_value* value) {
    if (sqlite3_value_type(value) == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(value);
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    return ValueText(value);
}

void CastToText(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type, TCastMode mode) {
    QString text;
    if (sqlite3_value_type(value) == SQLITE_BLOB)
        text = QString::fromUtf8(static_cast<const char*>(sqlite3_value_blob(value)),
                                 sqlite3_value_bytes(value));
    else
        text = NumberText(value);
    if (type.Length > 0 && text.size() > type.Length) {
        qsizetype trimmed = text.size();
        while (trimmed > type.Length && text[trimmed - 1] == QLatin1Char(' '))
            --trimmed;
        if (trimmed > type.Length && mode == TCastMode::Assign) {
            ResultError(ctx, ServerErrors::Truncation());
            return;
        }
        text.truncate(type.Length);
    }
    if ((type.Base == TBaseType::Char || type.Base == TBaseType::NChar) && type.Length > 0 &&
        text.size() < type.Length)
        text = text.leftJustified(type.Length, QLatin1Char(' '));
    ResultText(ctx, text);
}

bool ParseInteger(const QString& text, qint64& value) {
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

void CastToInteger(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type) {
    qint64 result = 0;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        result = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        result = static_cast<qint64>(std::trunc(sqlite3_value_double(value)));
        break;
    default: {
        const QString text = ValueText(value);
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
        ResultError(ctx, EDataError(QStringLiteral("Arithmetic overflow error converting "
                                                   "expression to data type %1.")
                                        .arg(type.BaseName()),
                                    8115, 16));
        return;
    }
    sqlite3_result_int64(ctx, result);
}

void CastToNumber(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type) {
    double number = 0;
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
        if (!type.IsExactNumeric() || type.Scale == 0) {
            sqlite3_result_int64(ctx, sqlite3_value_int64(value));
            return;
        }
        number = static_cast<double>(sqlite3_value_int64(value));
    } else if (sqlite3_value_type(value) == SQLITE_FLOAT) {
        number = sqlite3_value_double(value);
    } else {
        bool ok = false;
        number = ValueText(value).trimmed().toDouble(&ok);
        if (!ok) {
            ResultError(ctx, ServerErrors::NumericConversion(SourceTypeName(value),
                                                             type.IsExactNumeric()
                                                                 ? QStringLiteral("numeric")
                                                                 : type.BaseName()));
            return;
        }
    }
    if (type.IsExactNumeric()) {
        const double factor = std::pow(10.0, type.Scale);
        number = std::round(number * factor) / factor;
        if (type.Scale == 0 || number == std::floor(number)) {
            if (std::fabs(number) < 9e15) {
                sqlite3_result_int64(ctx, static_cast<qint64>(number));
                return;
            }
        }
    }
    sqlite3_result_double(ctx, number);
}

void CastToDateTime(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type) {
    TDateTimeParts parts;
    const TDateReadResult result = ValueToDateTime(ctx, value, parts);
    if (result != TDateReadResult::Ok) {
        ResultError(ctx, result == TDateReadResult::OutOfRange ? ServerErrors::DateOutOfRange()
                                                               : ServerErrors::DateConversion());
        return;
    }
    if (type.Base == TBaseType::SmallDateTime) {
        // Rounded to the minute.
        if (parts.Second >= 30 || (parts.Second == 29 && parts.Millisecond >= 999)) {
            const QDateTime rounded = ToQDateTime(parts).addSecs(60);
            parts = FromQDateTime(rounded);
        }
        parts.Second = 0;
        parts.Millisecond = 0;
    }
    QString text = FormatStored(parts);
    if (type.Base == TBaseType::Date)
        text.truncate(10);
    else if (type.Base == TBaseType::Time)
        text = text.mid(11);
    ResultText(ctx, text);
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
    ResultText(ctx, uuid.toString(QUuid::WithoutBraces).toUpper());
}

// __cast(value, base type, length, precision, scale, mode)
void CastFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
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
    if (type.IsText())
        CastToText(ctx, argv[0], type, mode);
    else if (type.IsInteger())
        CastToInteger(ctx, argv[0], type);
    else if (type.IsNumeric())
        CastToNumber(ctx, argv[0], type);
    else if (type.IsDateTime())
        CastToDateTime(ctx, argv[0], type);
    else if (type.Base == TBaseType::UniqueIdentifier)
        CastToGuid(ctx, argv[0]);
    else if (type.IsBinary() && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const QByteArray bytes = ValueText(argv[0]).toUtf8();
        sqlite3_result_blob(ctx, bytes.constData(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT);
    } else
        sqlite3_result_value(ctx, argv[0]);
}

// ---- catalog -----------------------------------------------------------------------------------

void ObjectIdFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto id = Context(ctx)->Catalog->ObjectId(ValueText(argv[0]));
    if (id)
        sqlite3_result_int64(ctx, *id);
    else
        sqlite3_result_null(ctx);
}

void ObjectPropertyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString type = Context(ctx)->Catalog->ObjectType(sqlite3_value_int64(argv[0]));
    if (type.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString property = ValueText(argv[1]);
    auto is = [&](const char* name) {
        return property.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
    };
    if (is("IsUserTable") || is("IsTable"))
        sqlite3_result_int(ctx, type == QLatin1StringView("U ") ? 1 : 0);
    else if (is("IsProcedure"))
        sqlite3_result_int(ctx, type == QLatin1StringView("P ") ? 1 : 0);
    else if (is("IsView") || is("IsTrigger") || is("IsScalarFunction") || is("IsTableFunction"))
        sqlite3_result_int(ctx, 0);
    else if (is("IsPrimaryKey"))
        sqlite3_result_int(ctx, type == QLatin1StringView("PK") ? 1 : 0);
    else if (is("IsForeignKey"))
        sqlite3_result_int(ctx, type == QLatin1StringView("F ") ? 1 : 0);
    else if (is("IsCheckCnst"))
        sqlite3_result_int(ctx, type == QLatin1StringView("C ") ? 1 : 0);
    else if (is("IsConstraint"))
        sqlite3_result_int(
            ctx, type != QLatin1StringView("U ") && type != QLatin1StringView("P ") ? 1 : 0);
    else
        sqlite3_result_null(ctx);
}

void Register(sqlite3* db, const char* name, int args, int flags, TSessionContext* context,
              void (*function)(sqlite3_context*, int, sqlite3_value**)) {
    if (sqlite3_create_function_v2(db, name, args, SQLITE_UTF8 | flags, context, function, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        throw ServerErrors::Storage(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

void RegisterFunctions(sqlite3* db, TSessionContext* context) {
    if (sqlite3_create_collation_v2(db, CaseInsensitiveCollation, SQLITE_UTF8, nullptr,
                                    CompareCaseInsensitive, nullptr) != SQLITE_OK)
        throw ServerErrors::Storage(QString::fromUtf8(sqlite3_errmsg(db)));
    const int pure = SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    Register(db, "like", 2, pure, context, LikeFunction);
    Register(db, "like", 3, pure, context, LikeFunction);
    Register(db, "upper", 1, pure, context, UpperFunction);
    Register(db, "lower", 1, pure, context, LowerFunction);
    Register(db, "__len", 1, pure, context, LenFunction);
    Register(db, "__charindex", 2, pure, context, CharIndexFunction);
    Register(db, "__charindex", 3, pure, context, CharIndexFunction);
    Register(db, "__left", 2, pure, context, LeftFunction);
    Register(db, "__right", 2, pure, context, RightFunction);
    Register(db, "__replicate", 2, pure, context, ReplicateFunction);
    Register(db, "__space", 1, pure, context, SpaceFunction);
    Register(db, "__reverse", 1, pure, context, ReverseFunction);
    Register(db, "__floor", 1, pure, context, FloorFunction);
    Register(db, "__ceiling", 1, pure, context, CeilingFunction);
    Register(db, "__sqrt", 1, pure, context, SqrtFunction);
    Register(db, "__power", 2, pure, context, PowerFunction);
    Register(db, "__cast", 6, pure, context, CastFunction);
    Register(db, "__datetext", 2, pure, context, DateTextFunction);
    Register(db, "__datepart", 2, pure, context, DatePartFunction);
    Register(db, "__dateadd", 3, pure, context, DateAddFunction);
    Register(db, "__datediff", 3, pure, context, DateDiffFunction);
    Register(db, "__getdate", 0, 0, context, GetDateFunction);
    Register(db, "__newid", 0, 0, context, NewIdFunction);
    Register(db, "__object_id", 1, 0, context, ObjectIdFunction);
    Register(db, "__objectproperty", 2, 0, context, ObjectPropertyFunction);
}

} // namespace Digest::Embedded
