// SQL functions behind the built-ins of SQL Server 2012–2022 that SQLite lacks: CONCAT_WS, STUFF,
// TRANSLATE, STR, ISNUMERIC, EOMONTH, the …FROMPARTS family and STRING_AGG's ordered form.
#include "embedded/Collation.h"
#include "embedded/FunctionSupport.h"
#include "embedded/Functions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Digest::Embedded {

namespace {

// Reports whether any of the first argc values is SQL NULL. The SQL functions below call it with a
// fixed count, so trailing arguments past that count are not checked.
bool AnyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// __concat(a, b, …): the texts joined, NULL as empty.
void ConcatFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Every argument is appended through ValueText, so numbers enter in their text form and a NULL
    // argument adds nothing.
    QString text;
    for (int i = 0; i < argc; ++i)
        text += ValueText(argv[i]);
    ResultText(ctx, text);
}

// __concat_ws(separator, a, b, …): the texts that are not NULL joined by Separator.
void ConcatWsFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // With no arguments at all there is no separator to read, so the result is NULL rather than an
    // empty string.
    if (argc < 1) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString separator = ValueText(argv[0]);
    QStringList parts;
    // NULL arguments are left out before the join, so no separator doubles up. For example,
    // separator '-' with 'a', NULL, 'b' gives 'a-b'.
    for (int i = 1; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL)
            parts.append(ValueText(argv[i]));
    ResultText(ctx, parts.join(separator));
}

// __stuff(text, start, length, insert): NULL for a start outside the text or a negative length.
void StuffFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Only text, start and length are checked; the insert text is read through ValueText as it is.
    if (AnyNull(3, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = ValueText(argv[0]);
    const qint64 start = sqlite3_value_int64(argv[1]);
    const qint64 length = sqlite3_value_int64(argv[2]);
    // A start equal to the text's size is allowed and replaces from the last character. One past
    // the end gives NULL. For example, start 4 on 'abc' is NULL.
    if (start < 1 || start > text.size() || length < 0) {
        sqlite3_result_null(ctx);
        return;
    }
    const qsizetype from = static_cast<qsizetype>(start - 1);
    // The cut is clamped to what remains after the start, so a length past the end removes the
    // tail. For example, 'abcdef' with start 2, length 3 and insert 'XY' has from 1 and cut 3,
    // giving 'aXYef'; 'abc' with start 2 and length 10 gives 'aZ' for insert 'Z'.
    const qsizetype cut = static_cast<qsizetype>(std::min<qint64>(length, text.size() - from));
    ResultText(ctx, text.left(from) + ValueText(argv[3]) + text.mid(from + cut));
}

// __translate(text, from, to): each character of From replaced by the one at its place in To.
void TranslateFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (AnyNull(3, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString text = ValueText(argv[0]);
    const QString from = ValueText(argv[1]);
    const QString to = ValueText(argv[2]);
    // The mapping is by position, so both lists must have the same length; otherwise the call
    // fails with the error text below instead of returning a value.
    if (from.size() != to.size()) {
        ResultError(ctx, EDataError(QStringLiteral("The second and third arguments of the "
                                                   "TRANSLATE built-in function must contain an "
                                                   "equal number of characters."),
                                    9828, 16));
        return;
    }
    // Each character is looked up once, by its first place in From. Characters written from To are
    // not translated again, so '[]' to '()' turns '2*[3+4]' into '2*(3+4)'.
    for (QChar& c : text) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to[at];
    }
    ResultText(ctx, text);
}

// __str(number, length, decimals): right-aligned in Length, rounded to Decimals; stars when the
// whole part does not fit.
void StrFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (AnyNull(3, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const double number = sqlite3_value_double(argv[0]);
    const qint64 length = sqlite3_value_int64(argv[1]);
    // The decimal count is clamped into 0..16 before use, so a negative count formats as a whole
    // number.
    qint64 decimals = std::clamp<qint64>(sqlite3_value_int64(argv[2]), 0, 16);
    // The length must be in 1..8000; anything else yields NULL instead of padding or stars.
    if (length <= 0 || length > 8000) {
        sqlite3_result_null(ctx);
        return;
    }
    // Rounded half away from zero, as SQL Server rounds.
    auto format = [&](qint64 digits) {
        // Scaling, rounding and unscaling at the same digit count that QString::number then prints
        // keeps that step from rounding a second time.
        const double scale = std::pow(10.0, static_cast<double>(digits));
        return QString::number(std::round(number * scale) / scale, 'f', static_cast<int>(digits));
    };
    QString text = format(decimals);
    // Decimals give way to the length; the whole part never does.
    while (text.size() > length && decimals > 0)
        text = format(--decimals);
    // Once no decimals are left and the text is still too wide, the whole field becomes stars. For
    // example, 123.456 in length 2 is '123' at 0 decimals, so the result is '**'.
    if (text.size() > length)
        text = QString(static_cast<qsizetype>(length), QLatin1Char('*'));
    // Shorter results are padded with spaces on the left up to exactly Length characters.
    ResultText(ctx, text.rightJustified(static_cast<qsizetype>(length), QLatin1Char(' ')));
}

/// True when Text converts to some number type, with ISNUMERIC's documented generosity: a
/// currency symbol, a lone sign or point, thousands separators, "d" for an exponent.
bool LooksNumeric(const QString& value) {
    // Leading and trailing blanks are dropped first, so an all-blank string ends up empty and
    // fails the final test.
    const QString text = value.trimmed();
    qsizetype at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && text[at].isSpace())
            ++at;
    };
    // A currency symbol may stand before or after the sign. The checks at this line and at 133
    // take one symbol on either side, with blanks after each.
    if (at < text.size() && text[at].category() == QChar::Symbol_Currency)
        ++at, skipBlanks();
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ++at, skipBlanks();
    if (at < text.size() && text[at].category() == QChar::Symbol_Currency)
        ++at, skipBlanks();
    bool digits = false;
    // A comma counts only after at least one digit, so ',1' stops here and is rejected, while
    // '1,,2' and '1,' pass.
    while (at < text.size() && (text[at].isDigit() || (text[at] == u',' && digits)))
        digits = digits || text[at].isDigit(), ++at;
    // The point and its fraction digits are optional, and the digits may be absent. That is how a
    // lone '.' reaches the end and counts as numeric.
    if (at < text.size() && text[at] == u'.') {
        ++at;
        while (at < text.size() && text[at].isDigit())
            digits = true, ++at;
    }
    // An exponent letter is taken only after some digit, and its digits may be missing, so '1e' is
    // accepted and 'e5' is not.
    if (digits && at < text.size() &&
        (text[at] == u'e' || text[at] == u'E' || text[at] == u'd' || text[at] == u'D')) {
        ++at;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            ++at;
        while (at < text.size() && text[at].isDigit())
            ++at;
    }
    // The whole trimmed text must be consumed. A lone sign or a lone currency symbol satisfies
    // this, because the digit flag is not required at the end.
    return at == text.size() && !text.isEmpty();
}

