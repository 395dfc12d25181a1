/*
 * Tests TRecordBuffer, a row store with typed columns: it is built from column descriptions,
 * AppendRow adds a row, and the Set calls fill cells of the row appended last, while reads take a
 * row and a column. The tests check values, NULLs and texts per type, conversions and their
 * errors, many rows and a very large cell, moving, Squeeze and Clear, reader copies fed through
 * NewRows and TakeRows, memory use, and dates set by parts.
 */
#include "data/RecordBuffer.h"

#include "data/DataError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <memory>

using namespace Digest;

namespace {

// Eight columns of different types; the tests address them by index 0 to 7 in this order.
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
    // Row 0 gets a value in every column, row 1 none, and row 2 only the Name and Sold cells.
    buffer.SetInt(0, 1);
    buffer.SetText(1, QStringLiteral("Болт"));
    buffer.SetText(2, QStringLiteral("12.5000"));
    buffer.SetDouble(3, 0.1);
    buffer.SetDateTimeParts(4, 2003, 2, 1, 13, 5, 9);
    buffer.SetBool(5, true);
    buffer.SetBytes(6, "\x01\xff", 2);
    // The time column is given date parts 1, 1, 1 and reads back as 08:30:00 alone.
    buffer.SetDateTimeParts(7, 1, 1, 1, 8, 30, 0);
    buffer.AppendRow(); // all NULL
    buffer.AppendRow();
    buffer.SetText(1, QString());
    // Only date parts are given, so the time is midnight and the text leaves it out.
    buffer.SetDateTimeParts(4, 2003, 2, 1);

    ASSERT_EQ(buffer.RowCount(), 3);
    EXPECT_EQ(buffer.Value(0, 0), QVariant(1));
    EXPECT_EQ(buffer.AsString(0, 1), QStringLiteral("Болт"));
    EXPECT_EQ(buffer.AsString(0, 2), QStringLiteral("12.5000"));
    // The BCD text keeps its four decimals while its value is the number 12.5.
    EXPECT_DOUBLE_EQ(buffer.Value(0, 2).toDouble(), 12.5);
    EXPECT_EQ(buffer.AsString(0, 3), QStringLiteral("0.1"));
    EXPECT_EQ(buffer.AsString(0, 4), QStringLiteral("01.02.2003 13:05:09"));
    EXPECT_EQ(buffer.AsString(0, 5), QStringLiteral("True"));
    // Bytes read back as upper-case hex, two digits per byte.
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
    // SetVariant converts to the column type: '42' to an integer, 3.25 to BCD, an ISO date text to
    // a datetime, and '1' to true.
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
    // Unconvertible input throws EDataError; the cell of the new row stays NULL.
    EXPECT_THROW(buffer.SetVariant(0, QStringLiteral("abc")), EDataError);
    EXPECT_THROW(buffer.SetVariant(4, QStringLiteral("not a date")), EDataError);
    EXPECT_TRUE(buffer.IsNull(1, 0)); // a failed conversion leaves the cell as it was
    // Reading the text 'abc' as an integer throws rather than giving 0.
    EXPECT_THROW(buffer.AsInteger(0, 1), EDataError);
    // IndexOf ignores case and returns -1 for an unknown name.
    EXPECT_EQ(buffer.IndexOf(u"name"), 1);
    EXPECT_EQ(buffer.IndexOf(u"missing"), -1);
}

TEST(RecordBuffer, SqueezeKeepsRowsAndReleasesSpareCapacity) {
    TRecordBuffer buffer({{QStringLiteral("Name"), ftWideString, 20}});
    for (int i = 0; i < 1000; ++i) {
        buffer.AppendRow();
        buffer.SetText(0, QString::number(i));
    }
    // Squeeze may only lower MemoryUsage, and the first and last rows must read the same
    // afterwards.
    const size_t before = buffer.MemoryUsage();
    buffer.Squeeze();
    EXPECT_LE(buffer.MemoryUsage(), before);
    EXPECT_EQ(buffer.AsString(999, 0), QStringLiteral("999"));
    EXPECT_EQ(buffer.AsString(0, 0), QStringLiteral("0"));
}

