#include "core/QueryText.h"

#include "core/DigestError.h"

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

bool MatchAt(const QString& s, int p, const QString& keyword) {
    for (int i = 0; i < keyword.size(); ++i) {
        if (LowerAscii(At(s, p + i)) != LowerAscii(keyword[i]))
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

// The row limit's place: the first character after " top " and the first non-blank from there.
struct TTopPlace {
    int Top = -1;    ///< position of the blank that opens " top "
    int Digits = -1; ///< first non-blank after it, -1 if none
};

TTopPlace FindTop(const QString& s) {
    TTopPlace place;
    place.Top = FindKeyword(s, u" top "_s, 1);
    if (place.Top < 0)
        return place;
    for (int p = place.Top + 5; p <= s.size(); ++p) {
        if (At(s, p) != u' ') {
            place.Digits = p;
            break;
        }
    }
    return place;
}

// Position just after the row limit's text: a parenthesised expression, or the text up to the
// next blank. Removing exactly this keeps "top (10)" and "top 010" from leaving debris behind.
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
    const qsizetype blank = s.indexOf(u' ', digits - 1);
    return blank < 0 ? length + 1 : static_cast<int>(blank) + 1;
}

// Position after Word when it stands at P (after blanks) as a whole word, else -1.
int WordAt(const QString& s, int p, const QString& word) {
    while (p <= s.size() && At(s, p) == u' ')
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
    const int length = static_cast<int>(s.size());
    const int keyLength = static_cast<int>(keyword.size());
    int depth = 0;
    for (int p = qMax(start, 1); p < length - keyLength - 1; ++p) {
        TrackDepth(s, p, depth);
        if (depth == 0 && MatchAt(s, p, keyword))
            return p;
    }
    return -1;
}

int PosWhere(const QString& s) {
    if (!s.contains(u"where"_s, Qt::CaseInsensitive))
        return -1;
    const int length = static_cast<int>(s.size());
    int depth = 0;
    int state = 0;
    int p = 1;
    while (p < length) {
        TrackDepth(s, p, depth);
        const char16_t c = LowerAscii(At(s, p + 1));
        ++p;
        switch (state) {
        case 0:
            state = c == u'w' ? 2 : 0;
            break;
        case 2:
            state = c == u'h' ? 3 : 0;
            break;
        case 3:
            state = c == u'e' ? 4 : 0;
            break;
        case 4:
            state = c == u'r' ? 5 : 0;
            break;
        case 5:
            state = c == u'e' ? 6 : 0;
            break;
        case 6:
            if (depth == 0)
                return p - 5;
            state = 0;
            break;
        }
    }
    return -1;
}

int GetQueryTop(const QString& s) {
    const TTopPlace place = FindTop(s);
    if (place.Top < 0 || place.Digits < 0)
        return -1;
    const qsizetype blank = s.indexOf(u' ', place.Digits - 1);
    if (blank < 0)
        return -1;
    const int from = place.Top + 5;
    int value = -1;
    if (!ParseInteger(QStringView(s).mid(from - 1, blank - (from - 1)), value))
        return -1;
    return value;
}

QString RemoveTop(const QString& s) {
    const TTopPlace place = FindTop(s);
    if (place.Top < 0)
        return s;
    const QString head = s.left(place.Top - 1);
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
