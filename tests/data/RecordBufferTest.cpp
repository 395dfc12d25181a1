#include "data/RecordBuffer.h"

#include "data/DataError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Digest;

namespace {

TRecordBuffer MakeBuffer() {
    return TRecordBuffer({{QStringLiteral("Id"), ftAutoInc, 0, true},
                          {QStringLiteral("Name"), ftWideString, 50, false},
                          {QStringLiteral("Price"), ftBCD, 19, false, 19, 4},
                          {QStringLiteral("Weight"), ftFloat},
                          {QStringLiteral("Sold"), ftDateTime},
                          {QStringLiteral("Flag"), ftBoolean},
                          {QStringLiteral("Photo"), ftBlob},
                          {QStringLiteral("At"), ftTime}});
}

} // namespace

TEST(RecordBuffer, CellsKeepTheirValuesAndNullsPerRow) {
    TRecordBuffer buffer = MakeBuffer();
    buffer.AppendRow();
    buffer.SetInt(0, 1);
    buffer.SetText(1, QStringLiteral("Болт"));
    buffer.SetText(2, QStringLiteral("12.5000"));
    buffer.SetDouble(3, 0.1);
    buffer.SetDateTimeParts(4, 2003, 2, 1, 13, 5, 9);
    buffer.SetBool(5, true);
    buffer.SetBytes(6, "\x01\xff", 2);
    buffer.SetDateTimeParts(7, 1, 1, 1, 8, 30, 0);
    buffer.AppendRow(); // all NULL
    buffer.AppendRow();
    buffer.SetText(1, QString());
    buffer.SetDateTimeParts(4, 2003, 2, 1);

    ASSERT_EQ(buffer.RowCount(), 3);
    EXPECT_EQ(buffer.Value(0, 0), QVariant(1));
    EXPECT_EQ(buffer.AsString(0, 1), QStringLiteral("Болт"));
    EXPECT_EQ(buffer.AsString(0, 2), QStringLiteral("12.5000"));
    EXPECT_DOUBLE_EQ(buffer.Value(0, 2).toDouble(), 12.5);
    EXPECT_EQ(buffer.AsString(0, 3), QStringLiteral("0.1"));
    EXPECT_EQ(buffer.AsString(0, 4), QStringLiteral("01.02.2003 13:05:09"));
    EXPECT_EQ(buffer.AsString(0, 5), QStringLiteral("True"));
    EXPECT_EQ(buffer.AsString(0, 6), QStringLiteral("01FF"));
    EXPECT_EQ(buffer.AsString(0, 7), QStringLiteral("08:30:00"));
    EXPECT_EQ(buffer.Value(0, 7).toTime(), QTime(8, 30));

    for (int column = 0; column < buffer.ColumnCount(); ++column) {
        EXPECT_TRUE(buffer.IsNull(1, column)) << column;
        EXPECT_EQ(buffer.AsString(1, column), QString()) << column;
        EXPECT_FALSE(buffer.Value(1, column).isValid()) << column;
    }
    // An empty text is a value, not NULL; a date at midnight prints without its time.
    EXPECT_FALSE(buffer.IsNull(2, 1));
    EXPECT_EQ(buffer.AsString(2, 4), QStringLiteral("01.02.2003"));
    EXPECT_EQ(buffer.Value(2, 4).toDateTime(), QDateTime(QDate(2003, 2, 1), QTime(0, 0), Qt::UTC));
}

TEST(RecordBuffer, ConvertsAcrossStorageKindsAndRejectsBadValues) {
    TRecordBuffer buffer = MakeBuffer();
    buffer.AppendRow();
    buffer.SetVariant(0, QStringLiteral("42"));
    buffer.SetVariant(2, 3.25);
    buffer.SetVariant(4, QStringLiteral("2003-02-01 10:00:00"));
    buffer.SetVariant(5, QStringLiteral("1"));
    buffer.SetText(1, QStringLiteral("abc"));
    EXPECT_EQ(buffer.AsInteger(0, 0), 42);
    EXPECT_EQ(buffer.AsString(0, 2), QStringLiteral("3.25"));
    EXPECT_EQ(buffer.AsString(0, 4), QStringLiteral("01.02.2003 10:00:00"));
    EXPECT_EQ(buffer.Value(0, 5), QVariant(true));

    buffer.AppendRow();
    EXPECT_THROW(buffer.SetVariant(0, QStringLiteral("abc")), EDataError);
    EXPECT_THROW(buffer.SetVariant(4, QStringLiteral("not a date")), EDataError);
    EXPECT_TRUE(buffer.IsNull(1, 0)); // a failed conversion leaves the cell as it was
    EXPECT_THROW(buffer.AsInteger(0, 1), EDataError);
    EXPECT_EQ(buffer.IndexOf(u"name"), 1);
    EXPECT_EQ(buffer.IndexOf(u"missing"), -1);
}

TEST(RecordBuffer, SqueezeKeepsRowsAndReleasesSpareCapacity) {
    TRecordBuffer buffer({{QStringLiteral("Name"), ftWideString, 20}});
    for (int i = 0; i < 1000; ++i) {
        buffer.AppendRow();
        buffer.SetText(0, QString::number(i));
    }
    const size_t before = buffer.MemoryUsage();
    buffer.Squeeze();
    EXPECT_LE(buffer.MemoryUsage(), before);
    EXPECT_EQ(buffer.AsString(999, 0), QStringLiteral("999"));
    EXPECT_EQ(buffer.AsString(0, 0), QStringLiteral("0"));
}
