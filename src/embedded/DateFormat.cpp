/*
 * Parses the date-time texts SQL Server accepts into TDateTimeParts, and writes and reads the
 * fixed stored text form. ReadDateTime tries three readings in turn: a named-month date, a time
 * alone, then up to three numbers arranged by a TDateOrder. All three share ReadInt, ReadTime and
 * ExpandYear, and any time of day goes into the same parts. FormatStored and ReadStored are a
 * round trip over the "yyyy-mm-dd hh:mm:ss.zzz" form plus up to four 100-ns digits. DaysFrom1900
 * and DateFrom1900 convert between a date and a day count from 1 January 1900.
 */
#include "embedded/DateFormat.h"

#include <QDate>
#include <array>
#include <vector>

namespace Digest::Embedded {

namespace {

/// The text split into numbers and words, with the separators remembered.
struct TDatePieces {
    // The value and digit count of up to three numbers. The count matters because a four-digit
    // first number forces year-month-day, and a year's width decides ExpandYear.
    std::array<int, 3> Numbers{};
    std::array<int, 3> Digits{};
    int Count = 0;
};

// Reads ASCII digits only; the < 0x80 test excludes other scripts' digits that isDigit accepts.
// Pos ends after the last digit read. Returns false when there is no digit. For "12:30" from 0,
// value is 12, digits is 2, and pos stops at ':'.
bool ReadInt(QStringView text, qsizetype& pos, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 0x80) {
        value = value * 10 + (text[pos].unicode() - '0');
        ++digits;
        ++pos;
        // Stopping at ten digits keeps value within 999,999,999, below int's limit.
        if (digits > 9)
            return false;
    }
    return digits > 0;
}

void SkipBlanks(QStringView text, qsizetype& pos) {
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
}

/// hh:mm[:ss[.fff]] [AM|PM] from Pos to the end.
bool ReadTime(QStringView text, qsizetype& pos, TDateTimeParts& parts) {
    int value = 0;
    int digits = 0;
    // The hour has one or two digits and must be followed by ':' and minutes; seconds are
    // optional.
    if (!ReadInt(text, pos, value, digits) || digits > 2)
        return false;
    parts.Hour = value;
    if (pos >= text.size() || text[pos] != QLatin1Char(':'))
        return false;
    ++pos;
    if (!ReadInt(text, pos, value, digits) || digits > 2)
        return false;
    parts.Minute = value;
    if (pos < text.size() && text[pos] == QLatin1Char(':')) {
        ++pos;
        if (!ReadInt(text, pos, value, digits) || digits > 2)
            return false;
        parts.Second = value;
        // A fraction may follow '.' or ':', so "10:00:00:5" reads like "10:00:00.5".
        if (pos < text.size() && (text[pos] == QLatin1Char('.') || text[pos] == QLatin1Char(':'))) {
            ++pos;
            const qsizetype start = pos;
            if (!ReadInt(text, pos, value, digits))
                return false;
            // .5 is 500 ms; .1234567 is 123 ms and 4567 units of 100 ns.
            QStringView fraction = text.mid(start, pos - start);
            if (fraction.size() > 7)
                return false;
            // The fraction is padded to seven digits. ".5" gives 5000000, that is Millisecond 500
            // and Fraction 0. ".12" gives 1200000, that is Millisecond 120 and Fraction 0.
            int units = 0;
            for (int i = 0; i < 7; ++i)
                units = units * 10 + (i < fraction.size() ? fraction[i].unicode() - '0' : 0);
            parts.Millisecond = units / 10000;
            parts.Fraction = units % 10000;
            parts.FractionDigits = static_cast<int>(fraction.size());
        }
    }
    SkipBlanks(text, pos);
    // This reduces to pos < size. At the last character, mid yields one character, which matches
    // neither AM nor PM.
    if (pos + 1 < text.size() + 1 && pos < text.size()) {
        QStringView rest = text.mid(pos, 2);
        if (rest.compare(QLatin1StringView("AM"), Qt::CaseInsensitive) == 0 ||
            rest.compare(QLatin1StringView("PM"), Qt::CaseInsensitive) == 0) {
            // With AM/PM the hour must be 1 to 12. Then 12AM becomes 0, 1PM becomes 13, and 12PM
            // stays 12.
            if (parts.Hour > 12 || parts.Hour == 0)
                return false;
            const bool pm = rest[0].toUpper() == QLatin1Char('P');
            if (pm && parts.Hour < 12)
                parts.Hour += 12;
            if (!pm && parts.Hour == 12)
                parts.Hour = 0;
            pos += 2;
        }
    }
    // Pos may stop before the end of the text; each caller checks what remains.
    return parts.Hour < 24 && parts.Minute < 60 && parts.Second < 60;
}

// Two-digit years 0 to 49 become 2000 to 2049, and 50 to 99 become 1950 to 1999. Three or more
// digits are kept as written, so "096" stays year 96.
int ExpandYear(int year, int digits) {
    if (digits <= 2)
        return year < 50 ? 2000 + year : 1900 + year; // two-digit year cutoff 2049
    return year;
}

} // namespace