// __isnumeric(value)
void IsNumericFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Stored numbers are numeric without looking further, and blobs and NULL never are. Only text
    // goes through the lenient parser.
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
    case SQLITE_BLOB:
        sqlite3_result_int(ctx, 0);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        sqlite3_result_int(ctx, 1);
        return;
    default:
        sqlite3_result_int(ctx, LooksNumeric(ValueText(argv[0])) ? 1 : 0);
        return;
    }
}

// __isdate(text): 1 when the text reads as a datetime in the session's date order.
void IsDateFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Only text values are parsed; stored numbers and NULL give 0.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    TDateTimeParts parts;
    // The date order comes from the session, which is why registration passes 0 instead of
    // PureFunction for this function. Years before 1753 and more than three fraction digits are
    // rejected even when the text parses.
    const bool ok =
        ReadDateTime(ValueText(argv[0]), Context(ctx)->DateOrder, parts) == TDateReadResult::Ok &&
        parts.Year >= 1753 && parts.FractionDigits <= 3;
    sqlite3_result_int(ctx, ok ? 1 : 0);
}

// __quotename(text, quote): the text as a delimited name; NULL past 128 characters or for a
// quote character SQL Server does not take.
void QuoteNameFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (AnyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = ValueText(argv[0]);
    const QString quote = ValueText(argv[1]);
    // The size is counted in UTF-16 units. Quote text longer than one character, and an empty
    // quote, give NULL.
    if (text.size() > 128 || quote.size() != 1) {
        sqlite3_result_null(ctx);
        return;
    }
    QChar open = quote[0];
    QChar close = open;
    // Either bracket of a pair selects the same open and close characters, so ']' quotes as '[…]'.
    // The three plain quote characters open and close with themselves.
    if (open == u'[' || open == u']')
        open = u'[', close = u']';
    else if (open == u'(' || open == u')')
        open = u'(', close = u')';
    else if (open == u'<' || open == u'>')
        open = u'<', close = u'>';
    else if (open == u'{' || open == u'}')
        open = u'{', close = u'}';
    else if (open != u'"' && open != u'\'' && open != u'`') {
        sqlite3_result_null(ctx);
        return;
    }
    QString quoted = text;
    // Only the closing character is doubled inside the name. For example, 'a]b' with '[' becomes
    // '[a]]b]'.
    quoted.replace(close, QString(2, close));
    ResultText(ctx, open + quoted + close);
}

