// Values written into statement text as literals, for drivers that fold a parameterised batch's
// counts.
#include "odbc/OdbcInlineParameters.h"

#include "data/DataError.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QUuid>
#include <gtest/gtest.h>
#include <limits>

using namespace Digest;

// Each value is written in place of the marker with one space on each side. NULL is used for empty
// values, typed or not. Booleans become 1 or 0 and doubles are written with 17 significant digits.
// Strings are N-quoted with quotes doubled and markers inside left alone. Bytes become hex after
// 0x, even when empty. Dates, times and date-times are quoted, with milliseconds, and a uuid is
// quoted in lower case.
TEST(OdbcInlineParameters, WritesEachValueAsATypedLiteral) {
    const struct {
        QVariant Value;
        const char* Text;
    } cases[] = {
        {QVariant(), "x = NULL "},
        {QVariant(QMetaType::fromType<QByteArray>()), "x = NULL "},
        {QVariant(true), "x = 1 "},
        {QVariant(-7), "x = -7 "},
        {QVariant(std::numeric_limits<qulonglong>::max()), "x = 18446744073709551615 "},
        {QVariant(0.1), "x = 1.0000000000000001e-01 "},
        {QVariant(QStringLiteral("it's ?")), "x = N'it''s ?' "},
        {QVariant(QByteArray("\x00\xff", 2)), "x = 0x00ff "},
        {QVariant(QByteArray()), "x = 0x "},
        {QVariant(QDate(2024, 2, 29)), "x = '20240229' "},
        {QVariant(QTime(23, 59, 59, 997)), "x = '23:59:59.997' "},
        {QVariant(QDateTime(QDate(2024, 2, 29), QTime(1, 2, 3, 4))),
         "x = '2024-02-29T01:02:03.004' "},
        {QVariant(QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"))),
         "x = '6f9619ff-8b86-d011-b42d-00c04fc964ff' "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InlineParameters(QStringLiteral("x =?"), {c.Value}), QString::fromUtf8(c.Text));
    // A negative value after a minus does not start a comment.
    EXPECT_EQ(InlineParameters(QStringLiteral("select 1-?"), {QVariant(-1)}),
              QStringLiteral("select 1- -1 "));
}

// Markers are skipped inside quoted strings with doubled quotes, N strings, double-quoted names,
// bracketed names with ]] escapes, line comments and nested block comments. Only the two bare
// markers are replaced.
TEST(OdbcInlineParameters, TakesNoMarkersFromStringsNamesOrComments) {
    const QString sql = QStringLiteral(
        "select '?''?', N'?', \"a?\", [b?]]?], ? -- c?\n/* d? /* e? */ f? */ from t where g = ?");
    EXPECT_EQ(InlineParameters(sql, {QVariant(1), QVariant(2)}),
              QStringLiteral("select '?''?', N'?', \"a?\", [b?]]?],  1  -- c?\n/* d? /* e? */ f? "
                             "*/ from t where g =  2 "));
    // More markers than values, more values than markers, and a NaN value are each refused with
    // EDataError.
    EXPECT_THROW(InlineParameters(QStringLiteral("select ?, ?"), {QVariant(1)}), EDataError);
    EXPECT_THROW(InlineParameters(QStringLiteral("select ?"), {QVariant(1), QVariant(2)}),
                 EDataError);
    EXPECT_THROW(InlineParameters(QStringLiteral("select ?"),
                                  {QVariant(std::numeric_limits<double>::quiet_NaN())}),
                 EDataError);
}
