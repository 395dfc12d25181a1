#include "data/DataTypes.h"

namespace Digest {

TStorageKind StorageKindOf(TFieldType type) {
    switch (type) {
    case ftBoolean:
        return TStorageKind::Boolean;
    case ftSmallint:
    case ftShortint:
    case ftByte:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
        return TStorageKind::Int32;
    case ftLargeint:
        return TStorageKind::Int64;
    case ftFloat:
    case ftCurrency:
        return TStorageKind::Double;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return TStorageKind::DateTime;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
        return TStorageKind::Bytes;
    case ftUnknown:
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftBCD:
    case ftFMTBcd:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftGuid:
        break;
    }
    return TStorageKind::Text;
}

bool IsNumericType(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftShortint:
    case ftByte:
    case ftWord:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

QString FieldTypeName(TFieldType type) {
    static const char* const names[] = {
        "ftUnknown",  "ftString",   "ftFixedChar", "ftWideString", "ftFixedWideChar", "ftSmallint",
        "ftShortint", "ftByte",     "ftWord",      "ftInteger",    "ftLargeint",      "ftAutoInc",
        "ftBoolean",  "ftFloat",    "ftCurrency",  "ftBCD",        "ftFMTBcd",        "ftDate",
        "ftTime",     "ftDateTime", "ftTimeStamp", "ftBytes",      "ftVarBytes",      "ftBlob",
        "ftGraphic",  "ftMemo",     "ftWideMemo",  "ftFmtMemo",    "ftGuid",
    };
    const auto index = static_cast<size_t>(type);
    if (index >= std::size(names))
        return QStringLiteral("ftUnknown");
    return QString::fromLatin1(names[index]);
}

} // namespace Digest
