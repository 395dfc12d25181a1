#include "odbc/OdbcInlineParameters.h"

#include "data/DataError.h"

#include <QDateTime>
#include <QUuid>
#include <cmath>

namespace Digest {

namespace {

QString Quoted(const QString& text, bool wide) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return (wide ? QStringLiteral("N'") : QStringLiteral("'")) + doubled + QLatin1Char('\'');
}

// The literal of one value. Plain forms only (no CAST), so that a literal also stands where only
// constants may, as the arguments of EXEC.
QString Literal(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            throw EDataError(QStringLiteral(
                "A floating-point parameter that is not a finite number cannot be sent."));
        // The exponent makes it a float literal; 17 digits bring back the same double.
        return QString::number(number, 'e', 16);
    }
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex());
    case QMetaType::QDate:
        // The unseparated form is read the same under every dateformat and language.
        return Quoted(value.toDate().toString(QStringLiteral("yyyyMMdd")), false);
    case QMetaType::QTime:
        return Quoted(value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")), false);
    case QMetaType::QDateTime:
        return Quoted(value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                      false);
    case QMetaType::QUuid:
        return Quoted(value.toUuid().toString(QUuid::WithoutBraces), false);
    default:
        return Quoted(value.toString(), true);
    }
}

// Length of the quoted piece starting at Pos (a string, a quoted or bracketed name), its closing
// character doubled inside it.
qsizetype QuotedLength(const QString& sql, qsizetype pos, QChar close) {
    qsizetype i = pos + 1;
    while (i < sql.size()) {
        if (sql[i] == close) {
            if (i + 1 < sql.size() && sql[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1 - pos;
        }
        ++i;
    }
    return sql.size() - pos;
}

// Length of the comment starting at Pos; block comments nest, as SQL Server reads them.
qsizetype CommentLength(const QString& sql, qsizetype pos) {
    if (sql[pos] == QLatin1Char('-')) {
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), pos);
        return (end < 0 ? sql.size() : end) - pos;
    }
    int depth = 0;
    qsizetype i = pos;
    while (i < sql.size()) {
        if (sql[i] == QLatin1Char('/') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('*')) {
            ++depth;
            i += 2;
        } else if (sql[i] == QLatin1Char('*') && i + 1 < sql.size() &&
                   sql[i + 1] == QLatin1Char('/')) {
            i += 2;
            if (--depth == 0)
                return i - pos;
        } else {
            ++i;
        }
    }
    return sql.size() - pos;
}

} // namespace

QString InlineParameters(const QString& sql, const std::vector<QVariant>& values) {
    QString result;
    result.reserve(sql.size() + 16 * static_cast<qsizetype>(values.size()));
    size_t used = 0;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        qsizetype skip = 0;
        if (c == QLatin1Char('\''))
            skip = QuotedLength(sql, i, QLatin1Char('\''));
        else if (c == QLatin1Char('"'))
            skip = QuotedLength(sql, i, QLatin1Char('"'));
        else if (c == QLatin1Char('['))
            skip = QuotedLength(sql, i, QLatin1Char(']'));
        else if ((c == QLatin1Char('-') && next == QLatin1Char('-')) ||
                 (c == QLatin1Char('/') && next == QLatin1Char('*')))
            skip = CommentLength(sql, i);
        if (skip > 0) {
            result += QStringView(sql).mid(i, skip);
            i += skip;
            continue;
        }
        if (c == QLatin1Char('?')) {
            if (used == values.size())
                break;
            // Spaced, so that neither "-" before a negative number nor a name before N'...'
            // runs into it.
            result += QLatin1Char(' ') + Literal(values[used++]) + QLatin1Char(' ');
            ++i;
            continue;
        }
        result += c;
        ++i;
    }
    if (used != values.size() || i < sql.size())
        throw EDataError(QStringLiteral("The statement has another number of parameter markers "
                                        "than the %1 values given.")
                             .arg(values.size()));
    return result;
}

} // namespace Digest
