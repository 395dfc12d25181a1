#include "embedded/Translator.h"

#include "embedded/Functions.h"
#include "embedded/ServerErrors.h"

#include <QCryptographicHash>

namespace Digest::Embedded {

namespace {

/// A translated expression with what the translator knows of it.
struct TSqlExpr {
    QString Sql;
    TSqlType Type;
    bool Nullable = true;
    const TColumnMeta* Column = nullptr; ///< set for a plain column reference
};

/// One table of a from clause as the translator sees it.
struct TScopeEntry {
    QString Alias; ///< the name a query uses for it: its alias or its own name
    bool ExplicitAlias = false;
    QString Owner; ///< as resolved, for owner.table.column
    const TTableMeta* Table = nullptr;
    std::vector<TOutputColumn> Derived; ///< columns of a derived table
    QString SqlAlias; ///< the alias in the SQLite text; empty inside CHECK constraints
};

struct TScope {
    std::vector<TScopeEntry> Entries;
    const TScope* Outer = nullptr;
    const std::vector<TOutputColumn>* SelectAliases = nullptr; ///< for order by
};

TSqlType TypeOf(TBaseType base, int length = 0) {
    TSqlType type;
    type.Base = base;
    type.Length = length;
    if (base == TBaseType::Decimal) {
        type.Precision = 38;
        type.Scale = 0;
    }
    return type;
}

QString Literal(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool IsCaseSensitiveCollation(const QString& name) {
    return name.contains(QLatin1StringView("_CS"), Qt::CaseInsensitive) ||
           name.contains(QLatin1StringView("_BIN"), Qt::CaseInsensitive);
}

/// Precedence of numeric types, as SQL Server picks the type of an arithmetic result.
int NumericRank(const TSqlType& type) {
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

QString ShortHash(const QString& text);

/// The name SQL Server makes up for a constraint written without one.
QString AutoName(const char* prefix, const TTableMeta& table, const QString& column) {
    return QString::fromLatin1(prefix) + QStringLiteral("__") + table.Name.left(16) +
           (column.isEmpty() ? QString() : QStringLiteral("__") + column.left(16)) +
           QStringLiteral("__") + ShortHash(table.Owner + table.Name + column);
}

QString ShortHash(const QString& text) {
    return QString::fromLatin1(
               QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().left(8))
        .toUpper();
}

} // namespace

struct TTranslator::TImpl {
    const TCatalog& Catalog;
    TVariableTypes Variables;
    QString Database;
    TTranslation* Out = nullptr;

    TImpl(const TCatalog& catalog, TVariableTypes variables, QString database)
        : Catalog(catalog)
        , Variables(std::move(variables))
        , Database(std::move(database)) {}

    // ---- binds ------------------------------------------------------------------------------

    QString Bind(TBindSource source) {
        Out->Binds.push_back(std::move(source));
        return QLatin1Char('?') + QString::number(Out->Binds.size());
    }

    // ---- names ------------------------------------------------------------------------------

    const TTableMeta& ResolveTable(const QStringList& parts) const {
        const TTableMeta* table = Catalog.FindTable(parts);
        if (!table)
            throw ServerErrors::InvalidObject(JoinName(parts));
        return *table;
    }

    TScopeEntry MakeEntry(const TTableMeta& table, const QString& alias,
                          const QStringList& written) {
        TScopeEntry entry;
        entry.Table = &table;
        entry.Owner = table.Owner;
        entry.ExplicitAlias = !alias.isEmpty();
        entry.Alias = alias.isEmpty() ? LastName(written) : alias;
        entry.SqlAlias = entry.Alias;
        return entry;
    }

    /// The columns an entry offers: a table's or a derived table's.
    static std::vector<TOutputColumn> EntryColumns(const TScopeEntry& entry) {
        if (!entry.Table)
            return entry.Derived;
        std::vector<TOutputColumn> columns;
        for (const TColumnMeta& column : entry.Table->Columns)
            columns.push_back({column.Name, column.Type, column.Nullable, column.Identity});
        return columns;
    }

    static bool EntryMatches(const TScopeEntry& entry, const QStringList& qualifier) {
        if (qualifier.isEmpty())
            return true;
        if (entry.Alias.compare(qualifier.last(), Qt::CaseInsensitive) != 0)
            return false;
        if (qualifier.size() >= 2) {
            if (entry.ExplicitAlias || !entry.Table)
                return false;
            const QString owner = qualifier[qualifier.size() - 2];
            if (!owner.isEmpty() && entry.Owner.compare(owner, Qt::CaseInsensitive) != 0)
                return false;
        }
        return true;
    }

    TSqlExpr ColumnRef(const TScopeEntry& entry, const TOutputColumn& column,
                       const TColumnMeta* meta) const {
        TSqlExpr result;
        result.Sql = entry.SqlAlias.isEmpty()
                         ? Quote(column.Name)
                         : Quote(entry.SqlAlias) + QLatin1Char('.') + Quote(column.Name);
        result.Type = column.Type;
        result.Nullable = column.Nullable;
        result.Column = meta;
        return result;
    }

    TSqlExpr ResolveColumn(const TExpr& expr, const TScope& scope) {
        const QStringList& parts = expr.Names;
        const QString name = parts.last();
        const QStringList qualifier = parts.mid(0, parts.size() - 1);
        bool qualifierFound = false;
        for (const TScope* level = &scope; level; level = level->Outer) {
            const TScopeEntry* found = nullptr;
            int foundIndex = -1;
            for (const TScopeEntry& entry : level->Entries) {
                if (!EntryMatches(entry, qualifier))
                    continue;
                qualifierFound = true;
                const std::vector<TOutputColumn> columns = EntryColumns(entry);
                for (size_t i = 0; i < columns.size(); ++i) {
                    if (columns[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
                        if (found)
                            throw ServerErrors::AmbiguousColumn(name);
                        found = &entry;
                        foundIndex = static_cast<int>(i);
                        break;
                    }
                }
            }
            if (found) {
                const std::vector<TOutputColumn> columns = EntryColumns(*found);
                const TOutputColumn& column = columns[static_cast<size_t>(foundIndex)];
                const TColumnMeta* meta =
                    found->Table ? &found->Table->Columns[static_cast<size_t>(foundIndex)]
                                 : nullptr;
                return ColumnRef(*found, column, meta);
            }
            if (!qualifier.isEmpty() && qualifierFound)
                break;
        }
        // order by may name a column of the select list by its alias
        if (qualifier.isEmpty() && scope.SelectAliases) {
            for (const TOutputColumn& column : *scope.SelectAliases) {
                if (column.Name.compare(name, Qt::CaseInsensitive) == 0) {
                    TSqlExpr result;
                    result.Sql = Quote(column.Name);
                    result.Type = column.Type;
                    return result;
                }
            }
        }
        if (!qualifier.isEmpty() && !qualifierFound)
            throw ServerErrors::UnboundIdentifier(JoinName(parts));
        throw ServerErrors::InvalidColumn(name);
    }

    // ---- expressions ------------------------------------------------------------------------

    TSqlExpr Expr(const TExpr& expr, const TScope& scope) {
        switch (expr.Kind) {
        case TExprKind::Null:
            return {QStringLiteral("NULL"), TypeOf(TBaseType::Null), true, nullptr};
        case TExprKind::Number:
            return NumberLiteral(expr.Text);
        case TExprKind::String: {
            TSqlType type = TypeOf(expr.Unicode ? TBaseType::NVarChar : TBaseType::VarChar,
                                   std::max<int>(1, static_cast<int>(expr.Text.size())));
            return {Literal(expr.Text), type, false, nullptr};
        }
        case TExprKind::Binary:
            return {QStringLiteral("X'") +
                        (expr.Text.size() % 2 ? QStringLiteral("0") : QString()) + expr.Text +
                        QLatin1Char('\''),
                    TypeOf(TBaseType::VarBinary, static_cast<int>(expr.Text.size() + 1) / 2), false,
                    nullptr};
        case TExprKind::Column:
            return ResolveColumn(expr, scope);
        case TExprKind::Variable:
            return VariableRef(expr.Text);
        case TExprKind::Parameter: {
            TBindSource source;
            source.Kind = TBindSource::Parameter;
            source.Index = expr.Index;
            return {Bind(source), TypeOf(TBaseType::Unknown), true, nullptr};
        }
        case TExprKind::Unary: {
            TSqlExpr operand = Expr(*expr.Args[0], scope);
            if (expr.Text == QLatin1StringView("+"))
                return operand;
            operand.Sql = QLatin1Char('(') + expr.Text + operand.Sql + QLatin1Char(')');
            operand.Column = nullptr;
            return operand;
        }
        case TExprKind::Arithmetic:
            return Arithmetic(expr, scope);
        case TExprKind::Compare: {
            TSqlExpr left = Expr(*expr.Args[0], scope);
            TSqlExpr right = Expr(*expr.Args[1], scope);
            Harmonize(left, right);
            return Boolean(Collated(left, right) + QLatin1Char(' ') + expr.Text + QLatin1Char(' ') +
                           right.Sql);
        }
        case TExprKind::And:
        case TExprKind::Or: {
            const QString op =
                expr.Kind == TExprKind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
            return Boolean(Expr(*expr.Args[0], scope).Sql + op + Expr(*expr.Args[1], scope).Sql);
        }
        case TExprKind::Not:
            return Boolean(QStringLiteral("NOT ") + Expr(*expr.Args[0], scope).Sql);
        case TExprKind::IsNull:
            return Boolean(Expr(*expr.Args[0], scope).Sql + (expr.Negated
                                                                 ? QStringLiteral(" IS NOT NULL")
                                                                 : QStringLiteral(" IS NULL")));
        case TExprKind::Between: {
            TSqlExpr value = Expr(*expr.Args[0], scope);
            TSqlExpr low = Expr(*expr.Args[1], scope);
            TSqlExpr high = Expr(*expr.Args[2], scope);
            Harmonize(value, low);
            Harmonize(value, high);
            return Boolean(
                Collated(value, low) +
                (expr.Negated ? QStringLiteral(" NOT BETWEEN ") : QStringLiteral(" BETWEEN ")) +
                low.Sql + QStringLiteral(" AND ") + high.Sql);
        }
        case TExprKind::InList: {
            TSqlExpr value = Expr(*expr.Args[0], scope);
            QStringList items;
            bool text = false;
            for (size_t i = 1; i < expr.Args.size(); ++i) {
                TSqlExpr item = Expr(*expr.Args[i], scope);
                Harmonize(value, item);
                text = text || item.Type.IsText();
                items.append(item.Sql);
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
            const QString inner = SubSelect(*expr.Select, scope, nullptr);
            return Boolean(value.Sql +
                           (expr.Negated ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                           inner + QLatin1Char(')'));
        }
        case TExprKind::Like: {
            TSqlExpr value = Expr(*expr.Args[0], scope);
            TSqlExpr pattern = Expr(*expr.Args[1], scope);
            QString sql = value.Sql +
                          (expr.Negated ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE ")) +
                          pattern.Sql;
            if (expr.Args[2])
                sql += QStringLiteral(" ESCAPE ") + Expr(*expr.Args[2], scope).Sql;
            return Boolean(sql);
        }
        case TExprKind::Exists:
            return Boolean(QStringLiteral("EXISTS (") + SubSelect(*expr.Select, scope, nullptr) +
                           QLatin1Char(')'));
        case TExprKind::Subquery: {
            std::vector<TOutputColumn> columns;
            const QString inner = SubSelect(*expr.Select, scope, &columns);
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
            operand.Sql = QLatin1Char('(') + operand.Sql + QStringLiteral(" COLLATE ") +
                          (IsCaseSensitiveCollation(expr.Text)
                               ? QStringLiteral("BINARY")
                               : QLatin1StringView(CaseInsensitiveCollation)) +
                          QLatin1Char(')');
            operand.Column = nullptr;
            return operand;
        }
        }
        throw ServerErrors::NotSupported(QStringLiteral("this expression"), expr.Line);
    }

    static TSqlExpr Boolean(const QString& sql) {
        return {QLatin1Char('(') + sql + QLatin1Char(')'), TypeOf(TBaseType::Bit), true, nullptr};
    }

    static TSqlExpr NumberLiteral(const QString& text) {
        TSqlExpr result;
        result.Sql = text;
        result.Nullable = false;
        if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) {
            result.Type = TypeOf(TBaseType::Float);
        } else if (text.contains(QLatin1Char('.'))) {
            result.Type = TypeOf(TBaseType::Decimal);
            const qsizetype point = text.indexOf(QLatin1Char('.'));
            result.Type.Scale = static_cast<int>(text.size() - point - 1);
            result.Type.Precision = std::max<int>(static_cast<int>(text.size() - 1), 1);
            if (text.startsWith(QLatin1Char('.')))
                result.Sql = QLatin1Char('0') + text;
        } else {
            bool ok = false;
            const qint64 value = text.toLongLong(&ok);
            if (!ok) {
                result.Type = TypeOf(TBaseType::Decimal);
                result.Type.Precision = static_cast<int>(std::min<qsizetype>(38, text.size()));
            } else {
                result.Type = TypeOf(value > INT32_MAX ? TBaseType::BigInt : TBaseType::Int);
            }
        }
        return result;
    }

    TSqlExpr VariableRef(const QString& name) {
        const QString lower = name.toLower();
        auto bound = [&](TBindSource::TKind kind, TSqlType type) {
            TBindSource source;
            source.Kind = kind;
            return TSqlExpr{Bind(source), type, true, nullptr};
        };
        if (lower == QLatin1StringView("@@identity"))
            return bound(TBindSource::Identity,
                         TSqlType::FromName(QStringLiteral("numeric"), 38, 0));
        if (lower == QLatin1StringView("@@rowcount"))
            return bound(TBindSource::RowCount, TypeOf(TBaseType::Int));
        if (lower == QLatin1StringView("@@trancount"))
            return bound(TBindSource::TranCount, TypeOf(TBaseType::Int));
        if (lower == QLatin1StringView("@@error"))
            return {QStringLiteral("0"), TypeOf(TBaseType::Int), false, nullptr};
        if (lower == QLatin1StringView("@@spid"))
            return {QStringLiteral("51"), TypeOf(TBaseType::SmallInt), false, nullptr};
        if (lower == QLatin1StringView("@@version"))
            return {Literal(QStringLiteral("Digest embedded server (SQL Server dialect on SQLite "
                                           "%1)")
                                .arg(QString::fromLatin1(sqlite3_libversion()))),
                    TypeOf(TBaseType::NVarChar, 300), false, nullptr};
        if (lower.startsWith(QLatin1StringView("@@")))
            throw ServerErrors::NotSupported(name);
        const std::optional<TSqlType> type = Variables ? Variables(name) : std::nullopt;
        if (!type)
            throw ServerErrors::UndeclaredVariable(name);
        TBindSource source;
        source.Kind = TBindSource::Variable;
        source.Name = name;
        return {Bind(source), *type, true, nullptr};
    }

    /// Date-time comparisons read the other side as a date-time, in the session's date order.
    void Harmonize(TSqlExpr& left, TSqlExpr& right) const {
        auto convert = [](TSqlExpr& value, const TSqlType& to) {
            if (value.Type.Base == TBaseType::Null || value.Type.IsDateTime())
                return;
            value.Sql = CastSql(value.Sql, to, TCastMode::Convert);
            value.Type = to;
            value.Column = nullptr;
        };
        if (left.Type.IsDateTime() && !right.Type.IsDateTime())
            convert(right, left.Type);
        else if (right.Type.IsDateTime() && !left.Type.IsDateTime())
            convert(left, right.Type);
        else if (left.Type.Base == TBaseType::UniqueIdentifier &&
                 right.Type.Base != TBaseType::UniqueIdentifier)
            convert(right, left.Type);
    }

    /// The left side of a comparison, with the case-insensitive collation when neither side
    /// brings a column's own.
    static QString Collated(const TSqlExpr& left, const TSqlExpr& right) {
        if (left.Column || right.Column || !(left.Type.IsText() || right.Type.IsText()))
            return left.Sql;
        return QLatin1Char('(') + left.Sql + QStringLiteral(" COLLATE ") +
               QLatin1StringView(CaseInsensitiveCollation) + QLatin1Char(')');
    }

    static QString CastSql(const QString& sql, const TSqlType& type, TCastMode mode) {
        return QStringLiteral("__cast(%1, %2, %3, %4, %5, %6)")
            .arg(sql)
            .arg(static_cast<int>(type.Base))
            .arg(type.Length)
            .arg(type.Precision)
            .arg(type.Scale)
            .arg(static_cast<int>(mode));
    }

    TSqlExpr Arithmetic(const TExpr& expr, const TScope& scope) {
        TSqlExpr left = Expr(*expr.Args[0], scope);
        TSqlExpr right = Expr(*expr.Args[1], scope);
        const QString& op = expr.Text;
        TSqlExpr result;
        if (op == QLatin1StringView("+") && (left.Type.IsText() || right.Type.IsText())) {
            result.Sql =
                QLatin1Char('(') + left.Sql + QStringLiteral(" || ") + right.Sql + QLatin1Char(')');
            result.Type =
                TypeOf(left.Type.IsUnicode() || right.Type.IsUnicode() ? TBaseType::NVarChar
                                                                       : TBaseType::VarChar);
            result.Type.Length = (left.Type.Length < 0 || right.Type.Length < 0)
                                     ? -1
                                     : std::min(8000, std::max(1, left.Type.Length) +
                                                          std::max(1, right.Type.Length));
            return result;
        }
        if ((op == QLatin1StringView("+") || op == QLatin1StringView("-")) &&
            left.Type.IsDateTime() && right.Type.IsNumeric()) {
            result.Sql = QStringLiteral("__dateadd('d', %1%2, %3)")
                             .arg(op == QLatin1StringView("-") ? QStringLiteral("-") : QString(),
                                  right.Sql, left.Sql);
            result.Type = left.Type;
            return result;
        }
        if (op == QLatin1StringView("^"))
            result.Sql = QStringLiteral("((%1 | %2) - (%1 & %2))").arg(left.Sql, right.Sql);
        else
            result.Sql = QLatin1Char('(') + left.Sql + QLatin1Char(' ') + op + QLatin1Char(' ') +
                         right.Sql + QLatin1Char(')');
        result.Type = NumericRank(left.Type) >= NumericRank(right.Type) ? left.Type : right.Type;
        if (NumericRank(result.Type) == 0)
            result.Type = left.Type.Base == TBaseType::Unknown ? right.Type : left.Type;
        if (result.Type.Base == TBaseType::Bit || result.Type.Base == TBaseType::TinyInt ||
            result.Type.Base == TBaseType::SmallInt)
            result.Type = TypeOf(TBaseType::Int);
        return result;
    }

    TSqlExpr Case(const TExpr& expr, const TScope& scope) {
        QString sql = QStringLiteral("CASE");
        TSqlExpr operand;
        const bool simple = expr.Args[0] != nullptr;
        if (simple) {
            operand = Expr(*expr.Args[0], scope);
            sql += QLatin1Char(' ') + operand.Sql;
        }
        TSqlType type = TypeOf(TBaseType::Null);
        auto merge = [&](const TSqlExpr& value) {
            if (type.Base == TBaseType::Null) {
                type = value.Type;
            } else if (type.IsText() && value.Type.IsText()) {
                if (value.Type.IsUnicode())
                    type.Base = type.Length < 0 ? TBaseType::NVarChar : TBaseType::NVarChar;
                if (type.Length >= 0)
                    type.Length =
                        value.Type.Length < 0 ? -1 : std::max(type.Length, value.Type.Length);
            } else if (NumericRank(value.Type) > NumericRank(type)) {
                type = value.Type;
            }
        };
        const size_t last = expr.Args.size() - 1;
        for (size_t i = 1; i < last; i += 2) {
            TSqlExpr when = Expr(*expr.Args[i], scope);
            if (simple) {
                TSqlExpr left = operand;
                Harmonize(left, when);
            }
            TSqlExpr then = Expr(*expr.Args[i + 1], scope);
            merge(then);
            sql += QStringLiteral(" WHEN ") + when.Sql + QStringLiteral(" THEN ") + then.Sql;
        }
        if (expr.Args[last]) {
            TSqlExpr otherwise = Expr(*expr.Args[last], scope);
            merge(otherwise);
            sql += QStringLiteral(" ELSE ") + otherwise.Sql;
        }
        sql += QStringLiteral(" END");
        if (type.Base == TBaseType::Char)
            type.Base = TBaseType::VarChar;
        if (type.Base == TBaseType::NChar)
            type.Base = TBaseType::NVarChar;
        return {sql, type, true, nullptr};
    }

    TSqlExpr Cast(const TExpr& expr, const TScope& scope) {
        TSqlExpr value = Expr(*expr.Args[0], scope);
        TSqlType target = expr.Type;
        TSqlExpr result;
        result.Type = target;
        if (target.IsText() && value.Type.IsDateTime()) {
            int style = 0;
            if (expr.Args.size() > 1) {
                const TExpr& styleExpr = *expr.Args[1];
                if (styleExpr.Kind != TExprKind::Number)
                    throw ServerErrors::NotSupported(QStringLiteral("a computed CONVERT style"));
                style = styleExpr.Text.toInt();
            }
            result.Sql = CastSql(QStringLiteral("__datetext(%1, %2)").arg(value.Sql).arg(style),
                                 target, TCastMode::Convert);
            return result;
        }
        result.Sql = CastSql(value.Sql, target, TCastMode::Convert);
        return result;
    }

    TSqlExpr Function(const TExpr& expr, const TScope& scope) {
        if (expr.Names.size() > 1)
            throw ServerErrors::UnknownFunction(JoinName(expr.Names));
        const QString name = expr.Text.toLower();
        auto arg = [&](size_t i) { return Expr(*expr.Args.at(i), scope); };
        auto argCount = [&](size_t low, size_t high) {
            if (expr.Args.size() < low || expr.Args.size() > high)
                throw EDataError(
                    QStringLiteral("The %1 function requires %2 argument(s).").arg(name).arg(low),
                    174, 15);
        };
        auto call = [&](const QString& sqlName, const TSqlType& type) {
            QStringList args;
            for (const auto& a : expr.Args)
                args.append(Expr(*a, scope).Sql);
            return TSqlExpr{sqlName + QLatin1Char('(') + args.join(QStringLiteral(", ")) +
                                QLatin1Char(')'),
                            type, true, nullptr};
        };
        auto datePartName = [&](size_t i) {
            const TExpr& part = *expr.Args.at(i);
            if (part.Kind != TExprKind::Column || part.Names.size() != 1)
                throw ServerErrors::Syntax(part.Text.isEmpty() ? QStringLiteral("(") : part.Text);
            return Literal(part.Names[0]);
        };
        const TSqlType intType = TypeOf(TBaseType::Int);
        const TSqlType dateType = TypeOf(TBaseType::DateTime);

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
            QString sql = name + QLatin1Char('(') +
                          (expr.Distinct ? QStringLiteral("DISTINCT ") : QString()) + value.Sql +
                          QLatin1Char(')');
            TSqlType type = value.Type;
            if (name == QLatin1StringView("avg") && type.IsInteger())
                sql = QStringLiteral("CAST(") + sql + QStringLiteral(" AS INTEGER)");
            if ((name == QLatin1StringView("sum") || name == QLatin1StringView("avg")) &&
                (type.Base == TBaseType::Bit || type.Base == TBaseType::TinyInt ||
                 type.Base == TBaseType::SmallInt))
                type = intType;
            return {sql, type, true, nullptr};
        }
        if (name == QLatin1StringView("getdate") || name == QLatin1StringView("sysdatetime") ||
            name == QLatin1StringView("current_timestamp")) {
            argCount(0, 0);
            return {QStringLiteral("__getdate()"), dateType, false, nullptr};
        }
        if (name == QLatin1StringView("isnull")) {
            argCount(2, 2);
            TSqlExpr value = arg(0);
            TSqlExpr replacement = arg(1);
            Harmonize(value, replacement);
            const TSqlType type =
                value.Type.Base == TBaseType::Null ? replacement.Type : value.Type;
            return {QStringLiteral("ifnull(%1, %2)").arg(value.Sql, replacement.Sql), type,
                    replacement.Nullable, nullptr};
        }
        if (name == QLatin1StringView("coalesce")) {
            if (expr.Args.size() < 2)
                argCount(2, 2);
            QStringList args;
            TSqlType type = TypeOf(TBaseType::Null);
            for (const auto& a : expr.Args) {
                const TSqlExpr value = Expr(*a, scope);
                args.append(value.Sql);
                if (type.Base == TBaseType::Null)
                    type = value.Type;
            }
            return {QStringLiteral("coalesce(") + args.join(QStringLiteral(", ")) +
                        QLatin1Char(')'),
                    type, true, nullptr};
        }
        if (name == QLatin1StringView("nullif")) {
            argCount(2, 2);
            TSqlExpr value = arg(0);
            TSqlExpr other = arg(1);
            Harmonize(value, other);
            return {QStringLiteral("nullif(%1, %2)").arg(value.Sql, other.Sql), value.Type, true,
                    nullptr};
        }
        if (name == QLatin1StringView("len")) {
            argCount(1, 1);
            return {QStringLiteral("__len(") + arg(0).Sql + QLatin1Char(')'), intType, true,
                    nullptr};
        }
        if (name == QLatin1StringView("datalength")) {
            argCount(1, 1);
            TSqlExpr value = arg(0);
            if (value.Type.IsUnicode())
                return {QStringLiteral("(length(%1) * 2)").arg(value.Sql), intType, true, nullptr};
            return {QStringLiteral("length(CAST(%1 AS BLOB))").arg(value.Sql), intType, true,
                    nullptr};
        }
        if (name == QLatin1StringView("upper") || name == QLatin1StringView("lower") ||
            name == QLatin1StringView("ltrim") || name == QLatin1StringView("rtrim") ||
            name == QLatin1StringView("trim")) {
            argCount(1, 1);
            TSqlExpr value = arg(0);
            TSqlType type = value.Type;
            if (!type.IsText())
                type = TypeOf(TBaseType::VarChar, 30);
            return {name + QLatin1Char('(') + value.Sql + QLatin1Char(')'), type, value.Nullable,
                    nullptr};
        }
        if (name == QLatin1StringView("substring")) {
            argCount(3, 3);
            TSqlExpr value = arg(0);
            TSqlType type = value.Type.IsText() ? value.Type : TypeOf(TBaseType::VarChar, 8000);
            if (type.Base == TBaseType::Char)
                type.Base = TBaseType::VarChar;
            if (type.Base == TBaseType::NChar)
                type.Base = TBaseType::NVarChar;
            return {QStringLiteral("substr(%1, %2, %3)").arg(value.Sql, arg(1).Sql, arg(2).Sql),
                    type, true, nullptr};
        }
        if (name == QLatin1StringView("left") || name == QLatin1StringView("right")) {
            argCount(2, 2);
            TSqlExpr value = arg(0);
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
            return {QStringLiteral("replace(%1, %2, %3)").arg(value.Sql, arg(1).Sql, arg(2).Sql),
                    value.Type.IsText() ? value.Type : TypeOf(TBaseType::VarChar, 8000), true,
                    nullptr};
        }
        if (name == QLatin1StringView("replicate") || name == QLatin1StringView("reverse")) {
            argCount(name == QLatin1StringView("reverse") ? 1 : 2,
                     name == QLatin1StringView("reverse") ? 1 : 2);
            TSqlExpr value = arg(0);
            TSqlExpr result = call(QStringLiteral("__") + name,
                                   value.Type.IsUnicode() ? TypeOf(TBaseType::NVarChar, 8000)
                                                          : TypeOf(TBaseType::VarChar, 8000));
            return result;
        }
        if (name == QLatin1StringView("space")) {
            argCount(1, 1);
            return call(QStringLiteral("__space"), TypeOf(TBaseType::VarChar, 8000));
        }
        if (name == QLatin1StringView("abs")) {
            argCount(1, 1);
            TSqlExpr value = arg(0);
            return {QStringLiteral("abs(") + value.Sql + QLatin1Char(')'), value.Type, true,
                    nullptr};
        }
        if (name == QLatin1StringView("round")) {
            argCount(2, 3);
            TSqlExpr value = arg(0);
            TSqlExpr digits = arg(1);
            if (value.Type.IsInteger())
                return {QStringLiteral("CAST(round(%1, %2) AS INTEGER)").arg(value.Sql, digits.Sql),
                        value.Type, true, nullptr};
            return {QStringLiteral("round(%1, %2)").arg(value.Sql, digits.Sql), value.Type, true,
                    nullptr};
        }
        if (name == QLatin1StringView("floor") || name == QLatin1StringView("ceiling")) {
            argCount(1, 1);
            TSqlExpr value = arg(0);
            return {QStringLiteral("__%1(%2)").arg(name, value.Sql), value.Type, true, nullptr};
        }
        if (name == QLatin1StringView("sqrt") || name == QLatin1StringView("power")) {
            argCount(name == QLatin1StringView("sqrt") ? 1 : 2,
                     name == QLatin1StringView("sqrt") ? 1 : 2);
            return call(QStringLiteral("__") + name, TypeOf(TBaseType::Float));
        }
        if (name == QLatin1StringView("year") || name == QLatin1StringView("month") ||
            name == QLatin1StringView("day")) {
            argCount(1, 1);
            return {QStringLiteral("__datepart('%1', %2)").arg(name, arg(0).Sql), intType, true,
                    nullptr};
        }
        if (name == QLatin1StringView("datepart")) {
            argCount(2, 2);
            return {QStringLiteral("__datepart(%1, %2)").arg(datePartName(0), arg(1).Sql), intType,
                    true, nullptr};
        }
        if (name == QLatin1StringView("dateadd")) {
            argCount(3, 3);
            TSqlExpr date = arg(2);
            return {
                QStringLiteral("__dateadd(%1, %2, %3)").arg(datePartName(0), arg(1).Sql, date.Sql),
                date.Type.IsDateTime() ? date.Type : dateType, true, nullptr};
        }
        if (name == QLatin1StringView("datediff")) {
            argCount(3, 3);
            return {QStringLiteral("__datediff(%1, %2, %3)")
                        .arg(datePartName(0), arg(1).Sql, arg(2).Sql),
                    intType, true, nullptr};
        }
        if (name == QLatin1StringView("newid")) {
            argCount(0, 0);
            return {QStringLiteral("__newid()"), TypeOf(TBaseType::UniqueIdentifier), false,
                    nullptr};
        }
        if (name == QLatin1StringView("object_id")) {
            argCount(1, 2);
            return {QStringLiteral("__object_id(") + arg(0).Sql + QLatin1Char(')'), intType, true,
                    nullptr};
        }
        if (name == QLatin1StringView("objectproperty")) {
            argCount(2, 2);
            return call(QStringLiteral("__objectproperty"), intType);
        }
        if (name == QLatin1StringView("db_name")) {
            argCount(0, 1);
            return {Literal(Database), TypeOf(TBaseType::NVarChar, 128), false, nullptr};
        }
        if (name == QLatin1StringView("user_name") || name == QLatin1StringView("suser_sname") ||
            name == QLatin1StringView("schema_name")) {
            argCount(0, 1);
            return {Literal(QStringLiteral("dbo")), TypeOf(TBaseType::NVarChar, 128), false,
                    nullptr};
        }
        if (name == QLatin1StringView("scope_identity")) {
            argCount(0, 0);
            TBindSource source;
            source.Kind = TBindSource::ScopeIdentity;
            return {Bind(source), TSqlType::FromName(QStringLiteral("numeric"), 38, 0), true,
                    nullptr};
        }
        if (name == QLatin1StringView("ascii") || name == QLatin1StringView("unicode")) {
            argCount(1, 1);
            return {QStringLiteral("unicode(") + arg(0).Sql + QLatin1Char(')'), intType, true,
                    nullptr};
        }
        if (name == QLatin1StringView("char") || name == QLatin1StringView("nchar")) {
            argCount(1, 1);
            return {
                QStringLiteral("char(") + arg(0).Sql + QLatin1Char(')'),
                TypeOf(name == QLatin1StringView("char") ? TBaseType::Char : TBaseType::NChar, 1),
                true, nullptr};
        }
        throw ServerErrors::UnknownFunction(expr.Text);
    }

    // ---- selects ------------------------------------------------------------------------------

    QString SubSelect(const TSelect& select, const TScope& outer,
                      std::vector<TOutputColumn>* columns) {
        std::vector<TOutputColumn> ignored;
        return SelectSql(select, &outer, columns ? *columns : ignored, false, nullptr);
    }

    /// The SQL of a table source with its joins; adds its tables to Scope.
    QString Source(const TTableSource& source, TScope& scope, const TScope* outer) {
        QString sql;
        if (source.Derived) {
            TScopeEntry entry;
            entry.Alias = source.Alias;
            entry.ExplicitAlias = true;
            entry.SqlAlias = source.Alias;
            const QString inner = SelectSql(*source.Derived, outer, entry.Derived, true, nullptr);
            sql = QLatin1Char('(') + inner + QStringLiteral(") AS ") + Quote(source.Alias);
            scope.Entries.push_back(std::move(entry));
        } else {
            const TTableMeta& table = ResolveTable(source.Name);
            TScopeEntry entry = MakeEntry(table, source.Alias, source.Name);
            for (const TScopeEntry& other : scope.Entries)
                if (other.Alias.compare(entry.Alias, Qt::CaseInsensitive) == 0)
                    throw EDataError(QStringLiteral("The objects \"%1\" and \"%2\" in the FROM "
                                                    "clause have the same exposed names. Use "
                                                    "correlation names to distinguish them.")
                                         .arg(JoinName(source.Name), other.Alias),
                                     1013, 16);
            sql = Quote(table.Storage) + QStringLiteral(" AS ") + Quote(entry.SqlAlias);
            scope.Entries.push_back(std::move(entry));
        }
        for (const TJoin& join : source.Joins) {
            const QString right = Source(*join.Source, scope, outer);
            if (join.Type == QLatin1StringView("CROSS")) {
                sql += QStringLiteral(" CROSS JOIN ") + right;
            } else {
                sql += QLatin1Char(' ') + join.Type + QStringLiteral(" JOIN ") + right +
                       QStringLiteral(" ON ") + Expr(*join.On, scope).Sql;
            }
        }
        return sql;
    }

    /// A select as SQLite SQL; its result columns in Columns. AliasAll names every column in
    /// the SQL (derived tables). Targets, when given, are the columns an insert fills: each
    /// value is converted to its column's type.
    QString SelectSql(const TSelect& select, const TScope* outer,
                      std::vector<TOutputColumn>& columns, bool aliasAll,
                      const std::vector<const TColumnMeta*>* targets) {
        TScope scope;
        scope.Outer = outer;
        QStringList from;
        for (const TTableSource& source : select.From)
            from.append(Source(source, scope, outer));

        QStringList items;
        std::vector<TSqlExpr> values;
        for (const TSelectItem& item : select.Items) {
            if (item.Star) {
                bool any = false;
                for (const TScopeEntry& entry : scope.Entries) {
                    if (!item.StarQualifier.isEmpty() && !EntryMatches(entry, item.StarQualifier))
                        continue;
                    any = true;
                    const std::vector<TOutputColumn> entryColumns = EntryColumns(entry);
                    for (size_t i = 0; i < entryColumns.size(); ++i) {
                        const TColumnMeta* meta = entry.Table ? &entry.Table->Columns[i] : nullptr;
                        TSqlExpr value = ColumnRef(entry, entryColumns[i], meta);
                        columns.push_back(entryColumns[i]);
                        values.push_back(value);
                    }
                }
                if (!any) {
                    if (item.StarQualifier.isEmpty())
                        throw EDataError(QStringLiteral("Must specify table to select from."), 263,
                                         16);
                    throw ServerErrors::UnboundIdentifier(JoinName(item.StarQualifier));
                }
                continue;
            }
            TSqlExpr value = Expr(*item.Expr, scope);
            TOutputColumn column;
            column.Name = item.Alias;
            if (column.Name.isEmpty() && item.Expr->Kind == TExprKind::Column)
                column.Name = item.Expr->Names.last();
            if (value.Column) {
                column.Name = item.Alias.isEmpty() ? value.Column->Name : item.Alias;
                column.Identity = value.Column->Identity;
            }
            column.Type = value.Type;
            column.Nullable = value.Column ? value.Nullable : true;
            if (!item.AssignVariable.isEmpty())
                Out->AssignVariables.push_back(item.AssignVariable);
            columns.push_back(column);
            values.push_back(value);
        }
        if (!Out->AssignVariables.empty() && Out->AssignVariables.size() != columns.size())
            throw EDataError(QStringLiteral("A SELECT statement that assigns a value to a "
                                            "variable must not be combined with data-retrieval "
                                            "operations."),
                             141, 15);
        if (targets && targets->size() != values.size())
            throw ServerErrors::ColumnCountMismatch();
        for (size_t i = 0; i < values.size(); ++i) {
            QString sql = values[i].Sql;
            if (targets)
                sql = Assign(values[i], *(*targets)[i]);
            if (aliasAll) {
                if (columns[i].Name.isEmpty())
                    throw EDataError(
                        QStringLiteral("No column name was specified for column %1.").arg(i + 1),
                        8155, 16);
                sql += QStringLiteral(" AS ") + Quote(columns[i].Name);
            } else if (!columns[i].Name.isEmpty() && !values[i].Column) {
                sql += QStringLiteral(" AS ") + Quote(columns[i].Name);
            }
            items.append(sql);
        }

        QString sql = QStringLiteral("SELECT ");
        if (select.Distinct)
            sql += QStringLiteral("DISTINCT ");
        sql += items.join(QStringLiteral(", "));
        if (!from.isEmpty())
            sql += QStringLiteral(" FROM ") + from.join(QStringLiteral(", "));
        if (select.Where)
            sql += QStringLiteral(" WHERE ") + Expr(*select.Where, scope).Sql;
        if (!select.GroupBy.empty()) {
            QStringList groups;
            for (const TExprPtr& group : select.GroupBy)
                groups.append(Expr(*group, scope).Sql);
            sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
        }
        if (select.Having)
            sql += QStringLiteral(" HAVING ") + Expr(*select.Having, scope).Sql;
        for (const auto& [op, other] : select.Unions) {
            if (select.Top)
                throw ServerErrors::NotSupported(QStringLiteral("TOP together with UNION"));
            std::vector<TOutputColumn> otherColumns;
            sql += QLatin1Char(' ') + op + QLatin1Char(' ') +
                   SelectSql(*other, outer, otherColumns, false, nullptr);
            if (otherColumns.size() != columns.size())
                throw EDataError(QStringLiteral("All queries combined using a UNION, INTERSECT "
                                                "or EXCEPT operator must have an equal number of "
                                                "expressions in their target lists."),
                                 205, 16);
        }
        if (!select.OrderBy.empty()) {
            scope.SelectAliases = &columns;
            QStringList order;
            for (const TOrderItem& item : select.OrderBy) {
                QString term;
                if (item.Expr->Kind == TExprKind::Number) {
                    term = item.Expr->Text;
                } else if (item.Expr->Kind == TExprKind::Column && item.Expr->Names.size() == 1 &&
                           HasAlias(select, item.Expr->Names[0])) {
                    term = Quote(item.Expr->Names[0]);
                } else {
                    term = Expr(*item.Expr, scope).Sql;
                }
                order.append(term + (item.Descending ? QStringLiteral(" DESC") : QString()));
            }
            sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        }
        if (select.Top)
            sql += QStringLiteral(" LIMIT ") + Expr(*select.Top, scope).Sql;
        return sql;
    }

    static bool HasAlias(const TSelect& select, const QString& name) {
        for (const TSelectItem& item : select.Items)
            if (!item.Alias.isEmpty() && item.Alias.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // ---- changes ------------------------------------------------------------------------------

    /// A value converted for storing in Column, unless it already has the column's form.
    static QString Assign(const TSqlExpr& value, const TColumnMeta& column,
                          TCastMode mode = TCastMode::Assign) {
        const TSqlType& from = value.Type;
        const TSqlType& to = column.Type;
        if (from.Base == TBaseType::Null)
            return value.Sql;
        bool needed = true;
        if (to.IsText()) {
            const bool fixed = to.Base == TBaseType::Char || to.Base == TBaseType::NChar;
            needed = !from.IsText() || fixed ||
                     (to.Length >= 0 && (from.Length < 0 || from.Length > to.Length));
        } else if (to.IsInteger()) {
            needed = !from.IsInteger() || NumericRank(from) > NumericRank(to) ||
                     (to.Base == TBaseType::Bit && from.Base != TBaseType::Bit);
        } else if (to.IsExactNumeric()) {
            needed = !(from.IsInteger() && from.Base != TBaseType::Bit);
        } else if (to.Base == TBaseType::Float || to.Base == TBaseType::Real) {
            needed = !from.IsNumeric();
        } else if (to.IsDateTime()) {
            needed = from.Base != to.Base;
        } else if (to.Base == TBaseType::UniqueIdentifier) {
            needed = from.Base != TBaseType::UniqueIdentifier;
        } else if (to.IsBinary()) {
            needed = from.IsText();
        }
        return needed ? CastSql(value.Sql, to, mode) : value.Sql;
    }

    /// A column's definition in SQLite; its default goes into Constraints.
    QString ColumnSql(const TTableMeta& table, const TColumnDef& column,
                      const TColumnMeta& columnMeta, std::vector<TConstraintMeta>& constraints,
                      TTranslation& scratch) {
        QString sql = Quote(column.Name) + QLatin1Char(' ');
        if (column.Identity)
            sql += QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL");
        else
            sql += column.Type.StorageDeclaration();
        if (!columnMeta.Nullable && !column.Identity)
            sql += QStringLiteral(" NOT NULL");
        if (column.Default) {
            TScope none;
            TSqlExpr value = Expr(*column.Default, none);
            if (!scratch.Binds.empty())
                throw EDataError(QStringLiteral("Variables are not allowed in the DEFAULT "
                                                "clause."),
                                 128, 15);
            sql += QStringLiteral(" DEFAULT (") + Assign(value, columnMeta) + QLatin1Char(')');
            TConstraintMeta constraint;
            constraint.Kind = TKeyKind::Default;
            constraint.Name = column.DefaultName.isEmpty() ? AutoName("DF", table, column.Name)
                                                           : column.DefaultName;
            constraint.Columns = QStringList{column.Name};
            constraint.Text = column.DefaultText;
            constraints.push_back(constraint);
        }
        if (column.Type.IsText() || column.Type.Base == TBaseType::UniqueIdentifier)
            sql += QStringLiteral(" COLLATE ") +
                   (columnMeta.CaseSensitive ? QStringLiteral("BINARY")
                                             : QLatin1StringView(CaseInsensitiveCollation));
        return sql;
    }

    TScope TargetScope(const TTableMeta& table, const QStringList& written) {
        TScope scope;
        scope.Entries.push_back(MakeEntry(table, QString(), written));
        return scope;
    }
};

TTranslator::TTranslator(const TCatalog& catalog, TVariableTypes variables, QString database)
    : m_impl(std::make_unique<TImpl>(catalog, std::move(variables), std::move(database))) {}

TTranslator::~TTranslator() = default;

QString TTranslator::Quote(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

const TTableMeta& TTranslator::ResolveTable(const QStringList& parts) const {
    return m_impl->ResolveTable(parts);
}

TTranslation TTranslator::Select(const TSelect& select) {
    TTranslation result;
    m_impl->Out = &result;
    result.Sql = m_impl->SelectSql(select, nullptr, result.Columns, false, nullptr);
    return result;
}

TTranslation TTranslator::Scalar(const TExpr& expr, const TSqlType* target) {
    TTranslation result;
    m_impl->Out = &result;
    TScope scope;
    TSqlExpr value = m_impl->Expr(expr, scope);
    if (target && target->Base != TBaseType::Unknown) {
        TColumnMeta column;
        column.Type = *target;
        result.Sql = QStringLiteral("SELECT ") + TImpl::Assign(value, column, TCastMode::Convert);
        value.Type = *target;
    } else {
        result.Sql = QStringLiteral("SELECT ") + value.Sql;
    }
    result.Columns.push_back({QString(), value.Type, true, false});
    return result;
}

TTranslation TTranslator::Compound(const QString& variable, const QString& op, const TExpr& value,
                                   const TSqlType& target) {
    TTranslation result;
    m_impl->Out = &result;
    TScope scope;
    const TSqlExpr left = m_impl->VariableRef(variable);
    const TSqlExpr right = m_impl->Expr(value, scope);
    QString sql;
    if (op == QLatin1StringView("+") && (left.Type.IsText() || right.Type.IsText()))
        sql = QLatin1Char('(') + left.Sql + QStringLiteral(" || ") + right.Sql + QLatin1Char(')');
    else if (op == QLatin1StringView("^"))
        sql = QStringLiteral("((%1 | %2) - (%1 & %2))").arg(left.Sql, right.Sql);
    else
        sql = QLatin1Char('(') + left.Sql + QLatin1Char(' ') + op + QLatin1Char(' ') + right.Sql +
              QLatin1Char(')');
    TSqlExpr combined{sql, TSqlType(), true, nullptr}; // always converted to the target
    TColumnMeta column;
    column.Type = target;
    result.Sql = QStringLiteral("SELECT ") + TImpl::Assign(combined, column, TCastMode::Convert);
    result.Columns.push_back({QString(), target, true, false});
    return result;
}

TTranslation TTranslator::Condition(const TExpr& condition) {
    TTranslation result;
    m_impl->Out = &result;
    TScope scope;
    result.Sql = QStringLiteral("SELECT CASE WHEN ") + m_impl->Expr(condition, scope).Sql +
                 QStringLiteral(" THEN 1 ELSE 0 END");
    result.Columns.push_back({QString(), TSqlType::FromName(QStringLiteral("int")), false, false});
    return result;
}

TTranslation TTranslator::Insert(const TInsertStatement& statement) {
    TTranslation result;
    m_impl->Out = &result;
    const TTableMeta& table = m_impl->ResolveTable(statement.Table);
    if (table.System)
        throw ServerErrors::NotSupported(QStringLiteral("changes to system tables"));
    result.Target = &table;
    std::vector<const TColumnMeta*> targets;
    if (statement.Columns.isEmpty()) {
        for (const TColumnMeta& column : table.Columns)
            if (!column.Identity)
                targets.push_back(&column);
    } else {
        for (const QString& name : statement.Columns) {
            const TColumnMeta* column = table.Column(name);
            if (!column)
                throw ServerErrors::InvalidColumn(name);
            if (column->Identity)
                throw ServerErrors::IdentityInsert(table.Name);
            for (const TColumnMeta* other : targets)
                if (other == column)
                    throw EDataError(QStringLiteral("The column name '%1' is specified more than "
                                                    "once in the SET clause or column list of an "
                                                    "INSERT. A column cannot be assigned more "
                                                    "than one value in the same clause.")
                                         .arg(column->Name),
                                     264, 16);
            targets.push_back(column);
        }
    }
    QString sql = QStringLiteral("INSERT INTO ") + Quote(table.Storage);
    if (statement.DefaultValues) {
        result.Sql = sql + QStringLiteral(" DEFAULT VALUES");
        return result;
    }
    QStringList names;
    for (const TColumnMeta* column : targets)
        names.append(Quote(column->Name));
    if (!targets.empty())
        sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    else
        throw ServerErrors::ColumnCountMismatch();
    if (statement.Select) {
        std::vector<TOutputColumn> columns;
        sql += QLatin1Char(' ') +
               m_impl->SelectSql(*statement.Select, nullptr, columns, false, &targets);
        result.Sql = sql;
        return result;
    }
    TScope empty;
    QStringList rows;
    for (const auto& row : statement.Rows) {
        if (row.size() != targets.size()) {
            if (!statement.Columns.isEmpty())
                throw row.size() > targets.size() ? ServerErrors::MoreColumns()
                                                  : ServerErrors::FewerColumns();
            throw ServerErrors::ColumnCountMismatch();
        }
        QStringList values;
        for (size_t i = 0; i < row.size(); ++i)
            values.append(TImpl::Assign(m_impl->Expr(*row[i], empty), *targets[i]));
        rows.append(QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    result.Sql = sql + QStringLiteral(" VALUES ") + rows.join(QStringLiteral(", "));
    return result;
}

TTranslation TTranslator::Update(const TUpdateStatement& statement) {
    TTranslation result;
    m_impl->Out = &result;
    const TTableMeta& table = m_impl->ResolveTable(statement.Table);
    if (table.System)
        throw ServerErrors::NotSupported(QStringLiteral("changes to system tables"));
    result.Target = &table;
    TScope scope = m_impl->TargetScope(table, statement.Table);
    QStringList sets;
    for (const TAssignment& assignment : statement.Assignments) {
        if (assignment.Target.startsWith(QLatin1Char('@')))
            throw ServerErrors::NotSupported(QStringLiteral("variables in UPDATE … SET"));
        const TColumnMeta* column = table.Column(assignment.Target);
        if (!column)
            throw ServerErrors::InvalidColumn(assignment.Target);
        if (column->Identity)
            throw EDataError(
                QStringLiteral("Cannot update identity column '%1'.").arg(column->Name), 8102, 16);
        TSqlExpr value = m_impl->Expr(*assignment.Value, scope);
        if (assignment.Operator != QLatin1StringView("=")) {
            TExpr current;
            current.Kind = TExprKind::Column;
            current.Names = QStringList{column->Name};
            TSqlExpr left = m_impl->Expr(current, scope);
            const QString op = assignment.Operator.left(1);
            if (op == QLatin1StringView("+") && (left.Type.IsText() || value.Type.IsText()))
                value.Sql = QLatin1Char('(') + left.Sql + QStringLiteral(" || ") + value.Sql +
                            QLatin1Char(')');
            else
                value.Sql = QLatin1Char('(') + left.Sql + QLatin1Char(' ') + op + QLatin1Char(' ') +
                            value.Sql + QLatin1Char(')');
            value.Type = left.Type.IsText() ? left.Type : value.Type;
            value.Column = nullptr;
        }
        sets.append(Quote(column->Name) + QStringLiteral(" = ") + TImpl::Assign(value, *column));
    }
    QString sql = QStringLiteral("UPDATE ") + Quote(table.Storage) + QStringLiteral(" AS ") +
                  Quote(scope.Entries[0].SqlAlias) + QStringLiteral(" SET ") +
                  sets.join(QStringLiteral(", "));
    if (statement.Where)
        sql += QStringLiteral(" WHERE ") + m_impl->Expr(*statement.Where, scope).Sql;
    result.Sql = sql;
    return result;
}

TTranslation TTranslator::Delete(const TDeleteStatement& statement) {
    TTranslation result;
    m_impl->Out = &result;
    const TTableMeta& table = m_impl->ResolveTable(statement.Table);
    if (table.System)
        throw ServerErrors::NotSupported(QStringLiteral("changes to system tables"));
    result.Target = &table;
    TScope scope = m_impl->TargetScope(table, statement.Table);
    QString sql = QStringLiteral("DELETE FROM ") + Quote(table.Storage) + QStringLiteral(" AS ") +
                  Quote(scope.Entries[0].SqlAlias);
    if (statement.Where)
        sql += QStringLiteral(" WHERE ") + m_impl->Expr(*statement.Where, scope).Sql;
    result.Sql = sql;
    return result;
}

QStringList TTranslator::CreateTable(const TCreateTableStatement& statement, TTableMeta& meta) {
    TTranslation scratch;
    m_impl->Out = &scratch;
    const QStringList& parts = statement.Table;
    meta.Name = parts.last();
    meta.Owner = parts.size() >= 2 && !parts[parts.size() - 2].isEmpty() ? parts[parts.size() - 2]
                                                                         : QStringLiteral("dbo");
    if (meta.Owner.compare(QLatin1StringView("dbo"), Qt::CaseInsensitive) == 0)
        meta.Owner = QStringLiteral("dbo");
    meta.Storage = TCatalog::StorageName(meta.Owner, meta.Name);
    if (m_impl->Catalog.FindTable({meta.Owner, meta.Name}) ||
        m_impl->Catalog.ObjectId(meta.Owner + QLatin1Char('.') + meta.Name))
        throw ServerErrors::ObjectExists(meta.Name);
    if (meta.Name.startsWith(QLatin1StringView("__digest"), Qt::CaseInsensitive) ||
        meta.Name.compare(QLatin1StringView("sysobjects"), Qt::CaseInsensitive) == 0 ||
        meta.Name.startsWith(QLatin1StringView("sqlite_"), Qt::CaseInsensitive))
        throw ServerErrors::NotSupported(QStringLiteral("the table name '%1'").arg(meta.Name));
    if (meta.Name.startsWith(QLatin1Char('#')))
        throw ServerErrors::NotSupported(QStringLiteral("temporary tables"));

    // Constraints in the catalog, named as SQL Server names them when the text gives no name.
    std::vector<const TConstraintDef*> definitions;
    for (const TColumnDef& column : statement.Columns)
        for (const TConstraintDef& constraint : column.Constraints)
            definitions.push_back(&constraint);
    for (const TConstraintDef& constraint : statement.Constraints)
        definitions.push_back(&constraint);

    const TColumnDef* identity = nullptr;
    for (const TColumnDef& column : statement.Columns) {
        for (const TColumnMeta& other : meta.Columns)
            if (other.Name.compare(column.Name, Qt::CaseInsensitive) == 0)
                throw EDataError(QStringLiteral("Column names in each table must be unique. "
                                                "Column name '%1' in table '%2' is specified "
                                                "more than once.")
                                     .arg(column.Name, meta.Name),
                                 2705, 16);
        TColumnMeta columnMeta;
        columnMeta.Name = column.Name;
        columnMeta.Type = column.Type;
        columnMeta.Identity = column.Identity;
        columnMeta.Seed = column.Seed;
        columnMeta.Step = column.Step;
        columnMeta.DefaultText = column.DefaultText;
        columnMeta.CaseSensitive = IsCaseSensitiveCollation(column.Collation);
        bool inPrimaryKey = false;
        for (const TConstraintDef* constraint : definitions)
            if (constraint->Kind == TConstraintKind::PrimaryKey)
                for (const QString& name : constraint->Columns)
                    if (name.compare(column.Name, Qt::CaseInsensitive) == 0)
                        inPrimaryKey = true;
        columnMeta.Nullable = !(column.NotNull || column.Identity || inPrimaryKey);
        if (column.Identity) {
            if (identity)
                throw EDataError(QStringLiteral("Multiple identity columns specified for table "
                                                "'%1'. Only one identity column is allowed per "
                                                "table.")
                                     .arg(meta.Name),
                                 2744, 16);
            identity = &column;
            if (!column.Type.IsInteger() || column.Type.Base == TBaseType::Bit)
                throw EDataError(QStringLiteral("Identity column '%1' must be of data type int, "
                                                "bigint, smallint, tinyint, or decimal or "
                                                "numeric with a scale of 0, and constrained to "
                                                "be nonnullable.")
                                     .arg(column.Name),
                                 2749, 16);
            if (column.Step != 1)
                throw ServerErrors::NotSupported(
                    QStringLiteral("IDENTITY with an increment other than 1"));
        }
        meta.Columns.push_back(columnMeta);
    }

    auto autoName = [&](const char* prefix, const QString& column) {
        return AutoName(prefix, meta, column);
    };

    TScope scope;
    {
        TScopeEntry entry;
        entry.Table = &meta;
        entry.Alias = meta.Name;
        scope.Entries.push_back(entry);
    }

    QStringList elements;
    for (const TColumnDef& column : statement.Columns)
        elements.append(
            m_impl->ColumnSql(meta, column, *meta.Column(column.Name), meta.Constraints, scratch));

    bool hasPrimaryKey = false;
    for (const TConstraintDef* definition : definitions) {
        TConstraintMeta constraint;
        constraint.Columns = definition->Columns;
        for (QString& name : constraint.Columns) {
            const TColumnMeta* column = meta.Column(name);
            if (!column)
                throw EDataError(QStringLiteral("Column name '%1' does not exist in the target "
                                                "table or view.")
                                     .arg(name),
                                 1911, 16);
            name = column->Name;
        }
        const QString firstColumn = constraint.Columns.value(0);
        QStringList quoted;
        for (const QString& name : constraint.Columns)
            quoted.append(Quote(name));
        switch (definition->Kind) {
        case TConstraintKind::PrimaryKey: {
            if (hasPrimaryKey)
                throw EDataError(QStringLiteral("Cannot add multiple PRIMARY KEY constraints to "
                                                "table '%1'.")
                                     .arg(meta.Name),
                                 8110, 16);
            hasPrimaryKey = true;
            constraint.Kind = TKeyKind::PrimaryKey;
            constraint.Name =
                definition->Name.isEmpty() ? autoName("PK", QString()) : definition->Name;
            const bool onIdentity =
                identity && constraint.Columns.size() == 1 &&
                constraint.Columns[0].compare(identity->Name, Qt::CaseInsensitive) == 0;
            if (!onIdentity)
                elements.append(
                    QStringLiteral("CONSTRAINT ") + Quote(constraint.Name) +
                    (identity ? QStringLiteral(" UNIQUE (") : QStringLiteral(" PRIMARY KEY (")) +
                    quoted.join(QStringLiteral(", ")) + QLatin1Char(')'));
            break;
        }
        case TConstraintKind::Unique:
            constraint.Kind = TKeyKind::Unique;
            constraint.Name =
                definition->Name.isEmpty() ? autoName("UQ", firstColumn) : definition->Name;
            elements.append(QStringLiteral("CONSTRAINT ") + Quote(constraint.Name) +
                            QStringLiteral(" UNIQUE (") + quoted.join(QStringLiteral(", ")) +
                            QLatin1Char(')'));
            break;
        case TConstraintKind::ForeignKey: {
            constraint.Kind = TKeyKind::ForeignKey;
            constraint.Name =
                definition->Name.isEmpty() ? autoName("FK", firstColumn) : definition->Name;
            const bool self =
                m_impl->Catalog.FindTable(definition->RefTable) == nullptr &&
                LastName(definition->RefTable).compare(meta.Name, Qt::CaseInsensitive) == 0;
            const TTableMeta* referenced =
                self ? &meta : &m_impl->ResolveTable(definition->RefTable);
            QStringList refColumns = definition->RefColumns;
            if (refColumns.isEmpty()) {
                const TConstraintMeta* key = referenced->PrimaryKey();
                if (!key)
                    throw EDataError(QStringLiteral("There are no primary or candidate keys in "
                                                    "the referenced table '%1' that match the "
                                                    "referencing column list in the foreign key "
                                                    "'%2'.")
                                         .arg(referenced->FullName(), constraint.Name),
                                     1776, 16);
                refColumns = key->Columns;
            }
            for (QString& name : refColumns) {
                const TColumnMeta* column = referenced->Column(name);
                if (!column)
                    throw EDataError(QStringLiteral("Foreign key '%1' references invalid column "
                                                    "'%2' in referenced table '%3'.")
                                         .arg(constraint.Name, name, referenced->Name),
                                     1770, 16);
                name = column->Name;
            }
            if (refColumns.size() != constraint.Columns.size())
                throw EDataError(QStringLiteral("Number of referencing columns in foreign key "
                                                "differs from number of referenced columns, "
                                                "table '%1'.")
                                     .arg(meta.Name),
                                 8139, 16);
            constraint.RefTableId = self ? 0 : referenced->Id;
            constraint.RefColumns = refColumns;
            QStringList refQuoted;
            for (const QString& name : refColumns)
                refQuoted.append(Quote(name));
            QString sql = QStringLiteral("CONSTRAINT ") + Quote(constraint.Name) +
                          QStringLiteral(" FOREIGN KEY (") + quoted.join(QStringLiteral(", ")) +
                          QStringLiteral(") REFERENCES ") +
                          Quote(self ? meta.Storage : referenced->Storage) + QStringLiteral(" (") +
                          refQuoted.join(QStringLiteral(", ")) + QLatin1Char(')');
            if (!definition->OnDelete.isEmpty())
                sql += QStringLiteral(" ON DELETE ") + definition->OnDelete;
            if (!definition->OnUpdate.isEmpty())
                sql += QStringLiteral(" ON UPDATE ") + definition->OnUpdate;
            elements.append(sql);
            break;
        }
        case TConstraintKind::Check: {
            constraint.Kind = TKeyKind::Check;
            constraint.Name =
                definition->Name.isEmpty() ? autoName("CK", firstColumn) : definition->Name;
            constraint.Text = definition->CheckText;
            // Checks name the columns without a table alias.
            TScope checkScope = scope;
            checkScope.Entries[0].SqlAlias.clear();
            const TSqlExpr condition = m_impl->Expr(*definition->Check, checkScope);
            if (!scratch.Binds.empty())
                throw EDataError(QStringLiteral("Variables are not allowed in CHECK "
                                                "constraints."),
                                 128, 15);
            elements.append(QStringLiteral("CONSTRAINT ") + Quote(constraint.Name) +
                            QStringLiteral(" CHECK ") + condition.Sql);
            // A check written with one column names it in its messages.
            if (constraint.Columns.isEmpty()) {
                QStringList used;
                for (const TColumnMeta& column : meta.Columns)
                    if (definition->CheckText.contains(column.Name, Qt::CaseInsensitive))
                        used.append(column.Name);
                if (used.size() == 1)
                    constraint.Columns = used;
            }
            break;
        }
        }
        meta.Constraints.push_back(constraint);
    }

    QStringList statements;
    statements.append(QStringLiteral("CREATE TABLE ") + Quote(meta.Storage) + QStringLiteral(" (") +
                      elements.join(QStringLiteral(", ")) + QLatin1Char(')'));
    if (identity && identity->Seed != 1)
        statements.append(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (%1, %2)")
                              .arg(Literal(meta.Storage))
                              .arg(identity->Seed - 1));
    return statements;
}

QString TTranslator::AddColumn(const TTableMeta& table, const TColumnDef& column, TColumnMeta& meta,
                               std::vector<TConstraintMeta>& constraints) {
    TTranslation scratch;
    m_impl->Out = &scratch;
    if (table.System)
        throw ServerErrors::NotSupported(QStringLiteral("changes to system tables"));
    if (table.Column(column.Name))
        throw EDataError(QStringLiteral("Column names in each table must be unique. Column name "
                                        "'%1' in table '%2' is specified more than once.")
                             .arg(column.Name, table.Name),
                         2705, 16);
    if (column.Identity || !column.Constraints.empty())
        throw ServerErrors::NotSupported(
            QStringLiteral("identity columns and constraints in ALTER TABLE … ADD"));
    if (column.NotNull && !column.Default)
        throw EDataError(QStringLiteral("ALTER TABLE only allows columns to be added that can "
                                        "contain nulls, or have a DEFAULT definition specified. "
                                        "Column '%1' cannot be added to table '%2' because it "
                                        "does not satisfy these conditions.")
                             .arg(column.Name, table.Name),
                         4901, 16);
    meta.Name = column.Name;
    meta.Type = column.Type;
    meta.Nullable = !column.NotNull;
    meta.DefaultText = column.DefaultText;
    meta.CaseSensitive = IsCaseSensitiveCollation(column.Collation);
    return QStringLiteral("ALTER TABLE ") + Quote(table.Storage) + QStringLiteral(" ADD COLUMN ") +
           m_impl->ColumnSql(table, column, meta, constraints, scratch);
}

QString TTranslator::CreateIndex(const TCreateIndexStatement& statement, const TTableMeta& table,
                                 TConstraintMeta& constraint) {
    constraint.Kind = statement.Unique ? TKeyKind::UniqueIndex : TKeyKind::Index;
    constraint.Name = statement.Name;
    for (const TConstraintMeta& other : table.Constraints)
        if ((other.Kind == TKeyKind::UniqueIndex || other.Kind == TKeyKind::Index) &&
            other.Name.compare(statement.Name, Qt::CaseInsensitive) == 0)
            throw EDataError(QStringLiteral("The operation failed because an index or statistics "
                                            "with name '%1' already exists on table '%2'.")
                                 .arg(statement.Name, table.FullName()),
                             1913, 16);
    QStringList quoted;
    for (size_t i = 0; i < static_cast<size_t>(statement.Columns.size()); ++i) {
        const TColumnMeta* column = table.Column(statement.Columns[static_cast<qsizetype>(i)]);
        if (!column)
            throw EDataError(QStringLiteral("Column name '%1' does not exist in the target table "
                                            "or view.")
                                 .arg(statement.Columns[static_cast<qsizetype>(i)]),
                             1911, 16);
        constraint.Columns.append(column->Name);
        quoted.append(Quote(column->Name) +
                      (i < statement.Descending.size() && statement.Descending[i]
                           ? QStringLiteral(" DESC")
                           : QString()));
    }
    return QStringLiteral("CREATE ") + (statement.Unique ? QStringLiteral("UNIQUE ") : QString()) +
           QStringLiteral("INDEX ") + Quote(table.Storage + QLatin1Char('.') + statement.Name) +
           QStringLiteral(" ON ") + Quote(table.Storage) + QStringLiteral(" (") +
           quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace Digest::Embedded
