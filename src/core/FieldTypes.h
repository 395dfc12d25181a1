#pragma once

#include "data/DataTypes.h"

#include <QString>
#include <QVariant>

namespace Digest {

class TArrayFields;
class TCommonDigest;

/// Value type of a field descriptor. Stored as one byte; any ordinal may arrive from a stream.
enum ftSL : quint8 {
    ftSLInteger,
    ftSLString,
    ftSLFloat,
    ftSLBlob,
    ftSLTime,
    ftSLDateTime,
    ftSLDate,
    ftSLList,
    ftSLMemo,
};

/// How a field's input procedure is used by the generated dialogs.
enum TProcMode : quint8 {
    modeAuto,         ///< runs by itself when the dialog collects values; not typed in
    modeUser,         ///< read-only editor, value set only through the input procedure
    modeNotCall,      ///< never called; the value comes from the editor
    modeUserWithEdit, ///< editable, with a button that starts the input procedure
};

/// Set of field types: bit n stands for the type of ordinal n.
using TSLTypeMask = quint16;

constexpr TSLTypeMask TypeBit(ftSL type) {
    return type < 16 ? static_cast<TSLTypeMask>(1u << type) : 0;
}
constexpr bool InMask(ftSL type, TSLTypeMask mask) {
    return (TypeBit(type) & mask) != 0;
}

constexpr TSLTypeMask maskBlob = TypeBit(ftSLBlob);                     // 8
constexpr TSLTypeMask maskBlobMemo = maskBlob | TypeBit(ftSLMemo);      // 264
constexpr TSLTypeMask maskBlobDateTime = maskBlob | TypeBit(ftSLTime) | // 120
                                         TypeBit(ftSLDateTime) | TypeBit(ftSLDate);
constexpr TSLTypeMask maskInteger = TypeBit(ftSLInteger); // 1

/// Param of a key field: the column belongs to the digest's main table.
constexpr quint32 IsTableKey = 256;

/// Param of a sort field (only the low byte is read).
constexpr quint32 sortNone = 0;
constexpr quint32 sortDesc = 1;
constexpr quint32 sortAsc = 2;

/// Param flags of find and locate fields.
constexpr quint32 findFromStart = 1;
constexpr quint32 findAnywhere = 2;
constexpr quint32 findSubRequest = 4;

/// Kind of a field set, read by the dialogs to choose search editors.
enum TSetKind : quint8 {
    kindOther = 0,
    kindCDFields = 1,
    kindDisplayFields = 2,
    kindInsertFields = 3,
    kindUpdateFields = 4,
    kindUpdateGroupFields = 5,
    kindLocateFields = 6,
    kindFindFields = 7,
    kindSortFields = 8,
};

/// Input and output procedure of a field: fills the display text and the value; true when both
/// hold a result.
using TFieldProc = bool (*)(QVariant& displayValue, QVariant& value, TCommonDigest* digest);

/// Check procedure of a field: false rejects Value, and ErrorText says why. Fields is the
/// dialog's field set.
using TCheckProc = bool (*)(const QString& value, TArrayFields* fields, TCommonDigest* digest,
                            QString& errorText);

/// "ftSLInteger" … "ftSLMemo"; "Unknown Field type" for any other ordinal.
QString FieldTypeToStr(ftSL type);
/// "modeAuto" … "modeUserWithEdit"; "Неизвестный тип ProcMode" for any other ordinal.
QString ProcModeToStr(TProcMode mode);
/// "true" / "false".
QString BoolToText(bool value);
/// True only for "true" in any letter case.
bool TextToBool(const QString& text);

/// Edit mask that a descriptor of the type gets (empty for types without one).
QString EditMaskOfType(ftSL type);

/// The part of S after its first "."; S itself when it has none.
QString ExtractShortName(const QString& s);
/// The part of S before its first "."; empty when it has none.
QString ExtractOwnerName(const QString& s);

/// Field type of a column of the data layer's type.
ftSL DataTypeToSL(TFieldType dataType);

} // namespace Digest
