/*
 * Implements the SQL functions that translated statements call on SQLite. The numeric helpers
 * follow SQL Server's rules for NULL input, integer ranges, zero divisors and rounding. A
 * single-row aggregate serves scalar sub-queries, and three functions look up the catalog. Each
 * callback reads its arguments as sqlite3_value and reports server errors through ResultError. The
 * catalog functions reach the session through Context(ctx). RegisterFunctions attaches these, with
 * the text, date, conversion, decimal, query and builtin groups, to one connection, passing the
 * session context as user data.
 */
#include "embedded/Functions.h"

#include "embedded/Catalog.h"
#include "embedded/FunctionSupport.h"
#include "embedded/SqlType.h"

#include <algorithm>
#include <cmath>

namespace Digest::Embedded {

namespace {

// ---- numbers
// -------------------------------------------------------------------------------------

void MathFunction(sqlite3_context* ctx, sqlite3_value** argv, double (*fn)(double)) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // FLOOR and CEILING of an integer return it unchanged rather than passing it through a double,
    // which holds integers exactly only up to 2^53. Without this, 9007199254740993 would come back
    // as 9007199254740992.
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER && (fn == ::floor || fn == ::ceil)) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    }
    // FLOOR and CEILING of a float come back as 64-bit integers, so FLOOR(2.7) gives 2 and
    // CEILING(-2.3) gives -2. SQRT keeps its double result.
    const double result = fn(sqlite3_value_double(argv[0]));
    if (fn == ::floor || fn == ::ceil)
        sqlite3_result_int64(ctx, static_cast<qint64>(result));
    else
        sqlite3_result_double(ctx, result);
}

void FloorFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    MathFunction(ctx, argv, ::floor);
}
void CeilingFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    MathFunction(ctx, argv, ::ceil);
}
void SqrtFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    MathFunction(ctx, argv, ::sqrt);
}

/// __int(value, base): an integer result checked against its type's range, as SQL Server
/// checks arithmetic. SQLite turns a 64-bit overflow into a float, which fails here too.
void IntegerResultFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // argv[1] carries the TBaseType as an integer. Only tinyint, smallint and int narrow the
    // range; any other base keeps the full 64-bit range.
    TSqlType target;
    target.Base = static_cast<TBaseType>(sqlite3_value_int(argv[1]));
    qint64 low = INT64_MIN;
    qint64 high = INT64_MAX;
    if (target.Base == TBaseType::TinyInt)
        low = 0, high = 255;
    else if (target.Base == TBaseType::SmallInt)
        low = -32768, high = 32767;
    else if (target.Base == TBaseType::Int)
        low = INT32_MIN, high = INT32_MAX;
    // For example, __int(300, TinyInt) fails because 300 lies outside 0..255, and __int(-5,
    // TinyInt) fails as well, because tinyint has no negatives.
    if (type == SQLITE_INTEGER) {
        const qint64 value = sqlite3_value_int64(argv[0]);
        if (value >= low && value <= high) {
            sqlite3_result_int64(ctx, value);
            return;
        }
        ResultError(ctx,
                    ServerErrors::ArithmeticOverflow(target.BaseName(), QString::number(value)));
        return;
    }
    // Any non-NULL value that SQLite does not hold as an integer fails here, including the float
    // from an overflowed product. The message shows the value with no decimals.
    const double value = sqlite3_value_double(argv[0]);
    ResultError(
        ctx, ServerErrors::ArithmeticOverflow(target.BaseName(), QString::number(value, 'f', 0)));
}