// __eomonth(date, months): the last day of the month Months after Date's, as a date.
void EndOfMonthFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (AnyNull(2, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    TDateTimeParts parts;
    const TDateReadResult read = ValueToDateTime(ctx, argv[0], parts);
    if (read != TDateReadResult::Ok) {
        ResultError(ctx, ServerErrors::DateConversion());
        return;
    }
    // Starting from the first of the month keeps addMonths from clamping the day. For example,
    // 2024-01-31 with 1 month gives 2024-02-01, whose last day is 2024-02-29.
    const QDate first =
        QDate(parts.Year, parts.Month, 1).addMonths(static_cast<int>(sqlite3_value_int64(argv[1])));
    // Results before year 1 or after 9999 raise the date overflow error instead of returning a
    // date.
    if (!first.isValid() || first.year() < 1 || first.year() > 9999) {
        ResultError(ctx, EDataError(QStringLiteral("Adding a value to a 'date' column caused an "
                                                   "overflow."),
                                    517, 16));
        return;
    }
    const QDate last(first.year(), first.month(), first.daysInMonth());
    ResultText(ctx, last.toString(QStringLiteral("yyyy-MM-dd")));
}

/// The kinds of __fromparts: what it builds from which arguments.
enum TPartsKind { DateParts, DateTimeParts, SmallDateTimeParts, TimeParts, DateTime2Parts };

// __fromparts(kind, …): DATEFROMPARTS and its siblings; NULL when an argument is; 289 for
// values that make no date or time.
void FromPartsFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The arguments each kind reads, so a call from outside the engine cannot read past them.
    static const int needed[] = {3, 7, 5, 5, 8};
    // A kind outside 0..4, or an argument count that does not match the kind's entry in needed,
    // fails before any argument past the kind is read.
    const int kindNumber = argc > 0 ? sqlite3_value_int(argv[0]) : -1;
    if (kindNumber < 0 || kindNumber > 4 || argc - 1 != needed[kindNumber]) {
        sqlite3_result_error(ctx, "__fromparts: wrong arguments", -1);
        return;
    }
    const auto kind = static_cast<TPartsKind>(kindNumber);
    // The kind itself is skipped, so AnyNull checks exactly the parts that follow it.
    if (AnyNull(argc - 1, argv + 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Part indexes start after the kind, so at(0) is the first part.
    auto at = [&](int i) { return sqlite3_value_int64(argv[i + 1]); };
    TDateTimeParts p;
    bool ok = true;
    int precision = 7;
    const char* name = "date";
    // Each setter ANDs into ok, so one bad part keeps the whole call failing. The fields are still
    // stored, but they are not used once ok is false.
    auto setTime = [&](qint64 hour, qint64 minute, qint64 second) {
        ok = ok && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
             second < 60;
        p.Hour = static_cast<int>(hour);
        p.Minute = static_cast<int>(minute);
        p.Second = static_cast<int>(second);
    };
    // The fraction is given in Digits places and must be below 10^Digits. It is then scaled to
    // seven places. For example, fraction 5 with 2 digits is 500000 units, which gives 50 in
    // Millisecond and 0 in Fraction.
    auto setFraction = [&](qint64 fraction, qint64 digits) {
        if (digits < 0 || digits > 7) {
            ok = false;
            return;
        }
        qint64 limit = 1;
        for (int i = 0; i < digits; ++i)
            limit *= 10;
        ok = ok && fraction >= 0 && fraction < limit;
        // units counts 10^-7 seconds; 10000 of them make a millisecond, and the remainder goes
        // into Fraction.
        qint64 units = fraction;
        for (qint64 i = digits; i < 7; ++i)
            units *= 10;
        p.Millisecond = static_cast<int>(units / 10000);
        p.Fraction = static_cast<int>(units % 10000);
        precision = static_cast<int>(digits);
    };
    // The year bound is checked before the int casts, and IsValidDate rejects days past the
    // month's end, such as February 30.
    auto setDate = [&](qint64 year, qint64 month, qint64 day) {
        ok = ok && year >= 1 && year <= 9999 &&
             IsValidDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
        p.Year = static_cast<int>(year);
        p.Month = static_cast<int>(month);
        p.Day = static_cast<int>(day);
    };
    switch (kind) {
    case DateParts:
        setDate(at(0), at(1), at(2));
        break;
    case DateTimeParts: // y, m, d, h, mi, s, ms
        name = "datetime";
        setDate(at(0), at(1), at(2));
        setTime(at(3), at(4), at(5));
        // The datetime kind also bounds milliseconds to 0..999 and the year to 1753 or later, on
        // top of the date and time checks.
        ok = ok && at(6) >= 0 && at(6) < 1000 && p.Year >= 1753;
        p.Millisecond = static_cast<int>(at(6));
        break;
    case SmallDateTimeParts: // y, m, d, h, mi
        name = "smalldatetime";
        setDate(at(0), at(1), at(2));
        setTime(at(3), at(4), 0);
        // The smalldatetime kind has its seconds fixed at 0 and its year kept within 1900..2079.
        ok = ok && p.Year >= 1900 && p.Year <= 2079;
        break;
    case TimeParts: // h, mi, s, fractions, precision
        name = "time";
        setTime(at(0), at(1), at(2));
        setFraction(at(3), at(4));
        break;
    case DateTime2Parts: // y, m, d, h, mi, s, fractions, precision
        name = "datetime2";
        setDate(at(0), at(1), at(2));
        setTime(at(3), at(4), at(5));
        setFraction(at(6), at(7));
        break;
    }
    // Every kind reports the same error, naming the type that the kind builds.
    if (!ok) {
        ResultError(ctx, EDataError(QStringLiteral("Cannot construct data type %1, some of the "
                                                   "arguments have values which are not valid.")
                                        .arg(QLatin1StringView(name)),
                                    289, 16));
        return;
    }
    (void)precision;
    if (kind == DateTimeParts) {
        // datetime keeps 1/300 of a second.
        const int ticks = (p.Millisecond * 3 + 5) / 10;
        // Milliseconds are rounded to the nearest tick and back. For example, 2 gives tick 1 and
        // then 3; 5 gives tick 2 and then 7; 999 gives tick 300 and then 1000.
        p.Millisecond = (ticks * 10 + 1) / 3;
        // When rounding reaches 1000, the milliseconds become zero and a second is added through
        // QDateTime, which carries into minutes, hours, days and years.
        if (p.Millisecond >= 1000) {
            p.Millisecond = 0;
            p = FromQDateTime(ToQDateTime(p).addSecs(1));
        }
    }
    // The date kind keeps the first ten characters of the stored form, and the time kind keeps
    // everything from the twelfth character on.
    const QString stored = FormatStored(p);
    if (kind == DateParts)
        ResultText(ctx, stored.left(10));
    else if (kind == TimeParts)
        ResultText(ctx, stored.mid(11));
    else
        ResultText(ctx, stored);
}

// ---- STRING_AGG … WITHIN GROUP (ORDER BY …)
// ------------------------------------------------------

struct TOrderedText {
    // Keys holds one sort key per ORDER BY term, in the order the terms are given.
    std::vector<QVariant> Keys;
    QString Text;
};

// The state lives on the heap behind a pointer in SQLite's aggregate context. It is created on the
// first step and deleted in StringAggFinal.
struct TStringAggState {
    std::vector<TOrderedText> Rows;
    QString Separator;
    // Descending holds one flag per key, read from the first row only.
    QList<bool> Descending;
};

// Returns a negative, zero or positive result. NULL sorts before every value, and two NULLs are
// equal.
int CompareKeys(const QVariant& a, const QVariant& b) {
    // NULLs first, as SQL Server orders them ascending.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    // If either side is text, both are compared as UTF-8 text case-insensitively, so a number
    // against a string compares by its text form.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        const QByteArray x = a.toString().toUtf8();
        const QByteArray y = b.toString().toUtf8();
        return CompareCaseInsensitive(
            reinterpret_cast<const unsigned char*>(x.constData()), static_cast<int>(x.size()),
            reinterpret_cast<const unsigned char*>(y.constData()), static_cast<int>(y.size()));
    }
    // Both keys are numbers here, compared as doubles.
    const double x = a.toDouble();
    const double y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// __string_agg(text, separator, key1, descending1, key2, …)
void StringAggStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The arguments must be the text, the separator and then key and flag pairs, so an odd count
    // or fewer than two is rejected.
    if (argc < 2 || argc % 2 != 0) {
        sqlite3_result_error(ctx, "__string_agg: wrong arguments", -1);
        return;
    }
    // SQLite's aggregate context is zeroed memory: it holds a pointer to the state.
    auto** slot = static_cast<TStringAggState**>(
        sqlite3_aggregate_context(ctx, static_cast<int>(sizeof(TStringAggState*))));
    if (!slot) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // The separator and direction flags are taken only when the state is created, so later rows
    // cannot change them.
    if (!*slot) {
        *slot = new TStringAggState();
        TStringAggState* state = *slot;
        state->Separator = ValueText(argv[1]);
        for (int i = 3; i < argc; i += 2)
            state->Descending.append(sqlite3_value_int(argv[i]) != 0);
    }
    TStringAggState* state = *slot;
    // A NULL text adds no row, but the state is still created. If every row is NULL, the final
    // call sees no rows and returns NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    TOrderedText row;
    row.Text = ValueText(argv[0]);
    // Keys sit at even positions from 2 and flags at the odd positions after them.
    for (int i = 2; i < argc; i += 2) {
        switch (sqlite3_value_type(argv[i])) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            // Integers and floats are both stored as doubles, so mixed numeric keys compare by
            // value.
            row.Keys.emplace_back(sqlite3_value_double(argv[i]));
            break;
        case SQLITE_NULL:
            row.Keys.emplace_back();
            break;
        default:
            row.Keys.emplace_back(ValueText(argv[i]));
            break;
        }
    }
    state->Rows.push_back(std::move(row));
}

