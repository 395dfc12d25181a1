#include "core/SqlLiterals.h"

#include "core/FieldInfo.h"
#include "data/SqlScanner.h"

#include <QRegularExpression>
#include <QSet>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// A plain decimal number: sign, digits, at most one point (after the comma became a point),
// an optional exponent. Nothing else may reach a statement unquoted.
bool IsPlainNumber(const QString& text, bool allowFraction) {
    static const QRegularExpression integer(u"^[+-]?[0-9]+$"_s);
    static const QRegularExpression real(
        u"^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"_s);
    return (allowFraction ? real : integer).match(text.trimmed()).hasMatch();
}

// The reserved keywords of SQL Server: as names they must be bracketed.
const QSet<QString>& ReservedWords() {
    static const QSet<QString> words = [] {
        const QString list =
            u"add all alter and any as asc authorization backup begin between break browse "
            u"bulk by cascade case check checkpoint close clustered coalesce collate column "
            u"commit compute constraint contains containstable continue convert create cross "
            u"current current_date current_time current_timestamp current_user cursor database "
            u"dbcc deallocate declare default delete deny desc disk distinct distributed "
            u"double drop dump else end errlvl escape except exec execute exists exit external "
            u"fetch file fillfactor for foreign freetext freetexttable from full function goto "
            u"grant group having holdlock identity identity_insert identitycol if in index "
            u"inner insert intersect into is join key kill left like lineno load merge "
            u"national nocheck nonclustered not null nullif of off offsets on open "
            u"opendatasource openquery openrowset openxml option or order outer over percent "
            u"pivot plan precision primary print proc procedure public raiserror read readtext "
            u"reconfigure references replication restore restrict return revert revoke right "
            u"rollback rowcount rowguidcol rule save schema securityaudit select "
            u"semantickeyphrasetable semanticsimilaritydetailstable semanticsimilaritytable "
            u"session_user set setuser shutdown some statistics system_user table tablesample "
            u"textsize then to top tran transaction trigger truncate try_convert tsequal union "
            u"unique unpivot update updatetext use user values varying view waitfor when where "
            u"while with within writetext"_s;
        QSet<QString> set;
        for (const QString& word : list.split(u' ', Qt::SkipEmptyParts))
            set.insert(word);
        return set;
    }();
    return words;
}

// A letter or "_" first, then letters, digits, "_", "@", "$" or "#".
bool IsRegularIdentifier(const QString& name) {
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'$' || c == u'#'))
            return false;
    return true;
}

bool IsBracketed(QStringView name) {
    if (name.size() < 2 || name.front() != u'[' || name.back() != u']')
        return false;
    // Every "]" inside is doubled, or the brackets close before the end.
    for (qsizetype i = 1; i + 1 < name.size(); ++i) {
        if (name[i] != u']')
            continue;
        if (name[i + 1] != u']' || i + 2 >= name.size())
            return false;
        ++i;
    }
    return true;
}

} // namespace

QString QuoteName(const QString& name) {
    if (IsBracketed(name) ||
        (IsRegularIdentifier(name) && !ReservedWords().contains(name.toLower())))
        return name;
    QString quoted = name;
    return u'[' + quoted.replace(u"]"_s, u"]]"_s) + u']';
}

QString QuoteQualifiedName(const QString& name) {
    QStringList parts;
    qsizetype start = 0;
    bool bracketed = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'[' && i == start)
            bracketed = true;
        else if (c == u']' && bracketed) {
            if (i + 1 < name.size() && name[i + 1] == u']')
                ++i;
            else
                bracketed = false;
        } else if (c == u'.' && !bracketed) {
            parts.append(QuoteName(name.mid(start, i - start)));
            start = i + 1;
        }
    }
    parts.append(QuoteName(name.mid(start)));
    return parts.join(u'.');
}

QString QuoteStr(const QString& s) {
    QString result = s;
    return result.replace(u'\'', u"''"_s);
}

QString FieldToSQL(const TFieldInfo& field, const QString& prefix) {
    const QString& value = field.Value();
    if (value.isEmpty() || field.FieldType() == ftSLBlob)
        return u"NULL"_s;
    switch (field.FieldType()) {
    case ftSLString:
    case ftSLTime:
    case ftSLDateTime:
    case ftSLDate:
    case ftSLList:
    case ftSLMemo:
        return prefix + u'\'' + QuoteStr(value) + u'\'';
    case ftSLFloat: {
        // Users type either separator; SQL reads only the point.
        QString number = value;
        number.replace(u',', u'.');
        if (IsPlainNumber(number, true))
            return number;
        break;
    }
    default:
        if (IsPlainNumber(value, false))
            return value;
        break;
    }
    // Not a number after all: quoted, the server rejects it instead of running it as SQL.
    return prefix + u'\'' + QuoteStr(value) + u'\'';
}

QString EscapeColons(const QString& s) {
    QString result;
    result.reserve(s.size() + 8);
    bool quoted = false;
    for (qsizetype i = 0; i < s.size();) {
        const TSqlSpan span = SqlSpanAt(s, i);
        if (span.Kind == TSqlSpanKind::QuotedText)
            quoted = true;
        if (span.Kind == TSqlSpanKind::Code && s[i] == u':' && quoted)
            result.append(u"::"_s);
        else
            result.append(QStringView(s).mid(i, span.End - i));
        i = span.End;
    }
    return result;
}

} // namespace Digest