/// __divide(a, b) and __modulo(a, b): SQLite's / and % but a zero divisor is SQL Server's error,
/// not NULL.
void DivideOrModulo(sqlite3_context* ctx, sqlite3_value** argv, bool modulo) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // sqlite3_value_numeric_type applies numeric affinity, so text such as '12' counts as an
    // integer here.
    const bool integers = sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER &&
                          sqlite3_value_numeric_type(argv[1]) == SQLITE_INTEGER;
    if (integers) {
        const qint64 a = sqlite3_value_int64(argv[0]);
        const qint64 b = sqlite3_value_int64(argv[1]);
        if (b == 0) {
            ResultError(ctx, ServerErrors::DivideByZero());
        } else if (b == -1) {
            if (!modulo && a == INT64_MIN)
                ResultError(ctx, ServerErrors::ArithmeticOverflow(QStringLiteral("bigint")));
            else
                sqlite3_result_int64(ctx, modulo ? 0 : -a);
        } else {
            // Integer division truncates toward zero, and the remainder takes the dividend's sign:
            // -7 / 2 is -3 and -7 % 2 is -1.
            sqlite3_result_int64(ctx, modulo ? a % b : a / b);
        }
        return;
    }
    const double a = sqlite3_value_double(argv[0]);
    const double b = sqlite3_value_double(argv[1]);
    if (b == 0) {
        ResultError(ctx, ServerErrors::DivideByZero());
        return;
    }
    // fmod gives a result with the sign of a, so __modulo(-7.5, 2) is -1.5.
    sqlite3_result_double(ctx, modulo ? std::fmod(a, b) : a / b);
}

void DivideFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    DivideOrModulo(ctx, argv, false);
}
void ModuloFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    DivideOrModulo(ctx, argv, true);
}

/// __single(value): the value of a sub-query's only row; a second row is SQL Server's error 512.
struct TSingleValue {
    // Counts the rows seen. sqlite3_aggregate_context zeroes the block when it first allocates it,
    // so Rows starts at 0 and Value at null.
    int Rows;
    // Holds a copy of the first row's value, owned here until SingleFinal frees it.
    sqlite3_value* Value;
};

void SingleStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A null state means SQLite could not allocate the block, and the row is skipped.
    auto* state = static_cast<TSingleValue*>(sqlite3_aggregate_context(ctx, sizeof(TSingleValue)));
    if (!state)
        return;
    // Only the first row's value is copied. Later rows only raise the count that SingleFinal
    // checks.
    if (++state->Rows == 1)
        state->Value = sqlite3_value_dup(argv[0]);
}

void SingleFinal(sqlite3_context* ctx) {
    // A size of 0 does not allocate. A sub-query with no rows therefore has no state, and its
    // value is NULL.
    auto* state = static_cast<TSingleValue*>(sqlite3_aggregate_context(ctx, 0));
    if (!state || state->Rows == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // sqlite3_result_value stores its own copy, so the duplicate is freed on both the result path
    // and the error path.
    if (state->Rows > 1)
        ResultError(ctx, ServerErrors::SubqueryMultipleRows());
    else
        sqlite3_result_value(ctx, state->Value);
    sqlite3_value_free(state->Value);
}

// POWER always returns a double, even for two integers: __power(2, 3) gives 8.0.
void PowerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx,
                          std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

// __fround(value, length, truncate): ROUND of a float, to the left of the point too.
void FloatRoundFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const double value = sqlite3_value_double(argv[0]);
    // The length is clamped to ±308 so that 10^|length| stays within the range of a double.
    const int length = std::clamp(sqlite3_value_int(argv[1]), -308, 308);
    // A NULL third argument reads as 0, which means rounding.
    const bool truncate = sqlite3_value_int(argv[2]) != 0;
    const double scale = std::pow(10.0, std::abs(length));
    // For example, 1234.5678 with length 2 becomes 123456.78, rounds to 123457 and returns
    // 1234.57. With length -2 it becomes 12.345678, rounds to 12 and returns 1200.
    const double shifted = length >= 0 ? value * scale : value / scale;
    // When the shift overflows, such as 1e300 with length 100, the value is returned unrounded.
    if (!std::isfinite(shifted)) {
        sqlite3_result_double(ctx, value);
        return;
    }
    // std::round takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. std::trunc
    // cuts toward zero.
    const double whole = truncate ? std::trunc(shifted) : std::round(shifted);
    sqlite3_result_double(ctx, length >= 0 ? whole / scale : whole * scale);
}

// ---- catalog -----------------------------------------------------------------------------------

void ObjectIdFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const TCatalog* catalog = Context(ctx)->Catalog;
    // With no catalog, or a name the catalog does not know, the result is NULL.
    const auto id = catalog ? catalog->ObjectId(ValueText(argv[0])) : std::nullopt;
    if (id)
        sqlite3_result_int64(ctx, *id);
    else
        sqlite3_result_null(ctx);
}

// __dbname(): the session's database, for the catalog views.
void DatabaseNameFunction(sqlite3_context* ctx, int, sqlite3_value**) {
    ResultText(ctx, Context(ctx)->Database);
}

void ObjectPropertyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const TCatalog* catalog = Context(ctx)->Catalog; // none in the loadable extension
    const QString type = catalog ? catalog->ObjectType(sqlite3_value_int64(argv[0])) : QString();
    // An unknown id, or a missing catalog, gives NULL for every property name.
    if (type.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString property = ValueText(argv[1]);
    // Property names match case-insensitively, so 'istable' works as well as 'IsTable'.
    auto is = [&](const char* name) {
        return property.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
    };
    // Type codes are two characters padded with a blank, such as 'U ' for a user table. IsView and
    // its three siblings answer 0 for any object. IsConstraint is 1 for every type except U and P.
    // An unrecognized property gives NULL.
    if (is("IsUserTable") || is("IsTable"))
        sqlite3_result_int(ctx, type == QLatin1StringView("U ") ? 1 : 0);
    else if (is("IsProcedure"))
        sqlite3_result_int(ctx, type == QLatin1StringView("P ") ? 1 : 0);
    else if (is("IsView") || is("IsTrigger") || is("IsScalarFunction") || is("IsTableFunction"))
        sqlite3_result_int(ctx, 0);
    else if (is("IsPrimaryKey"))
        sqlite3_result_int(ctx, type == QLatin1StringView("PK") ? 1 : 0);
    else if (is("IsForeignKey"))
        sqlite3_result_int(ctx, type == QLatin1StringView("F ") ? 1 : 0);
    else if (is("IsCheckCnst"))
        sqlite3_result_int(ctx, type == QLatin1StringView("C ") ? 1 : 0);
    else if (is("IsConstraint"))
        sqlite3_result_int(
            ctx, type != QLatin1StringView("U ") && type != QLatin1StringView("P ") ? 1 : 0);
    else
        sqlite3_result_null(ctx);
}
} // namespace

void RegisterFunctions(sqlite3* db, TSessionContext* context) {
    RegisterTextFunctions(db, context);
    RegisterDateFunctions(db, context);
    RegisterConversionFunctions(db, context);
    RegisterDecimalFunctions(db, context);
    RegisterQueryFunctions(db, context);
    RegisterBuiltinFunctions(db, context);
    // The grouped registrations run first, and then the helpers defined in this file.
    Register(db, "__int", 2, PureFunction, context, IntegerResultFunction);
    Register(db, "__divide", 2, PureFunction, context, DivideFunction);
    Register(db, "__modulo", 2, PureFunction, context, ModuloFunction);
    // __single is an aggregate with step and final callbacks, so it is registered with SQLite
    // directly. A failure throws a storage error carrying SQLite's message.
    if (sqlite3_create_function_v2(db, "__single", 1, SQLITE_UTF8 | PureFunction, context, nullptr,
                                   SingleStep, SingleFinal, nullptr) != SQLITE_OK)
        throw ServerErrors::Storage(QString::fromUtf8(sqlite3_errmsg(db)));
    Register(db, "__floor", 1, PureFunction, context, FloorFunction);
    Register(db, "__ceiling", 1, PureFunction, context, CeilingFunction);
    Register(db, "__sqrt", 1, PureFunction, context, SqrtFunction);
    Register(db, "__power", 2, PureFunction, context, PowerFunction);
    Register(db, "__fround", 3, PureFunction, context, FloatRoundFunction);
    // The three catalog functions pass no PureFunction flag, because their results depend on the
    // session's catalog and database, not only on their arguments.
    Register(db, "__object_id", 1, 0, context, ObjectIdFunction);
    Register(db, "__dbname", 0, 0, context, DatabaseNameFunction);
    Register(db, "__objectproperty", 2, 0, context, ObjectPropertyFunction);
}

} // namespace Digest::Embedded
