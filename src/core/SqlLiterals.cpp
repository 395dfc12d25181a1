#include "core/SqlLiterals.h"

#include "core/FieldInfo.h"
#include "data/SqlScanner.h"

#include <QRegularExpression>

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

} // namespace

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
