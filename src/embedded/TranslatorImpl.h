#pragma once

// The translator's working parts, shared by the files that translate expressions, functions,
// selects, changes and definitions.

#include "embedded/DateFormat.h"
#include "embedded/Decimal.h"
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

/// A common table expression of the statement being translated.
struct TCommonTableDef {
    QString Name;            ///< as written
    QString SqlName;         ///< in the SQLite text, apart from every stored table's name
    QStringList ColumnNames; ///< as listed after its name; empty when not
    std::vector<TOutputColumn> Columns;
    bool Recursive = false;
    bool Known = false; ///< the columns are known: the anchor of a recursive one is translated
};

/// One table of a from clause as the translator sees it.
struct TScopeEntry {
    QString Alias; ///< the name a query uses for it: its alias or its own name
    bool ExplicitAlias = false;
    QString Owner; ///< as resolved, for owner.table.column
    const TTableMeta* Table = nullptr;
    std::vector<TOutputColumn> Derived; ///< columns of a derived table
    QString SqlAlias; ///< the alias in the SQLite text; empty inside CHECK constraints
    const TCommonTableDef* CommonTable = nullptr; ///< set for a reference to a CTE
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
/// The order of day, month and year in the text a CONVERT style reads; none for styles that
/// follow the session's order.
std::optional<TDateOrder> StyleDateOrder(int style);
/// SQL Server's data type precedence: the higher number wins where two types meet.
int TypePrecedence(const TSqlType& type);
/// The bytes a value of a fixed-size type takes (DATALENGTH); 0 for texts and binaries.
int StorageSize(const TSqlType& type);
/// 257: text stored into a binary column without CONVERT.
EDataError ImplicitBinary(const TSqlType& from, const TSqlType& to);
/// The name SQL Server makes up for a constraint written without one.
QString AutoName(const char* prefix, const TTableMeta& table, const QString& column);

struct TTranslator::TImpl {
    const TCatalog& Catalog;
    TVariableTypes Variables;
    QString Database;
    TTranslation* Out = nullptr;
    bool SingleValue = false; ///< the next select's rows fold into one value, or error 512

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
    /// In a Comparison, two date-time types meet at the one of higher precedence.
    void Harmonize(TSqlExpr& left, TSqlExpr& right, bool comparison = false) const;

    /// The left side of a comparison, with the case-insensitive collation when neither side
    /// brings a column's own.
    static QString Collated(const TSqlExpr& left, const TSqlExpr& right);
    /// Text SQL with the case-insensitive collation.
    static QString CollatedText(const QString& sql);

    static QString CastSql(const QString& sql, const TSqlType& type, TCastMode mode);
    /// The same for a value whose own type the cast needs to know: exact numbers are stored
    /// scaled.
    static QString CastSql(const TSqlExpr& value, const TSqlType& type, TCastMode mode);

    TSqlExpr Arithmetic(const TExpr& expr, const TScope& scope);
    /// Left op Right for numbers, dates and text, with the type SQL Server gives the result.
    /// The digits say when an operand is an integer constant (0 when not).
    static TSqlExpr Combine(TSqlExpr left, const QString& op, TSqlExpr right, int leftDigits = 0,
                            int rightDigits = 0);
    /// Arithmetic with a date-time: datetime and smalldatetime add and subtract days (and each
    /// other); nothing when no date-time takes part. \throws EDataError 8117
    static std::optional<TSqlExpr> DateArithmetic(const TSqlExpr& left, const QString& op,
                                                  const TSqlExpr& right);
    /// Left op Right in SQLite, with SQL Server's division by zero.
    static QString ArithmeticSql(const QString& op, const QString& left, const QString& right);

    TSqlExpr Case(const TExpr& expr, const TScope& scope);

    TSqlExpr Cast(const TExpr& expr, const TScope& scope);
    /// A date-time value as text, as SQL Server converts it without a style.
    static QString DateText(const TSqlExpr& value);
    /// convert(text, number, Style) for money's and float's styles; nothing when the plain
    /// conversion writes it. \throws EDataError 281 for a style the engine does not write
    static std::optional<QString> NumberStyle(const TSqlExpr& value, const TExpr& style,
                                              const TSqlType& target);

    TSqlExpr Function(const TExpr& expr, const TScope& scope);

    // ---- built-ins of SQL Server 2012 and later (BuiltinFunctionTranslation.cpp) ---------------

