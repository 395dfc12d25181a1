#include "persistence/SettingsRecord.h"

#include "core/AnsiStream.h"

#include <QIODevice>

namespace Digest {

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

TSettingsReading ReadSettingsRecord(QIODevice& stream, bool withPlacement) {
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
        if (withPlacement) {
            TPlacement placement;
            placement.Left = ReadStreamInt(stream);
            placement.Top = ReadStreamInt(stream);
            placement.Width = ReadStreamInt(stream);
            placement.Height = ReadStreamInt(stream);
            record.Placement = placement;
            reading.Items |= siPlacement;
        }
        bool ok = false;
        record.FocusIndex = ReadStreamString(stream).toInt(&ok);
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
