// The saved-settings record of a digest (.dgs files, DataStorage rows): any bytes are read item
// by item as far as they go, never past the data; a complete record writes back to bytes that
// read the same, of the same kind. The first byte is passed over: it once said which kind of
// record followed, and the corpus keeps its layout.
#include "FuzzInput.h"
#include "persistence/SettingsRecord.h"

#include <QBuffer>

using namespace Digest;

namespace {

QByteArray Written(const TSettingsRecord& record) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteSettingsRecord(buffer, record, *record.Fields);
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    QByteArray bytes = Fuzz::Bytes(data + 1, size - 1);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    const TSettingsReading reading = ReadSettingsRecord(stream);
    DIGEST_FUZZ_CHECK(stream.pos() <= bytes.size());
    if (!reading.Complete)
        return 0;
    DIGEST_FUZZ_CHECK(reading.Record.Placement.has_value() == reading.Has(siPlacement));

    const QByteArray written = Written(reading.Record);
    QByteArray copy = written;
    QBuffer again(&copy);
    again.open(QIODevice::ReadOnly);
    const TSettingsReading reread = ReadSettingsRecord(again);
    DIGEST_FUZZ_CHECK(reread.Complete && again.atEnd());
    DIGEST_FUZZ_CHECK(reread.Record.Placement.has_value() == reading.Record.Placement.has_value());
    DIGEST_FUZZ_CHECK(Written(reread.Record) == written);
    return 0;
}