std::optional<TDateOrder> DateOrderFromName(const QString& name) {
    static const std::array<std::pair<const char*, TDateOrder>, 6> names = {{
        {"mdy", TDateOrder::MDY},
        {"dmy", TDateOrder::DMY},
        {"ymd", TDateOrder::YMD},
        {"ydm", TDateOrder::YDM},
        {"myd", TDateOrder::MYD},
        {"dym", TDateOrder::DYM},
    }};
    for (const auto& [text, order] : names)
        if (name.compare(QLatin1StringView(text), Qt::CaseInsensitive) == 0)
            return order;
    return std::nullopt;
}

bool IsValidDate(int year, int month, int day) {
    return QDate::isValid(year, month, day);
}

namespace {

/// A date with its month named in English, "Jul 4 1996", "July 4, 1996 10:00AM",
/// "4 Jul 1996", "Jul 1996", as SQL Server reads it whatever the date order; nothing when the
/// text names no month.
std::optional<TDateReadResult> ReadNamedMonthDate(QStringView text, TDateTimeParts& parts) {
    // A word is taken as a month when it has three or more letters and begins an English month
    // name: "Jul", "July" and "sept" all match.
    static const char* const names[] = {"january",   "february", "march",    "april",
                                        "may",       "june",     "july",     "august",
                                        "september", "october",  "november", "december"};
    qsizetype pos = 0;
    int month = 0;
    std::vector<std::pair<int, int>> numbers; // value and digits, in order
    for (;;) {
        while (pos < text.size() && (text[pos].isSpace() || text[pos] == u',' ||
                                     text[pos] == u'-' || text[pos] == u'/' || text[pos] == u'.'))
            ++pos;
        if (pos >= text.size())
            break;
        if (text[pos].isLetter()) {
            const qsizetype start = pos;
            while (pos < text.size() && text[pos].isLetter())
                ++pos;
            const QString word = text.mid(start, pos - start).toString().toLower();
            int found = 0;
            for (int i = 0; i < 12 && word.size() >= 3; ++i)
                if (QLatin1StringView(names[i]).startsWith(word))
                    found = i + 1;
            // Returning nothing hands the text back to ReadDateTime. This happens for the 'T' of
            // "1996-07-04T10:00" (one letter, no month) or for a second month word.
            if (!found || month)
                return std::nullopt;
            month = found;
            continue;
        }
        qsizetype probe = pos;
        int value = 0;
        int digits = 0;
        if (!ReadInt(text, probe, value, digits))
            return std::nullopt;
        // A number followed by ':' starts the time of day; pos still points at it, so ReadTime
        // reads it.
        if (probe < text.size() && text[probe] == u':')
            break; // the time of day
        numbers.emplace_back(value, digits);
        pos = probe;
    }
    if (!month)
        return std::nullopt;
    // Once a month has been seen, every later failure is NotADate rather than nothing, so the
    // numeric reading is not tried.
    if (pos < text.size() && !ReadTime(text, pos, parts))
        return TDateReadResult::NotADate;
    SkipBlanks(text, pos);
    if (pos != text.size())
        return TDateReadResult::NotADate;
    int day = 1;
    std::pair<int, int> year;
    // "Jul 4 1996" gives day 4 and year 1996. "1996 Jul 4" is read year first. "Jul 1996" gives 1
    // July 1996. A lone two-digit number is refused.
    if (numbers.size() == 2) {
        // dd … yyyy, or yyyy … dd when the first has four digits.
        const bool yearFirst = numbers[0].second == 4;
        day = numbers[yearFirst ? 1 : 0].first;
        year = numbers[yearFirst ? 0 : 1];
    } else if (numbers.size() == 1 && numbers[0].second == 4) {
        year = numbers[0];
    } else {
        return TDateReadResult::NotADate;
    }
    const int fullYear = ExpandYear(year.first, year.second);
    if (day < 1 || day > 31)
        return TDateReadResult::NotADate;
    // Named-month dates must fall in 1753 to 9999. A date like 31 Feb is OutOfRange, not NotADate.
    if (!IsValidDate(fullYear, month, day) || fullYear < 1753 || fullYear > 9999)
        return TDateReadResult::OutOfRange;
    parts.Year = fullYear;
    parts.Month = month;
    parts.Day = day;
    return TDateReadResult::Ok;
}

} // namespace

