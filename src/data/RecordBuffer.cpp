#include "data/RecordBuffer.h"

#include "data/DataError.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <limits>

namespace Digest {

namespace {

constexpr qint64 MsecsPerDay = 86400000;

// Date-times are kept as milliseconds from the start of the Julian day count, which needs no
// time zone and orders like the values themselves.
qint64 PackDateTime(const QDate& date, const QTime& time) {
    const qint64 day = date.isValid() ? date.toJulianDay() : 0;
    const qint64 ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    return day * MsecsPerDay + ms;
}

QDate UnpackDate(qint64 packed) {
    return QDate::fromJulianDay(packed / MsecsPerDay);
}

QTime UnpackTime(qint64 packed) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(packed % MsecsPerDay));
}

QString FloatText(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace

struct TRecordBuffer::TColumnStore {
    TStorageKind Kind = TStorageKind::Text;
    TFieldType Type = ftUnknown;
    std::vector<quint64> Nulls; // one bit per row, set for NULL
    std::vector<quint8> Bools;
    std::vector<qint32> Ints;
    std::vector<qint64> Wides; // 64-bit integers and packed date-times
    std::vector<double> Doubles;
    std::vector<quint32> Ends; // end offset of each row's text or bytes in the arena
    std::vector<char16_t> Text;
    std::vector<char> Bytes;

    bool IsNull(qsizetype row) const { return (Nulls[size_t(row) >> 6] >> (row & 63)) & 1u; }
    void ClearNull(qsizetype row) { Nulls[size_t(row) >> 6] &= ~(quint64(1) << (row & 63)); }

    void Append(qsizetype row) {
        if ((row & 63) == 0)
            Nulls.push_back(~quint64(0));
        switch (Kind) {
        case TStorageKind::Boolean:
            Bools.push_back(0);
            break;
        case TStorageKind::Int32:
            Ints.push_back(0);
            break;
        case TStorageKind::Int64:
        case TStorageKind::DateTime:
            Wides.push_back(0);
            break;
        case TStorageKind::Double:
            Doubles.push_back(0);
            break;
        case TStorageKind::Text:
            Ends.push_back(static_cast<quint32>(Text.size()));
            break;
        case TStorageKind::Bytes:
            Ends.push_back(static_cast<quint32>(Bytes.size()));
            break;
        }
    }

    quint32 Begin(qsizetype row) const { return row == 0 ? 0 : Ends[size_t(row) - 1]; }

    template <typename Arena>
    static quint32 CheckedEnd(const Arena& arena) {
        if (arena.size() > std::numeric_limits<quint32>::max())
            throw EDataError(
                QStringLiteral("A column of the result is too large to hold in memory."));
        return static_cast<quint32>(arena.size());
    }
};

TRecordBuffer::TRecordBuffer(std::vector<TColumnInfo> columns)
    : m_columns(std::move(columns)) {
    m_stores.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_stores[i].Type = m_columns[i].DataType;
        m_stores[i].Kind = StorageKindOf(m_columns[i].DataType);
    }
}

TRecordBuffer::TRecordBuffer(TRecordBuffer&&) noexcept = default;
TRecordBuffer& TRecordBuffer::operator=(TRecordBuffer&&) noexcept = default;
TRecordBuffer::~TRecordBuffer() = default;

