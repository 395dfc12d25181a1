// Window functions: ROW_NUMBER, RANK, DENSE_RANK, NTILE, LAG, LEAD, FIRST_VALUE, LAST_VALUE and
// the aggregates with OVER (PARTITION BY … ORDER BY … ROWS|RANGE …), onto SQLite's own, whose
// default frames and NULL ordering are SQL Server's.
#include "embedded/ParserImpl.h"
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

// ---- parsing ------------------------------------------------------------------------------

std::unique_ptr<TWindow> TParser::ParseWindow() {
    TNesting nesting(*this);
    auto window = std::make_unique<TWindow>();
    // Reads the parenthesised part of OVER: PARTITION BY, ORDER BY and a frame, each optional but
    // only in this order.
    ExpectOperator("(");
    if (AcceptKeyword("partition")) {
        ExpectKeyword("by");
        do {
            window->PartitionBy.push_back(ParseExpression());
        } while (AcceptOperator(","));
    }
    if (AcceptKeyword("order")) {
        ExpectKeyword("by");
        do {
            TOrderItem item;
            item.Expr = ParseExpression();
            item.Descending = AcceptKeyword("desc");
            // ASC is optional and leaves Descending false.
            if (!item.Descending)
                AcceptKeyword("asc");
            window->OrderBy.push_back(std::move(item));
        } while (AcceptOperator(","));
    }
    if (IsKeyword("rows") || IsKeyword("range")) {
        // The frame is kept as SQL text, with ROWS or RANGE upper-cased, e.g. "rows between 2
        // preceding and current row" becomes "ROWS BETWEEN 2 PRECEDING AND CURRENT ROW".
        QString frame = Next().Text.toUpper();
        if (AcceptKeyword("between")) {
            frame += QStringLiteral(" BETWEEN ") + ParseFrameBound();
            ExpectKeyword("and");
            frame += QStringLiteral(" AND ") + ParseFrameBound();
        } else {
            frame += QLatin1Char(' ') + ParseFrameBound();
        }
        window->Frame = frame;
    }
    ExpectOperator(")");
    return window;
}

