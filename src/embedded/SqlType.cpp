/*
 * Turns a SQL Server type name and its arguments into a TSqlType, then answers questions about
 * that type: its family, how SQL Server writes it, the field kind and size the data-access layer
 * reports, and the column declaration used in the SQLite table. FromName is the only way in here.
 * It looks the name up in a fixed alias table and fills Length, Precision and Scale by the base
 * type's rules. It throws for unknown names and out-of-range arguments. The other methods read
 * only those four fields, so Name gives the canonical spelling rather than the alias: "numeric"
 * with 10, 2 comes back as "decimal(10,2)".
 */
#include "embedded/SqlType.h"

#include "embedded/ServerErrors.h"

#include <array>

namespace Digest::Embedded {

namespace {

// Pairs one accepted spelling with its base type; several spellings share a base, such as int and
// integer.
struct TTypeName {
    const char* Name;
    TBaseType Base;
};

// Searched front to back with a case-insensitive comparison, so the first matching entry wins.
// sysname, timestamp and rowversion reuse existing bases; FromName sets their fixed lengths
// afterwards by checking the name.
const std::array<TTypeName, 32> TypeNames = {{
    {"tinyint", TBaseType::TinyInt},
    {"smallint", TBaseType::SmallInt},
    {"int", TBaseType::Int},
    {"integer", TBaseType::Int},
    {"bigint", TBaseType::BigInt},
    {"bit", TBaseType::Bit},
    {"decimal", TBaseType::Decimal},
    {"numeric", TBaseType::Decimal},
    {"dec", TBaseType::Decimal},
    {"money", TBaseType::Money},
    {"smallmoney", TBaseType::SmallMoney},
    {"float", TBaseType::Float},
    {"real", TBaseType::Real},
    {"datetime", TBaseType::DateTime},
    {"smalldatetime", TBaseType::SmallDateTime},
    {"date", TBaseType::Date},
    {"time", TBaseType::Time},
    {"datetime2", TBaseType::DateTime2},
    {"char", TBaseType::Char},
    {"character", TBaseType::Char},
    {"varchar", TBaseType::VarChar},
    {"nchar", TBaseType::NChar},
    {"nvarchar", TBaseType::NVarChar},
    {"sysname", TBaseType::NVarChar},
    {"text", TBaseType::Text},
    {"ntext", TBaseType::NText},
    {"binary", TBaseType::Binary},
    {"varbinary", TBaseType::VarBinary},
    {"image", TBaseType::Image},
    {"uniqueidentifier", TBaseType::UniqueIdentifier},
    {"timestamp", TBaseType::Binary},
    {"rowversion", TBaseType::Binary},
}};

} // namespace

// Example: FromName("NUMERIC", 10, 2) matches "numeric", takes base Decimal and ends with
// Precision 10 and Scale 2.
TSqlType TSqlType::FromName(const QString& name, int arg1, int arg2, bool isMax) {
    // Base starts as Unknown, so after the loop Unknown means no entry matched.
    TSqlType type;
    for (const TTypeName& entry : TypeNames) {
        if (name.compare(QLatin1StringView(entry.Name), Qt::CaseInsensitive) == 0) {
            type.Base = entry.Base;
            break;
        }
    }
    if (type.Base == TBaseType::Unknown)
        throw EDataError(
            QStringLiteral("Column, parameter, or variable : Cannot find data type %1.").arg(name),
            2715, 16);
    switch (type.Base) {
    case TBaseType::Char:
    case TBaseType::VarChar:
    case TBaseType::NChar:
    case TBaseType::NVarChar:
    case TBaseType::Binary:
    case TBaseType::VarBinary:
        // Only varchar, nvarchar and varbinary accept max. The fixed-length kinds throw a syntax
        // error naming "max".
        if (isMax) {
            if (type.Base == TBaseType::Char || type.Base == TBaseType::NChar ||
                type.Base == TBaseType::Binary)
                throw ServerErrors::Syntax(QStringLiteral("max"));
            type.Length = -1;
        } else {
            // An absent or zero length defaults to 1, so a bare "varchar" is varchar(1).
            type.Length = arg1 > 0 ? arg1 : 1;
        }
        // This runs after the length branch, so sysname is always nvarchar(128) whatever arguments
        // were passed, even with isMax.
        if (name.compare(QLatin1StringView("sysname"), Qt::CaseInsensitive) == 0)
            type.Length = 128;
        // timestamp and rowversion become binary(8) regardless of arguments. With isMax they have
        // already thrown as binary.
        if (name.compare(QLatin1StringView("timestamp"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1StringView("rowversion"), Qt::CaseInsensitive) == 0)
            type.Length = 8;
        break;
    case TBaseType::Decimal:
        // With both arguments absent the result is decimal(18,0); decimal(10) becomes
        // decimal(10,0).
        type.Precision = arg1 > 0 ? arg1 : 18;
        type.Scale = arg2 >= 0 ? arg2 : 0;
        // Example: decimal(5,6) throws because the scale exceeds the precision, and decimal(40,2)
        // throws because the precision exceeds 38. The message reports the scale and the precision
        // that were given.
        if (type.Precision > 38 || type.Scale > type.Precision)
            throw EDataError(QStringLiteral("The scale (%1) for column or variable must be within "
                                            "the range 0 to %2.")
                                 .arg(type.Scale)
                                 .arg(type.Precision),
                             192, 16);
        break;
    case TBaseType::Money:
        // money and smallmoney ignore their arguments and always get these fixed digits and four
        // decimal places.
        type.Precision = 19;
        type.Scale = 4;
        break;
    case TBaseType::SmallMoney:
        type.Precision = 10;
        type.Scale = 4;
        break;
    case TBaseType::DateTime2:
    case TBaseType::Time:
        // The digits of the second's fraction in Scale, the digits of the whole in Precision,
        // as sys.columns reports them: datetime2(7) is 27, 7; time(7) is 16, 7.
        type.Scale = arg1 >= 0 ? arg1 : 7;
        // A negative, meaning absent, argument has already become 7, so only an explicit scale
        // above 7 reaches this throw.
        if (type.Scale > 7)
            throw EDataError(QStringLiteral("Specified scale %1 is invalid.").arg(type.Scale), 1002,
                             16);
        // Example: datetime2(3) gives 19 + 1 + 3 = 23, while time(0) gives 8 + 0 + 0 = 8 because
        // no fraction point is counted.
        type.Precision =
            (type.Base == TBaseType::Time ? 8 : 19) + (type.Scale > 0 ? 1 : 0) + type.Scale;
        break;
    // float with no argument, or with an argument above 24, stays Float; the argument itself is
    // not kept.
    case TBaseType::Float:
        // float(n) with n up to 24 is real.
        if (arg1 > 0 && arg1 <= 24)
            type.Base = TBaseType::Real;
        break;
    default:
        break;
    }
    return type;
}

bool TSqlType::IsText() const {
    switch (Base) {
    case TBaseType::Char:
    case TBaseType::VarChar:
    case TBaseType::NChar:
    case TBaseType::NVarChar:
    case TBaseType::Text:
    case TBaseType::NText:
        return true;
    default:
        return false;
    }
}

bool TSqlType::IsUnicode() const {
    return Base == TBaseType::NChar || Base == TBaseType::NVarChar || Base == TBaseType::NText;
}

bool TSqlType::IsInteger() const {
    return Base == TBaseType::TinyInt || Base == TBaseType::SmallInt || Base == TBaseType::Int ||
           Base == TBaseType::BigInt || Base == TBaseType::Bit;
}

bool TSqlType::IsExactNumeric() const {
    return Base == TBaseType::Decimal || Base == TBaseType::Money || Base == TBaseType::SmallMoney;
}

// Float and Real count as numeric but not as exact numeric.
bool TSqlType::IsNumeric() const {
    return IsInteger() || IsExactNumeric() || Base == TBaseType::Float || Base == TBaseType::Real;
}

bool TSqlType::IsDateTime() const {
    return Base == TBaseType::DateTime || Base == TBaseType::SmallDateTime ||
           Base == TBaseType::Date || Base == TBaseType::Time || Base == TBaseType::DateTime2;
}

bool TSqlType::IsBinary() const {
    return Base == TBaseType::Binary || Base == TBaseType::VarBinary || Base == TBaseType::Image;
}

// Unknown reports as sql_variant and Null as int, so a column holding only the NULL literal is
// named int.
QString TSqlType::BaseName() const {
    switch (Base) {
    case TBaseType::Unknown:
        return QStringLiteral("sql_variant");
    case TBaseType::Null:
        return QStringLiteral("int");
    case TBaseType::TinyInt:
        return QStringLiteral("tinyint");
    case TBaseType::SmallInt:
        return QStringLiteral("smallint");
    case TBaseType::Int:
        return QStringLiteral("int");
    case TBaseType::BigInt:
        return QStringLiteral("bigint");
    case TBaseType::Bit:
        return QStringLiteral("bit");
    case TBaseType::Decimal:
        return QStringLiteral("decimal");
    case TBaseType::Money:
        return QStringLiteral("money");
    case TBaseType::SmallMoney:
        return QStringLiteral("smallmoney");
    case TBaseType::Float:
        return QStringLiteral("float");
    case TBaseType::Real:
        return QStringLiteral("real");
    case TBaseType::DateTime:
        return QStringLiteral("datetime");
    case TBaseType::SmallDateTime:
        return QStringLiteral("smalldatetime");
    case TBaseType::Date:
        return QStringLiteral("date");
    case TBaseType::Time:
        return QStringLiteral("time");
    case TBaseType::DateTime2:
        return QStringLiteral("datetime2");
    case TBaseType::Char:
        return QStringLiteral("char");
    case TBaseType::VarChar:
        return QStringLiteral("varchar");
    case TBaseType::NChar:
        return QStringLiteral("nchar");
    case TBaseType::NVarChar:
        return QStringLiteral("nvarchar");
    case TBaseType::Text:
        return QStringLiteral("text");
    case TBaseType::NText:
        return QStringLiteral("ntext");
    case TBaseType::Binary:
        return QStringLiteral("binary");
    case TBaseType::VarBinary:
        return QStringLiteral("varbinary");
    case TBaseType::Image:
        return QStringLiteral("image");
    case TBaseType::UniqueIdentifier:
        return QStringLiteral("uniqueidentifier");
    }
    // Reached only for a Base value outside the listed enumerators.
    return QString();
}

// Only the length kinds and decimal carry arguments in the name. datetime2(3), time and money
// print bare, and a Length of -1 prints as "max".
QString TSqlType::Name() const {
    switch (Base) {
    case TBaseType::Char:
    case TBaseType::VarChar:
    case TBaseType::NChar:
    case TBaseType::NVarChar:
    case TBaseType::Binary:
    case TBaseType::VarBinary:
        return BaseName() + QLatin1Char('(') +
               (Length < 0 ? QStringLiteral("max") : QString::number(Length)) + QLatin1Char(')');
    case TBaseType::Decimal:
        return BaseName() + QStringLiteral("(%1,%2)").arg(Precision).arg(Scale);
    default:
        return BaseName();
    }
}

// identity changes only int, which becomes ftAutoInc; an identity bigint still reports ftLargeint.
TFieldType TSqlType::FieldType(bool identity) const {
    switch (Base) {
    case TBaseType::Unknown:
        return ftWideString;
    case TBaseType::Null:
        return ftInteger;
    case TBaseType::TinyInt:
        return ftByte;
    case TBaseType::SmallInt:
        return ftSmallint;
    case TBaseType::Int:
        return identity ? ftAutoInc : ftInteger;
    case TBaseType::BigInt:
        return ftLargeint;
    case TBaseType::Bit:
        return ftBoolean;
    case TBaseType::Decimal:
        // Precisions of 18 and below report ftBCD; above that, ftFMTBcd.
        return Precision > 18 ? ftFMTBcd : ftBCD;
    case TBaseType::Money:
    case TBaseType::SmallMoney:
        return ftBCD;
    case TBaseType::Float:
    case TBaseType::Real:
        return ftFloat;
    case TBaseType::DateTime:
    case TBaseType::SmallDateTime:
    case TBaseType::DateTime2:
        return ftDateTime;
    case TBaseType::Date:
        return ftDate;
    case TBaseType::Time:
        return ftTime;
    case TBaseType::Char:
        return ftFixedChar;
    case TBaseType::VarChar:
        // The max forms, with Length -1, report memo or blob kinds instead of sized string or byte
        // kinds.
        return Length < 0 ? ftMemo : ftString;
    case TBaseType::NChar:
        return ftFixedWideChar;
    case TBaseType::NVarChar:
        return Length < 0 ? ftWideMemo : ftWideString;
    case TBaseType::Text:
        return ftMemo;
    case TBaseType::NText:
        return ftWideMemo;
    case TBaseType::Binary:
        return ftBytes;
    case TBaseType::VarBinary:
        return Length < 0 ? ftBlob : ftVarBytes;
    case TBaseType::Image:
        return ftBlob;
    case TBaseType::UniqueIdentifier:
        return ftGuid;
    }
    return ftUnknown;
}

// A max length reports 0, the same as fixed kinds, because Length -1 is never returned.
int TSqlType::FieldSize() const {
    switch (Base) {
    case TBaseType::Char:
    case TBaseType::VarChar:
    case TBaseType::NChar:
    case TBaseType::NVarChar:
    case TBaseType::Binary:
    case TBaseType::VarBinary:
        return Length < 0 ? 0 : Length;
    case TBaseType::UniqueIdentifier:
        return 38;
    case TBaseType::Unknown:
        return 4000;
    default:
        return 0;
    }
}

// The checks run in this order, so bit counts as an integer and becomes INT. Every date and time
// kind is stored as TEXT. This matches Bind in SqliteStatement, which writes date values as
// formatted text. Unknown, text kinds and uniqueidentifier fall through to TEXT.
QString TSqlType::StorageDeclaration() const {
    if (IsInteger())
        return QStringLiteral("INT");
    if (IsExactNumeric())
        return QStringLiteral("NUMERIC");
    if (Base == TBaseType::Float || Base == TBaseType::Real)
        return QStringLiteral("REAL");
    if (IsDateTime())
        return QStringLiteral("TEXT");
    if (IsBinary())
        return QStringLiteral("BLOB");
    return QStringLiteral("TEXT");
}

} // namespace Digest::Embedded
