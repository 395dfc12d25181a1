#include "core/QueryText.h"

#include "core/DigestError.h"
#include "data/SqlScanner.h"

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// 1-based character access, as every position here is 1-based.
QChar At(const QString& s, int p) {
    return s[p - 1];
}

char16_t LowerAscii(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + (u'a' - u'A')) : u;
}

// A blank of the keyword stands for any white space: base queries are written over several lines.
bool MatchAt(const QString& s, int p, const QString& keyword) {
    for (int i = 0; i < keyword.size(); ++i) {
        const QChar c = At(s, p + i);
        if (keyword[i] == u' ' ? !c.isSpace() : LowerAscii(c) != LowerAscii(keyword[i]))
            return false;
    }
    return true;
}

[[noreturn]] void ParseError(const QString& s) {
    throw EDigestError(u"Ошибка при разборе SQL строки: "_s + s);
}

// Keeps the parenthesis depth of a walk; an unmatched ")" is a parse error.
void TrackDepth(const QString& s, int p, int& depth) {
    const QChar c = At(s, p);
    if (c == u'(') {
        ++depth;
    } else if (c == u')') {
        if (depth == 0)
            ParseError(s);
        --depth;
    }
}

bool IsSeparator(QChar c) {
    return c == u'\t' || c == u' ' || c == u',';
}

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

// Keyword stands at P as a whole word: a keyword that begins or ends with a letter is not the
// part of a longer name (DateFrom, OptionCode, Nowhere).
bool WholeWordAt(const QString& s, int p, const QString& keyword) {
    if (!MatchAt(s, p, keyword))
        return false;
    if (IsWordChar(keyword.front()) && p > 1 && IsWordChar(At(s, p - 1)))
        return false;
    const int after = p + static_cast<int>(keyword.size());
    return !(IsWordChar(keyword.back()) && after <= s.size() && IsWordChar(At(s, after)));
}

// First position P >= Start with P < Limit where Matches(P) holds, outside parentheses and
// outside quoted texts, bracketed names and comments (the lexical rule of the parameter parser);
// -1 if none. The parenthesis depth is counted from Start.
template <typename Matches>
int FindOutsideLiterals(const QString& s, int start, int limit, Matches matches) {
    int depth = 0;
    for (qsizetype i = 0; i < s.size() && i + 1 < limit;) {
        const TSqlSpan span = SqlSpanAt(s, i);
        const int p = static_cast<int>(i) + 1;
        i = span.End;
        if (span.Kind != TSqlSpanKind::Code || p < start)
            continue;
        TrackDepth(s, p, depth);
        if (depth == 0 && matches(p))
            return p;
    }
    return -1;
}

// Blanks and control characters trimmed from both ends.
QString TrimControls(const QString& s) {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s[first].unicode() <= u' ')
        ++first;
    while (last > first && s[last - 1].unicode() <= u' ')
        --last;
    return s.mid(first, last - first);
}

// A decimal integer with optional leading blanks and sign; false for anything else.
bool ParseInteger(QStringView text, int& value) {
    while (!text.isEmpty() && text.front() == u' ')
        text = text.mid(1);
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return false;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return false;
    }
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// The row limit's place: the white space before "top" and the first non-blank after it.
struct TTopPlace {
    int Top = -1;    ///< position of the white space that opens the limit
    int Digits = -1; ///< first character of the limit's text, -1 if none
};

TTopPlace FindTop(const QString& s) {
    TTopPlace place;
    const int length = static_cast<int>(s.size());
    place.Top = FindOutsideLiterals(s, 1, length - 6, [&s](int p) {
        return At(s, p).isSpace() && MatchAt(s, p + 1, u"top"_s) && At(s, p + 4).isSpace();
    });
    if (place.Top < 0)
        return place;
    for (int p = place.Top + 5; p <= length; ++p) {
        if (!At(s, p).isSpace()) {
            place.Digits = p;
            break;
        }
    }
    return place;
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Position just after the row limit's text: its digits, a parenthesised expression, or anything
// else up to the next white space. Removing exactly this keeps "top (10)", "top 010" and a limit
// followed by a line break from leaving debris behind or taking the select list with them.
int EndOfTop(const QString& s, int digits) {
    const int length = static_cast<int>(s.size());
    if (At(s, digits) == u'(') {
        int depth = 0;
        for (int p = digits; p <= length; ++p) {
            if (At(s, p) == u'(')
                ++depth;
            else if (At(s, p) == u')' && --depth == 0)
                return p + 1;
        }
        return length + 1;
    }
    int p = digits;
    if (IsDigit(At(s, p))) {
        while (p <= length && IsDigit(At(s, p)))
            ++p;
        return p;
    }
    while (p <= length && !At(s, p).isSpace())
        ++p;
    return p;
}

// Position after Word when it stands at P (after blanks) as a whole word, else -1.
int WordAt(const QString& s, int p, const QString& word) {
    while (p <= s.size() && At(s, p).isSpace())
        ++p;
    if (p + word.size() - 1 > s.size() || !MatchAt(s, p, word))
        return -1;
    const int after = p + static_cast<int>(word.size());
    if (after <= s.size() && IsWordChar(At(s, after)))
        return -1;
    return after;
}

} // namespace

QString NormalizeSpaces(const QString& s) {
    QString result;
    result.reserve(s.size());
    for (QChar c : s) {
        if (c == u'\t')
            c = u' ';
        if (c == u' ' && result.endsWith(u' '))
            continue;
        result.append(c);
    }
    return result;
}