TDateReadResult ReadDateTime(QStringView text, TDateOrder order, TDateTimeParts& parts) {
    // Parts are reset first, so an empty or blank text returns Ok with 1 January 1900 at midnight.
    parts = TDateTimeParts();
    qsizetype pos = 0;
    SkipBlanks(text, pos);
    if (pos == text.size())
        return TDateReadResult::Ok;
    if (const std::optional<TDateReadResult> named = ReadNamedMonthDate(text.mid(pos), parts))
        return *named;
    // A time alone.
    {
        // A first number followed by ':' means the text is a time alone; the date keeps its 1
        // January 1900 default.
        qsizetype probe = pos;
        int value = 0;
        int digits = 0;
        if (ReadInt(text, probe, value, digits) && probe < text.size() &&
            text[probe] == QLatin1Char(':')) {
            if (!ReadTime(text, pos, parts))
                return TDateReadResult::NotADate;
            SkipBlanks(text, pos);
            return pos == text.size() ? TDateReadResult::Ok : TDateReadResult::NotADate;
        }
    }
    TDatePieces pieces;
    QChar separator;
    // Reads up to three numbers joined by a single kind of separator. "1996-07-04" reads,
    // "1996-07/04" is NotADate, and a blank or 'T' ends the date.
    for (;;) {
        int value = 0;
        int digits = 0;
        if (!ReadInt(text, pos, value, digits))
            return TDateReadResult::NotADate;
        pieces.Numbers[static_cast<size_t>(pieces.Count)] = value;
        pieces.Digits[static_cast<size_t>(pieces.Count)] = digits;
        ++pieces.Count;
        if (pieces.Count == 3 || pos >= text.size())
            break;
        const QChar c = text[pos];
        if (c != QLatin1Char('.') && c != QLatin1Char('/') && c != QLatin1Char('-'))
            break;
        if (!separator.isNull() && c != separator)
            return TDateReadResult::NotADate;
        separator = c;
        ++pos;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    // A single number must have 8 digits ("19960704") or 6 ("960704", whose 96 becomes 1996). Two
    // numbers fall to the final else as NotADate.
    if (pieces.Count == 1) {
        if (pieces.Digits[0] != 8 && pieces.Digits[0] != 6)
            return TDateReadResult::NotADate;
        const int n = pieces.Numbers[0];
        if (pieces.Digits[0] == 8) {
            year = n / 10000;
        } else {
            year = ExpandYear(n / 10000, 2);
        }
        month = n / 100 % 100;
        day = n % 100;
    } else if (pieces.Count == 3) {
        const auto& p = pieces.Numbers;
        // A leading four-digit number always gives year-month-day; otherwise Order places the
        // pieces. For "04/07/96" under DMY the result is day 4, month 7, year 1996.
        if (pieces.Digits[0] == 4) {
            year = p[0];
            month = p[1];
            day = p[2];
        } else {
            int y = 0;
            switch (order) {
            case TDateOrder::MDY:
                month = p[0], day = p[1], y = 2;
                break;
            case TDateOrder::DMY:
                day = p[0], month = p[1], y = 2;
                break;
            case TDateOrder::YMD:
                y = 0, month = p[1], day = p[2];
                break;
            case TDateOrder::YDM:
                y = 0, day = p[1], month = p[2];
                break;
            case TDateOrder::MYD:
                month = p[0], y = 1, day = p[2];
                break;
            case TDateOrder::DYM:
                day = p[0], y = 1, month = p[2];
                break;
            }
            // The year is expanded by its own digit count, so "04/07/0096" keeps year 96.
            year = ExpandYear(p[static_cast<size_t>(y)], pieces.Digits[static_cast<size_t>(y)]);
        }
    } else {
        return TDateReadResult::NotADate;
    }
    // ISO 8601: yyyy-mm-ddThh:mm:ss
    if (pos < text.size() && (text[pos] == QLatin1Char('T') || text[pos] == QLatin1Char('t')))
        ++pos;
    SkipBlanks(text, pos);
    if (pos < text.size() && !ReadTime(text, pos, parts))
        return TDateReadResult::NotADate;
    SkipBlanks(text, pos);
    if (pos != text.size())
        return TDateReadResult::NotADate;
    // Out-of-range month or day numbers are NotADate. A well-formed but impossible date such as
    // 2023-02-30 is OutOfRange.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return TDateReadResult::NotADate;
    if (!IsValidDate(year, month, day))
        return TDateReadResult::OutOfRange;
    if (year < 1 || year > 9999)
        return TDateReadResult::OutOfRange;
    parts.Year = year;
    parts.Month = month;
    parts.Day = day;
    return TDateReadResult::Ok;
}

// Writes 23 fixed characters, then appends Fraction as four digits with trailing zeros dropped.
// Fraction 4500 after ".123" gives ".12345". Year-first ordering lets the text sort as time does.
QString FormatStored(const TDateTimeParts& p) {
    char buffer[32];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year,
                               p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond);
    if (p.Fraction > 0 && p.Fraction < 10000) {
        length +=
            std::snprintf(buffer + length, sizeof buffer - size_t(length), "%04d", p.Fraction);
        // Fraction is non-zero here, so the trimming stops inside the four appended digits.
        while (buffer[length - 1] == '0')
            --length;
    }
    return QString::fromLatin1(buffer, length);
}

