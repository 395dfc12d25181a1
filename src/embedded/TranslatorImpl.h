#pragma once

// The translator's working parts, shared by the files that translate expressions, functions,
// selects, changes and definitions.

#include "embedded/Functions.h"
#include "embedded/ServerErrors.h"
#include "embedded/Translator.h"

namespace Digest::Embedded {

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

TSqlType TypeOf(TBaseType base, int length = 0);
/// Text as a quoted SQL literal.
QString Literal(const QString& text);
bool IsCaseSensitiveCollation(const QString& name);
/// Precedence of numeric types, as SQL Server picks the type of an arithmetic result.
int NumericRank(const TSqlType& type);
/// The name SQL Server makes up for a constraint written without one.
QString AutoName(const char* prefix, const TTableMeta& table, const QString& column);

struct TTranslator::TImpl {
    const TCatalog& Catalog;
    TVariableTypes Variables;
    QString Database;
    TTranslation* Out = nullptr;

    TImpl(const TCatalog& catalog, TVariableTypes variables, QString database)
        : Catalog(catalog)
        , Variables(std::move(variables))
        , Database(std::move(database)) {}

    QString Bind(TBindSource source) {
        Out->Binds.push_back(std::move(source));
        return QLatin1Char('?') + QString::number(Out->Binds.size());
    }

    // ---- names ------------------------------------------------------------------------------

    const TTableMeta& ResolveTable(const QStringList& parts) const;

    TScopeEntry MakeEntry(const TTableMeta& table, const QString& alias,
                          const QStringList& written);

    /// The columns an entry offers: a table's or a derived table's.
    static std::vector<TOutputColumn> EntryColumns(const TScopeEntry& entry);

    static bool EntryMatches(const TScopeEntry& entry, const QStringList& qualifier);

    TSqlExpr ColumnRef(const TScopeEntry& entry, const TOutputColumn& column,
                       const TColumnMeta* meta) const;

    TSqlExpr ResolveColumn(const TExpr& expr, const TScope& scope);

    // ---- expressions ------------------------------------------------------------------------

    TSqlExpr Expr(const TExpr& expr, const TScope& scope);

    static TSqlExpr Boolean(const QString& sql);

    static TSqlExpr NumberLiteral(const QString& text);

    TSqlExpr VariableRef(const QString& name);

    /// Date-time comparisons read the other side as a date-time, in the session's date order.
    void Harmonize(TSqlExpr& left, TSqlExpr& right) const;

    /// The left side of a comparison, with the case-insensitive collation when neither side
    /// brings a column's own.
    static QString Collated(const TSqlExpr& left, const TSqlExpr& right);

    static QString CastSql(const QString& sql, const TSqlType& type, TCastMode mode);

    TSqlExpr Arithmetic(const TExpr& expr, const TScope& scope);

    TSqlExpr Case(const TExpr& expr, const TScope& scope);

    TSqlExpr Cast(const TExpr& expr, const TScope& scope);

    TSqlExpr Function(const TExpr& expr, const TScope& scope);

    // ---- selects ------------------------------------------------------------------------------

    QString SubSelect(const TSelect& select, const TScope& outer,
                      std::vector<TOutputColumn>* columns);

    /// The SQL of a table source with its joins; adds its tables to Scope.
    QString Source(const TTableSource& source, TScope& scope, const TScope* outer);

    /// A select as SQLite SQL; its result columns in Columns. AliasAll names every column in
    /// the SQL (derived tables). Targets, when given, are the columns an insert fills: each
    /// value is converted to its column's type.
    QString SelectSql(const TSelect& select, const TScope* outer,
                      std::vector<TOutputColumn>& columns, bool aliasAll,
                      const std::vector<const TColumnMeta*>* targets);

    static bool HasAlias(const TSelect& select, const QString& name);

    // ---- changes ------------------------------------------------------------------------------

    /// A value converted for storing in Column, unless it already has the column's form.
    static QString Assign(const TSqlExpr& value, const TColumnMeta& column,
                          TCastMode mode = TCastMode::Assign);

    /// A column's definition in SQLite; its default goes into Constraints.
    QString ColumnSql(const TTableMeta& table, const TColumnDef& column,
                      const TColumnMeta& columnMeta, std::vector<TConstraintMeta>& constraints,
                      TTranslation& scratch);

    TScope TargetScope(const TTableMeta& table, const QStringList& written);
};

} // namespace Digest::Embedded
