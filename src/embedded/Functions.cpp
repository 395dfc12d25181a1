#include "embedded/Functions.h"

#include "embedded/Catalog.h"
#include "embedded/FunctionSupport.h"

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
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER && (fn == ::floor || fn == ::ceil)) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    }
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

void PowerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx,
                          std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

// ---- catalog -----------------------------------------------------------------------------------

void ObjectIdFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto id = Context(ctx)->Catalog->ObjectId(ValueText(argv[0]));
    if (id)
        sqlite3_result_int64(ctx, *id);
    else
        sqlite3_result_null(ctx);
}

void ObjectPropertyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString type = Context(ctx)->Catalog->ObjectType(sqlite3_value_int64(argv[0]));
    if (type.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString property = ValueText(argv[1]);
    auto is = [&](const char* name) {
        return property.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
    };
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
    Register(db, "__floor", 1, PureFunction, context, FloorFunction);
    Register(db, "__ceiling", 1, PureFunction, context, CeilingFunction);
    Register(db, "__sqrt", 1, PureFunction, context, SqrtFunction);
    Register(db, "__power", 2, PureFunction, context, PowerFunction);
    Register(db, "__object_id", 1, 0, context, ObjectIdFunction);
    Register(db, "__objectproperty", 2, 0, context, ObjectPropertyFunction);
}

} // namespace Digest::Embedded