// Needs "yyyy-mm-dd" at least. The time is read only from 19 characters on, milliseconds from 23
// with a '.', and up to four more digits as Fraction. Range is not checked here; the caller
// validates.
bool ReadStored(const char* text, int length, TDateTimeParts& parts) {
    auto digits = [&](int at, int count, int& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text[at + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    // The length check comes before indexing text[4] and text[7].
    if (length < 10 || text[4] != '-' || text[7] != '-')
        return false;
    parts = TDateTimeParts();
    if (!digits(0, 4, parts.Year) || !digits(5, 2, parts.Month) || !digits(8, 2, parts.Day))
        return false;
    if (length >= 19) {
        if (text[10] != ' ' || text[13] != ':' || text[16] != ':')
            return false;
        if (!digits(11, 2, parts.Hour) || !digits(14, 2, parts.Minute) ||
            !digits(17, 2, parts.Second))
            return false;
        if (length >= 23 && text[19] == '.' && !digits(20, 3, parts.Millisecond))
            return false;
        if (length > 23) {
            if (length > 27 || !digits(23, length - 23, parts.Fraction))
                return false;
            // Rescales trailing digits that FormatStored trimmed. "45" at length 25 is multiplied
            // by 100 twice, giving Fraction 4500.
            for (int i = length; i < 27; ++i)
                parts.Fraction *= 10;
        }
    }
    return true;
}

// Negative for dates before 1900; for example, 31 December 1899 gives -1 and 2 January 1900 gives
// 1.
qint64 DaysFrom1900(const TDateTimeParts& parts) {
    return QDate(1900, 1, 1).daysTo(QDate(parts.Year, parts.Month, parts.Day));
}

// The inverse of DaysFrom1900; the time fields stay at midnight.
TDateTimeParts DateFrom1900(qint64 days) {
    const QDate date = QDate(1900, 1, 1).addDays(days);
    TDateTimeParts parts;
    parts.Year = date.year();
    parts.Month = date.month();
    parts.Day = date.day();
    return parts;
}

} // namespace Digest::Embedded