    /// The function Expr calls when it is one of them; nothing for other names.
    /// \throws EDataError 174, 189, NotSupported for a built-in this engine lacks
    std::optional<TSqlExpr> BuiltinFunction(const TExpr& expr, const TScope& scope);
    /// OBJECT_NAME, COL_LENGTH (CatalogFunctions.cpp); nothing for other names.
    std::optional<TSqlExpr> CatalogFunction(const TExpr& expr, const TScope& scope);
    /// Value as text, as SQL Server converts it where text is expected (CONCAT).
    static QString TextSql(const TSqlExpr& value);

    // ---- window functions (WindowFunctions.cpp) ---------------------------------------------

    /// " OVER (PARTITION BY … ORDER BY … frame)" in SQLite.
    QString WindowSql(const TWindow& window, const TScope& scope);
    /// A function with OVER. \throws EDataError 4112, 10759, NotSupported
    TSqlExpr WindowFunction(const TExpr& expr, const TScope& scope);

    // ---- exact numbers (DecimalTranslation.cpp) -------------------------------------------------

    /// The digits of an integer constant, which SQL Server types as decimal(digits, 0) next to
    /// a decimal; 0 for anything else.
    static int LiteralDigits(const TExpr& expr);
    /// The precision and scale of a number type (int is decimal(10, 0)).
    static TDecimalType DecimalOf(const TSqlType& type, int literalDigits = 0);
    /// True when every value of Type is stored as a 64-bit integer (exact types of up to 18
    /// digits, money, the integer kinds); wider exact values past 64 bits are BLOBs.
    static bool IsStoredAsInteger(const TSqlType& type);
    /// An ORDER BY term for Value: exact values that may be BLOBs sort by a key of one form.
    static QString OrderTerm(const TSqlExpr& value);
    /// The scale a value of Type is stored at: its own for exact types, 0 for integers, -1 for
    /// values read as they are (floats, text, parameters).
    static int StoredScale(const TSqlType& type);
    /// A decimal constant: its scaled integer and decimal(p, s) as SQL Server types "12.50".
    static TSqlExpr DecimalLiteral(const QString& text);
    /// Value as a float, for operations with floats.
    static QString AsFloat(const TSqlExpr& value);
    /// The type both sides of "x IN (select …)" take to compare as exact numbers do; nullopt
    /// when they compare as they are stored.
    static std::optional<TSqlType> InCommonType(const TSqlType& value, const TSqlType& inner);
    /// Arithmetic where an exact type wins, or nothing when it does not.
    static std::optional<TSqlExpr> ExactArithmetic(const TSqlExpr& left, const QString& op,
                                                   const TSqlExpr& right, int leftDigits,
                                                   int rightDigits);
    /// Left op Right when an exact number takes part, or nothing when SQLite compares the
    /// values as they are.
    static std::optional<QString> ExactCompare(const TSqlExpr& left, const QString& op,
                                               const TSqlExpr& right);
    /// Left op Right, exact where it must be.
    static QString CompareSql(const TSqlExpr& left, const QString& op, const TSqlExpr& right);
    /// The type CASE, COALESCE and UNION give values of types A and B, when an exact number
    /// takes part.
    static std::optional<TSqlType> ExactUnion(const TSqlType& a, const TSqlType& b);
    /// The type values of types A and B take where they meet (COALESCE, IIF): the higher by
    /// precedence, as wide as either for texts and exact numbers (TypePrecedence.cpp).
    static TSqlType HigherType(const TSqlType& a, const TSqlType& b);
    /// sum, avg, min, max of an exact value; nothing for other types.
    static std::optional<TSqlExpr> ExactAggregate(const QString& name, const TSqlExpr& value,
                                                  bool distinct);

    // ---- selects ------------------------------------------------------------------------------

    /// True when Expr calls an aggregate outside any sub-query of its own.
    static bool HasAggregate(const TExpr& expr);
    /// True when a select used as a value may give more than one row.
    static bool MayGiveManyRows(const TSelect& select);
    QString SubSelect(const TSelect& select, const TScope& outer,
                      std::vector<TOutputColumn>* columns);

    /// A table-valued function of a from clause (STRING_SPLIT) as SQLite's json_each, which may
    /// read the tables before it; adds its entry to Scope (BuiltinFunctionTranslation.cpp).
    /// \throws EDataError 208 for a function the engine lacks, 214, NotSupported
    QString TableFunction(const TTableSource& source, TScope& scope);
    /// The SQL of a table source with its joins; adds its tables to Scope.
    QString Source(const TTableSource& source, TScope& scope, const TScope* outer);

