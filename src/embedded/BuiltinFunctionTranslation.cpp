// The built-in functions of SQL Server 2012–2022 beyond the classic set: CONCAT, CONCAT_WS, IIF,
// CHOOSE, STUFF, TRIM's forms, TRANSLATE, STR, PATINDEX, ISNUMERIC, STRING_AGG, EOMONTH and the
// …FROMPARTS family. Those not built here are "not supported", never unknown.
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

namespace {

bool Is(const QString& name, const char* other) {
    return name == QLatin1StringView(other);
}

/// SQL Server's built-ins this engine does not have: a clear "not supported", not 195.
bool IsKnownMissing(const QString& name) {
    static const char* const names[] = {"format",
                                        "try_parse",
                                        "parse",
                                        "string_split",
                                        "json_value",
                                        "json_query",
                                        "json_modify",
                                        "openjson",
                                        "isjson",
                                        "string_escape",
                                        "compress",
                                        "decompress",
                                        "checksum",
                                        "binary_checksum",
                                        "hashbytes",
                                        "soundex",
                                        "difference",
                                        "sysutcdatetime",
                                        "sysdatetimeoffset",
                                        "todatetimeoffset",
                                        "switchoffset",
                                        "datetimeoffsetfromparts",
                                        "getutcdate",
                                        "error_line_text",
                                        "approx_count_distinct",
                                        "percentile_cont",
                                        "percentile_disc",
                                        "cume_dist",
                                        "percent_rank",
                                        "greatest",
                                        "least",
                                        "date_bucket",
                                        "generate_series",
                                        "datetrunc",
                                        "object_schema_name",
                                        "object_definition",
                                        "type_name",
                                        "type_id",
                                        "col_name",
                                        "columnproperty",
                                        "indexproperty",
                                        "databasepropertyex",
                                        "host_name",
                                        "app_name",
                                        "newsequentialid",
                                        "rand",
                                        "checksum_agg",
                                        "grouping_id",
                                        "square",
                                        "log",
                                        "log10",
                                        "exp",
                                        "sign",
                                        "pi",
                                        "sin",
                                        "cos",
                                        "tan",
                                        "asin",
                                        "acos",
                                        "atan",
                                        "atn2",
                                        "cot",
                                        "degrees",
                                        "radians",
                                        "formatmessage"};
    for (const char* missing : names)
        if (name == QLatin1StringView(missing))
            return true;
    return false;
}

} // namespace

QString TTranslator::TImpl::TextSql(const TSqlExpr& value) {
    if (value.Type.IsText() || value.Type.Base == TBaseType::Null ||
        value.Type.Base == TBaseType::Unknown)
        return value.Sql;
    if (value.Type.IsDateTime())
        return DateText(value);
    return CastSql(value, TypeOf(TBaseType::NVarChar, 4000), TCastMode::Convert);
}

/// The text type a function over Values gives: Unicode when one is, as long as they are
/// together, (max) past 8,000 bytes.
static TSqlType JoinedTextType(const std::vector<TSqlExpr>& values) {
    bool unicode = false;
    qint64 length = 0;
    for (const TSqlExpr& value : values) {
        unicode = unicode || value.Type.IsUnicode() || value.Type.Base == TBaseType::Unknown;
        if (value.Type.Length < 0 || value.Type.Base == TBaseType::Text ||
            value.Type.Base == TBaseType::NText)
            length = -1;
        else if (length >= 0)
            length += value.Type.IsText() ? std::max(1, value.Type.Length) : 30;
    }
    const int limit = unicode ? 4000 : 8000;
    TSqlType type = TypeOf(unicode ? TBaseType::NVarChar : TBaseType::VarChar);
    type.Length = length < 0 ? -1 : static_cast<int>(std::min<qint64>(length, limit));
    return type;
}

