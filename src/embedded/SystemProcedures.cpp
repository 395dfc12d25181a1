/*
 * Answers sp_columns and sp_pkeys from the session catalog rather than from SQLite's own tables.
 * Both walk the catalog's tables through MatchingTables, which turns LIKE-style name patterns into
 * anchored, case-insensitive regular expressions. Each builds a TResultSet whose column list is
 * fixed up front, and pushes every row's values in that same column order. ColumnsProcedure maps
 * each column's TSqlType through OdbcInfo to the type figures sp_columns reports, while
 * PrimaryKeysProcedure reads each matching table's primary-key constraint. Neither keeps any state
 * between calls.
 */
#include "embedded/SystemProcedures.h"

#include "embedded/Catalog.h"

#include <QRegularExpression>

namespace Digest::Embedded {

namespace {

// Translates a LIKE pattern into a regular expression: % becomes .*, _ becomes a single
// any-character, and every other character is escaped so it matches only itself. An empty pattern
// matches any text, which is how an omitted argument comes to mean all names.
bool MatchesPattern(const QString& text, const QString& pattern) {
    if (pattern.isEmpty())
        return true;
    QString expression;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('%'))
            expression += QStringLiteral(".*");
        else if (c == QLatin1Char('_'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    // The match is anchored at both ends and ignores case, so 'ord%' matches 'Orders' but not
    // 'MyOrders', and 'a_c' matches 'ABC' but not 'abbc'.
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::CaseInsensitiveOption)
        .match(text)
        .hasMatch();
}

// Builds one output column from a type name such as sysname or smallint. A length of -1 is passed
// for types that take none, and each column is nullable unless told otherwise.
TOutputColumn Column(const char* name, const char* type, int length = -1, bool nullable = true) {
    return {QString::fromLatin1(name), TSqlType::FromName(QString::fromLatin1(type), length),
            nullable, false};
}

/// ODBC's type code, precision and length of a column, as sp_columns reports them.
struct TOdbcInfo {
    int DataType = 0;
    int Precision = 0;
    int Length = 0;
    // Scale, Radix, DateTimeSub and OctetLength are QVariants, so a type without them yields a
    // null cell instead of a zero.
    QVariant Scale;
    QVariant Radix;
    int SqlDataType = 0;
    QVariant DateTimeSub;
    QVariant OctetLength;
    int SsDataType = 0;
};

// Fills the struct positionally, field by field, according to the column's base type. For example,
// decimal(10,2) gives precision 10, length 12 and scale 2, and nchar(10) gives precision 10 and a
// length of 20. A negative Length marks a max type, and for it the varying types report 0 in place
// of a size. A base type with no case keeps every int at zero and every QVariant null.
TOdbcInfo OdbcInfo(const TSqlType& type) {
    TOdbcInfo info;
    const int n = type.Length;
    const bool max = n < 0;
    switch (type.Base) {
    case TBaseType::TinyInt:
        info = {-6, 3, 1, 0, 10, -6, {}, {}, 38};
        break;
    case TBaseType::SmallInt:
        info = {5, 5, 2, 0, 10, 5, {}, {}, 38};
        break;
    case TBaseType::Int:
        info = {4, 10, 4, 0, 10, 4, {}, {}, 38};
        break;
    case TBaseType::BigInt:
        info = {-5, 19, 8, 0, 10, -5, {}, {}, 108};
        break;
    case TBaseType::Bit:
        info = {-7, 1, 1, {}, {}, -7, {}, {}, 50};
        break;
    case TBaseType::Decimal:
        info = {3, type.Precision, type.Precision + 2, type.Scale, 10, 3, {}, {}, 106};
        break;
    case TBaseType::Money:
        info = {3, 19, 21, 4, 10, 3, {}, {}, 110};
        break;
    case TBaseType::SmallMoney:
        info = {3, 10, 12, 4, 10, 3, {}, {}, 110};
        break;
    case TBaseType::Float:
        info = {6, 15, 8, {}, 10, 6, {}, {}, 109};
        break;
    case TBaseType::Real:
        info = {7, 7, 4, {}, 10, 7, {}, {}, 109};
        break;
    case TBaseType::DateTime:
        info = {11, 23, 16, 3, {}, 9, 3, {}, 111};
        break;
    case TBaseType::SmallDateTime:
        info = {11, 16, 16, 0, {}, 9, 3, {}, 111};
        break;
    case TBaseType::Date:
    case TBaseType::Time:
    case TBaseType::DateTime2:
        info = {-9, 27, 54, {}, {}, -9, {}, {}, 39};
        break;
    case TBaseType::Char:
        info = {1, n, n, {}, {}, 1, {}, n, 47};
        break;
    case TBaseType::VarChar:
        info = {12, max ? 0 : n, max ? 0 : n, {}, {}, 12, {}, max ? 0 : n, 39};
        break;
    case TBaseType::NChar:
        info = {-8, n, n * 2, {}, {}, -8, {}, n * 2, 39};
        break;
    case TBaseType::NVarChar:
        info = {-9, max ? 0 : n, max ? 0 : n * 2, {}, {}, -9, {}, max ? 0 : n * 2, 39};
        break;
    case TBaseType::Text:
        info = {-1, 2147483647, 2147483647, {}, {}, -1, {}, 2147483647, 35};
        break;
    case TBaseType::NText:
        info = {-10, 1073741823, 2147483646, {}, {}, -10, {}, 2147483646, 35};
        break;
    case TBaseType::Binary:
        info = {-2, n, n, {}, {}, -2, {}, n, 45};
        break;
    case TBaseType::VarBinary:
        info = {-3, max ? 0 : n, max ? 0 : n, {}, {}, -3, {}, max ? 0 : n, 37};
        break;
    case TBaseType::Image:
        info = {-4, 2147483647, 2147483647, {}, {}, -4, {}, 2147483647, 34};
        break;
    case TBaseType::UniqueIdentifier:
        info = {-11, 36, 16, {}, {}, -11, {}, {}, 39};
        break;
    default:
        break;
    }
    return info;
}

// An empty owner means any owner. The table pattern is always applied, but because an empty
// pattern matches everything, an empty table name still lets every table through.
std::vector<const TTableMeta*> MatchingTables(const TCatalog& catalog, const QString& table,
                                              const QString& owner) {
    std::vector<const TTableMeta*> tables;
    for (const TTableMeta* candidate : catalog.Tables())
        if (MatchesPattern(candidate->Name, table) &&
            (owner.isEmpty() || MatchesPattern(candidate->Owner, owner)))
            tables.push_back(candidate);
    return tables;
}

} // namespace

std::unique_ptr<TResultSet> ColumnsProcedure(const TCatalog& catalog, const QString& database,
                                             const QString& table, const QString& owner,
                                             const QString& column) {
    std::vector<TOutputColumn> columns = {
        Column("TABLE_QUALIFIER", "sysname"),
        Column("TABLE_OWNER", "sysname"),
        Column("TABLE_NAME", "sysname"),
        Column("COLUMN_NAME", "sysname"),
        Column("DATA_TYPE", "smallint"),
        Column("TYPE_NAME", "sysname"),
        Column("PRECISION", "int"),
        Column("LENGTH", "int"),
        Column("SCALE", "smallint"),
        Column("RADIX", "smallint"),
        Column("NULLABLE", "smallint"),
        Column("REMARKS", "varchar", 254),
        Column("COLUMN_DEF", "nvarchar", 4000),
        Column("SQL_DATA_TYPE", "smallint"),
        Column("SQL_DATETIME_SUB", "smallint"),
        Column("CHAR_OCTET_LENGTH", "int"),
        Column("ORDINAL_POSITION", "int"),
        Column("IS_NULLABLE", "varchar", 254),
        Column("SS_DATA_TYPE", "tinyint"),
    };
    std::vector<std::vector<QVariant>> rows;
    for (const TTableMeta* meta : MatchingTables(catalog, table, owner)) {
        // Counts every column, including those the column pattern skips, so ORDINAL_POSITION stays
        // the column's place in the table. With columns A, B and C and the pattern 'C', the single
        // row reports 3.
        int ordinal = 0;
        for (const TColumnMeta& c : meta->Columns) {
            ++ordinal;
            if (!MatchesPattern(c.Name, column))
                continue;
            const TOdbcInfo info = OdbcInfo(c.Type);
            // An identity column's type name gets ' identity' appended, giving for example 'int
            // identity'.
            QString typeName = c.Type.BaseName();
            if (c.Identity)
                typeName += QStringLiteral(" identity");
            // The values follow the order of the columns vector. REMARKS is always null, and
            // COLUMN_DEF is null whenever the column has no default text.
            rows.push_back(
                {database, meta->Owner, meta->Name, c.Name, info.DataType, typeName, info.Precision,
                 info.Length, info.Scale, info.Radix, c.Nullable ? 1 : 0, QVariant(),
                 c.DefaultText.isEmpty() ? QVariant() : QVariant(c.DefaultText), info.SqlDataType,
                 info.DateTimeSub, info.OctetLength, ordinal,
                 c.Nullable ? QStringLiteral("YES") : QStringLiteral("NO"), info.SsDataType});
        }
    }
    return std::make_unique<TResultSet>(std::move(columns), std::move(rows));
}

std::unique_ptr<TResultSet> PrimaryKeysProcedure(const TCatalog& catalog, const QString& database,
                                                 const QString& table, const QString& owner) {
    std::vector<TOutputColumn> columns = {
        Column("TABLE_QUALIFIER", "sysname"), Column("TABLE_OWNER", "sysname"),
        Column("TABLE_NAME", "sysname"),      Column("COLUMN_NAME", "sysname"),
        Column("KEY_SEQ", "smallint"),        Column("PK_NAME", "sysname"),
    };
    std::vector<std::vector<QVariant>> rows;
    // The owner still acts as a pattern here, but the table name must match exactly. So 'ord%'
    // returns no rows unless some table bears that very name.
    for (const TTableMeta* meta : MatchingTables(catalog, table, owner)) {
        // sp_pkeys takes the name as it is, not as a pattern.
        if (meta->Name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        const TConstraintMeta* key = meta->PrimaryKey();
        // A matching table without a primary key adds no rows, so the result can be empty even
        // when the table exists.
        if (!key)
            continue;
        // KEY_SEQ counts from 1, following the order in which the constraint lists its columns.
        int sequence = 0;
        for (const QString& name : key->Columns)
            rows.push_back({database, meta->Owner, meta->Name, name, ++sequence, key->Name});
    }
    return std::make_unique<TResultSet>(std::move(columns), std::move(rows));
}

} // namespace Digest::Embedded
