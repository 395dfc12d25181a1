#include "persistence/SettingsRecord.h"

#include "core/AnsiStream.h"
#include "core/DigestError.h"

#include <QIODevice>
#include <QStringList>

namespace Digest {

using namespace Qt::StringLiterals;

void WriteSettingsRecord(QIODevice& stream, const TSettingsRecord& record,
                         const TSLFields& fields) {
    WriteStreamString(stream, record.SelectPart);
    WriteStreamString(stream, record.FindCondition);
    WriteStreamString(stream, record.OrderByPart);
    WriteStreamString(stream, QString::number(record.TopCount));
    fields.SaveToStream(stream);
    if (record.Placement) {
        const TPlacement& p = *record.Placement;
        for (int value : {p.Left, p.Top, p.Width, p.Height})
            WriteStreamString(stream, QString::number(value));
    }
    WriteStreamString(stream, QString::number(record.FocusIndex));
}

namespace {

// The items after the field sets: one from a digest in a parent control, five from a digest with
// a window of its own. A sixth means the record is not one of the two.
constexpr int MaxTailItems = 6;

qint32 TailInt(const QString& text) {
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    if (!ok)
        throw EDigestError(u"'%1' is not a valid integer value"_s.arg(text));
    return value;
}

} // namespace

TSettingsReading ReadSettingsRecord(QIODevice& stream) {
    TSettingsReading reading;
    TSettingsRecord& record = reading.Record;
    try {
        record.SelectPart = ReadStreamString(stream);
        reading.Items |= siSelectPart;
        record.FindCondition = ReadStreamString(stream);
        reading.Items |= siFindCondition;
        record.OrderByPart = ReadStreamString(stream);
        reading.Items |= siOrderByPart;
        record.TopCount = ReadStreamInt(stream);
        reading.Items |= siTopCount;
        record.Fields->LoadFromStream(stream);
        reading.Items |= siFields;
        QStringList tail;
        while (!stream.atEnd() && tail.size() < MaxTailItems)
            tail.append(ReadStreamString(stream));
        if (tail.size() == 5) {
            record.Placement =
                TPlacement{TailInt(tail[0]), TailInt(tail[1]), TailInt(tail[2]), TailInt(tail[3])};
            reading.Items |= siPlacement;
        } else if (tail.size() != 1) {
            return reading;
        }
        bool ok = false;
        record.FocusIndex = tail.last().toInt(&ok);
        if (!ok)
            record.FocusIndex = -1;
        reading.Items |= siFocusIndex;
        reading.Complete = true;
    } catch (const std::exception&) {
        // A record that breaks off keeps what was read before the break.
    }
    return reading;
}

} // namespace Digest