// Rows cross the growing segments and the text chunks; every cell must read back as written,
// whichever way it was stored (one byte per character, UTF-16, bytes, empty, NULL).
TEST(RecordBuffer, LargeResultsReadBackAcrossSegmentsAndChunks) {
    TRecordBuffer buffer({{QStringLiteral("Id"), ftInteger},
                          {QStringLiteral("Name"), ftWideString, 40},
                          {QStringLiteral("Data"), ftBlob},
                          {QStringLiteral("At"), ftDateTime}});
    // Names cycle through five forms by i % 5, bytes are set on every third row and dates on every
    // second.
    constexpr int Rows = 30000;
    const auto name = [](int i) -> QString {
        switch (i % 5) {
        case 0:
            return QStringLiteral("Item %1").arg(i);
        case 1:
            return QStringLiteral("Товар №%1").arg(i);
        case 2:
            return QStringLiteral("Café %1").arg(i); // Latin-1 beyond ASCII
        case 3:
            return QString(QLatin1StringView("")); // empty, not NULL
        default:
            return {}; // NULL
        }
    };
    for (int i = 0; i < Rows; ++i) {
        buffer.AppendRow();
        buffer.SetInt(0, i);
        const QString text = name(i);
        // Form 1 goes in as UTF-8 and form 4 is never set, so it stays NULL; the other forms go in
        // as UTF-16.
        if (i % 5 == 1) {
            const QByteArray utf8 = text.toUtf8();
            buffer.SetTextUtf8(1, utf8.constData(), utf8.size());
        } else if (i % 5 != 4) {
            buffer.SetText(1, text);
        }
        if (i % 3 == 0) {
            // Lengths i % 7 run from 0 to 6, so zero-length cells are set too.
            const QByteArray bytes(i % 7, char(i));
            buffer.SetBytes(2, bytes.constData(), bytes.size());
        }
        if (i % 2 == 0)
            buffer.SetDateTimeParts(3, 2000 + i % 30, 1 + i % 12, 1 + i % 28, i % 24);
    }
    // One cell larger than any chunk or ordinary block.
    buffer.AppendRow();
    // 3 << 20 is 3145728 characters.
    const QString big(3 << 20, QChar(u'Ж'));
    buffer.SetText(1, big);

    ASSERT_EQ(buffer.RowCount(), Rows + 1);
    for (int i = 0; i < Rows; ++i) {
        ASSERT_EQ(buffer.AsInteger(i, 0), i);
        ASSERT_EQ(buffer.IsNull(i, 1), i % 5 == 4) << i;
        ASSERT_EQ(buffer.AsString(i, 1), name(i)) << i;
        if (i % 3 == 0)
            ASSERT_EQ(buffer.Value(i, 2).toByteArray(), QByteArray(i % 7, char(i))) << i;
        else
            ASSERT_TRUE(buffer.IsNull(i, 2)) << i;
        if (i % 2 == 0)
            ASSERT_EQ(
                buffer.Value(i, 3).toDateTime(),
                QDateTime(QDate(2000 + i % 30, 1 + i % 12, 1 + i % 28), QTime(i % 24, 0), Qt::UTC))
                << i;
        else
            ASSERT_TRUE(buffer.IsNull(i, 3)) << i;
    }
    EXPECT_EQ(buffer.AsString(Rows, 1), big);
    // Only the text was set on this last row, so its Id stays NULL.
    EXPECT_TRUE(buffer.IsNull(Rows, 0));

    // Moving keeps the cells; trimming and appending afterwards keep them too.
    TRecordBuffer moved = std::move(buffer);
    moved.Squeeze();
    moved.AppendRow();
    moved.SetText(1, QStringLiteral("после"));
    EXPECT_EQ(moved.AsString(Rows + 1, 1), QStringLiteral("после"));
    EXPECT_EQ(moved.AsString(Rows - 4, 1), name(Rows - 4));
    // Clear drops the rows but keeps the columns, so appending starts again at row 0.
    moved.Clear();
    EXPECT_EQ(moved.RowCount(), 0);
    moved.AppendRow();
    moved.SetText(1, QStringLiteral("x"));
    EXPECT_EQ(moved.AsString(0, 1), QStringLiteral("x"));
}

// Texts come as UTF-16, UTF-8 or Latin-1 and are kept as Latin-1 or UTF-8: each reads back as
// Qt reads its input, malformed UTF-8 included.
TEST(RecordBuffer, TextsReadBackWhicheverWayTheyCame) {
    struct TCase {
        QByteArray Utf8;
        bool AsUtf16;
    };
    // The UTF-8 cases include malformed bytes, which must read back exactly as QString::fromUtf8
    // decodes them; the same texts given as UTF-16 test the other input path.
    const std::vector<TCase> cases = {
        {"plain", false},
        {"plain", true},
        {"Café", false},
        {"Café", true},
        {"Ёлка и ель", false},
        {"Ёлка и ель", true},
        {"смайл 😀 end", false},
        {"смайл 😀 end", true},
        {"bad \xC3 \xFF end", false},
        {"", false},
        // The one-byte Cyrillic form, its rarer characters, and what falls outside it.
        {"№ 5 — «Ёжик» ё", false},
        {"№ 5 — «Ёжик» ё", true},
        {"Ђ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ Ўў", false},
        {"Ґ¦§©Є¬®Ї°±Ііґµ¶·єјЅѕї", true},
        {"Ж\xC2\x98Ж", false},
        {"Жé", true},
        {"Ж \xD0 \xE0\x90\x90", false},
    };
    TRecordBuffer buffer({{QStringLiteral("Name"), ftWideString, 40}});
    for (const TCase& c : cases) {
        buffer.AppendRow();
        if (c.AsUtf16)
            buffer.SetText(0, QString::fromUtf8(c.Utf8));
        else
            buffer.SetTextUtf8(0, c.Utf8.constData(), c.Utf8.size());
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(buffer.AsString(qsizetype(i), 0), QString::fromUtf8(cases[i].Utf8)) << i;
        // Even the empty UTF-8 input is stored as a value, not NULL.
        EXPECT_FALSE(buffer.IsNull(qsizetype(i), 0)) << i;
    }
}

