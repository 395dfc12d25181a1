#pragma once

#include "data/ColumnInfo.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

namespace Digest {
class TRecordBuffer;
}

namespace Digest::Tds {

class TWireReader;

/// Data types as the token stream and RPC parameters name them.
enum class TWireType : quint8 {
    Null = 0x1F,
    Image = 0x22,
    Text = 0x23,
    Guid = 0x24,
    VarBinary = 0x25,
    IntN = 0x26,
    VarChar = 0x27,
    DateN = 0x28,
    TimeN = 0x29,
    DateTime2N = 0x2A,
    DateTimeOffsetN = 0x2B,
    Binary = 0x2D,
    Char = 0x2F,
    Int1 = 0x30,
    Bit = 0x32,
    Int2 = 0x34,
    Decimal = 0x37,
    Int4 = 0x38,
    DateTime4 = 0x3A,
    Float4 = 0x3B,
    Money = 0x3C,
    DateTime = 0x3D,
    Float8 = 0x3E,
    Numeric = 0x3F,
    NText = 0x63,
    BitN = 0x68,
    DecimalN = 0x6A,
    NumericN = 0x6C,
    FltN = 0x6D,
    MoneyN = 0x6E,
    DateTimeN = 0x6F,
    Money4 = 0x7A,
    Int8 = 0x7F,
    BigVarBinary = 0xA5,
    BigVarChar = 0xA7,
    BigBinary = 0xAD,
    BigChar = 0xAF,
    NVarChar = 0xE7,
    NChar = 0xEF,
};

/// True for the character types, whose TYPE_INFO carries a collation.
bool HasCollation(TWireType type);

/// How a value of a result column goes on the wire.
enum class TWireValue : quint8 {
    Integer,
    Bit,
    Decimal,
    Money, ///< money (8 bytes) and smallmoney (4), in units of 1/10000
    Float,
    DateTime,      ///< datetime: days from 1900 and 1/300 s
    SmallDateTime, ///< smalldatetime: days from 1900 and minutes
    Date,
    Time,
    DateTime2,
    DateAsText, ///< date and time kinds for clients before 7.3, as nvarchar
    AnsiText,   ///< code page 1251
    UnicodeText,
    Binary,
    Guid,
};

/// One result column as the client is told of it.
struct TWireColumn {
    QString Name;
    TWireType Type = TWireType::NVarChar;
    TWireValue Value = TWireValue::UnicodeText;
    int Length = 0; ///< the type's length: bytes of N kinds, the maximum of variable kinds
    quint8 Precision = 0;
    quint8 Scale = 0;
    bool Plp = false; ///< a (max) type, sent in chunks
    bool Nullable = true;
    bool Identity = false;
    TFieldType Source = ftUnknown; ///< the field kind the values come as
};

/// Declared types that the layer's field kinds fold into others: money and smallmoney into
/// decimal, real into float, datetime, smalldatetime and datetime2 into one kind, text, ntext and
/// image into the (max) kinds; and the time kinds, whose scale the kinds do not carry.
enum class TDeclaredType : quint8 {
    AsKind, ///< the field kind says all
    Money,
    SmallMoney,
    Real,
    DateTime,
    SmallDateTime,
    DateTime2, ///< with the declared scale in the column's Scale
    Time,      ///< likewise
    Text,
    NText,
    Image,
};

/// The wire form of a result column of the data-access layer, for a session of TdsVersion: one
/// table maps each field kind, told apart further by Declared, to a wire type.
TWireColumn WireColumn(const TColumnInfo& column, quint32 tdsVersion,
                       TDeclaredType declared = TDeclaredType::AsKind);

/// COLMETADATA for Columns.
void WriteColumnMetadata(QByteArray& out, const std::vector<TWireColumn>& columns,
                         quint32 tdsVersion);
/// ROW for Row of Rows, whose columns are those Columns came from.
void WriteRow(QByteArray& out, const std::vector<TWireColumn>& columns, const TRecordBuffer& rows,
              qsizetype row);

/// RETURNVALUE: output parameter Name at Ordinal of the call, its type and the value of column
/// Index of the first row of Rows.
void WriteReturnValue(QByteArray& out, quint16 ordinal, const QString& name,
                      const TWireColumn& column, const TRecordBuffer& rows, int index,
                      quint32 tdsVersion);

/// A decimal given as text ("-12.50") as its sign and the magnitude scaled to Scale digits,
/// the wire's form: false when the text is not a number or does not fit 38 digits.
bool ScaledDecimal(QStringView text, int scale, bool* negative, QByteArray* magnitude16);

/// A parameter value of an RPC request.
struct TParamValue {
    TWireType Type = TWireType::Null;
    QVariant Value;   ///< null for NULL; integers, floats and bytes as such, all else as text
    QString TypeName; ///< as a declaration names it: "int", "nvarchar(40)", "decimal(9,2)"
};

/// Reads one TYPE_INFO and the value after it, as an RPC parameter carries them.
/// \throws ETdsError for an unknown type or a length past the data
TParamValue ReadParamValue(TWireReader& reader);

} // namespace Digest::Tds
