// The settings record as bytes: its layout, and reading records that break off or are damaged.
#include "persistence/SettingsRecord.h"

#include "PersistenceFixture.h"
#include "core/AnsiStream.h"

#include <QBuffer>
#include <QRandomGenerator>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

// A record with two field sets and focus index 2. With placement, it carries the four window items
// the writer puts between the sets and the focus index.
TSettingsRecord Sample(bool withPlacement) {
    TSettingsRecord record;
    record.SelectPart = u"select top 15 ProductID, Name from Production.Product"_s;
    record.FindCondition = u"Name like N'Б%'"_s;
    record.OrderByPart = u"order by Name desc"_s;
    record.TopCount = 15;
    record.Fields->CDFields().AddField(u"ProductID"_s, u"Код"_s, ftSLInteger, false, 4, true,
                                       modeNotCall, nullptr, nullptr, {}, {}, {}, 0, nullptr);
    record.Fields->DisplayFields().AddField(u"Name"_s, u"Наименование"_s, ftSLString, true, 120,
                                            false, modeNotCall, nullptr, nullptr, {}, {}, {}, 0,
                                            nullptr);
    if (withPlacement)
        record.Placement = TPlacement{-20, 40, 520, 360};
    record.FocusIndex = 2;
    return record;
}

// Writes the record with its own field sets, the same way the digest passes its sets separately.
QByteArray Written(const TSettingsRecord& record) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteSettingsRecord(buffer, record, *record.Fields);
    return buffer.data();
}

// The bytes are taken by value because the buffer needs a modifiable array.
TSettingsReading Read(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadSettingsRecord(buffer);
}

TEST(SettingsRecord, LayoutIsStringRecordsInOrder) {
    for (bool withPlacement : {false, true}) {
        SCOPED_TRACE(withPlacement);
        const TSettingsRecord record = Sample(withPlacement);
        QBuffer sets;
        sets.open(QIODevice::WriteOnly);
        // The sets are written by their own SaveToStream, so the expected bytes take the sets'
        // part from it and do not fix its layout.
        record.Fields->SaveToStream(sets);
        QByteArray expected = RecordOf("select top 15 ProductID, Name from Production.Product") +
                              RecordOf("Name like N'\xC1%'") + RecordOf("order by Name desc") +
                              RecordOf("15") + sets.data();
        // The window items come after the sets and before the focus index, in the order left, top,
        // width, height.
        if (withPlacement)
            expected += RecordOf("-20") + RecordOf("40") + RecordOf("520") + RecordOf("360");
        expected += RecordOf("2");
        EXPECT_EQ(Written(record), expected);

        const TSettingsReading reading = Read(expected);
        EXPECT_TRUE(reading.Complete);
        EXPECT_EQ(reading.Record.FindCondition, record.FindCondition);
        EXPECT_EQ(reading.Record.TopCount, 15);
        EXPECT_TRUE(reading.Record.Fields->DisplayFields().IsEqual(record.Fields->DisplayFields()));
        EXPECT_EQ(reading.Record.Placement.has_value(), withPlacement);
        EXPECT_EQ(reading.Record.FocusIndex, 2);
        // Writing what was read reproduces the input byte for byte.
        EXPECT_EQ(Written(reading.Record), expected) << "read back unchanged";
    }
}

TEST(SettingsRecord, AFocusIndexThatIsNoNumberReadsAsNone) {
    TSettingsRecord record = Sample(false);
    QByteArray bytes = Written(record);
    // Removes RecordOf("2"), the 5-byte focus index item.
    bytes.chop(5);
    bytes += RecordOf("x");
    const TSettingsReading reading = Read(bytes);
    // A non-numeric focus index still leaves the record complete. Only the index falls back to -1.
    EXPECT_TRUE(reading.Complete);
    EXPECT_EQ(reading.Record.FocusIndex, -1);
}

TEST(SettingsRecord, ARecordCutAnywhereKeepsTheItemsBeforeTheCut) {
    const QByteArray whole = Written(Sample(true));
    const QByteArray inParent = Written(Sample(false));
    // The bit of every item, which only the whole record sets.
    const unsigned all = siSelectPart | siFindCondition | siOrderByPart | siTopCount | siFields |
                         siPlacement | siFocusIndex;
    unsigned previous = 0;
    // Cut sizes run from zero bytes to the whole record inclusive.
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
        const TSettingsReading reading = Read(whole.left(cut));
        SCOPED_TRACE(cut);
        // Cut after its first window item, a window's record is a whole record of the other kind.
        const bool otherKind =
            cut == inParent.size() - RecordOf("2").size() + RecordOf("-20").size();
        EXPECT_EQ(reading.Complete, cut == whole.size() || otherKind);
        // Placement counts only in the whole record. A cut after 360 but before the focus index
        // has all four window items and still reports none.
        EXPECT_EQ(reading.Has(siPlacement), cut == whole.size());
        // Items come in order: what a shorter record held, a longer one holds too.
        EXPECT_EQ(reading.Items & previous & ~siFocusIndex, previous & ~siFocusIndex);
        previous = reading.Items;
    }
    EXPECT_EQ(previous, all);
}

TEST(SettingsRecord, TheReaderTellsTheTwoKindsOfRecordApart) {
    for (bool withPlacement : {false, true}) {
        SCOPED_TRACE(withPlacement);
        const TSettingsReading reading = Read(Written(Sample(withPlacement)));
        EXPECT_TRUE(reading.Complete);
        EXPECT_EQ(reading.Record.Placement.has_value(), withPlacement);
        // The focus index is the last item of both, never a window's left coordinate.
        EXPECT_EQ(reading.Record.FocusIndex, 2);
    }
    // Neither kind: a record with three items after its sets, or six.
    QByteArray three = Written(Sample(false));
    // The sample's own focus index "2" plus two more items gives three after the sets, neither one
    // nor five.
    three += RecordOf("1") + RecordOf("1");
    EXPECT_FALSE(Read(three).Complete);
    // Even an incomplete record reports the sets that came before the unexpected items.
    EXPECT_TRUE(Read(three).Has(siFields));
    EXPECT_FALSE(Read(Written(Sample(true)) + RecordOf("1")).Complete);
}

TEST(SettingsRecord, DamagedRecordsAndOtherBytesReadWithoutHarm) {
    const QByteArray whole = Written(Sample(true));
    // A fixed seed makes the 2000 rounds repeatable. Each round changes one to four bytes, and a
    // position may be hit more than once.
    QRandomGenerator random(15);
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = whole;
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i)
            damaged[qsizetype(random.bounded(int(damaged.size())))] ^=
                char(1 + random.bounded(255));
        const TSettingsReading reading = Read(damaged);
        if (reading.Has(siPlacement)) {
            // Whatever was read is plain data: nothing beyond the bytes given.
            EXPECT_LE(reading.Record.SelectPart.size(), damaged.size());
        }
    }
    // An empty array, the two 4-byte lengths 0xFF FF FF 7F and 0xFF FF FF FF, 64 zero bytes, and
    // text that is not a record. None of them may read as complete.
    for (const QByteArray& other :
         {QByteArray(), QByteArray("\xFF\xFF\xFF\x7F"), QByteArray("\xFF\xFF\xFF\xFF"),
          QByteArray(64, '\0'), QByteArray("GIF89a not a record at all")}) {
        const TSettingsReading reading = Read(other);
        EXPECT_FALSE(reading.Complete);
    }
}

} // namespace
