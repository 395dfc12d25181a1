// Column files: the byte layout written, the columns read back, and files that are not right.
#include "browser/ColumnFile.h"

#include "browser/GridColumns.h"
#include "core/DigestError.h"
#include "support/QtPrinters.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

// An empty Caption or a zero Width means the setter is not called, so the column keeps its default
// and reports it as not stored.
struct TColumnSpec {
    QString FieldName;
    QString Caption; // empty: not set
    int Width = 0;   // 0: not set
    bool Visible = true;
};

// A collection like a grid's: columns are 100 pixels wide unless set.
class ColumnFileTest : public ::testing::Test {
protected:
    // Every column defaults to 100 wide. A width of 100 then counts as the default and is not
    // stored, as the read-back test checks.
    void SetUp() override {
        m_columns.SetDefaultWidthSource([](const TColumn&) { return 100; });
    }

    void Fill(TDBGridColumns& columns, const QList<TColumnSpec>& specs) {
        columns.Clear();
        for (const TColumnSpec& spec : specs) {
            TColumn& column = columns.Add();
            column.SetFieldName(spec.FieldName);
            if (!spec.Caption.isEmpty())
                column.SetTitleCaption(spec.Caption);
            if (spec.Width)
                column.SetWidth(spec.Width);
            column.SetVisible(spec.Visible);
        }
    }

    // Gives one line per column with field name, caption, width, visibility and both stored flags.
    // A comparison then also catches a default turned into a stored value.
    static QStringList Describe(const TDBGridColumns& columns) {
        QStringList texts;
        for (int i = 0; i < columns.Count(); ++i) {
            const TColumn& c = columns[i];
            texts << u"%1|%2|%3|%4|%5|%6"_s.arg(c.FieldName(), c.TitleCaption())
                         .arg(c.Width())
                         .arg(c.Visible())
                         .arg(c.IsTitleCaptionStored())
                         .arg(c.IsWidthStored());
        }
        return texts;
    }

    // Puts the length in one byte before the bytes. The char cast keeps only the low 8 bits, so
    // this holds for texts under 256 bytes, as all names here are.
    static QByteArray Short(const QByteArray& text) { return char(text.size()) + text; }
    // Builds tag byte 20, the UTF-8 byte count as four little-endian bytes, then the bytes. "Код"
    // is 6 bytes, giving hex 14 06 00 00 00 before the text.
    static QByteArray Utf8(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        QByteArray value(1, char(20));
        for (int shift = 0; shift < 32; shift += 8)
            value += char((bytes.size() >> shift) & 0xFF);
        return value + bytes;
    }

    TDBGridColumns m_columns;
};

// Widths take growing integer forms: 64 in one byte after tag 2, 150 (0x96) in two after tag 3,
// and 70000 (0x011170) in four after tag 4. Visibility is tag 9 or 8 with no payload. Comparing
// hex strings makes a failure show the differing bytes.
TEST_F(ColumnFileTest, ThreeColumnsWithCyrillicCaptionsAreWrittenByteForByte) {
    Fill(m_columns, {{u"ProductID"_s, u"Код"_s, 64, true},
                     {u"Name"_s, u"Наименование"_s, 150, true},
                     {u"ListPrice"_s, u"Цена"_s, 70000, false}});
    QByteArray expected =
        "TPF0"_ba + Short("TColumnsWrapper"_ba) + '\0' + Short("Columns"_ba) + char(14);
    const auto item = [&](const QByteArray& field, const QString& caption, const QByteArray& width,
                          bool visible) {
        return char(1) + Short("Expanded"_ba) + char(8) + Short("FieldName"_ba) + char(6) +
               Short(field) + Short("Title.Caption"_ba) + Utf8(caption) + Short("Width"_ba) +
               width + Short("Visible"_ba) + char(visible ? 9 : 8) + '\0';
    };
    expected += item("ProductID"_ba, u"Код"_s, QByteArray("\x02\x40", 2), true);
    expected += item("Name"_ba, u"Наименование"_s, QByteArray("\x03\x96\x00", 3), true);
    expected += item("ListPrice"_ba, u"Цена"_s, QByteArray("\x04\x70\x11\x01\x00", 5), false);
    // Three zero bytes end the file after the last item.
    expected += QByteArray(3, '\0');
    EXPECT_EQ(WriteColumnFile(m_columns).toHex(' '), expected.toHex(' '));
}

// Covers an unset caption, a 300-character caption longer than a one-byte length allows, a width
// equal to the default, and a column with no field name. Writing the read columns again must give
// the same bytes.
TEST_F(ColumnFileTest, ColumnsReadBackAsWrittenAndDefaultsStayDefaults) {
    Fill(m_columns, {{u"ProductID"_s, u"Код"_s, 64, true},
                     {u"Name"_s, {}, 0, false},
                     {u"Note"_s, QString(300, u'x'), 100, true},
                     {{}, u"Без поля"_s, 40000, true}});
    const QByteArray data = WriteColumnFile(m_columns);
    TDBGridColumns read;
    read.SetDefaultWidthSource([](const TColumn&) { return 100; });
    ReadColumnFile(data, read);
    EXPECT_EQ(Describe(read), Describe(m_columns));
    EXPECT_FALSE(read[1].IsTitleCaptionStored());
    EXPECT_FALSE(read[2].IsWidthStored()); // the default width is not stored
    EXPECT_EQ(WriteColumnFile(read), data);
}