int FindKeyword(const QString& s, const QString& keyword, int start) {
    // The keyword only has to fit: "order by X" ends in a one-letter column.
    const int limit = static_cast<int>(s.size() - keyword.size()) + 2;
    return FindOutsideLiterals(s, qMax(start, 1), limit,
                               [&](int p) { return WholeWordAt(s, p, keyword); });
}

int PosWhere(const QString& s) {
    if (!s.contains(u"where"_s, Qt::CaseInsensitive))
        return -1;
    // One character after the word is enough; the first character of the text is never a where.
    const int limit = static_cast<int>(s.size()) - 4;
    return FindOutsideLiterals(s, 2, limit, [&s](int p) { return WholeWordAt(s, p, u"where"_s); });
}

int GetQueryTop(const QString& s) {
    const TTopPlace place = FindTop(s);
    if (place.Top < 0 || place.Digits < 0 || !IsDigit(At(s, place.Digits)))
        return -1;
    const int end = EndOfTop(s, place.Digits);
    // Something must follow the limit, and it must not continue the number (top 10.5, top 1e3).
    if (end > s.size() || IsWordChar(At(s, end)) || At(s, end) == u'.')
        return -1;
    int value = -1;
    if (!ParseInteger(QStringView(s).mid(place.Digits - 1, end - place.Digits), value))
        return -1;
    return value;
}

QString RemoveTop(const QString& s) {
    const TTopPlace place = FindTop(s);
    if (place.Top < 0)
        return s;
    // The white space before "top" goes with it; the white space after the limit stays.
    int headEnd = place.Top - 1;
    while (headEnd > 0 && At(s, headEnd).isSpace())
        --headEnd;
    const QString head = s.left(headEnd);
    if (place.Digits < 0)
        return head;
    return head + s.mid(EndOfTop(s, place.Digits) - 1);
}

bool HasDistinct(const QString& s) {
    return s.toLower().contains(u" distinct"_s);
}

bool HasAll(const QString& s) {
    return s.toLower().contains(u" all"_s);
}

QString SetQueryTop(const QString& s, int n) {
    const QString r = TrimControls(RemoveTop(s));
    const int select = FindKeyword(r, u"select"_s, 1);
    if (n <= 0 || select < 0)
        return r;
    const QString prefix = r.left(select - 1);

    // Only a distinct or all that follows this select belongs before the limit; the same words
    // elsewhere (a sub-query, a column named Allowance) must stay where they are.
    QString head = u"select top "_s;
    int rest = select + 6;
    if (const int after = WordAt(r, rest, u"distinct"_s); after > 0) {
        head = u"select distinct top "_s;
        rest = after;
    } else if (const int afterAll = WordAt(r, rest, u"all"_s); afterAll > 0) {
        head = u"select all top "_s;
        rest = afterAll;
    }
    return prefix + u' ' + head + QString::number(n) + u' ' + r.mid(rest - 1);
}

TQueryParts SplitBaseQuery(const QString& baseQuery) {
    QString s = NormalizeSpaces(baseQuery);
    const int groupBy = FindKeyword(s, u"group by "_s, 1);
    const int orderBy = FindKeyword(s, u"order by "_s, 1);
    const int option = FindKeyword(s, u"option"_s, 1);
    if (orderBy != -1 && orderBy < groupBy)
        throw EDigestError(
            u"Ошибка при разборе запроса. Возможно ошибка в запросе. Обратитесь к разработчику."_s);

    // Each tail runs from its keyword to the end of what is left.
    const auto cut = [&s](int position) {
        if (position < 1 || position > s.size())
            return QString();
        QString tail = s.mid(position - 1);
        s.truncate(position - 1);
        return tail;
    };
    TQueryParts parts;
    parts.OptionPart = cut(option);
    parts.OrderByPart = cut(orderBy);
    parts.GroupByPart = cut(groupBy);
    parts.SelectPart = s;
    return parts;
}

QString QualifyFieldName(const QString& s, const QString& fieldName) {
    const TNameSuffix name = SplitNameSuffix(fieldName);
    const QString key = u'.' + name.Base;
    int found = -1;
    int count = 0;
    for (int p = 1;;) {
        const int at = FindKeyword(s, key, p);
        if (at < 0)
            return fieldName;
        if (IsSeparator(At(s, at + static_cast<int>(key.size())))) {
            if (++count == name.Number + 1) {
                found = at;
                break;
            }
            p = at + 1;
        } else {
            p = at + 2;
        }
    }
    const int from = FindKeyword(s, u"from "_s, 1);
    if (from < 0 || found > from)
        return fieldName;
    int start = found - 1;
    while (start >= 1 && !IsSeparator(At(s, start)))
        --start;
    return s.mid(start, found - start) + name.Base;
}

TNameSuffix SplitNameSuffix(const QString& name) {
    const qsizetype underscore = name.indexOf(u'_');
    if (underscore < 0)
        return {name, 0};
    const QStringView digits = QStringView(name).mid(underscore + 1);
    if (digits.isEmpty())
        return {name, 0};
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return {name, 0};
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    if (!ok)
        return {name, 0};
    return {name.left(underscore), number};
}

TRangeText SplitRange(const QString& s) {
    int width = 0;
    switch (s.size()) {
    case 22:
        width = 9;
        break;
    case 26:
        width = 11;
        break;
    case 44:
        width = 20;
        break;
    default:
        return {};
    }
    return {s.mid(1, width), s.mid(width + 5, width), true};
}

int IndexOfText(const QStringList& list, const QString& s) {
    return static_cast<int>(list.indexOf(s));
}

} // namespace Digest
