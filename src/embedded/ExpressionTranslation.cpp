/*
 * Translates parsed TExpr trees into SQLite SQL text paired with the SQL Server type each value
 * has, returned as TSqlExpr values holding the SQL, type, nullability and source column. Expr
 * dispatches on the node kind and recurses. Comparisons first pass both sides through Harmonize,
 * and arithmetic runs Combine, DateArithmetic and then the exact or ranked numeric rules. CASE,
 * CAST and CONVERT have their own translators, and Assign converts values for storing. The emitted
 * SQL calls helpers such as __cast, __int, __divide and __dateadd, which must be registered on the
 * SQLite connection. Bound values go to Out->Binds through Bind, and translation reads the state
 * in AggregateDepth, RolledUp and Variables.
 */
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

// A Decimal starts as numeric(38, 0). A Money or SmallMoney type is rebuilt from its base name, so
// it gets whatever precision and scale FromName gives those names.
TSqlType TypeOf(TBaseType base, int length) {
    TSqlType type;
    type.Base = base;
    type.Length = length;
    if (base == TBaseType::Decimal) {
        type.Precision = 38;
        type.Scale = 0;
    }
    if (base == TBaseType::Money || base == TBaseType::SmallMoney)
        type = TSqlType::FromName(type.BaseName());
    return type;
}

/// Precedence of numeric types, as SQL Server picks the type of an arithmetic result.
int NumericRank(const TSqlType& type) {
    // A binary arithmetic result takes the type with the higher rank: int + bigint is bigint (4
    // against 5), and int + float is float. Any type that is not numeric ranks 0.
    switch (type.Base) {
    case TBaseType::Bit:
        return 1;
    case TBaseType::TinyInt:
        return 2;
    case TBaseType::SmallInt:
        return 3;
    case TBaseType::Int:
        return 4;
    case TBaseType::BigInt:
        return 5;
    case TBaseType::SmallMoney:
        return 6;
    case TBaseType::Money:
        return 7;
    case TBaseType::Decimal:
        return 8;
    case TBaseType::Real:
        return 9;
    case TBaseType::Float:
        return 10;
    default:
        return 0;
    }
}

