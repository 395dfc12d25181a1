#pragma once

#include "core/SLFields.h"

#include <QString>
#include <memory>
#include <optional>

class QIODevice;

namespace Digest {

/// The items of a digest's settings record, in the order they are stored.
enum TSettingsItem : unsigned {
    siSelectPart = 1u << 0,
    siFindCondition = 1u << 1,
    siOrderByPart = 1u << 2,
    siTopCount = 1u << 3,
    siFields = 1u << 4,
    siPlacement = 1u << 5,
    siFocusIndex = 1u << 6,
};

/// Left, top, width and height of a window as stored, unchecked.
struct TPlacement {
    /// Left edge.
    int Left = 0;
    /// Top edge.
    int Top = 0;
    /// Width.
    int Width = 0;
    /// Height.
    int Height = 0;
};

/// What a digest keeps of itself: the byte content of a .dgs file and of a DataStorage row. Texts
/// are string records (32-bit little-endian length, Windows-1251 bytes); numbers are decimal
/// texts.
struct TSettingsRecord {
    /// The select part the record was made for; a record of another base query is not applied.
    QString SelectPart;
    /// The search condition.
    QString FindCondition;
    /// The sort order.
    QString OrderByPart;
    /// The base query's row limit, -1 for none.
    int TopCount = -1;
    /// The key, sort, find, locate and display sets; the other three stay empty.
    std::unique_ptr<TSLFields> Fields = std::make_unique<TSLFields>();
    /// Left, top, width and height of the digest's own window; only such digests store it.
    std::optional<TPlacement> Placement;
    /// The quick-locate editor that had the focus, -1 for none.
    int FocusIndex = -1;
};

/// Writes Record, its sets taken from Fields. \throws EDigestError when the device refuses bytes
void WriteSettingsRecord(QIODevice& stream, const TSettingsRecord& record, const TSLFields& fields);

/// A record as far as it could be read.
struct TSettingsReading {
    /// What was read.
    TSettingsRecord Record;
    /// TSettingsItem bits of the items read in full; an item read in part is not among them.
    unsigned Items = 0;
    /// Every item was read.
    bool Complete = false;

    /// Whether Item was read in full.
    bool Has(TSettingsItem item) const { return (Items & item) != 0; }
};

/// Reads a record from the stream's position, item by item, until the end of the record or the
/// first item that breaks off or is damaged; never reads past the stream's data. The record is
/// the rest of the stream: what follows the field sets tells the two kinds apart (four placement
/// items and the focus index from a digest with a window of its own, the focus index alone from
/// one in a parent control). A focus index that is not a whole number reads as -1.
TSettingsReading ReadSettingsRecord(QIODevice& stream);

} // namespace Digest