std::optional<TSqlExpr> TTranslator::TImpl::BuiltinFunction(const TExpr& expr,
                                                            const TScope& scope) {
    const QString name = expr.Text.toLower();
    const size_t count = expr.Args.size();
    auto arity = [&](size_t low, size_t high) {
        if (count < low || count > high || expr.Star)
            throw EDataError(QStringLiteral("The %1 function requires %2 argument(s).")
                                 .arg(name)
                                 .arg(low == high ? QString::number(low)
                                                  : QStringLiteral("%1 to %2").arg(low).arg(high)),
                             low == high ? 174 : 189, 15);
    };
    auto values = [&](size_t from) {
        std::vector<TSqlExpr> result;
        for (size_t i = from; i < count; ++i)
            result.push_back(Expr(*expr.Args[i], scope));
        return result;
    };
    // The values of a CASE-like function at one type, the highest among them.
    auto common = [&](std::vector<TSqlExpr>& branches) {
        TSqlType type = TypeOf(TBaseType::Null);
        for (const TSqlExpr& branch : branches)
            type = HigherType(type, branch.Type);
        for (TSqlExpr& branch : branches) {
            if (type.Base == TBaseType::Unknown || branch.Type.Base == TBaseType::Unknown ||
                branch.Type == type)
                continue;
            TColumnMeta column;
            column.Type = type;
            branch.Sql = Assign(branch, column, TCastMode::Convert);
        }
        return type;
    };
    const TSqlType intType = TypeOf(TBaseType::Int);

    if (Is(name, "concat") || Is(name, "concat_ws")) {
        const bool separated = Is(name, "concat_ws");
        arity(separated ? 3 : 2, 254);
        std::vector<TSqlExpr> parts = values(0);
        QStringList texts;
        for (const TSqlExpr& part : parts)
            texts.append(TextSql(part));
        return TSqlExpr{QStringLiteral("__%1(%2)").arg(name, texts.join(QStringLiteral(", "))),
                        JoinedTextType(parts), false, nullptr};
    }
    if (Is(name, "iif")) {
        arity(3, 3);
        const TSqlExpr condition = Expr(*expr.Args[0], scope);
        std::vector<TSqlExpr> branches = values(1);
        const TSqlType type = common(branches);
        return TSqlExpr{QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END")
                            .arg(condition.Sql, branches[0].Sql, branches[1].Sql),
                        type, true, nullptr};
    }
    if (Is(name, "choose")) {
        arity(2, 255);
        const TSqlExpr index = Expr(*expr.Args[0], scope);
        std::vector<TSqlExpr> branches = values(1);
        const TSqlType type = common(branches);
        QString sql = QStringLiteral("CASE CAST(%1 AS INTEGER)").arg(index.Sql);
        for (size_t i = 0; i < branches.size(); ++i)
            sql += QStringLiteral(" WHEN %1 THEN %2").arg(i + 1).arg(branches[i].Sql);
        return TSqlExpr{sql + QStringLiteral(" END"), type, true, nullptr};
    }
    if (Is(name, "stuff")) {
        arity(4, 4);
        const std::vector<TSqlExpr> args = values(0);
        std::vector<TSqlExpr> texts{args[0], args[3]};
        TSqlType type = JoinedTextType(texts);
        return TSqlExpr{QStringLiteral("__stuff(%1, %2, %3, %4)")
                            .arg(TextSql(args[0]), args[1].Sql, args[2].Sql, TextSql(args[3])),
                        type, true, nullptr};
    }
    if ((Is(name, "trim") || Is(name, "ltrim") || Is(name, "rtrim")) && count == 2) {
        // TRIM(characters FROM text), LTRIM(text, characters), RTRIM(text, characters)
        const std::vector<TSqlExpr> args = values(0);
        TSqlType type = args[0].Type.IsText() ? args[0].Type : TypeOf(TBaseType::VarChar, 8000);
        if (type.Base == TBaseType::Char)
            type.Base = TBaseType::VarChar;
        if (type.Base == TBaseType::NChar)
            type.Base = TBaseType::NVarChar;
        return TSqlExpr{QStringLiteral("%1(%2, %3)").arg(name, TextSql(args[0]), args[1].Sql), type,
                        true, nullptr};
    }
    if (Is(name, "translate")) {
        arity(3, 3);
        const std::vector<TSqlExpr> args = values(0);
        return TSqlExpr{QStringLiteral("__translate(%1, %2, %3)")
                            .arg(TextSql(args[0]), args[1].Sql, args[2].Sql),
                        args[0].Type.IsText() ? args[0].Type : TypeOf(TBaseType::VarChar, 8000),
                        true, nullptr};
    }
    if (Is(name, "str")) {
        arity(1, 3);
        const std::vector<TSqlExpr> args = values(0);
        int length = 10;
        if (count > 1 && expr.Args[1]->Kind == TExprKind::Number)
            length = std::clamp(expr.Args[1]->Text.toInt(), 1, 8000);
        return TSqlExpr{QStringLiteral("__str(%1, %2, %3)")
                            .arg(AsFloat(args[0]), count > 1 ? args[1].Sql : QStringLiteral("10"),
                                 count > 2 ? args[2].Sql : QStringLiteral("0")),
                        TypeOf(TBaseType::VarChar, length), true, nullptr};
    }
    if (Is(name, "patindex")) {
        arity(2, 2);
        const std::vector<TSqlExpr> args = values(0);
        return TSqlExpr{QStringLiteral("__patindex(%1, %2)").arg(args[0].Sql, TextSql(args[1])),
                        intType, true, nullptr};
    }
    if (Is(name, "isnumeric")) {
        arity(1, 1);
        const TSqlExpr value = Expr(*expr.Args[0], scope);
        if (value.Type.IsNumeric())
            return TSqlExpr{QStringLiteral("(%1 IS NOT NULL)").arg(value.Sql), intType, false,
                            nullptr};
        if (value.Type.IsDateTime() || value.Type.IsBinary() ||
            value.Type.Base == TBaseType::UniqueIdentifier)
            return TSqlExpr{QStringLiteral("0"), intType, false, nullptr};
        return TSqlExpr{QStringLiteral("__isnumeric(%1)").arg(value.Sql), intType, false, nullptr};
    }
    if (Is(name, "isdate")) {
        arity(1, 1);
        const TSqlExpr value = Expr(*expr.Args[0], scope);
        if (value.Type.IsDateTime())
            return TSqlExpr{QStringLiteral("(%1 IS NOT NULL)").arg(value.Sql), intType, false,
                            nullptr};
        return TSqlExpr{QStringLiteral("__isdate(%1)").arg(value.Sql), intType, false, nullptr};
    }
    // The statistical aggregates, as floats; STDEV and VAR of fewer than two values are NULL.
    if (!expr.Over &&
        (Is(name, "stdev") || Is(name, "stdevp") || Is(name, "var") || Is(name, "varp"))) {
        arity(1, 1);
        const TSqlExpr value = Expr(*expr.Args[0], scope);
        return TSqlExpr{
            QStringLiteral("__%1(%2%3)")
                .arg(name, expr.Distinct ? QStringLiteral("DISTINCT ") : QString(), AsFloat(value)),
            TypeOf(TBaseType::Float), true, nullptr};
    }
    if (Is(name, "quotename")) {
        arity(1, 2);
        const std::vector<TSqlExpr> args = values(0);
        return TSqlExpr{QStringLiteral("__quotename(%1, %2)")
                            .arg(TextSql(args[0]), count > 1 ? args[1].Sql : QStringLiteral("'['")),
                        TypeOf(TBaseType::NVarChar, 258), true, nullptr};
    }
    if (Is(name, "string_agg")) {
        arity(2, 2);
        const TSqlExpr value = Expr(*expr.Args[0], scope);
        const TSqlExpr separator = Expr(*expr.Args[1], scope);
        const bool unicode = value.Type.IsUnicode() || value.Type.Base == TBaseType::Unknown;
        TSqlType type = TypeOf(unicode ? TBaseType::NVarChar : TBaseType::VarChar,
                               value.Type.Length < 0 ? -1 : (unicode ? 4000 : 8000));
        if (!expr.WithinGroup)
            return TSqlExpr{
                QStringLiteral("group_concat(%1, %2)").arg(TextSql(value), separator.Sql), type,
                true, nullptr};
        QString sql = QStringLiteral("__string_agg(%1, %2").arg(TextSql(value), separator.Sql);
        for (const TOrderItem& item : expr.WithinGroup->OrderBy)
            sql += QStringLiteral(", %1, %2")
                       .arg(OrderTerm(Expr(*item.Expr, scope)))
                       .arg(item.Descending ? 1 : 0);
        return TSqlExpr{sql + QLatin1Char(')'), type, true, nullptr};
    }
    if (Is(name, "eomonth")) {
        arity(1, 2);
        const std::vector<TSqlExpr> args = values(0);
        return TSqlExpr{QStringLiteral("__eomonth(%1, %2)")
                            .arg(args[0].Sql, count > 1 ? args[1].Sql : QStringLiteral("0")),
                        TSqlType::FromName(QStringLiteral("date")), true, nullptr};
    }
    struct TPartsFunction {
        const char* Name;
        int Kind;
        size_t Arguments;
        const char* Type;
    };
    static const TPartsFunction parts[] = {
        {"datefromparts", 0, 3, "date"},
        {"datetimefromparts", 1, 7, "datetime"},
        {"smalldatetimefromparts", 2, 5, "smalldatetime"},
        {"timefromparts", 3, 5, "time"},
        {"datetime2fromparts", 4, 8, "datetime2"},
    };
    for (const TPartsFunction& function : parts) {
        if (!Is(name, function.Name))
            continue;
        arity(function.Arguments, function.Arguments);
        QStringList args{QString::number(function.Kind)};
        for (const TSqlExpr& value : values(0))
            args.append(value.Sql);
        TSqlType type = TSqlType::FromName(QLatin1StringView(function.Type));
        if (function.Kind >= 3) {
            // The precision is a constant: it makes the type.
            const TExpr& precision = *expr.Args.back();
            if (precision.Kind != TExprKind::Number)
                throw EDataError(QStringLiteral("The precision argument of %1 must be a "
                                                "constant.")
                                     .arg(name),
                                 10760, 16);
            type = TSqlType::FromName(QLatin1StringView(function.Type), precision.Text.toInt());
        }
        return TSqlExpr{QStringLiteral("__fromparts(") + args.join(QStringLiteral(", ")) +
                            QLatin1Char(')'),
                        type, true, nullptr};
    }
    static const char* const errorParts[] = {"error_number", "error_message", "error_severity",
                                             "error_state", "error_line"};
    for (int part = 0; part < 5; ++part) {
        if (!Is(name, errorParts[part]))
            continue;
        arity(0, 0);
        return TSqlExpr{QStringLiteral("__error(%1)").arg(part),
                        part == 1 ? TypeOf(TBaseType::NVarChar, 4000) : intType, true, nullptr};
    }
    if (Is(name, "error_procedure")) {
        arity(0, 0); // errors are not traced to their procedure here
        return TSqlExpr{QStringLiteral("CAST(NULL AS TEXT)"), TypeOf(TBaseType::NVarChar, 128),
                        true, nullptr};
    }
    if (Is(name, "xact_state")) {
        // 1 inside a transaction, -1 once an error under XACT_ABORT doomed it, else 0.
        arity(0, 0);
        TBindSource source;
        source.Kind = TBindSource::XactState;
        return TSqlExpr{Bind(source), TypeOf(TBaseType::SmallInt), false, nullptr};
    }
    if (std::optional<TSqlExpr> catalog = CatalogFunction(expr, scope))
        return catalog;
    if (IsKnownMissing(name))
        throw ServerErrors::NotSupported(QStringLiteral("the function %1").arg(name.toUpper()),
                                         expr.Line);
    return std::nullopt;
}

