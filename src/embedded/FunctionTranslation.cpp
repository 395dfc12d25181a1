/*
 * Translates one T-SQL function call into SQLite SQL text plus its result type, nullability and a
 * null fourth field. The translation is either a SQLite built-in or a registered helper whose name
 * starts with "__". Function runs its steps in a fixed order: it rejects multi-part names, sends
 * OVER calls to WindowFunction, offers the call to BuiltinFunction, and only then walks its own
 * chain of name tests. The chain reads translator state shared with other members: AggregateDepth,
 * RolledUp and Database. ServerProperty turns SERVERPROPERTY into a constant while the query is
 * being translated, so no runtime function is needed.
 */
#include "embedded/TranslatorImpl.h"

#include <QScopeGuard>

namespace Digest::Embedded {

namespace {

/// SERVERPROPERTY of a constant name: the version scripts test, NULL for a name it lacks.
QString ServerProperty(const TExpr& property) {
    // Only a string literal can be resolved here; a computed name throws NotSupported, reported at
    // that argument's line.
    if (property.Kind != TExprKind::String)
        throw ServerErrors::NotSupported(QStringLiteral("SERVERPROPERTY of a computed name"),
                                         property.Line);
    const QString name = property.Text.toLower();
    if (name == QLatin1StringView("productmajorversion"))
        return QStringLiteral("16");
    if (name == QLatin1StringView("productminorversion"))
        return QStringLiteral("0");
    if (name == QLatin1StringView("productversion"))
        return QStringLiteral("16.0.0.0");
    if (name == QLatin1StringView("edition"))
        return QStringLiteral("Digest embedded server");
    if (name == QLatin1StringView("collation"))
        return QStringLiteral("Cyrillic_General_CI_AS");
    // These three flags all read "0".
    if (name == QLatin1StringView("isfulltextinstalled") ||
        name == QLatin1StringView("isclustered") ||
        name == QLatin1StringView("isintegratedsecurityonly"))
        return QStringLiteral("0");
    // Unknown names return a null QString rather than an empty one; the caller at 457 turns that
    // null into SQL NULL and a nullable result.
    return QString();
}

} // namespace

// Each branch below returns, so the first name that matches decides the translation; arguments are
// translated only after their count has been checked.
TSqlExpr TTranslator::TImpl::Function(const TExpr& expr, const TScope& scope) {
    // A qualified name such as dbo.f is never looked up here; it is reported as an unknown
    // function under its joined name.
    if (expr.Names.size() > 1)
        throw ServerErrors::UnknownFunction(JoinName(expr.Names));
    // OVER is tested first, so a call like SUM(x) OVER (...) becomes a window function and never
    // reaches the aggregate branch.
    if (expr.Over)
        return WindowFunction(expr, scope);
    // BuiltinFunction gets first pick; only the names it declines fall through to the chain below.
    if (std::optional<TSqlExpr> builtin = BuiltinFunction(expr, scope))
        return *builtin;
    const QString name = expr.Text.toLower();
    // Each call to arg translates the argument again in the caller's scope, so a branch that needs
    // a translation twice keeps it in a local.
    auto arg = [&](size_t i) { return Expr(*expr.Args.at(i), scope); };
    // Inside an aggregate a rolled-up grouping term keeps its values.
    const bool aggregate = IsAggregateName(name) || name == QLatin1StringView("grouping");
    // While the arguments of an aggregate or GROUPING are translated, the depth is one higher. The
    // scope guard lowers it on every exit, including a throw from argCount or Expr, so the count
    // stays balanced.
    AggregateDepth += aggregate ? 1 : 0;
    const auto leave = qScopeGuard([&] { AggregateDepth -= aggregate ? 1 : 0; });
    // Both bounds are inclusive, but the message names only the lower one: CHARINDEX with four
    // arguments reports "requires 2 argument(s)".
    auto argCount = [&](size_t low, size_t high) {
        if (expr.Args.size() < low || expr.Args.size() > high)
            throw EDataError(
                QStringLiteral("The %1 function requires %2 argument(s).").arg(name).arg(low), 174,
                15);
    };
    // Translates every argument in order and joins them with ", ". For example, CHARINDEX('a', s,
    // 3) becomes __charindex('a', s, 3) and is marked nullable.
    auto call = [&](const QString& sqlName, const TSqlType& type) {
        QStringList args;
        for (const auto& a : expr.Args)
            args.append(Expr(*a, scope).Sql);
        return TSqlExpr{sqlName + QLatin1Char('(') + args.join(QStringLiteral(", ")) +
                            QLatin1Char(')'),
                        type, true, nullptr};
    };
    // A date part must be a bare one-part identifier such as year. It is passed on as a quoted
    // literal, so 'year' written as a string throws a syntax error; an empty text is reported as
    // "(".
    auto datePartName = [&](size_t i) {
        const TExpr& part = *expr.Args.at(i);
        if (part.Kind != TExprKind::Column || part.Names.size() != 1)
            throw ServerErrors::Syntax(part.Text.isEmpty() ? QStringLiteral("(") : part.Text);
        return Literal(part.Names[0]);
    };
    // GROUPING is settled during translation: it gives the constant 1 when the argument's SQL is
    // among the rolled-up terms, else 0. The result is a non-nullable tinyint.
    if (name == QLatin1StringView("grouping")) {
        argCount(1, 1);
        return {RolledUp.contains(arg(0).Sql) ? QStringLiteral("1") : QStringLiteral("0"),
                TypeOf(TBaseType::TinyInt), false, nullptr};
    }
    const TSqlType intType = TypeOf(TBaseType::Int);
    const TSqlType dateType = TypeOf(TBaseType::DateTime);

    // COUNT types its result as int and COUNT_BIG as bigint. count(*) skips the argument check,
    // and neither result is nullable.
    if (name == QLatin1StringView("count") || name == QLatin1StringView("count_big")) {
        const TSqlType type =
            TypeOf(name == QLatin1StringView("count") ? TBaseType::Int : TBaseType::BigInt);
        if (expr.Star)
            return {QStringLiteral("count(*)"), type, false, nullptr};
        argCount(1, 1);
        return {QStringLiteral("count(") +
                    (expr.Distinct ? QStringLiteral("DISTINCT ") : QString()) + arg(0).Sql +
                    QLatin1Char(')'),
                type, false, nullptr};
    }
    if (name == QLatin1StringView("sum") || name == QLatin1StringView("min") ||
        name == QLatin1StringView("max") || name == QLatin1StringView("avg")) {
        argCount(1, 1);
        TSqlExpr value = arg(0);
        // Bit is rejected only for SUM and AVG; MIN and MAX of bit pass through.
        if (value.Type.Base == TBaseType::Bit &&
            (name == QLatin1StringView("sum") || name == QLatin1StringView("avg")))
            throw EDataError(
                QStringLiteral("Operand data type bit is invalid for %1 operator.").arg(name), 8117,
                16);
        // Exact numeric inputs are handled by ExactAggregate; when it declines, SQLite's own
        // aggregate is used.
        if (std::optional<TSqlExpr> exact = ExactAggregate(name, value, expr.Distinct))
            return *exact;
        QString sql = name + QLatin1Char('(') +
                      (expr.Distinct ? QStringLiteral("DISTINCT ") : QString()) + value.Sql +
                      QLatin1Char(')');
        TSqlType type = value.Type;
        // SQLite's avg gives a real, so integer inputs are cast back. For example, AVG over 1 and
        // 2 gives 1.5 in SQLite and 1 after the cast.
        if (name == QLatin1StringView("avg") && type.IsInteger())
            sql = QStringLiteral("CAST(") + sql + QStringLiteral(" AS INTEGER)");
        // SUM and AVG of tinyint or smallint are typed int. This happens before the int check
        // below, so those sums are range-checked too.
        if ((name == QLatin1StringView("sum") || name == QLatin1StringView("avg")) &&
            (type.Base == TBaseType::Bit || type.Base == TBaseType::TinyInt ||
             type.Base == TBaseType::SmallInt))
            type = intType;
        // A sum past int's range is an overflow, never a wrapped value (bigint's is SQLite's own
        // "integer overflow").
        if (name == QLatin1StringView("sum") && type.Base == TBaseType::Int)
            sql = QStringLiteral("__int(%1, %2)").arg(sql).arg(static_cast<int>(type.Base));
        return {sql, type, true, nullptr};
    }
    // Both spellings give a non-nullable datetime from __getdate().
    if (name == QLatin1StringView("getdate") || name == QLatin1StringView("current_timestamp")) {
        argCount(0, 0);
        return {QStringLiteral("__getdate()"), dateType, false, nullptr};
    }
    if (name == QLatin1StringView("sysdatetime")) {
        argCount(0, 0);
        return {QStringLiteral("__sysdatetime()"), TSqlType::FromName(QStringLiteral("datetime2")),
                false, nullptr};
    }
    if (name == QLatin1StringView("isnull")) {
        // The result has the checked value's type: the replacement is converted to it.
        argCount(2, 2);
        // Harmonize runs on both operands before the result type is chosen.
        TSqlExpr value = arg(0);
        TSqlExpr replacement = arg(1);
        Harmonize(value, replacement);
        // An untyped NULL first argument hands the type to the replacement. ISNULL(NULL, 5) is
        // therefore typed as 5 is.
        const TSqlType type = value.Type.Base == TBaseType::Null ? replacement.Type : value.Type;
        // The replacement is converted only when both types are known and the first is not NULL;
        // otherwise its SQL is used as written.
        if (value.Type.Base != TBaseType::Null && value.Type.Base != TBaseType::Unknown &&
            replacement.Type.Base != TBaseType::Unknown) {
            TColumnMeta column;
            column.Type = type;
            replacement.Sql = Assign(replacement, column, TCastMode::Convert);
        }
        // Nullability follows the replacement alone: ISNULL(col, 0) with a non-null 0 is not
        // nullable.
        return {QStringLiteral("ifnull(%1, %2)").arg(value.Sql, replacement.Sql), type,
                replacement.Nullable, nullptr};
    }
    // A single argument reaches argCount(2, 2) and throws; two or more are accepted without limit.
    if (name == QLatin1StringView("coalesce")) {
        // The type of highest precedence wins; every value is converted to it when reached.
        if (expr.Args.size() < 2)
            argCount(2, 2);
        QStringList args;
        // Starting from Null, HigherType folds over the arguments; for example, an int and a
        // decimal would yield whichever HigherType ranks higher.
        TSqlType type = TypeOf(TBaseType::Null);
        std::vector<TSqlExpr> values;
        for (const auto& a : expr.Args) {
            values.push_back(Expr(*a, scope));
            type = HigherType(type, values.back().Type);
        }
        for (const TSqlExpr& value : values) {
            TColumnMeta column;
            column.Type = type;
            // Only values whose known type differs from the winner are wrapped in a Convert;
            // values of the same type or an unknown type pass as written.
            const bool convert = type.Base != TBaseType::Unknown &&
                                 value.Type.Base != TBaseType::Unknown && !(value.Type == type);
            args.append(convert ? Assign(value, column, TCastMode::Convert) : value.Sql);
        }
        return {QStringLiteral("coalesce(") + args.join(QStringLiteral(", ")) + QLatin1Char(')'),
                type, true, nullptr};
    }
    if (name == QLatin1StringView("nullif")) {
        argCount(2, 2);
        TSqlExpr value = arg(0);
        TSqlExpr other = arg(1);
        // The check uses the type before Harmonize, so only a literal NULL in the first position
        // is refused.
        if (value.Type.Base == TBaseType::Null)
            throw EDataError(QStringLiteral("The type of the first argument to NULLIF cannot be "
                                            "the NULL constant because the type of the first "
                                            "argument has to be known."),
                             4151, 16);
        Harmonize(value, other);
        // ExactCompare supplies the equality test when it can; otherwise the test below falls back
        // to the collated "=".
        if (const std::optional<QString> equal = ExactCompare(value, QStringLiteral("="), other))
            return {QStringLiteral("CASE WHEN %1 THEN NULL ELSE %2 END").arg(*equal, value.Sql),
                    value.Type, true, nullptr};
        // Texts compare as "=" does: by the collation, blind to trailing blanks.
        return {QStringLiteral("CASE WHEN %1 = %2 THEN NULL ELSE %3 END")
                    .arg(Collated(value, other), other.Sql, value.Sql),
                value.Type, true, nullptr};
    }
    if (name == QLatin1StringView("len")) {
        argCount(1, 1);
        return {QStringLiteral("__len(") + arg(0).Sql + QLatin1Char(')'), intType, true, nullptr};
    }
    // Unicode text counts two bytes a character, so DATALENGTH(N'abc') gives 6.
    if (name == QLatin1StringView("datalength")) {
        argCount(1, 1);
        TSqlExpr value = arg(0);
        if (value.Type.IsUnicode())
            return {QStringLiteral("(length(%1) * 2)").arg(value.Sql), intType, true, nullptr};
        // Non-Unicode text is code page 1251 on SQL Server: one byte a character.
        if (value.Type.IsText())
            return {QStringLiteral("length(%1)").arg(value.Sql), intType, true, nullptr};
        // A type with a fixed storage size gives that size, and NULL stays NULL. A size of 0 falls
        // through to the byte length of the value cast to BLOB.
        if (const int size = StorageSize(value.Type))
            return {QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE %2 END")
                        .arg(value.Sql)
                        .arg(size),
                    intType, true, nullptr};
        return {QStringLiteral("length(CAST(%1 AS BLOB))").arg(value.Sql), intType, true, nullptr};
    }
    if (name == QLatin1StringView("upper") || name == QLatin1StringView("lower") ||
        name == QLatin1StringView("ltrim") || name == QLatin1StringView("rtrim") ||
        name == QLatin1StringView("trim")) {
        argCount(1, 1);
        TSqlExpr value = arg(0);
        TSqlType type = value.Type;
        // Non-text input is typed varchar(30); text keeps its own type and length. Nullability
        // follows the input.
        if (!type.IsText())
            type = TypeOf(TBaseType::VarChar, 30);
        return {name + QLatin1Char('(') + value.Sql + QLatin1Char(')'), type, value.Nullable,
                nullptr};
    }
    if (name == QLatin1StringView("substring")) {
        argCount(3, 3);
        TSqlExpr value = arg(0);
        // Non-text, non-binary input is typed varchar(8000).
        TSqlType type = value.Type.IsText() || value.Type.IsBinary()
                            ? value.Type
                            : TypeOf(TBaseType::VarChar, 8000);
        // Binary(n) becomes varbinary(n), and image becomes varbinary with length -1. Char and
        // nchar become their variable forms at the same length.
        if (type.Base == TBaseType::Binary || type.Base == TBaseType::Image)
            type = TypeOf(TBaseType::VarBinary, type.Base == TBaseType::Image ? -1 : type.Length);
        if (type.Base == TBaseType::Char)
            type.Base = TBaseType::VarChar;
        if (type.Base == TBaseType::NChar)
            type.Base = TBaseType::NVarChar;
        return {QStringLiteral("__substring(%1, %2, %3)").arg(value.Sql, arg(1).Sql, arg(2).Sql),
                type, true, nullptr};
    }
    if (name == QLatin1StringView("left") || name == QLatin1StringView("right")) {
        argCount(2, 2);
        TSqlExpr value = arg(0);
        // Only Unicode input gives nvarchar; every other input gives varchar with the input's
        // length. A length of 0 becomes 8000.
        TSqlType type = value.Type.IsUnicode() ? TypeOf(TBaseType::NVarChar, value.Type.Length)
                                               : TypeOf(TBaseType::VarChar, value.Type.Length);
        if (type.Length == 0)
            type.Length = 8000;
        return {QStringLiteral("__%1(%2, %3)").arg(name, value.Sql, arg(1).Sql), type, true,
                nullptr};
    }
    if (name == QLatin1StringView("charindex")) {
        argCount(2, 3);
        return call(QStringLiteral("__charindex"), intType);
    }
    if (name == QLatin1StringView("replace")) {
        argCount(3, 3);
        TSqlExpr value = arg(0);
        // The comparison follows the input's collation: a case-sensitive column's, else the
        // database's case-insensitive one.
        const bool caseSensitive = value.Column && value.Column->CaseSensitive;
        return {QStringLiteral("__replace(%1, %2, %3, %4)")
                    .arg(value.Sql, arg(1).Sql, arg(2).Sql,
                         caseSensitive ? QStringLiteral("1") : QStringLiteral("0")),
                value.Type.IsText() ? value.Type : TypeOf(TBaseType::VarChar, 8000), true, nullptr};
    }
    if (name == QLatin1StringView("replicate")) {
        // Cut at 8,000 bytes unless the text is of a (max) type.
        argCount(2, 2);
        TSqlExpr value = arg(0);
        const bool unicode = value.Type.IsUnicode();
        // A negative length, text or ntext counts as a max type and passes -1. Otherwise the limit
        // is 4000 for Unicode and 8000 for the rest, and the same number becomes the result's
        // length.
        const bool max = value.Type.Length < 0 || value.Type.Base == TBaseType::Text ||
                         value.Type.Base == TBaseType::NText;
        const int limit = max ? -1 : (unicode ? 4000 : 8000);
        return {QStringLiteral("__replicate(%1, %2, %3)").arg(value.Sql, arg(1).Sql).arg(limit),
                TypeOf(unicode ? TBaseType::NVarChar : TBaseType::VarChar, limit), true, nullptr};
    }
    if (name == QLatin1StringView("reverse")) {
        argCount(1, 1);
        TSqlExpr value = arg(0);
        return call(QStringLiteral("__reverse"), value.Type.IsUnicode()
                                                     ? TypeOf(TBaseType::NVarChar, 8000)
                                                     : TypeOf(TBaseType::VarChar, 8000));
    }
    if (name == QLatin1StringView("space")) {
        argCount(1, 1);
        return call(QStringLiteral("__space"), TypeOf(TBaseType::VarChar, 8000));
    }
    if (name == QLatin1StringView("abs")) {
        argCount(1, 1);
        TSqlExpr value = arg(0);
        // Exact numerics go to __dec_abs with their type kept. Int and smallint are range-checked
        // through __int; every other type uses SQLite's abs.
        if (value.Type.IsExactNumeric())
            return {QStringLiteral("__dec_abs(") + value.Sql + QLatin1Char(')'), value.Type, true,
                    nullptr};
        // abs(-2147483648) outgrows int: an overflow, never a wrapped value.
        if (value.Type.Base == TBaseType::Int || value.Type.Base == TBaseType::SmallInt)
            return {QStringLiteral("__int(abs(%1), %2)")
                        .arg(value.Sql)
                        .arg(static_cast<int>(value.Type.Base)),
                    value.Type, true, nullptr};
        return {QStringLiteral("abs(") + value.Sql + QLatin1Char(')'), value.Type, true, nullptr};
    }
    if (name == QLatin1StringView("round")) {
        argCount(2, 3);
        TSqlExpr value = arg(0);
        TSqlExpr digits = arg(1);
        // __dec_round gets the value, its scale, the digit count, the truncate flag (third
        // argument or 0), the base type's code and the precision.
        if (value.Type.IsExactNumeric()) {
            // ROUND keeps the type, and fails when the rounded value outgrows it.
            return {QStringLiteral("__dec_round(%1, %2, %3, %4, %5, %6)")
                        .arg(value.Sql)
                        .arg(value.Type.Scale)
                        .arg(digits.Sql)
                        .arg(expr.Args.size() > 2 ? arg(2).Sql : QStringLiteral("0"))
                        .arg(static_cast<int>(value.Type.Base))
                        .arg(value.Type.Precision),
                    value.Type, true, nullptr};
        }
        const QString truncate = expr.Args.size() > 2 ? arg(2).Sql : QStringLiteral("0");
        // Integers are rounded as decimal(38, 0) and then range-checked by __int. Bigint stays
        // bigint; every other integer type becomes int, so ROUND of a tinyint is typed int.
        if (value.Type.IsInteger()) {
            // round(155, -1) is 160, and stays in its type's range.
            const TSqlType type = value.Type.Base == TBaseType::BigInt ? value.Type : intType;
            return {QStringLiteral("__int(__dec_round(%1, 0, %2, %3, %4, 38), %5)")
                        .arg(value.Sql, digits.Sql, truncate)
                        .arg(static_cast<int>(TBaseType::Decimal))
                        .arg(static_cast<int>(type.Base)),
                    type, true, nullptr};
        }
        // Real stays real; every other non-exact input is typed float and goes to __fround.
        return {QStringLiteral("__fround(%1, %2, %3)").arg(value.Sql, digits.Sql, truncate),
                value.Type.Base == TBaseType::Real ? value.Type : TypeOf(TBaseType::Float), true,
                nullptr};
    }
    if (name == QLatin1StringView("floor") || name == QLatin1StringView("ceiling")) {
        argCount(1, 1);
        TSqlExpr value = arg(0);
        if (value.Type.IsExactNumeric()) {
            // A decimal's floor has no digits after the point; money stays money.
            TSqlType type = value.Type;
            // Only decimal drops its scale: FLOOR of decimal(10,2) is typed decimal(10,0). Money
            // keeps its scale, and __dec_floor gets the input scale, a ceiling flag (1 or 0) and
            // the output scale.
            if (type.Base == TBaseType::Decimal)
                type.Scale = 0;
            return {QStringLiteral("__dec_floor(%1, %2, %3, %4)")
                        .arg(value.Sql)
                        .arg(value.Type.Scale)
                        .arg(name == QLatin1StringView("ceiling") ? 1 : 0)
                        .arg(type.Scale),
                    type, true, nullptr};
        }
        // Non-exact inputs call __floor or __ceiling and keep their type.
        return {QStringLiteral("__%1(%2)").arg(name, value.Sql), value.Type, true, nullptr};
    }
    if (name == QLatin1StringView("sqrt") || name == QLatin1StringView("power")) {
        argCount(name == QLatin1StringView("sqrt") ? 1 : 2,
                 name == QLatin1StringView("sqrt") ? 1 : 2);
        QStringList args;
        const TSqlExpr first = arg(0);
        // Every argument is converted by AsFloat before the call.
        args.append(AsFloat(first));
        for (size_t i = 1; i < expr.Args.size(); ++i)
            args.append(AsFloat(arg(i)));
        const QString sql = QStringLiteral("__%1(%2)").arg(name, args.join(QStringLiteral(", ")));
        // power of decimal(p, s) is decimal(38, s), of money money.
        if (name == QLatin1StringView("power") && first.Type.IsExactNumeric()) {
            TSqlType type = first.Type;
            // Money results become money(19,4); decimal results keep their scale with precision
            // raised to TDecimal::MaxPrecision. Both are converted back from the float result.
            if (type.Base == TBaseType::Decimal)
                type.Precision = TDecimal::MaxPrecision;
            else
                type = TypeOf(TBaseType::Money), type.Precision = 19, type.Scale = 4;
            return {CastSql(sql, type, TCastMode::Convert), type, true, nullptr};
        }
        // power of an integer is an integer (power(2, 0.5) is 1), of bigint a bigint.
        if (name == QLatin1StringView("power") && first.Type.IsInteger()) {
            // Bigint stays bigint and every other integer type becomes int, so the float result is
            // converted to a whole number.
            const TSqlType type =
                first.Type.Base == TBaseType::BigInt ? first.Type : TypeOf(TBaseType::Int);
            return {CastSql(sql, type, TCastMode::Convert), type, true, nullptr};
        }
        // SQRT, and POWER of any non-exact, non-integer input, stay float.
        return {sql, TypeOf(TBaseType::Float), true, nullptr};
    }
    if (name == QLatin1StringView("year") || name == QLatin1StringView("month") ||
        name == QLatin1StringView("day")) {
        argCount(1, 1);
        // The part name is written as a quoted literal, so YEAR(d) translates exactly as
        // DATEPART(year, d) does.
        return {QStringLiteral("__datepart('%1', %2)").arg(name, arg(0).Sql), intType, true,
                nullptr};
    }
    if (name == QLatin1StringView("datepart")) {
        argCount(2, 2);
        return {QStringLiteral("__datepart(%1, %2)").arg(datePartName(0), arg(1).Sql), intType,
                true, nullptr};
    }
    if (name == QLatin1StringView("datename")) {
        argCount(2, 2);
        // The name of a date part is typed nvarchar(30).
        return {QStringLiteral("__datename(%1, %2)").arg(datePartName(0), arg(1).Sql),
                TypeOf(TBaseType::NVarChar, 30), true, nullptr};
    }
    if (name == QLatin1StringView("serverproperty")) {
        argCount(1, 1);
        // The argument is read as written, not translated, so only a literal name works here.
        const QString value = ServerProperty(*expr.Args[0]);
        // A null lookup becomes SQL NULL and the only nullable result; every known name becomes a
        // string literal.
        return {value.isNull() ? QStringLiteral("NULL") : Literal(value),
                TypeOf(TBaseType::NVarChar, 128), value.isNull(), nullptr};
    }
    if (name == QLatin1StringView("dateadd")) {
        argCount(3, 3);
        TSqlExpr date = arg(2);
        // The result keeps the date argument's type when that type is a date-time type; anything
        // else, text included, is typed datetime.
        return {QStringLiteral("__dateadd(%1, %2, %3)").arg(datePartName(0), arg(1).Sql, date.Sql),
                date.Type.IsDateTime() ? date.Type : dateType, true, nullptr};
    }
    if (name == QLatin1StringView("datediff") || name == QLatin1StringView("datediff_big")) {
        argCount(3, 3);
        const bool big = name == QLatin1StringView("datediff_big");
        // The trailing 1 or 0 tells __datediff whether the bigint form was called; the result type
        // follows the same flag.
        return {QStringLiteral("__datediff(%1, %2, %3, %4)")
                    .arg(datePartName(0), arg(1).Sql, arg(2).Sql)
                    .arg(big ? 1 : 0),
                TypeOf(big ? TBaseType::BigInt : TBaseType::Int), true, nullptr};
    }
    if (name == QLatin1StringView("newid")) {
        argCount(0, 0);
        // The result is a non-nullable uniqueidentifier.
        return {QStringLiteral("__newid()"), TypeOf(TBaseType::UniqueIdentifier), false, nullptr};
    }
    if (name == QLatin1StringView("object_id")) {
        argCount(1, 2);
        // A second argument passes the count check, but only the first reaches __object_id.
        return {QStringLiteral("__object_id(") + arg(0).Sql + QLatin1Char(')'), intType, true,
                nullptr};
    }
    if (name == QLatin1StringView("objectproperty")) {
        argCount(2, 2);
        return call(QStringLiteral("__objectproperty"), intType);
    }
    if (name == QLatin1StringView("db_name")) {
        argCount(0, 1);
        // The argument is counted but not used; the result is always the translator's Database as
        // a non-nullable literal.
        return {Literal(Database), TypeOf(TBaseType::NVarChar, 128), false, nullptr};
    }
    if (name == QLatin1StringView("user_name") || name == QLatin1StringView("suser_sname") ||
        name == QLatin1StringView("schema_name")) {
        argCount(0, 1);
        // Each of the three names gives the constant 'dbo'.
        return {Literal(QStringLiteral("dbo")), TypeOf(TBaseType::NVarChar, 128), false, nullptr};
    }
    if (name == QLatin1StringView("scope_identity")) {
        argCount(0, 0);
        TBindSource source;
        source.Kind = TBindSource::ScopeIdentity;
        // The value comes from a parameter made by Bind with the ScopeIdentity kind, typed
        // numeric(38,0).
        return {Bind(source), TSqlType::FromName(QStringLiteral("numeric"), 38, 0), true, nullptr};
    }
    if (name == QLatin1StringView("ascii") || name == QLatin1StringView("unicode")) {
        argCount(1, 1);
        // ASCII and UNICODE both map to SQLite's unicode(), which gives the code point of the
        // first character.
        return {QStringLiteral("unicode(") + arg(0).Sql + QLatin1Char(')'), intType, true, nullptr};
    }
    if (name == QLatin1StringView("char") || name == QLatin1StringView("nchar")) {
        argCount(1, 1);
        // CHAR and NCHAR both use SQLite's char(); only the declared type differs, char(1) or
        // nchar(1).
        return {QStringLiteral("char(") + arg(0).Sql + QLatin1Char(')'),
                TypeOf(name == QLatin1StringView("char") ? TBaseType::Char : TBaseType::NChar, 1),
                true, nullptr};
    }
    // Any name left unmatched is reported with the spelling it had in the query.
    throw ServerErrors::UnknownFunction(expr.Text);
}

} // namespace Digest::Embedded
