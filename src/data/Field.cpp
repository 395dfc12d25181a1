#include "data/Field.h"

#include "data/DataError.h"
#include "data/Query.h"

namespace Digest {

TField::TField(const TQuery& query, int index)
    : m_query(query)
    , m_index(index) {}

const TColumnInfo& TField::Info() const {
    return m_query.Buffer().Column(m_index);
}

bool TField::IsNull() const {
    const qsizetype row = m_query.CurrentRow();
    return row < 0 || m_query.Buffer().IsNull(row, m_index);
}

QVariant TField::Value() const {
    const qsizetype row = m_query.CurrentRow();
    return row < 0 ? QVariant() : m_query.Buffer().Value(row, m_index);
}

QString TField::AsString() const {
    const qsizetype row = m_query.CurrentRow();
    return row < 0 ? QString() : m_query.Buffer().AsString(row, m_index);
}

qint64 TField::AsInteger() const {
    const qsizetype row = m_query.CurrentRow();
    return row < 0 ? 0 : m_query.Buffer().AsInteger(row, m_index);
}

double TField::AsFloat() const {
    const qsizetype row = m_query.CurrentRow();
    return row < 0 ? 0.0 : m_query.Buffer().AsFloat(row, m_index);
}

QDateTime TField::AsDateTime() const {
    const QVariant value = Value();
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QTime:
        // A time of day alone counts from the day the date-time scale starts at.
        return QDateTime(QDate(1899, 12, 30), value.toTime(), Qt::UTC);
    default:
        break;
    }
    const QString text = AsString().trimmed();
    for (const QString& format :
         {QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("dd.MM.yyyy HH:mm"),
          QStringLiteral("dd.MM.yyyy"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
          QStringLiteral("yyyy-MM-dd")}) {
        QDateTime parsed = QDateTime::fromString(text, format);
        if (parsed.isValid()) {
            parsed.setTimeSpec(Qt::UTC);
            return parsed;
        }
    }
    throw EDataError(
        QStringLiteral("'%1' is not a valid date and time in field '%2'.").arg(text, FieldName()));
}

bool TField::AsBoolean() const {
    const QVariant value = Value();
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return false;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    default:
        break;
    }
    const QString text = AsString().trimmed();
    if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 ||
        text == QLatin1String("1"))
        return true;
    if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0 ||
        text == QLatin1String("0"))
        return false;
    throw EDataError(
        QStringLiteral("'%1' is not a valid Boolean value in field '%2'.").arg(text, FieldName()));
}

} // namespace Digest