QString TTranslator::TImpl::TableFunction(const TTableSource& source, TScope& scope) {
    const QString name = source.Name.last().toLower();
    if (source.Name.size() > 1 || name != QLatin1StringView("string_split"))
        throw ServerErrors::NotSupported(
            QStringLiteral("the table-valued function %1").arg(JoinName(source.Name)), source.Line);
    if (source.Arguments.size() == 3)
        throw ServerErrors::NotSupported(QStringLiteral("STRING_SPLIT with enable_ordinal"),
                                         source.Line);
    if (source.Arguments.size() != 2)
        throw EDataError(QStringLiteral("The string_split function requires 2 argument(s)."), 174,
                         15, 1, source.Line);
    const TSqlExpr text = Expr(*source.Arguments[0], scope);
    const TSqlExpr separator = Expr(*source.Arguments[1], scope);
    // One row per piece, in a column "value" of the input's text type.
    TScopeEntry entry;
    entry.Alias = source.Alias.isEmpty() ? QStringLiteral("STRING_SPLIT") : source.Alias;
    entry.ExplicitAlias = !source.Alias.isEmpty();
    entry.SqlAlias = QStringLiteral("__split%1").arg(scope.Entries.size());
    for (const TScopeEntry& other : scope.Entries)
        if (other.Alias.compare(entry.Alias, Qt::CaseInsensitive) == 0)
            throw EDataError(QStringLiteral("The objects \"%1\" and \"%2\" in the FROM clause have "
                                            "the same exposed names. Use correlation names to "
                                            "distinguish them.")
                                 .arg(JoinName(source.Name), other.Alias),
                             1013, 16);
    TSqlType type =
        TypeOf(text.Type.IsUnicode() || text.Type.Base == TBaseType::Unknown ? TBaseType::NVarChar
                                                                             : TBaseType::VarChar,
               text.Type.IsText() ? text.Type.Length : 8000);
    if (text.Type.Base == TBaseType::Text || text.Type.Base == TBaseType::NText)
        type.Length = -1;
    entry.Derived.push_back({QStringLiteral("value"), type, true, false});
    scope.Entries.push_back(std::move(entry));
    return QStringLiteral("json_each(__split(%1, %2)) AS %3")
        .arg(TextSql(text), TextSql(separator), Quote(scope.Entries.back().SqlAlias));
}

} // namespace Digest::Embedded
