/*
 * Maps an ODBC column description onto the program's field types. IsLongColumn decides whether a
 * text or binary column is too wide, or of unknown width, for a fixed buffer. ColumnInfoOf uses
 * that answer to choose between a memo or blob kind and a sized string or bytes kind, and fills in
 * name, required flag, size, precision and scale as the type needs.
 */
#include "odbc/OdbcTypes.h"

#include <sqlext.h>
#include <sqlucode.h>

namespace Digest {

namespace {

// Text and binary columns wider than this (or of unknown width) are memo and blob kinds; the
// limits are SQL Server's widest non-max types.
constexpr SQLULEN MaxNarrowChars = 8000;
constexpr SQLULEN MaxWideChars = 4000;
constexpr SQLULEN MaxBinaryBytes = 8000;
// "yyyy-mm-dd hh:mm:ss.fffffff +hh:mm"
constexpr int DateTimeOffsetChars = 34;

// Keeps a size in int range: any width above 2147483647 becomes 2147483647.
int ClampSize(SQLULEN size) {
    return size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
}

} // namespace

bool IsLongColumn(const TOdbcColumnDescription& column) {
    switch (column.SqlType) {
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_LONGVARBINARY:
    case SqlSsXml:
    case SqlSsVariant:
        return true;
    case SQL_CHAR:
    case SQL_VARCHAR:
        // A width of 0 means unknown and counts as long. varchar(8000) stays narrow, while a width
        // of 8001 is long.
        return column.ColumnSize == 0 || column.ColumnSize > MaxNarrowChars;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        // Wide widths count characters: nvarchar(4000) stays sized, and anything wider becomes
        // memo.
        return column.ColumnSize == 0 || column.ColumnSize > MaxWideChars;
    case SQL_BINARY:
    case SQL_VARBINARY:
        return column.ColumnSize == 0 || column.ColumnSize > MaxBinaryBytes;
    default:
        return false;
    }
}

TColumnInfo ColumnInfoOf(const TOdbcColumnDescription& column) {
    TColumnInfo info;
    info.Name = column.Name;
    // Only SQL_NO_NULLS makes a field required; SQL_NULLABLE_UNKNOWN leaves it optional.
    info.Required = column.Nullable == SQL_NO_NULLS;
    const bool isLong = IsLongColumn(column);
    bool sized = false;
    switch (column.SqlType) {
    case SQL_WVARCHAR:
        info.DataType = isLong ? ftWideMemo : ftWideString;
        // Size comes from ColumnSize, at the end, only for the kinds that set sized.
        sized = !isLong;
        break;
    case SQL_WCHAR:
        info.DataType = isLong ? ftWideMemo : ftFixedWideChar;
        sized = !isLong;
        break;
    case SQL_VARCHAR:
        info.DataType = isLong ? ftMemo : ftString;
        sized = !isLong;
        break;
    case SQL_CHAR:
        info.DataType = isLong ? ftMemo : ftFixedChar;
        sized = !isLong;
        break;
    case SQL_WLONGVARCHAR:
    case SqlSsXml:
    case SqlSsVariant:
        info.DataType = ftWideMemo;
        break;
    case SQL_LONGVARCHAR:
        info.DataType = ftMemo;
        break;
    case SQL_INTEGER:
        // An auto-increment integer column becomes ftAutoInc.
        info.DataType = column.AutoIncrement ? ftAutoInc : ftInteger;
        break;
    case SQL_SMALLINT:
        info.DataType = ftSmallint;
        break;
    case SQL_TINYINT:
        info.DataType = ftByte;
        break;
    case SQL_BIGINT:
        info.DataType = ftLargeint;
        break;
    case SQL_BIT:
        info.DataType = ftBoolean;
        break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        info.DataType = ftFloat;
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // As the embedded server types them: money and decimals up to 18 digits are BCD.
        info.DataType = column.ColumnSize > 18 && !column.TypeName.contains(QStringLiteral("money"),
                                                                            Qt::CaseInsensitive)
                            ? ftFMTBcd
                            : ftBCD;
        info.Precision = ClampSize(column.ColumnSize);
        info.Scale = column.DecimalDigits;
        break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        info.DataType = ftDate;
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case SqlSsTime2:
        info.DataType = ftTime;
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        info.DataType = ftDateTime;
        break;
    case SqlSsTimestampOffset:
        // A date-time of the buffer has no offset; the server's text keeps it and converts back.
        info.DataType = ftWideString;
        // 34 characters fit the text form with seven fraction digits and a "+hh:mm" offset.
        info.Size = DateTimeOffsetChars;
        break;
    case SQL_LONGVARBINARY:
        info.DataType = ftBlob;
        break;
    case SQL_VARBINARY:
        info.DataType = isLong ? ftBlob : ftVarBytes;
        sized = !isLong;
        break;
    case SQL_BINARY:
        info.DataType = isLong ? ftBlob : ftBytes;
        sized = !isLong;
        break;
    case SQL_GUID:
        info.DataType = ftGuid;
        // 38 characters hold a GUID's braced text: 32 hex digits, four hyphens and two braces.
        info.Size = 38;
        break;
    default:
        // Anything else is shown as its text.
        info.DataType = ftWideString;
        break;
    }
    // Kinds that are not sized keep the Size they already hold.
    if (sized)
        info.Size = ClampSize(column.ColumnSize);
    return info;
}

} // namespace Digest
