#pragma once

#include <QDateTime>
#include <QString>

namespace Digest {

/// Reads a date as the Russian locale writes it: day, month and year separated by ".", the day
/// and month with one or two digits, the year with four. Blanks around it are ignored.
/// \returns false for any other text or a day that the month does not have
bool TextToDate(const QString& text, QDate& date);
/// Reads a time "h:m" or "h:m:s" (one or two digits each, optional ".zzz"), blanks around it
/// ignored. \returns false for any other text or an hour, minute or second out of range
bool TextToTime(const QString& text, QTime& time);
/// Reads a date, a date and a time separated by blanks, or a time alone (on the day the locale
/// counts from, 30.12.1899). \returns false when neither part reads
bool TextToDateTime(const QString& text, QDateTime& dateTime);

/// "dd.mm.yyyy hh:nn:ss".
QString DateTimeToText(const QDateTime& dateTime);

} // namespace Digest
