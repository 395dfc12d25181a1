/*
 * Turns each QVariant into a bound ODBC input parameter. SetValue picks the C type, SQL type,
 * column size and bytes of one value and stores them in a TSlot. The constructor then binds each
 * slot by position to the statement's "?" markers. The driver reads the slots' buffers and
 * indicators when the statement runs, not when it is bound, so each slot sits on the heap behind a
 * unique_ptr and keeps one address while m_slots grows, and the object must outlive execution.
 */
#include "odbc/OdbcParameters.h"

#include "odbc/OdbcConnectInfo.h"
#include "odbc/OdbcDiagnostics.h"

#include <QDateTime>
#include <QUuid>
#include <cstring>
#include <limits>
#include <sqlext.h>
#include <sqlucode.h>

namespace Digest {

// One bound value: its bytes and its length indicator, at addresses that stay put.
struct TOdbcParameters::TSlot {
    // The address of these bytes is handed to SQLBindParameter, so Data must not be resized after
    // binding.
    std::vector<char> Data;
    // Byte length of the value in Data, or SQL_NULL_DATA for a NULL; the driver reads it through
    // its address at execution.
    SQLLEN Indicator = 0;
    SQLSMALLINT CType = SQL_C_CHAR;
    SQLSMALLINT SqlType = SQL_VARCHAR;
    SQLULEN ColumnSize = 0;
    SQLSMALLINT DecimalDigits = 0;