    /// A select as SQLite SQL; its result columns in Columns. AliasAll names every column in
    /// the SQL (derived tables). Targets, when given, are the columns an insert fills: each
    /// value is converted to its column's type.
    QString SelectSql(const TSelect& select, const TScope* outer,
                      std::vector<TOutputColumn>& columns, bool aliasAll,
                      const std::vector<const TColumnMeta*>* targets);

    static bool HasAlias(const TSelect& select, const QString& name);

    // ---- grouping sets (Rollup.cpp) -------------------------------------------------------------

    std::vector<bool> GroupKept;  ///< the GROUP BY terms the next select keeps; empty for all
    QStringList RolledUp;         ///< SQL of the terms the select being translated leaves out
    int AggregateDepth = 0;       ///< aggregates being translated: rolled-up terms keep values
    bool OrderSuppressed = false; ///< the next select is a grouping set before the last

    static bool IsAggregateName(const QString& lowerName);
    /// GROUP BY … WITH ROLLUP / CUBE as a UNION ALL of one select per grouping set.
    QString GroupingSetsSql(const TSelect& select, const TScope* outer,
                            std::vector<TOutputColumn>& columns, bool aliasAll,
                            const std::vector<const TColumnMeta*>* targets);
    // ---- row limits (RowLimits.cpp) -------------------------------------------------------------

    /// The LIMIT … OFFSET … that TOP, TOP … PERCENT, TOP … WITH TIES and OFFSET … FETCH put
    /// after Sql (a select whose FROM … HAVING is Body, ordered by Order; OrderByAlias when a term
    /// names a column of the select list). \throws EDataError 10741, 1062, NotSupported
    QString RowLimitSql(const TSelect& select, const TScope& scope, const QString& sql,
                        const QString& body, const QStringList& order, bool orderByAlias);

    // ---- common table expressions (CommonTableExpressions.cpp) ---------------------------------

    std::vector<std::unique_ptr<TCommonTableDef>> CommonTables; ///< visible ones, innermost last
    TCommonTableDef* RecursiveBody = nullptr; ///< the recursive CTE whose branches are translated
    int MaxRecursion = 100;

    /// Select's WITH as SQLite's "WITH RECURSIVE …, " (empty without one); its tables stay
    /// visible until CommonTables is cut back.
    QString WithSql(const TSelect& select);
    /// The CTE a one-part name names, if any.
    TCommonTableDef* FindCommonTable(const QStringList& parts);
    /// A from-clause entry for a reference to Table. \throws EDataError 246
    TScopeEntry CommonTableEntry(const TCommonTableDef& table, const QString& alias) const;
    /// For a branch of a recursive CTE's body: the hidden level column, which counts the
    /// recursion and stops it past MAXRECURSION (530).
    QString RecursionLevelItem(const TCommonTableDef& table, const TScope& scope) const;
    /// Names the columns of a CTE from its list or its query. \throws EDataError 8155, 8158
    static void NameColumns(TCommonTableDef& def, const QStringList& names,
                            std::vector<TOutputColumn> columns);

    // ---- changes ------------------------------------------------------------------------------

    /// A value converted for storing in Column, unless it already has the column's form.
    static QString Assign(const TSqlExpr& value, const TColumnMeta& column,
                          TCastMode mode = TCastMode::Assign);

    /// A column's definition in SQLite; its default goes into Constraints.
    QString ColumnSql(const TTableMeta& table, const TColumnDef& column,
                      const TColumnMeta& columnMeta, std::vector<TConstraintMeta>& constraints,
                      TTranslation& scratch);

    TScope TargetScope(const TTableMeta& table, const QStringList& written);

    // ---- UPDATE … FROM and DELETE … FROM (JoinedChanges.cpp) ---------------------------------

    /// UPDATE … FROM as SQLite's UPDATE … FROM over the rows the joins select, by rowid; the
    /// changed table in Target.
    QString JoinedUpdate(const TUpdateStatement& statement, const TTableMeta*& target);
    /// DELETE … FROM as a delete of the rowids the joins select.
    QString JoinedDelete(const TDeleteStatement& statement, const TTableMeta*& target);
    /// The joins of a change as a from clause in Scope, with the entry of the changed table
    /// (added as a cross join when the joins do not name it). \throws EDataError 208, 8154
    QString ChangeSources(const QStringList& written, const std::vector<TTableSource>& from,
                          TScope& scope, const TScopeEntry*& target);
};

} // namespace Digest::Embedded
