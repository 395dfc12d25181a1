#pragma once

#include "data/DataTypes.h"

#include <QString>

namespace Digest::Embedded {

/// SQL Server's data types as far as the engine keeps them apart.
enum class TBaseType : quint8 {
    Unknown, // an expression whose type shows only in its values (a bound parameter)
    Null,    // the NULL literal
    TinyInt,
    SmallInt,
    Int,
    BigInt,
    Bit,
    Decimal,
    Money,
    SmallMoney,
    Float,
    Real,
    DateTime,
    SmallDateTime,
    Date,
    Time,
    DateTime2,
    Char,
    VarChar,
    NChar,
    NVarChar,
    Text,
    NText,
    Binary,
    VarBinary,
    Image,
    UniqueIdentifier,
};

/// A column or expression type as SQL Server declares it: nvarchar(50), decimal(8, 2), int.
struct TSqlType {
    TBaseType Base = TBaseType::Unknown;
    int Length = 0;    ///< characters or bytes of char/binary kinds; -1 for (max)
    int Precision = 0; ///< digits of decimal kinds
    int Scale = 0;

    /// The type named Name ("nvarchar", "int", "numeric"…) with its arguments (-1 for an absent
    /// argument; Length -1 with IsMax for "max"). \throws EDataError for an unknown name
    static TSqlType FromName(const QString& name, int arg1 = -1, int arg2 = -1, bool isMax = false);

    bool IsText() const;         ///< char, varchar, nchar, nvarchar, text, ntext
    bool IsUnicode() const;      ///< nchar, nvarchar, ntext
    bool IsInteger() const;      ///< tinyint … bigint, bit
    bool IsExactNumeric() const; ///< decimal, numeric, money, smallmoney
    bool IsNumeric() const;      ///< any number
    bool IsDateTime() const;     ///< datetime, smalldatetime, date, time, datetime2
    bool IsBinary() const;

    /// The name as SQL Server writes it, with arguments: "nvarchar(50)", "int", "decimal(8,2)".
    QString Name() const;
    /// The bare name: "nvarchar".
    QString BaseName() const;
    /// The field kind the data-access layer reports for a column of this type.
    TFieldType FieldType(bool identity = false) const;
    /// The size the data-access layer reports: characters, bytes, 0 for fixed kinds.
    int FieldSize() const;
    /// The declared type of a column of this type in the SQLite table.
    QString StorageDeclaration() const;

    bool operator==(const TSqlType&) const = default;
};

} // namespace Digest::Embedded