// Each damaged file must raise EDigestError whose message starts with the common prefix and names
// the fault. It must also leave Target exactly as it was filled.
TEST_F(ColumnFileTest, BadFilesSayWhatIsWrongAndLeaveTheColumns) {
    Fill(m_columns, {{u"A"_s, u"Альфа"_s, 80, true}});
    const QByteArray good = WriteColumnFile(m_columns);
    // Head is every byte up to the first property of the first item. Each case adds one property
    // after it, and Tail ends the file with four zero bytes.
    const QByteArray head =
        "TPF0"_ba + Short("TColumnsWrapper"_ba) + '\0' + Short("Columns"_ba) + char(14) + char(1);
    const QByteArray tail = QByteArray(4, '\0');
    struct Case {
        const char* What;
        QByteArray Data;
        QString Message;
    };
    // good.mid(20) drops the 4 signature bytes and the 16 of the length-prefixed class name. The
    // 5000 bytes of value 1 open lists without ever closing them.
    const Case cases[] = {
        {"empty", {}, u"нет подписи TPF0"_s},
        {"other signature", "TPF1"_ba + good.mid(4), u"нет подписи TPF0"_s},
        {"other class", "TPF0"_ba + Short("TForm"_ba) + good.mid(20), u"TColumnsWrapper"_s},
        {"unknown tag", head + Short("Width"_ba) + char(42) + tail,
         u"неизвестный тег значения 42"_s},
        {"length past the end",
         head + Short("FieldName"_ba) + char(20) + "\xff\xff\xff\x7f"_ba + tail,
         u"длина значения выходит за конец файла"_s},
        {"text for a width", head + Short("Width"_ba) + char(6) + Short("80"_ba) + tail,
         u"свойство Width имеет значение неверного вида"_s},
        {"number for visibility", head + Short("Visible"_ba) + char(2) + char(1) + tail,
         u"свойство Visible имеет значение неверного вида"_s},
        {"negative width", head + Short("Width"_ba) + char(2) + char(-5) + tail,
         u"свойство Width имеет значение неверного вида"_s},
        {"unknown property", head + Short("Tag"_ba) + char(2) + char(1) + tail,
         u"неизвестное свойство колонки Tag"_s},
        {"trailing bytes", good + 'x', u"лишние данные"_s},
        {"lists nested without end", head + Short("PickList"_ba) + QByteArray(5000, char(1)),
         u"списки вложены слишком глубоко"_s},
    };
    TDBGridColumns target;
    Fill(target, {{u"X"_s, u"Икс"_s, 33, false}, {u"Y"_s, {}, 0, true}});
    const QStringList before = Describe(target);
    for (const Case& c : cases) {
        try {
            ReadColumnFile(c.Data, target);
            ADD_FAILURE() << c.What << ": read without an error";
        } catch (const EDigestError& e) {
            EXPECT_TRUE(e.Message().startsWith(u"Ошибка чтения файла колонок: "_s)) << c.What;
            EXPECT_TRUE(e.Message().contains(c.Message))
                << c.What << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(Describe(target), before) << c.What;
    }
}

// Every proper prefix of a good file must fail and leave the columns unchanged. ASSERT stops at
// the first prefix that changes them, so the fault is reported once rather than for each later
// size.
TEST_F(ColumnFileTest, EveryTruncationAndRandomFlipsFailCleanly) {
    Fill(m_columns, {{u"ProductID"_s, u"Код"_s, 64, true},
                     {u"Name"_s, u"Наименование"_s, 150, true},
                     {u"Color"_s, {}, 0, false},
                     {u"ListPrice"_s, u"Цена"_s, 70000, false}});
    const QByteArray good = WriteColumnFile(m_columns);
    TDBGridColumns target;
    Fill(target, {{u"X"_s, u"Икс"_s, 33, false}});
    const QStringList before = Describe(target);
    for (qsizetype size = 0; size < good.size(); ++size) {
        // Copied, so the sanitizers see any read past the shorter data.
        const QByteArray cut(good.constData(), size);
        EXPECT_THROW(ReadColumnFile(cut, target), EDigestError) << size;
        ASSERT_EQ(Describe(target), before) << size;
    }
    // Seed 17 fixes the 3000 rounds, so a failing round number can be replayed.
    QRandomGenerator random(17);
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        // Each round gives one to three bytes a random value. A flip inside caption text may still
        // parse, so a success is counted in Read rather than failing the test.
        for (int flips = 1 + int(random.bounded(3)); flips > 0; --flips)
            bad[random.bounded(int(bad.size()))] = char(random.bounded(256));
        TDBGridColumns columns;
        Fill(columns, {{u"X"_s, u"Икс"_s, 33, false}});
        try {
            ReadColumnFile(bad, columns);
            ++read;
        } catch (const EDigestError&) {
            // Columns was filled the same way as Target, so Before describes it too.
            EXPECT_EQ(Describe(columns), before) << round;
        }
    }
    // At least one round must be rejected.
    EXPECT_LT(read, 3000);
}

} // namespace
} // namespace Digest::Testing