void StringAggFinal(sqlite3_context* ctx) {
    auto** slot = static_cast<TStringAggState**>(sqlite3_aggregate_context(ctx, 0));
    if (!slot || !*slot) {
        sqlite3_result_null(ctx);
        return;
    }
    // Ownership moves into the unique_ptr and the slot is cleared, so the state is deleted once
    // even if the final call returns early.
    const std::unique_ptr<TStringAggState> state(*slot);
    *slot = nullptr;
    std::vector<TOrderedText>& rows = state->Rows;
    // A stable sort keeps rows with equal keys in the order they arrived. With no keys, the
    // original order is kept.
    std::stable_sort(rows.begin(), rows.end(), [&](const TOrderedText& a, const TOrderedText& b) {
        for (size_t i = 0; i < a.Keys.size(); ++i) {
            int order = CompareKeys(a.Keys[i], b.Keys[i]);
            // A descending key reverses the comparison, which also moves NULLs to the end.
            // QList::value yields false past the flags' end.
            if (state->Descending.value(static_cast<qsizetype>(i)))
                order = -order;
            if (order != 0)
                return order < 0;
        }
        return false;
    });
    // No rows means no non-NULL text, which gives NULL rather than an empty string.
    if (rows.empty()) {
        sqlite3_result_null(ctx);
    } else {
        QStringList texts;
        for (const TOrderedText& row : rows)
            texts.append(row.Text);
        ResultText(ctx, texts.join(state->Separator));
    }
}