// A copy for another thread sees the rows handed to it, whole, while the buffer fills on; it
// keeps them when the buffer goes.
TEST(RecordBuffer, AReaderCopyTakesTheRowsHandedToIt) {
    auto buffer = std::make_unique<TRecordBuffer>(std::vector<TColumnInfo>{
        {QStringLiteral("N"), ftInteger, 0}, {QStringLiteral("Name"), ftWideString, 40}});
    // fill appends rows up to index to, leaving N NULL on every third row and alternating a short
    // text with a Cyrillic one given with its 12-byte length.
    const auto fill = [&](int to) {
        for (int row = int(buffer->RowCount()); row < to; ++row) {
            buffer->AppendRow();
            if (row % 3 != 0)
                buffer->SetInt(0, row);
            buffer->SetTextUtf8(1, row % 2 ? "Строка" : "row", row % 2 ? 12 : 3);
        }
    };
    // The copy starts empty and gains rows only through TakeRows.
    TRecordBuffer copy = buffer->ReaderCopy();
    qsizetype handed = 0;
    // The repeated 70 fills nothing new, since 77 rows exist by then, and hands over exactly the
    // seven rows left from the previous round.
    for (const int to : {0, 10, 70, 70, 130, 5000, 9000}) {
        fill(to);
        // NewRows(handed) gives the rows added since the last hand-over; the seven filled after it
        // must not show in the copy until the next round.
        copy.TakeRows(buffer->NewRows(handed));
        handed = buffer->RowCount();
        fill(to + 7); // filled on, not handed yet
        ASSERT_EQ(copy.RowCount(), handed);
        for (qsizetype row = 0; row < copy.RowCount(); ++row) {
            ASSERT_EQ(copy.IsNull(row, 0), row % 3 == 0) << row;
            if (row % 3 != 0) {
                ASSERT_EQ(copy.AsInteger(row, 0), row);
            }
            ASSERT_EQ(copy.AsString(row, 1), QString::fromUtf8(row % 2 ? "Строка" : "row")) << row;
        }
    }
    // The copy keeps its rows after the source buffer is destroyed, and Squeeze on it keeps them
    // readable.
    buffer.reset();
    copy.Squeeze();
    EXPECT_EQ(copy.AsString(8999, 1), QStringLiteral("Строка"));
}

// Buffered rows stay within twice their raw bytes (UTF-16 for texts), large or small.
TEST(RecordBuffer, MemoryStaysWithinTwiceTheRawData) {
    for (const int rows : {1, 100, 5000, 30000, 200000}) {
        TRecordBuffer buffer(
            {{QStringLiteral("Id"), ftInteger}, {QStringLiteral("Name"), ftWideString, 40}});
        double raw = 0;
        for (int i = 0; i < rows; ++i) {
            buffer.AppendRow();
            buffer.SetInt(0, i);
            const QString name = QStringLiteral("Name of row %1").arg(i);
            buffer.SetText(1, name);
            // Raw size counts 4 bytes for the integer and 2 per UTF-16 character: 'Name of row 0'
            // has 13 characters, so row 0 counts 30 bytes.
            raw += 4 + 2.0 * double(name.size());
        }
        buffer.Squeeze();
        // Small buffers are checked against a fixed 64 KiB instead of the ratio.
        if (rows >= 5000)
            EXPECT_LE(double(buffer.MemoryUsage()), 2 * raw) << rows;
        else
            EXPECT_LE(buffer.MemoryUsage(), size_t(64) << 10) << rows; // no huge block for few rows
    }
}

// Dates by parts are packed without QDate on the common path; they must read back exactly, leap
// days and the ends of the range included.
TEST(RecordBuffer, DatesByPartsReadBackExactly) {
    struct Case {
        int Year, Month, Day, Hour, Minute, Second, Msec;
    };
    // The cases take both ends of the range, leap days in 2000 and 2024, the non-leap years 1900
    // and 2100, and dates around 1752 and 1753.
    const Case cases[] = {{1, 1, 1, 0, 0, 0, 0},         {9999, 12, 31, 23, 59, 59, 999},
                          {2000, 2, 29, 12, 0, 0, 0},    {1900, 2, 28, 0, 0, 1, 0},
                          {2024, 2, 29, 10, 1, 36, 827}, {1752, 9, 14, 0, 0, 0, 0},
                          {1753, 1, 1, 0, 0, 0, 3},      {2100, 3, 1, 6, 30, 0, 0}};
    TRecordBuffer buffer({{QStringLiteral("At"), ftDateTime}});
    for (const Case& c : cases) {
        buffer.AppendRow();
        buffer.SetDateTimeParts(0, c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Msec);
    }
    for (qsizetype row = 0; row < buffer.RowCount(); ++row) {
        const Case& c = cases[row];
        EXPECT_EQ(buffer.Value(row, 0).toDateTime(),
                  QDateTime(QDate(c.Year, c.Month, c.Day),
                            QTime(c.Hour, c.Minute, c.Second, c.Msec), Qt::UTC))
            << c.Year << '-' << c.Month << '-' << c.Day;
    }
}
