#pragma once

// What the families of the engine's SQL functions share: reading values, giving results and errors,
// and each family's registration.

#include "embedded/DateFormat.h"
#include "embedded/Decimal.h"
#include "embedded/ServerErrors.h"
#include "embedded/SessionContext.h"
#include "embedded/SqlType.h"

#include <QDateTime>
#include <QString>
#include <sqlite3.h>

namespace Digest::Embedded {

inline TSessionContext* Context(sqlite3_context* ctx) {
    return static_cast<TSessionContext*>(sqlite3_user_data(ctx));
}

/// Set while TRY_CAST and TRY_CONVERT convert: a failed conversion gives NULL.
inline thread_local bool ConversionErrorsGiveNull = false;

inline void ResultError(sqlite3_context* ctx, const EDataError& error) {
    if (ConversionErrorsGiveNull) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray text = ServerErrors::Encode(error).toUtf8();
    sqlite3_result_error(ctx, text.constData(), static_cast<int>(text.size()));
}

inline QString ValueText(sqlite3_value* value) {
    const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(value));
    if (!data)
        return QString();
    return QString(reinterpret_cast<const QChar*>(data), sqlite3_value_bytes16(value) / 2);
}

inline void ResultText(sqlite3_context* ctx, const QString& text) {
    sqlite3_result_text16(ctx, text.utf16(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
}

/// Registers one function on Db. \throws EDataError
inline void Register(sqlite3* db, const char* name, int args, int flags, TSessionContext* context,
                     void (*function)(sqlite3_context*, int, sqlite3_value**)) {
    if (sqlite3_create_function_v2(db, name, args, SQLITE_UTF8 | flags, context, function, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        throw ServerErrors::Storage(QString::fromUtf8(sqlite3_errmsg(db)));
}

inline constexpr int PureFunction = SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

/// The date-time a value stands for: stored text, other date text, or days since 1900.
TDateReadResult ValueToDateTime(sqlite3_context* ctx, sqlite3_value* value, TDateTimeParts& parts);
QDateTime ToQDateTime(const TDateTimeParts& p);
TDateTimeParts FromQDateTime(const QDateTime& value);

/// The exact number a value stands for: a stored integer or BLOB at Scale; a float or text as it
/// reads (Scale -1 reads an integer as itself). Null when it is no number.
std::optional<TDecimal> ValueToDecimal(sqlite3_value* value, int scale);
/// Gives Value in the stored form of its scale: an INTEGER when it fits, else a BLOB.
void ResultDecimal(sqlite3_context* ctx, const TDecimal& value);
/// True when Value, at its type's scale, fits the exact type Base(Precision).
bool FitsExact(const TDecimal& value, TBaseType base, int precision);

/// The collation, like and the text functions.
void RegisterTextFunctions(sqlite3* db, TSessionContext* context);
/// getdate, datepart, dateadd, datediff, convert's date styles.
void RegisterDateFunctions(sqlite3* db, TSessionContext* context);
/// __cast: conversions between SQL Server's types.
void RegisterConversionFunctions(sqlite3* db, TSessionContext* context);
/// CONCAT_WS, STUFF, TRANSLATE, STR, ISNUMERIC, EOMONTH, …FROMPARTS, STRING_AGG.
void RegisterBuiltinFunctions(sqlite3* db, TSessionContext* context);
/// Checks of TOP, OFFSET, FETCH and of a recursive CTE's depth.
void RegisterQueryFunctions(sqlite3* db, TSessionContext* context);
/// Arithmetic, comparison, rounding and aggregates of exact numbers.
void RegisterDecimalFunctions(sqlite3* db, TSessionContext* context);

} // namespace Digest::Embedded