int TRecordBuffer::IndexOf(QStringView name) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (name.compare(m_columns[i].Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void TRecordBuffer::Reserve(qsizetype rows) {
    for (auto& store : m_stores) {
        store.Nulls.reserve(size_t(rows + 63) / 64);
        switch (store.Kind) {
        case TStorageKind::Boolean:
            store.Bools.reserve(size_t(rows));
            break;
        case TStorageKind::Int32:
            store.Ints.reserve(size_t(rows));
            break;
        case TStorageKind::Int64:
        case TStorageKind::DateTime:
            store.Wides.reserve(size_t(rows));
            break;
        case TStorageKind::Double:
            store.Doubles.reserve(size_t(rows));
            break;
        case TStorageKind::Text:
        case TStorageKind::Bytes:
            store.Ends.reserve(size_t(rows));
            break;
        }
    }
}

void TRecordBuffer::AppendRow() {
    for (auto& store : m_stores)
        store.Append(m_rowCount);
    ++m_rowCount;
}

void TRecordBuffer::SetBool(int column, bool value) {
    auto& store = m_stores[size_t(column)];
    if (store.Kind != TStorageKind::Boolean)
        return SetInt(column, value ? 1 : 0);
    store.Bools.back() = value ? 1 : 0;
    store.ClearNull(m_rowCount - 1);
}

void TRecordBuffer::SetInt(int column, qint64 value) {
    auto& store = m_stores[size_t(column)];
    switch (store.Kind) {
    case TStorageKind::Boolean:
        store.Bools.back() = value != 0;
        break;
    case TStorageKind::Int32:
        store.Ints.back() = static_cast<qint32>(value);
        break;
    case TStorageKind::Int64:
        store.Wides.back() = value;
        break;
    case TStorageKind::Double:
        store.Doubles.back() = static_cast<double>(value);
        break;
    case TStorageKind::DateTime:
        return SetVariant(column, QVariant(value));
    case TStorageKind::Text:
        return SetText(column, QString::number(value));
    case TStorageKind::Bytes: {
        const QByteArray text = QByteArray::number(value);
        return SetBytes(column, text.constData(), text.size());
    }
    }
    store.ClearNull(m_rowCount - 1);
}

void TRecordBuffer::SetDouble(int column, double value) {
    auto& store = m_stores[size_t(column)];
    switch (store.Kind) {
    case TStorageKind::Double:
        store.Doubles.back() = value;
        store.ClearNull(m_rowCount - 1);
        return;
    case TStorageKind::Text:
        return SetText(column, QString::number(value, 'g', 17));
    case TStorageKind::Boolean:
    case TStorageKind::Int32:
    case TStorageKind::Int64:
        return SetInt(column, qRound64(value));
    case TStorageKind::DateTime:
    case TStorageKind::Bytes:
        return SetVariant(column, QVariant(value));
    }
}

void TRecordBuffer::SetDateTime(int column, const QDateTime& value) {
    if (!value.isValid())
        return;
    SetDateTimeParts(column, value.date().year(), value.date().month(), value.date().day(),
                     value.time().hour(), value.time().minute(), value.time().second(),
                     value.time().msec());
}

void TRecordBuffer::SetDateTimeParts(int column, int year, int month, int day, int hour, int minute,
                                     int second, int msec) {
    auto& store = m_stores[size_t(column)];
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (store.Kind != TStorageKind::DateTime) {
        if (m_columns[size_t(column)].DataType == ftTime)
            return SetVariant(column, time);
        return SetVariant(column, QDateTime(date, time, Qt::UTC));
    }
    store.Wides.back() = PackDateTime(date, time);
    store.ClearNull(m_rowCount - 1);
}

void TRecordBuffer::SetText(int column, QStringView value) {
    SetText(column, reinterpret_cast<const char16_t*>(value.utf16()), value.size());
}

void TRecordBuffer::SetText(int column, const char16_t* data, qsizetype length) {
    auto& store = m_stores[size_t(column)];
    if (store.Kind != TStorageKind::Text)
        return SetVariant(column, QString(reinterpret_cast<const QChar*>(data), length));
    store.Text.insert(store.Text.end(), data, data + length);
    store.Ends.back() = TColumnStore::CheckedEnd(store.Text);
    store.ClearNull(m_rowCount - 1);
}

void TRecordBuffer::SetTextUtf8(int column, const char* data, qsizetype length) {
    const QString text = QString::fromUtf8(data, length);
    SetText(column, text);
}

void TRecordBuffer::SetBytes(int column, const char* data, qsizetype length) {
    auto& store = m_stores[size_t(column)];
    if (store.Kind != TStorageKind::Bytes)
        return SetVariant(column, QByteArray(data, length));
    store.Bytes.insert(store.Bytes.end(), data, data + length);
    store.Ends.back() = TColumnStore::CheckedEnd(store.Bytes);
    store.ClearNull(m_rowCount - 1);
}

void TRecordBuffer::SetVariant(int column, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return;
    auto& store = m_stores[size_t(column)];
    switch (store.Kind) {
    case TStorageKind::Boolean:
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            return SetBool(column, text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
                                       text.toLongLong() != 0);
        }
        return SetBool(column, value.toBool());
    case TStorageKind::Int32:
    case TStorageKind::Int64: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok) {
            const double real = value.toString().trimmed().toDouble(&ok);
            if (!ok)
                throw EDataError(QStringLiteral("Cannot convert '%1' to an integer in column '%2'.")
                                     .arg(value.toString(), m_columns[size_t(column)].Name));
            return SetInt(column, qRound64(real));
        }
        return SetInt(column, number);
    }
    case TStorageKind::Double: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            throw EDataError(QStringLiteral("Cannot convert '%1' to a number in column '%2'.")
                                 .arg(value.toString(), m_columns[size_t(column)].Name));
        return SetDouble(column, number);
    }
    case TStorageKind::DateTime: {
        QDateTime dateTime;
        switch (value.typeId()) {
        case QMetaType::QDate:
            dateTime = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
            break;
        case QMetaType::QTime:
            dateTime = QDateTime(QDate::fromJulianDay(0), value.toTime(), Qt::UTC);
            break;
        case QMetaType::QDateTime:
            dateTime = value.toDateTime();
            break;
        default: {
            const QString text = value.toString().trimmed();
            for (const auto* format :
                 {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz",
                  "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy"}) {
                dateTime = QDateTime::fromString(text, QString::fromLatin1(format));
                if (dateTime.isValid())
                    break;
            }
            if (!dateTime.isValid()) {
                const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
                if (time.isValid())
                    dateTime = QDateTime(QDate::fromJulianDay(0), time, Qt::UTC);
            }
            if (!dateTime.isValid())
                throw EDataError(QStringLiteral("Cannot convert '%1' to a date in column '%2'.")
                                     .arg(text, m_columns[size_t(column)].Name));
        }
        }
        store.Wides.back() = PackDateTime(dateTime.date(), dateTime.time());
        store.ClearNull(m_rowCount - 1);
        return;
    }
    case TStorageKind::Text:
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return SetText(column, QString::number(value.toDouble(), 'g', 17));
        default:
            return SetText(column, value.toString());
        }
    case TStorageKind::Bytes: {
        const QByteArray bytes = value.typeId() == QMetaType::QByteArray
                                     ? value.toByteArray()
                                     : value.toString().toUtf8();
        return SetBytes(column, bytes.constData(), bytes.size());
    }
    }
}

