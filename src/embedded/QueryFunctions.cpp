// The SQL functions that check a query's row limits and its recursion as SQL Server does.
#include "embedded/FunctionSupport.h"
#include "embedded/Functions.h"

#include <cmath>

namespace Digest::Embedded {

namespace {

/// A row count given to TOP, OFFSET or FETCH: a whole number (a fraction is cut).
bool RowCountArgument(sqlite3_value* value, double& count) {
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return false;
    count = std::trunc(sqlite3_value_double(value));
    return true;
}

// __top_rows(n): TOP's n, never negative (1014).
void TopRowsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    double count = 0;
    if (!RowCountArgument(argv[0], count) || count < 0) {
        ResultError(ctx, EDataError(QStringLiteral("A TOP N or FETCH rows count value may not be "
                                                   "negative."),
                                    1014, 15));
        return;
    }
    sqlite3_result_int64(ctx, static_cast<qint64>(std::min(count, 9.2e18)));
}

// __fetch_rows(n): FETCH's n, above zero (10744).
void FetchRowsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    double count = 0;
    if (!RowCountArgument(argv[0], count) || count <= 0) {
        ResultError(ctx, EDataError(QStringLiteral("The number of rows provided for a FETCH clause "
                                                   "must be greater then zero."),
                                    10744, 16));
        return;
    }
    sqlite3_result_int64(ctx, static_cast<qint64>(std::min(count, 9.2e18)));
}

// __offset_rows(n): OFFSET's n, never negative (10742).
void OffsetRowsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    double count = 0;
    if (!RowCountArgument(argv[0], count) || count < 0) {
        ResultError(ctx,
                    EDataError(QStringLiteral("The offset specified in a OFFSET clause may not "
                                              "be negative."),
                               10742, 16));
        return;
    }
    sqlite3_result_int64(ctx, static_cast<qint64>(std::min(count, 9.2e18)));
}

// __percent_rows(rows, percent): the rows TOP (percent) PERCENT gives, rounded up.
void PercentRowsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const double percent = sqlite3_value_double(argv[1]);
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || percent < 0 || percent > 100) {
        ResultError(
            ctx, EDataError(QStringLiteral("Percent values must be between 0 and 100."), 1031, 15));
        return;
    }
    const double rows = static_cast<double>(sqlite3_value_int64(argv[0]));
    sqlite3_result_int64(ctx, static_cast<qint64>(std::ceil(rows * percent / 100.0 - 1e-9)));
}

// __recursion(level, max): the level of a recursive CTE's row, at most Max (530).
void RecursionFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const qint64 level = sqlite3_value_int64(argv[0]);
    const qint64 max = sqlite3_value_int64(argv[1]);
    if (level > max) {
        ResultError(ctx, EDataError(QStringLiteral("The statement terminated. The maximum "
                                                   "recursion %1 has been exhausted before "
                                                   "statement completion.")
                                        .arg(max),
                                    530, 16));
        return;
    }
    sqlite3_result_int64(ctx, level);
}

// __error(what): a part of the error the running CATCH block handles; NULL outside one.
// What: 0 number, 1 message, 2 severity, 3 state, 4 line.
void CaughtErrorFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::optional<EDataError>& error = Context(ctx)->CaughtError;
    if (!error) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (sqlite3_value_int(argv[0])) {
    case 0:
        sqlite3_result_int(ctx, error->Number());
        return;
    case 1:
        ResultText(ctx, error->Message());
        return;
    case 2:
        sqlite3_result_int(ctx, error->Severity());
        return;
    case 3:
        sqlite3_result_int(ctx, error->State());
        return;
    case 4:
        sqlite3_result_int(ctx, error->Line());
        return;
    default:
        sqlite3_result_null(ctx);
        return;
    }
}

} // namespace

void RegisterQueryFunctions(sqlite3* db, TSessionContext* context) {
    Register(db, "__top_rows", 1, PureFunction, context, TopRowsFunction);
    Register(db, "__fetch_rows", 1, PureFunction, context, FetchRowsFunction);
    Register(db, "__offset_rows", 1, PureFunction, context, OffsetRowsFunction);
    Register(db, "__percent_rows", 2, PureFunction, context, PercentRowsFunction);
    Register(db, "__recursion", 2, PureFunction, context, RecursionFunction);
    Register(db, "__error", 1, 0, context, CaughtErrorFunction);
}

} // namespace Digest::Embedded