/// UNBOUNDED PRECEDING|FOLLOWING, CURRENT ROW, n PRECEDING|FOLLOWING.
QString TParser::ParseFrameBound() {
    if (AcceptKeyword("unbounded")) {
        if (AcceptKeyword("preceding"))
            return QStringLiteral("UNBOUNDED PRECEDING");
        ExpectKeyword("following");
        return QStringLiteral("UNBOUNDED FOLLOWING");
    }
    if (AcceptKeyword("current")) {
        ExpectKeyword("row");
        return QStringLiteral("CURRENT ROW");
    }
    // A count must be an integer literal; 1.5 and 1e2 are refused.
    if (Peek().Kind != TTokenKind::Number || Peek().Text.contains(QLatin1Char('.')) ||
        Peek().Text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        Fail();
    const QString count = Next().Text;
    if (AcceptKeyword("preceding"))
        return count + QStringLiteral(" PRECEDING");
    ExpectKeyword("following");
    return count + QStringLiteral(" FOLLOWING");
}

// ---- translation --------------------------------------------------------------------------

QString TTranslator::TImpl::WindowSql(const TWindow& window, const TScope& scope) {
    // Translates each part in the window's order. An empty window yields " OVER ()".
    QStringList parts;
    if (!window.PartitionBy.empty()) {
        QStringList terms;
        for (const TExprPtr& term : window.PartitionBy)
            terms.append(OrderTerm(Expr(*term, scope)));
        parts.append(QStringLiteral("PARTITION BY ") + terms.join(QStringLiteral(", ")));
    }
    if (!window.OrderBy.empty()) {
        QStringList terms;
        for (const TOrderItem& item : window.OrderBy)
            terms.append(OrderTerm(Expr(*item.Expr, scope)) +
                         (item.Descending ? QStringLiteral(" DESC") : QString()));
        parts.append(QStringLiteral("ORDER BY ") + terms.join(QStringLiteral(", ")));
    }
    if (!window.Frame.isEmpty()) {
        // A frame without ORDER BY raises 10756.
        if (window.OrderBy.empty())
            throw EDataError(QStringLiteral("The function must have an OVER clause with ORDER BY "
                                            "when a window frame is given."),
                             10756, 15);
        parts.append(window.Frame);
    }
    return QStringLiteral(" OVER (") + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

TSqlExpr TTranslator::TImpl::WindowFunction(const TExpr& expr, const TScope& scope) {
    const QString name = expr.Text.toLower();
    const TWindow& window = *expr.Over;
    // The OVER text is built first, so its errors come before the function's own argument checks.
    const QString over = WindowSql(window, scope);
    auto needsOrder = [&] {
        if (window.OrderBy.empty())
            throw EDataError(QStringLiteral("The function '%1' must have an OVER clause with "
                                            "ORDER BY.")
                                 .arg(expr.Text.toUpper()),
                             4112, 15);
    };
    auto arguments = [&](size_t low, size_t high) {
        // A star argument is refused here for every function that checks its arguments.
        if (expr.Args.size() < low || expr.Args.size() > high || expr.Star)
            throw EDataError(
                QStringLiteral("The %1 function requires %2 argument(s).").arg(name).arg(low), 174,
                15);
    };
    const TSqlType bigint = TypeOf(TBaseType::BigInt);
    // Ranking functions take no argument, need ORDER BY and are typed bigint.
    if (name == QLatin1StringView("row_number") || name == QLatin1StringView("rank") ||
        name == QLatin1StringView("dense_rank")) {
        arguments(0, 0);
        needsOrder();
        return {name + QStringLiteral("()") + over, bigint, false, nullptr};
    }
    if (name == QLatin1StringView("ntile")) {
        arguments(1, 1);
        needsOrder();
        return {QStringLiteral("ntile(") + Expr(*expr.Args[0], scope).Sql + QLatin1Char(')') + over,
                bigint, true, nullptr};
    }
    if (name == QLatin1StringView("lag") || name == QLatin1StringView("lead")) {
        // LAG and LEAD take 1 to 3 arguments. A default is converted to the value's type unless
        // that type is Unknown.
        arguments(1, 3);
        needsOrder();
        const TSqlExpr value = Expr(*expr.Args[0], scope);
        QString sql = name + QLatin1Char('(') + value.Sql;
        if (expr.Args.size() > 1)
            sql += QStringLiteral(", ") + Expr(*expr.Args[1], scope).Sql;
        if (expr.Args.size() > 2) {
            // The default takes the value's type, as SQL Server converts it.
            TColumnMeta column;
            column.Type = value.Type;
            const TSqlExpr fallback = Expr(*expr.Args[2], scope);
            sql += QStringLiteral(", ") + (value.Type.Base == TBaseType::Unknown
                                               ? fallback.Sql
                                               : Assign(fallback, column, TCastMode::Convert));
        }
        return {sql + QLatin1Char(')') + over, value.Type, true, nullptr};
    }
    if (name == QLatin1StringView("first_value") || name == QLatin1StringView("last_value")) {
        arguments(1, 1);
        needsOrder();
        const TSqlExpr value = Expr(*expr.Args[0], scope);
        return {name + QLatin1Char('(') + value.Sql + QLatin1Char(')') + over, value.Type, true,
                nullptr};
    }
    if (name == QLatin1StringView("count") || name == QLatin1StringView("count_big") ||
        name == QLatin1StringView("sum") || name == QLatin1StringView("min") ||
        name == QLatin1StringView("max") || name == QLatin1StringView("avg")) {
        // DISTINCT is refused for every aggregate with OVER.
        if (expr.Distinct)
            throw EDataError(QStringLiteral("Use of DISTINCT is not allowed with the OVER clause."),
                             10759, 15);
        const TSqlType intType = TypeOf(TBaseType::Int);
        // COUNT(*) and COUNT(x) become SQLite count. COUNT is typed int and COUNT_BIG bigint.
        if (expr.Star || name.startsWith(QLatin1StringView("count"))) {
            if (!expr.Star)
                arguments(1, 1);
            const QString argument =
                expr.Star ? QStringLiteral("*") : Expr(*expr.Args[0], scope).Sql;
            return {QStringLiteral("count(") + argument + QLatin1Char(')') + over,
                    name == QLatin1StringView("count") ? intType : bigint, false, nullptr};
        }
        arguments(1, 1);
        const TSqlExpr value = Expr(*expr.Args[0], scope);
        TSqlType type = value.Type;
        // Exact numerics are accepted only when stored as integers, and never for AVG. SUM of a
        // decimal takes the maximum precision, and SUM of smallmoney becomes money.
        if (value.Type.IsExactNumeric()) {
            // Scaled integers add up and order as their values; wider ones do not.
            if (!IsStoredAsInteger(value.Type) || name == QLatin1StringView("avg"))
                throw ServerErrors::NotSupported(
                    QStringLiteral("%1 of %2 values with OVER").arg(name, value.Type.Name()),
                    expr.Line);
            if (name == QLatin1StringView("sum") && type.Base == TBaseType::Decimal)
                type.Precision = TDecimal::MaxPrecision;
            if (name == QLatin1StringView("sum") && type.Base == TBaseType::SmallMoney)
                type = TSqlType::FromName(QStringLiteral("money"));
        } else if ((name == QLatin1StringView("sum") || name == QLatin1StringView("avg")) &&
                   (type.Base == TBaseType::Bit || type.Base == TBaseType::TinyInt ||
                    type.Base == TBaseType::SmallInt)) {
            type = intType;
        }
        const QString sql = name + QLatin1Char('(') + value.Sql + QLatin1Char(')') + over;
        // avg of integers is an integer, cut toward zero.
        if (name == QLatin1StringView("avg") && type.IsInteger())
            return {QStringLiteral("CAST(") + sql + QStringLiteral(" AS INTEGER)"), type, true,
                    nullptr};
        return {sql, type, true, nullptr};
    }
    // Any other function name used with OVER is refused.
    throw ServerErrors::NotSupported(QStringLiteral("the window function %1").arg(expr.Text),
                                     expr.Line);
}

} // namespace Digest::Embedded