bool TRecordBuffer::IsNull(qsizetype row, int column) const {
    return m_stores[size_t(column)].IsNull(row);
}

QVariant TRecordBuffer::Value(qsizetype row, int column) const {
    const auto& store = m_stores[size_t(column)];
    if (store.IsNull(row))
        return {};
    switch (store.Kind) {
    case TStorageKind::Boolean:
        return QVariant(store.Bools[size_t(row)] != 0);
    case TStorageKind::Int32:
        return QVariant(store.Ints[size_t(row)]);
    case TStorageKind::Int64:
        return QVariant(store.Wides[size_t(row)]);
    case TStorageKind::Double:
        return QVariant(store.Doubles[size_t(row)]);
    case TStorageKind::DateTime: {
        const qint64 packed = store.Wides[size_t(row)];
        if (store.Type == ftDate)
            return QVariant(UnpackDate(packed));
        if (store.Type == ftTime)
            return QVariant(UnpackTime(packed));
        return QVariant(QDateTime(UnpackDate(packed), UnpackTime(packed), Qt::UTC));
    }
    case TStorageKind::Text: {
        const quint32 begin = store.Begin(row);
        const QString text(reinterpret_cast<const QChar*>(store.Text.data() + begin),
                           qsizetype(store.Ends[size_t(row)] - begin));
        if (store.Type == ftBCD || store.Type == ftFMTBcd)
            return QVariant(text.toDouble());
        return QVariant(text);
    }
    case TStorageKind::Bytes: {
        const quint32 begin = store.Begin(row);
        return QVariant(
            QByteArray(store.Bytes.data() + begin, qsizetype(store.Ends[size_t(row)] - begin)));
    }
    }
    return {};
}