/// Count, mean and sum of squared deviations, updated one value at a time (Welford).
struct TVarianceState {
    qint64 Count = 0;
    double Mean = 0;
    double Squares = 0;
};

// SQLite zeroes the aggregate context on first use, which matches the member defaults, so the
// first value starts from a count of 0. NULL values are skipped.
void VarianceStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* state =
        static_cast<TVarianceState*>(sqlite3_aggregate_context(ctx, sizeof(TVarianceState)));
    if (!state || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const double value = sqlite3_value_double(argv[0]);
    // This is Welford's update. For example, 2 then 4 gives mean 2 and squares 0 after the first
    // value, then delta 2, mean 3 and squares 0 + 2 × (4 − 3) = 2.
    ++state->Count;
    const double delta = value - state->Mean;
    state->Mean += delta / static_cast<double>(state->Count);
    state->Squares += delta * (value - state->Mean);
}

/// __stdev, __stdevp, __var, __varp: the sample or population figure.
template <bool Root, bool Population>
void VarianceFinal(sqlite3_context* ctx) {
    // A size of 0 returns no memory when no step ever ran, so state is null and the count is taken
    // as 0.
    auto* state = static_cast<TVarianceState*>(sqlite3_aggregate_context(ctx, 0));
    const qint64 count = state ? state->Count : 0;
    // The sample figure divides by count − 1 and the population figure by count. With 2 and 4,
    // that is 2/1 = 2 for the sample and 2/2 = 1 for the population.
    const qint64 divisor = Population ? count : count - 1;
    // The sample figures need at least two values and the population figures at least one;
    // otherwise the result is NULL.
    if (divisor <= 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // The clamp keeps a tiny negative from floating-point error away from std::sqrt.
    const double variance = std::max(0.0, state->Squares / static_cast<double>(divisor));
    sqlite3_result_double(ctx, Root ? std::sqrt(variance) : variance);
}

// __split(text, separator): STRING_SPLIT's pieces as a JSON array for json_each; none for NULL.
void SplitFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL text yields NULL, so json_each has no rows to return.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString separator = ValueText(argv[1]);
    // The separator must be exactly one character. A NULL or longer separator raises the parameter
    // error.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || separator.size() != 1) {
        ResultError(ctx, EDataError(QStringLiteral("Procedure expects parameter 'separator' of "
                                                   "type 'nchar(1)/nvarchar(1)'."),
                                    214, 16));
        return;
    }
    QJsonArray pieces;
    // Empty pieces are kept, so 'a,,b' split on ',' gives ["a","","b"].
    for (const QString& piece : ValueText(argv[0]).split(separator[0]))
        pieces.append(piece);
    const QByteArray json = QJsonDocument(pieces).toJson(QJsonDocument::Compact);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since json is freed when the function returns.
    sqlite3_result_text(ctx, json.constData(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
}

} // namespace

