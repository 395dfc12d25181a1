// The byte form of field sets: string records in Windows-1251, read back whole or not at all.
#include "core/AnsiStream.h"
#include "core/DigestError.h"
#include "core/SLFields.h"
#include "support/QtPrinters.h"

#include <QBuffer>
#include <QStringDecoder>
#include <array>
#include <gtest/gtest.h>

using namespace Digest;
using namespace Qt::StringLiterals;

namespace {

// These procedures exist only to give fields non-null procedure pointers, which a save and load
// must not carry over.
bool InputProc(QVariant&, QVariant&, TCommonDigest*) {
    return true;
}
bool CheckProc(const QString&, TArrayFields*, TCommonDigest*, QString&) {
    return true;
}

// Each record is a 4-byte little-endian signed length followed by the raw bytes. Byte i holds bits
// 8i to 8i+7 of the length, so a 300-byte record starts 2C 01 00 00 and Record("") is four zero
// bytes.
QByteArray Record(const QByteArray& bytes) {
    const qint32 length = static_cast<qint32>(bytes.size());
    QByteArray record;
    for (int i = 0; i < 4; ++i)
        record.append(static_cast<char>((length >> (8 * i)) & 0xFF));
    return record + bytes;
}

// Writes every stored set into an in-memory buffer and returns the bytes produced.
QByteArray Save(const TSLFields& fields) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    fields.SaveToStream(buffer);
    return buffer.data();
}

// A digest's sets with something in every stored one and in one that is not stored.
void Fill(TSLFields& fields) {
    // The key field carries both an input and a check procedure and a non-zero Param, so the round
    // trip can show that procedures are dropped while Param is kept.
    fields.CDFields().AddField(u"ProductID"_s, u"Код"_s, ftSLInteger, false, 4, true, modeAuto,
                               InputProc, nullptr, {}, u"5"_s, {}, IsTableKey, CheckProc);
    fields.SortFields().AddField(u"p.Name"_s, u"Наименование"_s, ftSLString, true, 50, true,
                                 modeNotCall, nullptr, nullptr, {}, {}, {}, sortDesc, nullptr);
    fields.FindFields().AddField(u"SellStartDate"_s, u"Начало продаж"_s, ftSLDateTime, true, 19,
                                 false, modeUserWithEdit, InputProc, InputProc, {},
                                 u"с 01.01.2000 по 31.12.2000"_s, u"период"_s,
                                 findFromStart | findSubRequest, nullptr);
    fields.FindFields().AddField(u"Color"_s, u"Цвет"_s, ftSLList, true, 15, false, modeNotCall,
                                 nullptr, nullptr, u"Black\r\nRed\r\nЖёлтый"_s, u"Red"_s, {}, 0,
                                 nullptr);
    // This field stretches the format with an out-of-range type (42), an out-of-range mode (7),
    // size -1, and a display name containing characters without a Windows-1251 byte.
    fields.LocateFields().AddField(u"Weird"_s, u"漢 ü € №"_s, static_cast<ftSL>(42), true, -1,
                                   false, static_cast<TProcMode>(7), nullptr, nullptr, {}, {}, {},
                                   0, nullptr);
    fields.DisplayFields().AddField(u"Name"_s, u"Имя"_s, ftSLMemo, true, 120, false, modeNotCall,
                                    nullptr, nullptr, {}, {}, {}, 0, nullptr);
    // InsertFields is not among the stored sets, so this field never reaches the bytes.
    fields.InsertFields().AddField(u"NotStored"_s, {}, ftSLString, true, 1, false, modeNotCall,
                                   nullptr, nullptr, {}, {}, {}, 0, nullptr);
}

} // namespace

TEST(FieldStream, RoundTripKeepsStoredMembersAndDropsProcedures) {
    TSLFields source;
    Fill(source);
    QByteArray bytes = Save(source);

    TSLFields loaded;
    // The target starts with a field in UpdateFields. After the load that set still holds it and
    // InsertFields is still empty, so loading replaces only the stored sets.
    loaded.UpdateFields().AddField(u"Kept"_s, {}, ftSLString, true, 1, false, modeNotCall, nullptr,
                                   nullptr, {}, {}, {}, 0, nullptr);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    loaded.LoadFromStream(buffer);
    // The load consumes exactly the bytes the save wrote.
    EXPECT_TRUE(buffer.atEnd());

    // Both sides are listed in the same order so that set i of source is compared with set i of
    // loaded.
    const auto storedSets = [](const TSLFields& f) {
        return std::array<const TArrayFields*, 5>{&f.CDFields(), &f.SortFields(), &f.FindFields(),
                                                  &f.LocateFields(), &f.DisplayFields()};
    };
    for (size_t set = 0; set < 5; ++set) {
        const TArrayFields& from = *storedSets(source)[set];
        const TArrayFields& to = *storedSets(loaded)[set];
        ASSERT_EQ(to.Count(), from.Count()) << from.SetName().toStdString();
        for (int i = 0; i < from.Count(); ++i) {
            // What a load gives: every stored member, no procedures, no mask.
            TFieldInfo expected(*from.Item(i));
            expected.SetProcInput(nullptr);
            expected.SetProcOutput(nullptr);
            expected.SetProcCheck(nullptr);
            expected.SetMaskEdit({});
            // Characters with no Windows-1251 byte come back as '?', while € and № survive.
            if (expected.DisplayName() == u"漢 ü € №"_s)
                expected.SetDisplayName(u"? ? € №"_s);
            EXPECT_TRUE(to.Item(i)->IsEqual(expected)) << to.Item(i)->GetInfoText().toStdString();
        }
    }
    EXPECT_EQ(loaded.InsertFields().Count(), 0);
    EXPECT_EQ(loaded.UpdateFields().Count(), 1);
}

