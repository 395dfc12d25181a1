#pragma once

#include "data/ColumnInfo.h"

#include <sql.h>

namespace Digest {

// SQL Server's own type codes as its ODBC drivers (FreeTDS among them) report them.
inline constexpr SQLSMALLINT SqlSsVariant = -150;
inline constexpr SQLSMALLINT SqlSsXml = -152;
inline constexpr SQLSMALLINT SqlSsTime2 = -154;
inline constexpr SQLSMALLINT SqlSsTimestampOffset = -155;

/// A column as SQLDescribeCol and SQLColAttribute describe it.
struct TOdbcColumnDescription {
    QString Name;
    SQLSMALLINT SqlType = 0;
    SQLULEN ColumnSize = 0;
    SQLSMALLINT DecimalDigits = 0;
    SQLSMALLINT Nullable = SQL_NULLABLE_UNKNOWN;
    bool AutoIncrement = false;
    /// The server's name of the type; asked for only where the code leaves it open (decimal
    /// kinds, of which money and smallmoney are two).
    QString TypeName;
};

/// The layer's description of an ODBC column: its kind, size (characters for text, bytes for
/// binary, 0 otherwise), required flag and decimal digits.
TColumnInfo ColumnInfoOf(const TOdbcColumnDescription& column);

/// True for a column whose values are read piecewise rather than into a bound buffer.
bool IsLongColumn(const TOdbcColumnDescription& column);

} // namespace Digest
