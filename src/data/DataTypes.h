#pragma once

#include <QString>

namespace Digest {

/// Kinds of field data the layer reports, named as the desktop data-access components name them,
/// so the digest's type mapping reads the same as its description.
enum TFieldType : quint8 {
    ftUnknown,
    ftString,        // char/varchar
    ftFixedChar,     // char(n) padded
    ftWideString,    // nvarchar
    ftFixedWideChar, // nchar(n) padded
    ftSmallint,      // smallint
    ftShortint,      // signed 8-bit
    ftByte,          // tinyint
    ftWord,          // unsigned 16-bit
    ftInteger,       // int
    ftLargeint,      // bigint
    ftAutoInc,       // int identity
    ftBoolean,       // bit
    ftFloat,         // float, real
    ftCurrency,      // money kept as a float by some drivers
    ftBCD,           // decimal, numeric, money
    ftFMTBcd,        // decimal with more digits than BCD holds
    ftDate,          // date
    ftTime,          // time
    ftDateTime,      // datetime, smalldatetime
    ftTimeStamp,     // datetime2
    ftBytes,         // binary(n)
    ftVarBytes,      // varbinary(n)
    ftBlob,          // varbinary(max)
    ftGraphic,       // image
    ftMemo,          // text, varchar(max)
    ftWideMemo,      // ntext, nvarchar(max)
    ftFmtMemo,       // formatted memo
    ftGuid,          // uniqueidentifier
};

/// How the record buffer stores values of a field type.
enum class TStorageKind : quint8 { Boolean, Int32, Int64, Double, DateTime, Text, Bytes };

/// Storage of a field type in the record buffer.
TStorageKind StorageKindOf(TFieldType type);

/// True for integer, floating and decimal kinds (Boolean not included).
bool IsNumericType(TFieldType type);

/// The type's name as the enumerator reads ("ftWideString"), for diagnostics and tests.
QString FieldTypeName(TFieldType type);

} // namespace Digest