    // Copies a fixed-size value's bytes into Data and sets Indicator to that size, e.g. 4 for an
    // SQLINTEGER and 8 for an SQLBIGINT or a double.
    template <typename T>
    void SetValue(const T& value) {
        Data.resize(sizeof(T));
        std::memcpy(Data.data(), &value, sizeof(T));
        Indicator = static_cast<SQLLEN>(sizeof(T));
    }
};

namespace {

// Texts longer than SQL Server's widest nvarchar go as long text.
constexpr qsizetype MaxWideChars = 4000;
// Byte arrays longer than SQL Server's varbinary limit go as long binary.
constexpr qsizetype MaxBinaryBytes = 8000;

void SetText(TOdbcParameters::TSlot& slot, const QString& text) {
    slot.CType = SQL_C_WCHAR;
    slot.SqlType = text.size() > MaxWideChars ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    // Column size counts characters and is at least 1. A 5-character text declares 5 and carries
    // 10 bytes plus a two-byte zero terminator with Indicator 10; an empty text declares 1 and
    // carries only the terminator with Indicator 0.
    slot.ColumnSize = static_cast<SQLULEN>(std::max<qsizetype>(text.size(), 1));
    const qsizetype bytes = text.size() * 2;
    slot.Data.resize(static_cast<size_t>(bytes + 2));
    std::memcpy(slot.Data.data(), text.utf16(), static_cast<size_t>(bytes));
    slot.Data[bytes] = slot.Data[bytes + 1] = 0;
    slot.Indicator = bytes;
}

void SetBinary(TOdbcParameters::TSlot& slot, const QByteArray& bytes) {
    slot.CType = SQL_C_BINARY;
    slot.SqlType = bytes.size() > MaxBinaryBytes ? SQL_LONGVARBINARY : SQL_VARBINARY;
    slot.ColumnSize = static_cast<SQLULEN>(std::max<qsizetype>(bytes.size(), 1));
    slot.Data.assign(bytes.begin(), bytes.end());
    // The data() of an empty vector may be null, so one byte is kept to give the binding a real
    // buffer; Indicator stays 0.
    if (slot.Data.empty())
        slot.Data.push_back(0);
    slot.Indicator = bytes.size();
}

// Times and date-times go as ISO 8601 text, which the server converts to the type of whatever
// they meet, as it does a literal: FreeTDS declares every timestamp parameter datetime2, and
// SQL Server 2016 and later compare a datetime column with a datetime2 by the column's exact
// 1/300 s ticks, so ".997" or a value the column rounds would never be found. The "T" form is
// read the same under every dateformat and language.
void SetDateTimeText(TOdbcParameters::TSlot& slot, const QString& text) {
    const QByteArray bytes = text.toLatin1();
    slot.CType = SQL_C_CHAR;
    slot.SqlType = SQL_VARCHAR;
    // Column size is the text's length: "yyyy-MM-ddTHH:mm:ss.zzz" gives 23 characters and
    // "HH:mm:ss.zzz" gives 12.
    slot.ColumnSize = static_cast<SQLULEN>(bytes.size());
    slot.Data.assign(bytes.begin(), bytes.end());
    // The trailing zero ends the buffer but is not counted by Indicator.
    slot.Data.push_back(0);
    slot.Indicator = bytes.size();
}

// Types for a NULL: the variant's own when it has one, else varchar, which the servers convert
// to any column type.
void SetNull(TOdbcParameters::TSlot& slot, int typeId) {
    // Eight zero bytes give a buffer for any fixed-size C type chosen below; with Indicator at
    // SQL_NULL_DATA the value is NULL whatever they hold.
    slot.Data.assign(8, 0);
    slot.Indicator = SQL_NULL_DATA;
    slot.ColumnSize = 1;
    switch (typeId) {
    case QMetaType::Bool:
        slot.CType = SQL_C_BIT;
        slot.SqlType = SQL_BIT;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        slot.CType = SQL_C_SLONG;
        slot.SqlType = SQL_INTEGER;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        slot.CType = SQL_C_SBIGINT;
        slot.SqlType = SQL_BIGINT;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        slot.CType = SQL_C_DOUBLE;
        slot.SqlType = SQL_DOUBLE;
        break;
    case QMetaType::QByteArray:
        slot.CType = SQL_C_BINARY;
        slot.SqlType = SQL_VARBINARY;
        break;
    case QMetaType::QDate:
        slot.CType = SQL_C_TYPE_DATE;
        slot.SqlType = SQL_TYPE_DATE;
        slot.ColumnSize = 10;
        break;
    case QMetaType::QTime:
        slot.CType = SQL_C_TYPE_TIME;
        slot.SqlType = SQL_TYPE_TIME;
        slot.ColumnSize = 8;
        break;
    case QMetaType::QDateTime:
        slot.CType = SQL_C_TYPE_TIMESTAMP;
        slot.SqlType = SQL_TYPE_TIMESTAMP;
        slot.ColumnSize = 23;
        slot.DecimalDigits = 3;
        break;
    case QMetaType::QString:
    case QMetaType::QChar:
        slot.CType = SQL_C_WCHAR;
        slot.SqlType = SQL_WVARCHAR;
        break;
    default:
        slot.CType = SQL_C_CHAR;
        slot.SqlType = SQL_VARCHAR;
        break;
    }
}

void SetValue(TOdbcParameters::TSlot& slot, const QVariant& value) {
    const int typeId = value.typeId();
    if (!value.isValid() || value.isNull()) {
        // An invalid variant has no type and gets the varchar default; a null variant of a known
        // type keeps that type.
        SetNull(slot, value.isValid() ? typeId : QMetaType::UnknownType);
        return;
    }
    switch (typeId) {
    case QMetaType::Bool:
        slot.CType = SQL_C_BIT;
        slot.SqlType = SQL_BIT;
        slot.ColumnSize = 1;
        slot.SetValue(static_cast<unsigned char>(value.toBool() ? 1 : 0));
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        slot.CType = SQL_C_SLONG;
        slot.SqlType = SQL_INTEGER;
        slot.ColumnSize = 10;
        slot.SetValue(static_cast<SQLINTEGER>(value.toInt()));
        return;
    // UInt goes as bigint because values above 2147483647 do not fit a signed 32-bit integer.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        slot.CType = SQL_C_SBIGINT;
        slot.SqlType = SQL_BIGINT;
        slot.ColumnSize = 19;
        slot.SetValue(static_cast<SQLBIGINT>(value.toLongLong()));
        return;
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Values up to 9223372036854775807 still fit a signed bigint. A larger value such as
        // 18446744073709551615 goes as decimal text of up to 20 digits, hence ColumnSize 20.
        if (number <= static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            slot.CType = SQL_C_SBIGINT;
            slot.SqlType = SQL_BIGINT;
            slot.ColumnSize = 19;
            slot.SetValue(static_cast<SQLBIGINT>(number));
        } else {
            // Beyond bigint: exact decimal text.
            const QByteArray text = QByteArray::number(number);
            slot.CType = SQL_C_CHAR;
            slot.SqlType = SQL_DECIMAL;
            slot.ColumnSize = 20;
            slot.Data.assign(text.begin(), text.end());
            slot.Data.push_back(0);
            slot.Indicator = text.size();
        }
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        slot.CType = SQL_C_DOUBLE;
        slot.SqlType = SQL_DOUBLE;
        slot.ColumnSize = 15;
        slot.SetValue(value.toDouble());
        return;
    case QMetaType::QByteArray:
        SetBinary(slot, value.toByteArray());
        return;
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        SQL_DATE_STRUCT d{};
        d.year = static_cast<SQLSMALLINT>(date.year());
        d.month = static_cast<SQLUSMALLINT>(date.month());
        d.day = static_cast<SQLUSMALLINT>(date.day());
        slot.CType = SQL_C_TYPE_DATE;
        slot.SqlType = SQL_TYPE_DATE;
        slot.ColumnSize = 10;
        slot.SetValue(d);
        return;
    }
    case QMetaType::QTime:
        // Times and date-times go as text rather than as ODBC structs, for the reason given above
        // SetDateTimeText.
        SetDateTimeText(slot, value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
        return;
    case QMetaType::QDateTime:
        SetDateTimeText(slot,
                        value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        return;
    case QMetaType::QUuid: {
        const QUuid uuid = value.toUuid();
        // QUuid's fields map one to one onto SQLGUID's; Data4 is copied as its 8 raw bytes.
        SQLGUID guid{};
        guid.Data1 = uuid.data1;
        guid.Data2 = uuid.data2;
        guid.Data3 = uuid.data3;
        std::memcpy(guid.Data4, uuid.data4, sizeof(guid.Data4));
        slot.CType = SQL_C_GUID;
        slot.SqlType = SQL_GUID;
        slot.ColumnSize = 16;
        slot.SetValue(guid);
        return;
    }
    default:
        // Any other type, QString included, goes as wide text of its toString().
        SetText(slot, value.toString());
        return;
    }
}

} // namespace

TOdbcParameters::TOdbcParameters(SQLHSTMT statement, const std::vector<QVariant>& values,
                                 const TOdbcConnectInfo& info) {
    m_slots.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        auto slot = std::make_unique<TSlot>();
        SetValue(*slot, values[i]);
        // Marker numbers are 1-based, so Values[0] binds to marker 1. The buffer length passed is
        // Data's full size, terminator included.
        const SQLRETURN rc = SQLBindParameter(
            statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, slot->CType,
            slot->SqlType, slot->ColumnSize, slot->DecimalDigits, slot->Data.data(),
            static_cast<SQLLEN>(slot->Data.size()), &slot->Indicator);
        // A failing bind throws, and the message names the parameter by its 1-based number.
        CheckOdbc(rc, SQL_HANDLE_STMT, statement, info,
                  QStringLiteral("Binding parameter %1").arg(i + 1));
        // A slot is kept only once its bind has succeeded.
        m_slots.push_back(std::move(slot));
    }
}

// Defined here, where TSlot is a complete type, so that unique_ptr<TSlot> can be destroyed.
TOdbcParameters::~TOdbcParameters() = default;

} // namespace Digest