// Arity -1 marks the variadic functions, which check their own argument counts. Aggregates go
// straight to sqlite3_create_function_v2, and a failed registration throws with SQLite's message.
void RegisterBuiltinFunctions(sqlite3* db, TSessionContext* context) {
    Register(db, "__concat", -1, PureFunction, context, ConcatFunction);
    Register(db, "__split", 2, PureFunction, context, SplitFunction);
    Register(db, "__concat_ws", -1, PureFunction, context, ConcatWsFunction);
    Register(db, "__stuff", 4, PureFunction, context, StuffFunction);
    Register(db, "__translate", 3, PureFunction, context, TranslateFunction);
    Register(db, "__str", 3, PureFunction, context, StrFunction);
    Register(db, "__isnumeric", 1, PureFunction, context, IsNumericFunction);
    Register(db, "__eomonth", 2, PureFunction, context, EndOfMonthFunction);
    // The flags are 0 here rather than PureFunction, because the function reads the session's date
    // order.
    Register(db, "__isdate", 1, 0, context, IsDateFunction);
    Register(db, "__quotename", 2, PureFunction, context, QuoteNameFunction);
    Register(db, "__fromparts", -1, PureFunction, context, FromPartsFunction);
    // All four statistics share VarianceStep and differ only in the final function's template
    // arguments for square root and divisor.
    const std::pair<const char*, void (*)(sqlite3_context*)> variances[] = {
        {"__stdev", VarianceFinal<true, false>},
        {"__stdevp", VarianceFinal<true, true>},
        {"__var", VarianceFinal<false, false>},
        {"__varp", VarianceFinal<false, true>},
    };
    for (const auto& [name, final] : variances)
        if (sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | PureFunction, context, nullptr,
                                       VarianceStep, final, nullptr) != SQLITE_OK)
            throw ServerErrors::Storage(QString::fromUtf8(sqlite3_errmsg(db)));
    if (sqlite3_create_function_v2(db, "__string_agg", -1, SQLITE_UTF8 | PureFunction, context,
                                   nullptr, StringAggStep, StringAggFinal, nullptr) != SQLITE_OK)
        throw ServerErrors::Storage(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace Digest::Embedded
