// What the layer reports for the column types drivers describe, SQL Server's among them.
#include "odbc/OdbcTypes.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <sqlext.h>
#include <sqlucode.h>

using namespace Digest;

TEST(OdbcTypes, MapsDriverTypesToFieldKinds) {
    struct Case {
        SQLSMALLINT SqlType;
        SQLULEN Size;
        SQLSMALLINT Digits;
        bool AutoIncrement;
        TFieldType Type;
        int ReportedSize;
        const char* TypeName = "";
    };
    const Case cases[] = {
        {SQL_WVARCHAR, 50, 0, false, ftWideString, 50},
        {SQL_WCHAR, 10, 0, false, ftFixedWideChar, 10},
        {SQL_VARCHAR, 255, 0, false, ftString, 255},
        {SQL_CHAR, 3, 0, false, ftFixedChar, 3},
        {SQL_WLONGVARCHAR, 1073741823, 0, false, ftWideMemo, 0},
        {SQL_LONGVARCHAR, 2147483647, 0, false, ftMemo, 0},
        // nvarchar(max) and varchar(max) as drivers describe them: no size, or a huge one.
        {SQL_WVARCHAR, 0, 0, false, ftWideMemo, 0},
        {SQL_VARCHAR, 2147483647, 0, false, ftMemo, 0},
        {SqlSsXml, 0, 0, false, ftWideMemo, 0},
        {SQL_INTEGER, 10, 0, false, ftInteger, 0},
        {SQL_INTEGER, 10, 0, true, ftAutoInc, 0},
        {SQL_SMALLINT, 5, 0, false, ftSmallint, 0},
        {SQL_TINYINT, 3, 0, false, ftByte, 0},
        {SQL_BIGINT, 19, 0, false, ftLargeint, 0},
        {SQL_BIT, 1, 0, false, ftBoolean, 0},
        {SQL_REAL, 7, 0, false, ftFloat, 0},
        {SQL_FLOAT, 15, 0, false, ftFloat, 0},
        {SQL_DOUBLE, 15, 0, false, ftFloat, 0},
        {SQL_DECIMAL, 19, 4, false, ftBCD, 0, "money"},
        {SQL_DECIMAL, 10, 4, false, ftBCD, 0, "smallmoney"},
        {SQL_NUMERIC, 10, 2, false, ftBCD, 0, "numeric"},
        // Past 18 digits, as on the embedded server.
        {SQL_DECIMAL, 19, 4, false, ftFMTBcd, 0, "decimal"},
        {SQL_NUMERIC, 38, 0, false, ftFMTBcd, 0},
        {SQL_TYPE_DATE, 10, 0, false, ftDate, 0},
        {SQL_TYPE_TIME, 8, 0, false, ftTime, 0},
        {SqlSsTime2, 16, 7, false, ftTime, 0},
        {SQL_TYPE_TIMESTAMP, 23, 3, false, ftDateTime, 0},
        // The buffer's date-times have no offset: the server's text keeps it.
        {SqlSsTimestampOffset, 34, 7, false, ftWideString, 34},
        {SQL_LONGVARBINARY, 2147483647, 0, false, ftBlob, 0},
        {SQL_VARBINARY, 16, 0, false, ftVarBytes, 16},
        {SQL_VARBINARY, 0, 0, false, ftBlob, 0},
        {SQL_BINARY, 8, 0, false, ftBytes, 8}, // timestamp (rowversion)
        {SQL_GUID, 36, 0, false, ftGuid, 38},
    };
    for (const auto& c : cases) {
        TOdbcColumnDescription column;
        column.Name = QStringLiteral("C");
        column.SqlType = c.SqlType;
        column.ColumnSize = c.Size;
        column.DecimalDigits = c.Digits;
        column.AutoIncrement = c.AutoIncrement;
        column.TypeName = QString::fromLatin1(c.TypeName);
        const TColumnInfo info = ColumnInfoOf(column);
        EXPECT_EQ(FieldTypeName(info.DataType), FieldTypeName(c.Type)) << "SQL type " << c.SqlType;
        EXPECT_EQ(info.Size, c.ReportedSize) << "SQL type " << c.SqlType;
    }
}

TEST(OdbcTypes, ReportsDigitsAndNullability) {
    TOdbcColumnDescription money;
    money.SqlType = SQL_DECIMAL;
    money.ColumnSize = 19;
    money.DecimalDigits = 4;
    money.Nullable = SQL_NO_NULLS;
    const TColumnInfo info = ColumnInfoOf(money);
    EXPECT_EQ(info.Precision, 19);
    EXPECT_EQ(info.Scale, 4);
    EXPECT_TRUE(info.Required);
    for (SQLSMALLINT nullable : {SQL_NULLABLE, SQL_NULLABLE_UNKNOWN}) {
        money.Nullable = nullable;
        EXPECT_FALSE(ColumnInfoOf(money).Required);
    }
}