QString TRecordBuffer::AsString(qsizetype row, int column) const {
    const auto& store = m_stores[size_t(column)];
    if (store.IsNull(row))
        return {};
    switch (store.Kind) {
    case TStorageKind::Boolean:
        return store.Bools[size_t(row)] ? QStringLiteral("True") : QStringLiteral("False");
    case TStorageKind::Int32:
        return QString::number(store.Ints[size_t(row)]);
    case TStorageKind::Int64:
        return QString::number(store.Wides[size_t(row)]);
    case TStorageKind::Double:
        return FloatText(store.Doubles[size_t(row)]);
    case TStorageKind::DateTime: {
        const qint64 packed = store.Wides[size_t(row)];
        const QTime time = UnpackTime(packed);
        if (store.Type == ftTime)
            return time.toString(QStringLiteral("HH:mm:ss"));
        const QString date = UnpackDate(packed).toString(QStringLiteral("dd.MM.yyyy"));
        if (store.Type == ftDate || time.msecsSinceStartOfDay() == 0)
            return date;
        return date + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    }
    case TStorageKind::Text: {
        const quint32 begin = store.Begin(row);
        return QString(reinterpret_cast<const QChar*>(store.Text.data() + begin),
                       qsizetype(store.Ends[size_t(row)] - begin));
    }
    case TStorageKind::Bytes: {
        const quint32 begin = store.Begin(row);
        return QString::fromLatin1(
            QByteArray::fromRawData(store.Bytes.data() + begin,
                                    qsizetype(store.Ends[size_t(row)] - begin))
                .toHex()
                .toUpper());
    }
    }
    return {};
}

qint64 TRecordBuffer::AsInteger(qsizetype row, int column) const {
    const auto& store = m_stores[size_t(column)];
    if (store.IsNull(row))
        return 0;
    switch (store.Kind) {
    case TStorageKind::Boolean:
        return store.Bools[size_t(row)];
    case TStorageKind::Int32:
        return store.Ints[size_t(row)];
    case TStorageKind::Int64:
        return store.Wides[size_t(row)];
    case TStorageKind::Double:
        return qRound64(store.Doubles[size_t(row)]);
    default:
        break;
    }
    const QString text = AsString(row, column).trimmed();
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (ok)
        return number;
    const double real = text.toDouble(&ok);
    if (ok)
        return qRound64(real);
    throw EDataError(QStringLiteral("'%1' is not a valid integer value in column '%2'.")
                         .arg(text, m_columns[size_t(column)].Name));
}

double TRecordBuffer::AsFloat(qsizetype row, int column) const {
    const auto& store = m_stores[size_t(column)];
    if (store.IsNull(row))
        return 0;
    switch (store.Kind) {
    case TStorageKind::Boolean:
        return store.Bools[size_t(row)];
    case TStorageKind::Int32:
        return store.Ints[size_t(row)];
    case TStorageKind::Int64:
        return double(store.Wides[size_t(row)]);
    case TStorageKind::Double:
        return store.Doubles[size_t(row)];
    default:
        break;
    }
    const QString text = AsString(row, column).trimmed();
    bool ok = false;
    const double real = text.toDouble(&ok);
    if (ok)
        return real;
    throw EDataError(QStringLiteral("'%1' is not a valid floating point value in column '%2'.")
                         .arg(text, m_columns[size_t(column)].Name));
}

void TRecordBuffer::Squeeze() {
    for (auto& store : m_stores) {
        store.Nulls.shrink_to_fit();
        store.Bools.shrink_to_fit();
        store.Ints.shrink_to_fit();
        store.Wides.shrink_to_fit();
        store.Doubles.shrink_to_fit();
        store.Ends.shrink_to_fit();
        store.Text.shrink_to_fit();
        store.Bytes.shrink_to_fit();
    }
}

size_t TRecordBuffer::MemoryUsage() const {
    size_t total = sizeof(*this) + m_columns.capacity() * sizeof(TColumnInfo) +
                   m_stores.capacity() * sizeof(TColumnStore);
    for (const auto& store : m_stores)
        total += store.Nulls.capacity() * sizeof(quint64) + store.Bools.capacity() +
                 store.Ints.capacity() * sizeof(qint32) + store.Wides.capacity() * sizeof(qint64) +
                 store.Doubles.capacity() * sizeof(double) +
                 store.Ends.capacity() * sizeof(quint32) +
                 store.Text.capacity() * sizeof(char16_t) + store.Bytes.capacity();
    return total;
}

void TRecordBuffer::Clear() {
    for (size_t i = 0; i < m_stores.size(); ++i) {
        TColumnStore fresh;
        fresh.Kind = m_stores[i].Kind;
        fresh.Type = m_stores[i].Type;
        m_stores[i] = std::move(fresh);
    }
    m_rowCount = 0;
}

} // namespace Digest