TEST(FieldStream, RecordsAreWindows1251WithLittleEndianLengths) {
    TArrayFields set(u"S"_s);
    set.AddField(u"Имя"_s, u"Ёж"_s, ftSLDate, true, 300, false, modeUser, nullptr, nullptr,
                 u"a\r\nb"_s, u"v"_s, {}, 256, nullptr);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    set.SaveToStream(buffer);

    // The field order in the bytes is: count, name, display name, visible, size, value, display
    // value, param, type, list values, mode, necessary. Numbers, booleans and enums are written as
    // decimal or word text, not as binary, and Cyrillic text appears as its Windows-1251 bytes.
    const QByteArray expected = Record("1") + Record("\xC8\xEC\xFF") + Record("\xA8\xE6") +
                                Record("true") + Record("300") + Record("v") + Record("") +
                                Record("256") + Record("6") + Record("a\r\nb") + Record("1") +
                                Record("false");
    // Comparing hex with spaces gives a readable per-byte difference when the test fails.
    EXPECT_EQ(buffer.data().toHex(' '), expected.toHex(' '));
}

TEST(FieldStream, BrokenStreamFailsAndChangesNothing) {
    TSLFields source;
    Fill(source);
    const QByteArray bytes = Save(source);

    // Cut the stream at every length: each read fails, keeps the sets and the stream position.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        // Four leading bytes plus seek(4) start the read in mid-buffer. A failed load must bring
        // the position back to 4 and not leave it inside the partial record.
        QByteArray partial = QByteArray("lead") + bytes.left(cut);
        QBuffer buffer(&partial);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(4);
        TSLFields target;
        target.CDFields().AddField(u"Old"_s, {}, ftSLString, true, 1, false, modeNotCall, nullptr,
                                   nullptr, {}, {}, {}, 0, nullptr);
        // Every strict prefix, the empty one included, must throw.
        EXPECT_THROW(target.LoadFromStream(buffer), EDigestError) << "cut at " << cut;
        // The old field survives and no set gains anything, so nothing is replaced until the whole
        // stream has been read.
        EXPECT_EQ(target.CDFields().Count(), 1);
        EXPECT_EQ(target.CDFields().Item(0)->Name(), u"Old"_s);
        EXPECT_EQ(target.DisplayFields().Count(), 0);
        EXPECT_EQ(buffer.pos(), 4);
    }
}

TEST(FieldStream, DamagedRecordsAreErrors) {
    const struct {
        const char* What;
        QByteArray Bytes;
        QString Message;
    } cases[] = {
        {"count not a number", Record("x1"), u"'x1' is not a valid integer value"_s},
        {"negative count", Record("-1"), u"Stream read error"_s},
        {"negative length", QByteArray::fromHex("ffffffff"), u"Stream read error"_s},
        {"huge length", QByteArray::fromHex("ffffff7f") + "abc", u"Stream read error"_s},
        {"huge count", Record("2147483647"), u"Stream read error"_s},
        {"size not a number",
         Record("1") + Record("N") + Record("D") + Record("true") + Record("1e3"),
         u"'1e3' is not a valid integer value"_s},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.Bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TArrayFields set(u"S"_s);
        try {
            set.LoadFromStream(buffer);
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EDigestError& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.What;
        }
    }
}

// Each single byte except 0x98 must decode exactly as Qt's own converter decodes it and must
// encode back to the same byte. The test is skipped where Qt has no such converter.
TEST(FieldStream, CodePageMatchesTheSystemConverter) {
    QStringDecoder reference("windows-1251");
    if (!reference.isValid())
        GTEST_SKIP() << "Qt has no windows-1251 converter here to compare with";
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == 0x98)
            continue; // unassigned
        const QByteArray one(1, static_cast<char>(byte));
        const QString text = FromWindows1251(one);
        EXPECT_EQ(text, reference.decode(one)) << "byte " << byte;
        EXPECT_EQ(ToWindows1251(text), one) << "byte " << byte;
    }
    // Ж encodes to its one byte. ü and the emoji, which is one code point even though it takes two
    // UTF-16 units, each become a single '?'.
    EXPECT_EQ(ToWindows1251(u"Ж😀ü"_s), QByteArray("\xC6??"));
}
