/*
 * Parses dates written day.month.year and times written hour:minute[:second[.fraction]] with
 * regular expressions, and writes a date-time back in the day-first form. Each reader anchors the
 * shared patterns between optional blanks. It then passes the match and the index of the first
 * capture group to DateOf or TimeOf, which build the value and reject one that is out of range.
 * The output argument is assigned only when the whole read succeeds.
 */
#include "core/DateTimeText.h"

#include <QRegularExpression>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

const QString DatePattern = u"(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})"_s;
const QString TimePattern = u"(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?"_s;

// First is the capture index of the day; the month and year groups follow it, so they are read in
// reverse to fit QDate's year, month, day order.
bool DateOf(const QRegularExpressionMatch& match, int first, QDate& date) {
    const QDate parsed(match.captured(first + 2).toInt(), match.captured(first + 1).toInt(),
                       match.captured(first).toInt());
    if (!parsed.isValid())
        return false;
    date = parsed;
    return true;
}

bool TimeOf(const QRegularExpressionMatch& match, int first, QTime& time) {
    // A fraction of one or two digits is padded on the right, so ".5" gives 500 ms and ".05" gives
    // 50 ms.
    const QString ms = match.captured(first + 3);
    const QTime parsed(match.captured(first).toInt(), match.captured(first + 1).toInt(),
                       match.captured(first + 2).toInt(),
                       ms.isEmpty() ? 0 : ms.leftJustified(3, u'0').toInt());
    if (!parsed.isValid())
        return false;
    time = parsed;
    return true;
}

} // namespace

bool TextToDate(const QString& text, QDate& date) {
    static const QRegularExpression re(u"^\\s*"_s + DatePattern + u"\\s*$"_s);
    const QRegularExpressionMatch match = re.match(text);
    return match.hasMatch() && DateOf(match, 1, date);
}

bool TextToTime(const QString& text, QTime& time) {
    static const QRegularExpression re(u"^\\s*"_s + TimePattern + u"\\s*$"_s);
    const QRegularExpressionMatch match = re.match(text);
    return match.hasMatch() && TimeOf(match, 1, time);
}

bool TextToDateTime(const QString& text, QDateTime& dateTime) {
    static const QRegularExpression re(u"^\\s*"_s + DatePattern + u"(?:\\s+"_s + TimePattern +
                                       u")?\\s*$"_s);
    const QRegularExpressionMatch match = re.match(text);
    if (match.hasMatch()) {
        QDate date;
        QTime time(0, 0);
        if (!DateOf(match, 1, date))
            return false;
        // Group 4 is the first group of TimePattern, after the three date groups; when it did not
        // match, the time stays at midnight.
        if (match.hasCaptured(4) && !TimeOf(match, 4, time))
            return false;
        dateTime = QDateTime(date, time);
        return true;
    }
    // A time alone is tried only after the date pattern failed to match.
    QTime time;
    if (!TextToTime(text, time))
        return false;
    dateTime = QDateTime(QDate(1899, 12, 30), time);
    return true;
}

QString DateTimeToText(const QDateTime& dateTime) {
    return dateTime.toString(u"dd.MM.yyyy HH:mm:ss"_s);
}

} // namespace Digest
