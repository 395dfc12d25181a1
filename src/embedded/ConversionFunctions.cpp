#include "embedded/FunctionSupport.h"
#include "embedded/Functions.h"
#include "embedded/SqlType.h"

#include <QUuid>
#include <cmath>

namespace Digest::Embedded {

namespace {

// ---- conversion ------------------------------------------------------------------------------

QString SourceTypeName(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QStringLiteral("int");
    case SQLITE_FLOAT:
        return QStringLiteral("float");
    case SQLITE_BLOB:
        return QStringLiteral("varbinary");
    default:
        return QStringLiteral("varchar");
    }
}

QString NumberText(sqlite3_value* value) {
    if (sqlite3_value_type(value) == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(value);
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    return ValueText(value);
}

void CastToText(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type, TCastMode mode) {
    QString text;
    if (sqlite3_value_type(value) == SQLITE_BLOB)
        text = QString::fromUtf8(static_cast<const char*>(sqlite3_value_blob(value)),
                                 sqlite3_value_bytes(value));
    else
        text = NumberText(value);
    if (type.Length > 0 && text.size() > type.Length) {
        qsizetype trimmed = text.size();
        while (trimmed > type.Length && text[trimmed - 1] == QLatin1Char(' '))
            --trimmed;
        if (trimmed > type.Length && mode == TCastMode::Assign) {
            ResultError(ctx, ServerErrors::Truncation());
            return;
        }
        text.truncate(type.Length);
    }
    if ((type.Base == TBaseType::Char || type.Base == TBaseType::NChar) && type.Length > 0 &&
        text.size() < type.Length)
        text = text.leftJustified(type.Length, QLatin1Char(' '));
    ResultText(ctx, text);
}

bool ParseInteger(const QString& text, qint64& value) {
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

void CastToInteger(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type) {
    qint64 result = 0;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        result = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        result = static_cast<qint64>(std::trunc(sqlite3_value_double(value)));
        break;
    default: {
        const QString text = ValueText(value);
        if (type.Base == TBaseType::Bit) {
            const QString t = text.trimmed();
            if (t.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0) {
                sqlite3_result_int(ctx, 1);
                return;
            }
            if (t.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0) {
                sqlite3_result_int(ctx, 0);
                return;
            }
        }
        if (!ParseInteger(text, result)) {
            ResultError(
                ctx, ServerErrors::ValueConversion(SourceTypeName(value), text, type.BaseName()));
            return;
        }
    }
    }
    qint64 low = 0;
    qint64 high = 0;
    switch (type.Base) {
    case TBaseType::Bit:
        sqlite3_result_int(ctx, result != 0 ? 1 : 0);
        return;
    case TBaseType::TinyInt:
        low = 0, high = 255;
        break;
    case TBaseType::SmallInt:
        low = -32768, high = 32767;
        break;
    case TBaseType::Int:
        low = INT32_MIN, high = INT32_MAX;
        break;
    default:
        low = INT64_MIN, high = INT64_MAX;
        break;
    }
    if (result < low || result > high) {
        ResultError(ctx, EDataError(QStringLiteral("Arithmetic overflow error converting "
                                                   "expression to data type %1.")
                                        .arg(type.BaseName()),
                                    8115, 16));
        return;
    }
    sqlite3_result_int64(ctx, result);
}

void CastToNumber(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type) {
    double number = 0;
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
        if (!type.IsExactNumeric() || type.Scale == 0) {
            sqlite3_result_int64(ctx, sqlite3_value_int64(value));
            return;
        }
        number = static_cast<double>(sqlite3_value_int64(value));
    } else if (sqlite3_value_type(value) == SQLITE_FLOAT) {
        number = sqlite3_value_double(value);
    } else {
        bool ok = false;
        number = ValueText(value).trimmed().toDouble(&ok);
        if (!ok) {
            ResultError(ctx, ServerErrors::NumericConversion(SourceTypeName(value),
                                                             type.IsExactNumeric()
                                                                 ? QStringLiteral("numeric")
                                                                 : type.BaseName()));
            return;
        }
    }
    if (type.IsExactNumeric()) {
        const double factor = std::pow(10.0, type.Scale);
        number = std::round(number * factor) / factor;
        if (type.Scale == 0 || number == std::floor(number)) {
            if (std::fabs(number) < 9e15) {
                sqlite3_result_int64(ctx, static_cast<qint64>(number));
                return;
            }
        }
    }
    sqlite3_result_double(ctx, number);
}

void CastToDateTime(sqlite3_context* ctx, sqlite3_value* value, const TSqlType& type) {
    TDateTimeParts parts;
    const TDateReadResult result = ValueToDateTime(ctx, value, parts);
    if (result != TDateReadResult::Ok) {
        ResultError(ctx, result == TDateReadResult::OutOfRange ? ServerErrors::DateOutOfRange()
                                                               : ServerErrors::DateConversion());
        return;
    }
    if (type.Base == TBaseType::SmallDateTime) {
        // Rounded to the minute.
        if (parts.Second >= 30 || (parts.Second == 29 && parts.Millisecond >= 999)) {
            const QDateTime rounded = ToQDateTime(parts).addSecs(60);
            parts = FromQDateTime(rounded);
        }
        parts.Second = 0;
        parts.Millisecond = 0;
    }
    QString text = FormatStored(parts);
    if (type.Base == TBaseType::Date)
        text.truncate(10);
    else if (type.Base == TBaseType::Time)
        text = text.mid(11);
    ResultText(ctx, text);
}

void CastToGuid(sqlite3_context* ctx, sqlite3_value* value) {
    const QString text = ValueText(value).trimmed();
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QLatin1StringView("00000000-0000-0000-0000-000000000000")) {
        ResultError(ctx, EDataError(QStringLiteral("Conversion failed when converting from a "
                                                   "character string to uniqueidentifier."),
                                    8169, 16));
        return;
    }
    ResultText(ctx, uuid.toString(QUuid::WithoutBraces).toUpper());
}

// __cast(value, base type, length, precision, scale, mode)
void CastFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    TSqlType type;
    type.Base = static_cast<TBaseType>(sqlite3_value_int(argv[1]));
    type.Length = sqlite3_value_int(argv[2]);
    type.Precision = sqlite3_value_int(argv[3]);
    type.Scale = sqlite3_value_int(argv[4]);
    const auto mode = static_cast<TCastMode>(sqlite3_value_int(argv[5]));
    if (type.IsText())
        CastToText(ctx, argv[0], type, mode);
    else if (type.IsInteger())
        CastToInteger(ctx, argv[0], type);
    else if (type.IsNumeric())
        CastToNumber(ctx, argv[0], type);
    else if (type.IsDateTime())
        CastToDateTime(ctx, argv[0], type);
    else if (type.Base == TBaseType::UniqueIdentifier)
        CastToGuid(ctx, argv[0]);
    else if (type.IsBinary() && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const QByteArray bytes = ValueText(argv[0]).toUtf8();
        sqlite3_result_blob(ctx, bytes.constData(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT);
    } else
        sqlite3_result_value(ctx, argv[0]);
}

} // namespace

void RegisterConversionFunctions(sqlite3* db, TSessionContext* context) {
    Register(db, "__cast", 6, PureFunction, context, CastFunction);
}

} // namespace Digest::Embedded