// ---- expressions ------------------------------------------------------------------------
TSqlExpr TTranslator::TImpl::Expr(const TExpr& expr, const TScope& scope) {
    switch (expr.Kind) {
    case TExprKind::Null:
        // Only NULL and computed values are marked nullable; literals set the third field to
        // false.
        return {QStringLiteral("NULL"), TypeOf(TBaseType::Null), true, nullptr};
    case TExprKind::Number:
        return NumberLiteral(expr.Text);
    case TExprKind::String: {
        // A string literal's length is its character count, with a minimum of 1, so '' is
        // varchar(1).
        TSqlType type = TypeOf(expr.Unicode ? TBaseType::NVarChar : TBaseType::VarChar,
                               std::max<int>(1, static_cast<int>(expr.Text.size())));
        return {Literal(expr.Text), type, false, nullptr};
    }
    case TExprKind::Binary:
        // Text holds the hex digits. An odd count gets a leading 0 and the length rounds up: "ABC"
        // becomes X'0ABC', a varbinary(2).
        return {QStringLiteral("X'") + (expr.Text.size() % 2 ? QStringLiteral("0") : QString()) +
                    expr.Text + QLatin1Char('\''),
                TypeOf(TBaseType::VarBinary, static_cast<int>(expr.Text.size() + 1) / 2), false,
                nullptr};
    case TExprKind::Column: {
        TSqlExpr column = ResolveColumn(expr, scope);
        // A grouping term rolled up in this grouping set is NULL outside aggregates.
        if (AggregateDepth == 0 && !RolledUp.isEmpty() && RolledUp.contains(column.Sql)) {
            column.Sql = QStringLiteral("NULL");
            column.Column = nullptr;
        }
        return column;
    }
    case TExprKind::Variable:
        return VariableRef(expr.Text);
    case TExprKind::Parameter: {
        TBindSource source;
        source.Kind = TBindSource::Parameter;
        source.Index = expr.Index;
        // A parameter's type is Unknown, which the arithmetic and conversion rules below treat as
        // fitting any other type.
        return {Bind(source), TypeOf(TBaseType::Unknown), true, nullptr};
    }
    case TExprKind::Unary: {
        TSqlExpr operand = Expr(*expr.Args[0], scope);
        // A unary plus returns the operand unchanged, Column included.
        if (expr.Text == QLatin1StringView("+"))
            return operand;
        // Exact values past 64 bits are stored as BLOBs, which SQLite cannot negate.
        if (expr.Text == QLatin1StringView("-") && operand.Type.IsExactNumeric() &&
            !IsStoredAsInteger(operand.Type))
            operand.Sql = QStringLiteral("__dec_neg(") + operand.Sql + QLatin1Char(')');
        else
            operand.Sql = QLatin1Char('(') + expr.Text + operand.Sql + QLatin1Char(')');
        // -(-2147483648) outgrows int: an overflow, as in any integer arithmetic.
        if (expr.Text == QLatin1StringView("-") && expr.Args[0]->Kind != TExprKind::Number &&
            (operand.Type.Base == TBaseType::Int || operand.Type.Base == TBaseType::BigInt ||
             operand.Type.Base == TBaseType::SmallInt))
            operand.Sql = QStringLiteral("__int(%1, %2)")
                              .arg(operand.Sql)
                              .arg(static_cast<int>(operand.Type.Base));
        // The result is computed, so it no longer collates or compares as a column of its own.
        operand.Column = nullptr;
        return operand;
    }
    case TExprKind::Arithmetic:
        return Arithmetic(expr, scope);
    case TExprKind::Compare: {
        TSqlExpr left = Expr(*expr.Args[0], scope);
        TSqlExpr right = Expr(*expr.Args[1], scope);
        Harmonize(left, right, true);
        return Boolean(CompareSql(left, expr.Text, right));
    }
    case TExprKind::And:
    case TExprKind::Or: {
        // A chain "a or b or c" (left-deep in the tree) goes out flat: parentheses nested per
        // link overflow SQLite's parser after about a hundred links.
        std::vector<const TExpr*> terms;
        // The loop collects right children while the left child is the same operator, then adds
        // the leftmost term. For Or(Or(a, b), c) it gathers c, b, a, and the reversed join gives
        // "(a OR b OR c)". A parenthesised AND inside the chain ends the walk and stays one term.
        const TExpr* link = &expr;
        for (; link->Kind == expr.Kind; link = link->Args[0].get())
            terms.push_back(link->Args[1].get());
        terms.push_back(link);
        QStringList sql;
        for (auto term = terms.rbegin(); term != terms.rend(); ++term)
            sql.append(Expr(**term, scope).Sql);
        return Boolean(sql.join(expr.Kind == TExprKind::And ? QStringLiteral(" AND ")
                                                            : QStringLiteral(" OR ")));
    }
    case TExprKind::Not:
        // Boolean wraps the text in parentheses, so NOT always applies to the whole operand.
        return Boolean(QStringLiteral("NOT ") + Expr(*expr.Args[0], scope).Sql);
    case TExprKind::IsNull:
        return Boolean(Expr(*expr.Args[0], scope).Sql + (expr.Negated
                                                             ? QStringLiteral(" IS NOT NULL")
                                                             : QStringLiteral(" IS NULL")));
    case TExprKind::Between: {
        TSqlExpr value = Expr(*expr.Args[0], scope);
        TSqlExpr low = Expr(*expr.Args[1], scope);
        TSqlExpr high = Expr(*expr.Args[2], scope);
        Harmonize(value, low, true);
        Harmonize(value, high, true);
        // When any side is an exact number the test becomes two CompareSql calls, so exact values
        // compare as exact numbers; otherwise BETWEEN keeps the case-insensitive collation from
        // Collated.
        if (value.Type.IsExactNumeric() || low.Type.IsExactNumeric() ||
            high.Type.IsExactNumeric()) {
            const QString sql = CompareSql(value, QStringLiteral(">="), low) +
                                QStringLiteral(" AND ") +
                                CompareSql(value, QStringLiteral("<="), high);
            return Boolean(expr.Negated ? QStringLiteral("NOT (") + sql + QLatin1Char(')') : sql);
        }
        return Boolean(
            Collated(value, low) +
            (expr.Negated ? QStringLiteral(" NOT BETWEEN ") : QStringLiteral(" BETWEEN ")) +
            low.Sql + QStringLiteral(" AND ") + high.Sql);
    }
    case TExprKind::InList: {
        TSqlExpr value = Expr(*expr.Args[0], scope);
        QStringList items;
        QStringList exact; // each item compared as exact numbers compare
        bool text = false;
        // When any side is an exact number, the list turns into an OR of equality tests built by
        // CompareSql; otherwise SQLite's IN is used, with the case-insensitive collation when text
        // is involved and the value is not a column.
        bool anyExact = value.Type.IsExactNumeric();
        for (size_t i = 1; i < expr.Args.size(); ++i) {
            TSqlExpr item = Expr(*expr.Args[i], scope);
            Harmonize(value, item, true);
            text = text || item.Type.IsText();
            anyExact = anyExact || item.Type.IsExactNumeric();
            items.append(item.Sql);
            exact.append(CompareSql(value, QStringLiteral("="), item));
        }
        if (anyExact) {
            const QString sql =
                QLatin1Char('(') + exact.join(QStringLiteral(" OR ")) + QLatin1Char(')');
            // The OR chain is already parenthesised, so NOT covers all of it.
            return Boolean(expr.Negated ? QStringLiteral("NOT ") + sql : sql);
        }
        QString left = value.Sql;
        if (!value.Column && (text || value.Type.IsText()))
            left = QLatin1Char('(') + left + QStringLiteral(" COLLATE ") +
                   QLatin1StringView(CaseInsensitiveCollation) + QLatin1Char(')');
        return Boolean(left +
                       (expr.Negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                       items.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    case TExprKind::InSelect: {
        TSqlExpr value = Expr(*expr.Args[0], scope);
        // The bind count is recorded first, so that when the sub-query is translated again with a
        // target type, the binds from the first translation can be dropped and are not bound
        // twice.
        const size_t bindsBefore = Out->Binds.size();
        std::vector<TOutputColumn> columns;
        QString inner = SubSelect(*expr.Select, scope, &columns);
        // Exact numbers of different scales, or against floats, meet at one type on both sides;
        // SQLite's own IN then keeps NOT IN's answer for NULLs.
        if (columns.size() == 1) {
            if (const std::optional<TSqlType> common = InCommonType(value.Type, columns[0].Type)) {
                TColumnMeta target;
                target.Type = *common;
                // An exact common type goes through Assign to get one scale; any other common type
                // is compared as a float through AsFloat.
                value.Sql = common->IsExactNumeric() ? Assign(value, target) : AsFloat(value);
                Out->Binds.resize(bindsBefore);
                const std::vector<const TColumnMeta*> targets{&target};
                std::vector<TOutputColumn> again;
                // The second translation passes the target type so that the sub-query's single
                // column is converted the same way as the value.
                inner = SelectSql(*expr.Select, &scope, again, false, &targets);
            }
        }
        return Boolean(value.Sql +
                       (expr.Negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                       inner + QLatin1Char(')'));
    }
    case TExprKind::Like: {
        TSqlExpr value = Expr(*expr.Args[0], scope);
        TSqlExpr pattern = Expr(*expr.Args[1], scope);
        // LIKE matches an exact number's text ("3261.14"), not its stored scaled integer.
        if (value.Type.IsExactNumeric()) {
            // Example: a decimal holding 3261.14 is matched as the text "3261.14" in a
            // varchar(64).
            value.Sql = CastSql(value, TypeOf(TBaseType::VarChar, 64), TCastMode::Convert);
            value.Type = TypeOf(TBaseType::VarChar, 64);
        }
        if (value.Type.IsUnicode()) {
            // Trailing blanks of Unicode data count in LIKE.
            QString sql =
                QStringLiteral("__nlike(") + pattern.Sql + QStringLiteral(", ") + value.Sql;
            if (expr.Args[2])
                sql += QStringLiteral(", ") + Expr(*expr.Args[2], scope).Sql;
            sql += QLatin1Char(')');
            return Boolean(expr.Negated ? QStringLiteral("NOT ") + sql : sql);
        }
        QString sql = value.Sql +
                      (expr.Negated ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE ")) +
                      pattern.Sql;
        // Args[2] is nullptr when the LIKE had no ESCAPE.
        if (expr.Args[2])
            sql += QStringLiteral(" ESCAPE ") + Expr(*expr.Args[2], scope).Sql;
        return Boolean(sql);
    }
    case TExprKind::Exists:
        return Boolean(QStringLiteral("EXISTS (") + SubSelect(*expr.Select, scope, nullptr) +
                       QLatin1Char(')'));
    case TExprKind::Subquery: {
        std::vector<TOutputColumn> columns;
        const TSelect& select = *expr.Select;
        // The simple form has one non-star item and no GROUP BY, HAVING, DISTINCT, UNION or ORDER
        // BY.
        const bool simple = select.Items.size() == 1 && !select.Items[0].Star &&
                            select.GroupBy.empty() && !select.Having && !select.Distinct &&
                            select.Unions.empty() && select.OrderBy.empty();
        if (MayGiveManyRows(select)) {
            // A second row is SQL Server's error 512: the value folds through __single.
            if (!simple)
                throw ServerErrors::NotSupported(
                    QStringLiteral("a sub-query value that may give several rows from DISTINCT, "
                                   "GROUP BY, ORDER BY or UNION"),
                    expr.Line);
            // SingleValue is set before SubSelect is called; only the simple form gets this far
            // when several rows are possible.
            SingleValue = true;
        }
        const QString inner = SubSelect(select, scope, &columns);
        // A sub-query used as a value must give exactly one column; any other count raises SQL
        // Server's error 116.
        if (columns.size() != 1)
            throw EDataError(QStringLiteral("Only one expression can be specified in the "
                                            "select list when the subquery is not "
                                            "introduced with EXISTS."),
                             116, 16);
        return {QLatin1Char('(') + inner + QLatin1Char(')'), columns[0].Type, true, nullptr};
    }
    case TExprKind::Function:
        return Function(expr, scope);
    case TExprKind::Case:
        return Case(expr, scope);
    case TExprKind::Cast:
        return Cast(expr, scope);
    case TExprKind::Collate: {
        TSqlExpr operand = Expr(*expr.Args[0], scope);
        operand.Sql =
            QLatin1Char('(') + operand.Sql + QStringLiteral(" COLLATE ") +
            (IsCaseSensitiveCollation(expr.Text) ? QStringLiteral("BINARY")
                                                 : QLatin1StringView(CaseInsensitiveCollation)) +
            QLatin1Char(')');
        operand.Column = nullptr;
        return operand;
    }
    }
    throw ServerErrors::NotSupported(QStringLiteral("this expression"), expr.Line);
}

TSqlExpr TTranslator::TImpl::Boolean(const QString& sql) {
    // Every predicate comes out parenthesised, typed bit and nullable.
    return {QLatin1Char('(') + sql + QLatin1Char(')'), TypeOf(TBaseType::Bit), true, nullptr};
}

TSqlExpr TTranslator::TImpl::NumberLiteral(const QString& text) {
    TSqlExpr result;
    result.Sql = text;
    result.Nullable = false;
    // An exponent makes a float: "1e3" is float, while "1000" is int.
    if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) {
        result.Type = TypeOf(TBaseType::Float);
    } else {
        // Past int's range a constant is numeric(digits, 0), as a constant with a point is
        // numeric(p, s).
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        // "2147483648" exceeds INT32_MAX and "1.5" has a point, so both go to DecimalLiteral. Text
        // too long for toLongLong fails the conversion and goes there as well.
        if (text.contains(QLatin1Char('.')) || !ok || value > INT32_MAX)
            return DecimalLiteral(text);
        result.Type = TypeOf(TBaseType::Int);
    }
    return result;
}

TSqlExpr TTranslator::TImpl::VariableRef(const QString& name) {
    // System names match in any case. A user variable keeps its own spelling in the bind source
    // and in the lookup.
    const QString lower = name.toLower();
    auto bound = [&](TBindSource::TKind kind, TSqlType type) {
        TBindSource source;
        source.Kind = kind;
        return TSqlExpr{Bind(source), type, true, nullptr};
    };
    if (lower == QLatin1StringView("@@identity"))
        return bound(TBindSource::Identity, TSqlType::FromName(QStringLiteral("numeric"), 38, 0));
    if (lower == QLatin1StringView("@@rowcount"))
        return bound(TBindSource::RowCount, TypeOf(TBaseType::Int));
    if (lower == QLatin1StringView("@@trancount"))
        return bound(TBindSource::TranCount, TypeOf(TBaseType::Int));
    if (lower == QLatin1StringView("@@error"))
        return bound(TBindSource::Error, TypeOf(TBaseType::Int));
    if (lower == QLatin1StringView("@@spid"))
        return {QStringLiteral("51"), TypeOf(TBaseType::SmallInt), false, nullptr};
    if (lower == QLatin1StringView("@@version"))
        return {Literal(QStringLiteral("Digest embedded server (SQL Server dialect on SQLite "
                                       "%1)")
                            .arg(QString::fromLatin1(sqlite3_libversion()))),
                TypeOf(TBaseType::NVarChar, 300), false, nullptr};
    // Any other @@ name is refused instead of being looked up as a variable.
    if (lower.startsWith(QLatin1StringView("@@")))
        throw ServerErrors::NotSupported(name);
    // With no Variables callback set, every user variable is undeclared.
    const std::optional<TSqlType> type = Variables ? Variables(name) : std::nullopt;
    if (!type)
        throw ServerErrors::UndeclaredVariable(name);
    TBindSource source;
    source.Kind = TBindSource::Variable;
    source.Name = name;
    return {Bind(source), *type, true, nullptr};
}

/// Date-time comparisons read the other side as a date-time, in the session's date order.
void TTranslator::TImpl::Harmonize(TSqlExpr& left, TSqlExpr& right, bool comparison) const {
    // Nothing is done to NULL or to values that are already date-times. This lambda uses the text
    // overload of CastSql, so the source type adds no extra arguments.
    auto convert = [](TSqlExpr& value, const TSqlType& to) {
        if (value.Type.Base == TBaseType::Null || value.Type.IsDateTime())
            return;
        value.Sql = CastSql(value.Sql, to, TCastMode::Convert);
        value.Type = to;
        value.Column = nullptr;
    };
    // This lambda uses the TSqlExpr overload, so an exact source passes its base type and scale on
    // to __cast.
    auto convertNumber = [](TSqlExpr& value, const TSqlType& to) {
        value.Sql = CastSql(value, to, TCastMode::Convert);
        value.Type = to;
        value.Column = nullptr;
    };
    // Only the first matching rule applies, so a date-time meeting a real is converted as a
    // date-time and the real rules never see it.
    if (left.Type.IsDateTime() && !right.Type.IsDateTime())
        convert(right, left.Type);
    else if (right.Type.IsDateTime() && !left.Type.IsDateTime())
        convert(left, right.Type);
    else if (left.Type.Base == TBaseType::UniqueIdentifier &&
             right.Type.Base != TBaseType::UniqueIdentifier)
        convert(right, left.Type);
    // A real meets an exact number or an integer as a real: Discount = 0.05 holds for a real
    // column given 0.05.
    else if (left.Type.Base == TBaseType::Real && right.Type.IsNumeric() &&
             NumericRank(right.Type) < NumericRank(left.Type))
        convertNumber(right, left.Type);
    else if (right.Type.Base == TBaseType::Real && left.Type.IsNumeric() &&
             NumericRank(left.Type) < NumericRank(right.Type))
        convertNumber(left, right.Type);
    else if (comparison && left.Type.IsDateTime() && right.Type.IsDateTime() &&
             left.Type.Base != right.Type.Base) {
        // A date meets a datetime as a datetime: the type of lower precedence is converted.
        TSqlExpr& lower = TypePrecedence(left.Type) < TypePrecedence(right.Type) ? left : right;
        // The side with the lower TypePrecedence takes the other side's type; this rule applies
        // only when comparison is true.
        const TSqlType to = &lower == &left ? right.Type : left.Type;
        lower.Sql = CastSql(lower, to, TCastMode::Convert);
        lower.Type = to;
        lower.Column = nullptr;
    }
}

/// The left side of a comparison, with the case-insensitive collation when neither side
/// brings a column's own.
QString TTranslator::TImpl::Collated(const TSqlExpr& left, const TSqlExpr& right) {
    // Either side being a column leaves that column's own collation in force, and two non-text
    // values need no collation at all.
    if (left.Column || right.Column || !(left.Type.IsText() || right.Type.IsText()))
        return left.Sql;
    return CollatedText(left.Sql);
}

QString TTranslator::TImpl::CollatedText(const QString& sql) {
    return QLatin1Char('(') + sql + QStringLiteral(" COLLATE ") +
           QLatin1StringView(CaseInsensitiveCollation) + QLatin1Char(')');
}

// This overload chops the closing parenthesis off the basic __cast call and appends the source
// type. A date-time adds its base and -1; an exact number adds its base and scale, so a
// decimal(10, 2) value gets its base and 2.
QString TTranslator::TImpl::CastSql(const TSqlExpr& value, const TSqlType& type, TCastMode mode) {
    const QString cast = CastSql(value.Sql, type, mode);
    // A stored date-time converts without the rules for text (datetime takes 3 digits of text).
    if (value.Type.IsDateTime())
        return cast.chopped(1) + QStringLiteral(", %1, -1)").arg(static_cast<int>(value.Type.Base));
    if (!value.Type.IsExactNumeric())
        return cast;
    return cast.chopped(1) +
           QStringLiteral(", %1, %2)").arg(static_cast<int>(value.Type.Base)).arg(value.Type.Scale);
}

QString TTranslator::TImpl::CastSql(const QString& sql, const TSqlType& type, TCastMode mode) {
    // The arguments are the SQL, the target base, length, precision and scale, and the cast mode,
    // in that order.
    return QStringLiteral("__cast(%1, %2, %3, %4, %5, %6)")
        .arg(sql)
        .arg(static_cast<int>(type.Base))
        .arg(type.Length)
        .arg(type.Precision)
        .arg(type.Scale)
        .arg(static_cast<int>(mode));
}

TSqlExpr TTranslator::TImpl::Arithmetic(const TExpr& expr, const TScope& scope) {
    TSqlExpr left = Expr(*expr.Args[0], scope);
    TSqlExpr right = Expr(*expr.Args[1], scope);
    // A binary constant next to a number is that number: sysstat & 0xf.
    auto binaryAsNumber = [](const TExpr& constant, TSqlExpr& value, const TSqlExpr& other) {
        // Only a non-empty constant of at most 16 hex digits, standing next to an integer, is
        // turned into a number.
        if (constant.Kind != TExprKind::Binary || !other.Type.IsInteger() ||
            constant.Text.size() > 16 || constant.Text.isEmpty())
            return;
        bool ok = false;
        // Example: "sysstat & 0xf" gives the literal 15. A value above INT64_MAX stays binary.
        const quint64 number = constant.Text.toULongLong(&ok, 16);
        if (ok && number <= quint64(INT64_MAX))
            value = NumberLiteral(QString::number(number));
    };
    binaryAsNumber(*expr.Args[0], left, right);
    binaryAsNumber(*expr.Args[1], right, left);
    // The literal digit counts from LiteralDigits go to the exact arithmetic rules.
    return Combine(std::move(left), expr.Text, std::move(right), LiteralDigits(*expr.Args[0]),
                   LiteralDigits(*expr.Args[1]));
}

TSqlExpr TTranslator::TImpl::Combine(TSqlExpr left, const QString& op, TSqlExpr right,
                                     int leftDigits, int rightDigits) {
    TSqlExpr result;
    // A number outranks text: '5' + 3 is 8, and text that is no number fails as SQL Server's does.
    if (left.Type.IsText() != right.Type.IsText() &&
        (left.Type.IsNumeric() || right.Type.IsNumeric())) {
        TSqlExpr& text = left.Type.IsText() ? left : right;
        const TSqlType& number = left.Type.IsText() ? right.Type : left.Type;
        text.Sql = CastSql(text.Sql, number, TCastMode::Convert);
        leftDigits = rightDigits = 0;
        text.Type = number;
        text.Column = nullptr;
    }
    // After that step, + with any text left on either side is string concatenation.
    if (op == QLatin1StringView("+") && (left.Type.IsText() || right.Type.IsText())) {
        result.Sql =
            QLatin1Char('(') + left.Sql + QStringLiteral(" || ") + right.Sql + QLatin1Char(')');
        result.Type = TypeOf(left.Type.IsUnicode() || right.Type.IsUnicode() ? TBaseType::NVarChar
                                                                             : TBaseType::VarChar);
        // Lengths below 1 count as 1 and the sum is capped at 8000; a -1 (unbounded) on either
        // side makes the result -1. Example: varchar(10) + varchar(5) is varchar(15).
        result.Type.Length =
            (left.Type.Length < 0 || right.Type.Length < 0)
                ? -1
                : std::min(8000, std::max(1, left.Type.Length) + std::max(1, right.Type.Length));
        return result;
    }
    if (std::optional<TSqlExpr> date = DateArithmetic(left, op, right))
        return *date;
    if (std::optional<TSqlExpr> exact = ExactArithmetic(left, op, right, leftDigits, rightDigits))
        return *exact;
    result.Type = NumericRank(left.Type) >= NumericRank(right.Type) ? left.Type : right.Type;
    // When neither side is numeric, the result takes the type of the side that is not Unknown, so
    // a parameter takes the other operand's type.
    if (NumericRank(result.Type) == 0)
        result.Type = left.Type.Base == TBaseType::Unknown ? right.Type : left.Type;
    // A float may be stored as an integer: its type, not its storage, says how to divide.
    const bool floating =
        result.Type.Base == TBaseType::Float || result.Type.Base == TBaseType::Real;
    // Only the left operand is cast to REAL, which is enough to keep SQLite from doing integer
    // division on a float stored as an integer.
    result.Sql = ArithmeticSql(
        op, floating ? QStringLiteral("CAST(%1 AS REAL)").arg(AsFloat(left)) : AsFloat(left),
        AsFloat(right));
    // A real result is a real, rounded to its 24 bits as the server computes it.
    if (result.Type.Base == TBaseType::Real)
        result.Sql = CastSql(result.Sql, result.Type, TCastMode::Convert);
    // bit arithmetic gives int, as in SQL Server.
    if (result.Type.Base == TBaseType::Bit)
        result.Type = TypeOf(TBaseType::Int);
    // Integer results keep their type's range: an overflow is an error, never a wrapped value.
    const bool bitwise = op == QLatin1StringView("&") || op == QLatin1StringView("|") ||
                         op == QLatin1StringView("^");
    // Bitwise operators cannot leave the range of their operands, so only the other operators are
    // wrapped in __int.
    if (result.Type.IsInteger() && !bitwise)
        result.Sql =
            QStringLiteral("__int(%1, %2)").arg(result.Sql).arg(static_cast<int>(result.Type.Base));
    return result;
}

std::optional<TSqlExpr> TTranslator::TImpl::DateArithmetic(const TSqlExpr& left, const QString& op,
                                                           const TSqlExpr& right) {
    // The result is nullopt when no date-time is involved, which lets the numeric rules apply.
    const bool add = op == QLatin1StringView("+");
    if (!left.Type.IsDateTime() && !right.Type.IsDateTime())
        return std::nullopt;
    const TSqlExpr& date = left.Type.IsDateTime() ? left : right;
    const TSqlExpr& other = left.Type.IsDateTime() ? right : left;
    auto invalid = [&](const TSqlType& type) {
        const char* name = add                            ? "add"
                           : op == QLatin1StringView("-") ? "subtract"
                           : op == QLatin1StringView("*") ? "multiply"
                           : op == QLatin1StringView("/") ? "divide"
                                                          : "modulo";
        return EDataError(QStringLiteral("Operand data type %1 is invalid for %2 operator.")
                              .arg(type.BaseName(), QLatin1StringView(name)),
                          8117, 16);
    };
    // Only datetime and smalldatetime count in days; the newer types take no arithmetic.
    auto days = [](const TSqlType& type) {
        return type.Base == TBaseType::DateTime || type.Base == TBaseType::SmallDateTime;
    };
    // Only + and - are allowed; *, / and % on a date-time raise error 8117.
    if (!add && op != QLatin1StringView("-"))
        throw invalid(date.Type);
    if (!days(date.Type))
        throw invalid(date.Type);
    if (other.Type.IsDateTime() && !days(other.Type))
        throw invalid(other.Type);
    // A text or other non-numeric partner gives nullopt here instead of an error, and the general
    // rules handle it.
    if (!other.Type.IsDateTime() && !other.Type.IsNumeric() && other.Type.Base != TBaseType::Null &&
        other.Type.Base != TBaseType::Unknown)
        return std::nullopt;
    // Only subtraction with the date-time on the right is refused, as in 1 - getdate(); addition
    // works in either order.
    if (!add && !left.Type.IsDateTime())
        throw invalid(date.Type); // 1 - getdate()
    TSqlExpr result;
    const bool bothSmall =
        left.Type.Base != TBaseType::DateTime && right.Type.Base != TBaseType::DateTime;
    // The result is smalldatetime only when neither side is datetime and both are date-times;
    // otherwise it keeps the date side's type.
    result.Type =
        TypeOf(bothSmall && other.Type.IsDateTime() ? TBaseType::SmallDateTime : date.Type.Base);
    const QString sign = add ? QString() : QStringLiteral("-");
    if (other.Type.IsDateTime()) {
        // Two date-times add and subtract as days since 1900.
        const QString sinceBase =
            QStringLiteral("__datediff('ms', '1900-01-01', %1, 1)").arg(right.Sql);
        result.Sql = QStringLiteral("__dateadd('ms', %1%2, %3)").arg(sign, sinceBase, left.Sql);
    } else if (other.Type.IsInteger()) {
        result.Sql = QStringLiteral("__dateadd('d', %1%2, %3)").arg(sign, other.Sql, date.Sql);
    } else {
        // A fraction of a day counts: getdate() + 0.5 is twelve hours later.
        result.Sql = QStringLiteral("__dateadd('ms', %1CAST(round(%2 * 86400000) AS INTEGER), %3)")
                         .arg(sign, AsFloat(other), date.Sql);
    }
    // The result is cast back when its type differs from the date side's, and always when two
    // date-times were combined.
    if (result.Type.Base != date.Type.Base || other.Type.IsDateTime())
        result.Sql = CastSql(result.Sql, result.Type, TCastMode::Convert);
    return result;
}

QString TTranslator::TImpl::ArithmeticSql(const QString& op, const QString& left,
                                          const QString& right) {
    if (op == QLatin1StringView("/"))
        return QStringLiteral("__divide(%1, %2)").arg(left, right);
    if (op == QLatin1StringView("%"))
        return QStringLiteral("__modulo(%1, %2)").arg(left, right);
    // SQLite has no XOR operator, so a ^ b is computed as (a | b) - (a & b); each operand's SQL
    // appears twice in the output.
    if (op == QLatin1StringView("^"))
        return QStringLiteral("((%1 | %2) - (%1 & %2))").arg(left, right);
    return QLatin1Char('(') + left + QLatin1Char(' ') + op + QLatin1Char(' ') + right +
           QLatin1Char(')');
}

TSqlExpr TTranslator::TImpl::Case(const TExpr& expr, const TScope& scope) {
    TSqlExpr operand;
    // A null Args[0] means the searched form. The parser always puts the ELSE, or nullptr, in the
    // last entry.
    const bool simple = expr.Args[0] != nullptr;
    if (simple)
        operand = Expr(*expr.Args[0], scope);
    TSqlType type = TypeOf(TBaseType::Null);
    auto merge = [&](const TSqlExpr& value) {
        if (type.Base == TBaseType::Null) {
            type = value.Type;
        } else if (type.IsText() && value.Type.IsText()) {
            if (value.Type.IsUnicode())
                type.Base = type.Length < 0 ? TBaseType::NVarChar : TBaseType::NVarChar;
            if (type.Length >= 0)
                type.Length = value.Type.Length < 0 ? -1 : std::max(type.Length, value.Type.Length);
        } else if (const std::optional<TSqlType> exact = ExactUnion(type, value.Type)) {
            type = *exact;
        } else if (NumericRank(value.Type) > NumericRank(type)) {
            type = value.Type;
        }
    };
    // An exact operand compares as exact numbers do: the searched form says how.
    const bool searched = simple && operand.Type.IsExactNumeric();
    QStringList conditions;
    std::vector<TSqlExpr> results;
    // Example: CASE x WHEN 1 THEN 'a' END has Args [x, 1, 'a', nullptr], so last is 3 and the loop
    // runs once, with i = 1.
    const size_t last = expr.Args.size() - 1;
    for (size_t i = 1; i < last; i += 2) {
        TSqlExpr when = Expr(*expr.Args[i], scope);
        if (simple) {
            // The operand is copied so that Harmonize can convert the WHEN value without changing
            // the operand shared by every branch.
            TSqlExpr left = operand;
            Harmonize(left, when);
        }
        conditions.append(searched ? CompareSql(operand, QStringLiteral("="), when) : when.Sql);
        results.push_back(Expr(*expr.Args[i + 1], scope));
        merge(results.back());
    }
    if (expr.Args[last]) {
        results.push_back(Expr(*expr.Args[last], scope));
        merge(results.back());
    }
    // Fixed-length results become varying, because the branches can differ in length.
    if (type.Base == TBaseType::Char)
        type.Base = TBaseType::VarChar;
    if (type.Base == TBaseType::NChar)
        type.Base = TBaseType::NVarChar;
    // Exact results are stored at one scale: each branch is brought to the result's type.
    auto value = [&](const TSqlExpr& result) {
        // Text in a CASE of numbers or dates is converted when reached: 'a' fails as SQL
        // Server's conversion does.
        if (result.Type.IsText() && !type.IsText() && !type.IsExactNumeric() &&
            type.Base != TBaseType::Null && type.Base != TBaseType::Unknown)
            return CastSql(result, type, TCastMode::Convert);
        if (!type.IsExactNumeric())
            return result.Sql;
        TColumnMeta column;
        column.Type = type;
        // Each exact branch goes through Assign at the merged type, so all branches give the same
        // scale.
        return Assign(result, column, TCastMode::Convert);
    };
    QString sql = QStringLiteral("CASE");
    if (simple && !searched)
        sql += QLatin1Char(' ') + operand.Sql;
    for (qsizetype i = 0; i < conditions.size(); ++i)
        sql += QStringLiteral(" WHEN ") + conditions[i] + QStringLiteral(" THEN ") +
               value(results[size_t(i)]);
    if (expr.Args[last])
        sql += QStringLiteral(" ELSE ") + value(results.back());
    sql += QStringLiteral(" END");
    return {sql, type, true, nullptr};
}

TSqlExpr TTranslator::TImpl::Cast(const TExpr& expr, const TScope& scope) {
    TSqlExpr value = Expr(*expr.Args[0], scope);
    TSqlType target = expr.Type;
    TSqlExpr result;
    result.Type = target;
    // Without a style, a date-time becomes text through DateText; with a style, it goes through
    // __datetext, and the style must be a literal number.
    if (target.IsText() && value.Type.IsDateTime() && expr.Args.size() == 1) {
        result.Sql = CastSql(DateText(value), target, TCastMode::Convert);
        return result;
    }
    if (target.IsText() && value.Type.IsDateTime()) {
        int style = 0;
        if (expr.Args.size() > 1) {
            const TExpr& styleExpr = *expr.Args[1];
            if (styleExpr.Kind != TExprKind::Number)
                throw ServerErrors::NotSupported(QStringLiteral("a computed CONVERT style"));
            style = styleExpr.Text.toInt();
        }
        result.Sql = CastSql(QStringLiteral("__datetext(%1, %2)").arg(value.Sql).arg(style), target,
                             TCastMode::Convert);
        return result;
    }
    if (target.IsText() && expr.Args.size() > 1 && value.Type.IsNumeric())
        if (std::optional<QString> styled = NumberStyle(value, *expr.Args[1], target)) {
            result.Sql = *styled;
            return result;
        }
    const TCastMode mode =
        expr.Text == QLatin1StringView("try") ? TCastMode::Try : TCastMode::Convert;
    if (target.IsDateTime() && value.Type.IsText() && expr.Args.size() > 1) {
        if (mode == TCastMode::Try)
            throw ServerErrors::NotSupported(QStringLiteral("TRY_CONVERT to a date with a style"),
                                             expr.Line);
        // The style says how the text is written, whatever SET DATEFORMAT says.
        const TExpr& styleExpr = *expr.Args[1];
        if (styleExpr.Kind != TExprKind::Number)
            throw ServerErrors::NotSupported(QStringLiteral("a computed CONVERT style"));
        // A style without a known date order falls through to the ordinary cast below.
        if (const std::optional<TDateOrder> order = StyleDateOrder(styleExpr.Text.toInt())) {
            result.Sql = QStringLiteral("__textdate(%1, %2, %3)")
                             .arg(value.Sql)
                             .arg(static_cast<int>(target.Base))
                             .arg(static_cast<int>(*order));
            return result;
        }
    }
    result.Sql = CastSql(value, target, mode);
    return result;
}

QString TTranslator::TImpl::DateText(const TSqlExpr& value) {
    const TBaseType base = value.Type.Base;
    // datetime and smalldatetime use __datetext with style 0.
    if (base == TBaseType::DateTime || base == TBaseType::SmallDateTime)
        return QStringLiteral("__datetext(%1, 0)").arg(value.Sql);
    // The newer types are written in ISO form, to their own digits.
    return QStringLiteral("__isotext(%1, %2, %3)")
        .arg(value.Sql)
        .arg(static_cast<int>(base))
        .arg(value.Type.Scale);
}

std::optional<QString> TTranslator::TImpl::NumberStyle(const TSqlExpr& value, const TExpr& style,
                                                       const TSqlType& target) {
    const bool money =
        value.Type.Base == TBaseType::Money || value.Type.Base == TBaseType::SmallMoney;
    const bool floating = value.Type.Base == TBaseType::Float || value.Type.Base == TBaseType::Real;
    if (!money && !floating)
        return std::nullopt; // other numbers have no styles
    if (style.Kind != TExprKind::Number)
        throw ServerErrors::NotSupported(QStringLiteral("a computed CONVERT style"), style.Line);
    const int number = style.Text.toInt();
    // Style 0 is the default form, so it is the same as giving no style.
    if (number == 0)
        return std::nullopt;
    if (money && (number == 1 || number == 2))
        return CastSql(QStringLiteral("__moneytext(%1, %2, %3)")
                           .arg(value.Sql)
                           .arg(value.Type.Scale)
                           .arg(number),
                       target, TCastMode::Convert);
    // Any other style for money, and any style other than 0 for float or real, raises error 281.
    throw EDataError(QStringLiteral("%1 is not a valid style number when converting from %2 to a "
                                    "character string.")
                         .arg(number)
                         .arg(value.Type.BaseName()),
                     281, 16);
}

std::optional<TDateOrder> StyleDateOrder(int style) {
    // Only the last two digits count, so 103 reads as 3 (DMY) and 101 as 1 (MDY). A negative style
    // gives a negative remainder and so no order.
    switch (style % 100) {
    case 1:  // mm/dd/yy
    case 10: // mm-dd-yy
        return TDateOrder::MDY;
    case 3: // dd/mm/yy
    case 4: // dd.mm.yy
    case 5: // dd-mm-yy
        return TDateOrder::DMY;
    case 2:  // yy.mm.dd
    case 11: // yy/mm/dd
    case 12: // yymmdd
    case 20: // ODBC canonical
    case 21:
    case 23:
    case 26: // ISO 8601
        return TDateOrder::YMD;
    default:
        return std::nullopt;
    }
}

// ---- changes ------------------------------------------------------------------------------
/// A value converted for storing in Column, unless it already has the column's form.
QString TTranslator::TImpl::Assign(const TSqlExpr& value, const TColumnMeta& column,
                                   TCastMode mode) {
    const TSqlType& from = value.Type;
    const TSqlType& to = column.Type;
    // NULL is stored as it is, whatever the column's type.
    if (from.Base == TBaseType::Null)
        return value.Sql;
    // A target type that none of the rules below name always gets a cast.
    bool needed = true;
    if (to.IsText() && from.IsDateTime()) {
        TSqlExpr text = value;
        text.Sql = DateText(value);
        text.Type = TypeOf(TBaseType::VarChar, 30);
        return CastSql(text, to, mode);
    }
    if (to.IsText()) {
        const bool fixed = to.Base == TBaseType::Char || to.Base == TBaseType::NChar;
        // Text is stored unchanged only in a varying column that fits it. Example: varchar(20)
        // into varchar(10) is cast, and varchar(10) into varchar(20) is not.
        needed = !from.IsText() || fixed ||
                 (to.Length >= 0 && (from.Length < 0 || from.Length > to.Length));
    } else if (to.IsInteger()) {
        // Example: int into bigint is stored unchanged (rank 4 against 5), bigint into int is
        // cast, and any non-bit value into a bit column is cast.
        needed = !from.IsInteger() || NumericRank(from) > NumericRank(to) ||
                 (to.Base == TBaseType::Bit && from.Base != TBaseType::Bit);
    } else if (to.IsExactNumeric()) {
        // Stored as it is only when it has the column's scale and always fits.
        const TDecimalType range = DecimalOf(from);
        if (from.IsInteger())
            needed =
                to.Base != TBaseType::Decimal || to.Scale != 0 || range.Precision > to.Precision;
        else if (from.IsExactNumeric())
            needed = from.Scale != to.Scale ||
                     (to.Base == TBaseType::Decimal
                          ? from.Base != TBaseType::Decimal || from.Precision > to.Precision
                          : !(to.Base == from.Base ||
                              (to.Base == TBaseType::Money && from.Base == TBaseType::SmallMoney)));
    } else if (to.Base == TBaseType::Float || to.Base == TBaseType::Real) {
        needed = !from.IsNumeric() || from.IsExactNumeric() ||
                 (to.Base == TBaseType::Real && from.Base != TBaseType::Real);
    } else if (to.IsDateTime()) {
        needed = from.Base != to.Base;
    } else if (to.Base == TBaseType::UniqueIdentifier) {
        needed = from.Base != TBaseType::UniqueIdentifier;
    } else if (to.IsBinary()) {
        // Text goes into binary columns only through CONVERT: SQL Server's 257.
        const bool checked = mode == TCastMode::Assign && to.Base != TBaseType::Image;
        // Text is refused outside Assign mode only for image columns; under Assign mode it throws
        // for every other binary column.
        if (from.IsText() && checked)
            throw ImplicitBinary(from, to);
        // A parameter of unknown type is cast into a binary column only under checked assignment.
        needed = from.IsText() || (from.Base == TBaseType::Unknown && checked);
    }
    return needed ? CastSql(value, to, mode) : value.Sql;
}

} // namespace Digest::Embedded
