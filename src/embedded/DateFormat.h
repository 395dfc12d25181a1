#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace Digest::Embedded {

/// The order of day, month and year in date texts: SQL Server's "set dateformat".
enum class TDateOrder { MDY, DMY, YMD, YDM, MYD, DYM };

/// A date and time of day as SQL Server's datetime holds it.
struct TDateTimeParts {
    int Year = 1900;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    int Fraction = 0;       ///< 100-ns units past the millisecond (0…9999): datetime2 and time
    int FractionDigits = 0; ///< digits of the second's fraction as a text wrote them
};

/// The order named by a "set dateformat" value ("dmy", …), if it names one.
std::optional<TDateOrder> DateOrderFromName(const QString& name);

enum class TDateReadResult { Ok, NotADate, OutOfRange };

/// Reads Text as SQL Server reads a character string converted to datetime: numeric dates with
/// ".", "/" or "-" in Order (a leading four-digit year is always year-month-day), "yyyymmdd",
/// ISO 8601 with "T", an optional time "hh:mm[:ss[.fff]]" with AM/PM, blanks around; a time
/// alone is on 1 January 1900, and an empty text is 1 January 1900.
TDateReadResult ReadDateTime(QStringView text, TDateOrder order, TDateTimeParts& parts);

/// "yyyy-mm-dd hh:mm:ss.zzz", then the 100-ns digits of datetime2 and time without their
/// trailing zeros: the stored form, which sorts and compares as text.
QString FormatStored(const TDateTimeParts& parts);
/// Reads the stored form back (fast path for fetching rows). False when Text is not in it.
bool ReadStored(const char* text, int length, TDateTimeParts& parts);

/// Days since 1 January 1900 to Parts' date, and back.
qint64 DaysFrom1900(const TDateTimeParts& parts);
TDateTimeParts DateFrom1900(qint64 days);
bool IsValidDate(int year, int month, int day);

} // namespace Digest::Embedded
