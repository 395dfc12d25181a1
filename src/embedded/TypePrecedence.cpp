/*
 * Decides the type a combined expression takes, as in COALESCE, CASE or a union, when its
 * operands' types differ, and also gives storage sizes and the implicit-conversion error.
 * HigherType tries its rules in a fixed order: Null or Unknown operands, then an exact union, then
 * two text types, then equal base types. Only when none of these applies does it compare
 * TypePrecedence ranks.
 */
#include "embedded/TranslatorImpl.h"

namespace Digest::Embedded {

/// SQL Server's data type precedence: when values of two types meet in COALESCE, CASE or a
/// union, the one of higher precedence wins and the other is converted to it.
int TypePrecedence(const TSqlType& type) {
    // A higher number wins. Null and Unknown rank 0, so any listed type beats them; a base type
    // missing from the switch also falls to 0.
    switch (type.Base) {
    case TBaseType::DateTime2:
        return 30;
    case TBaseType::DateTime:
        return 29;
    case TBaseType::SmallDateTime:
        return 28;
    case TBaseType::Date:
        return 27;
    case TBaseType::Time:
        return 26;
    case TBaseType::Float:
        return 25;
    case TBaseType::Real:
        return 24;
    case TBaseType::Decimal:
        return 23;
    case TBaseType::Money:
        return 22;
    case TBaseType::SmallMoney:
        return 21;
    case TBaseType::BigInt:
        return 20;
    case TBaseType::Int:
        return 19;
    case TBaseType::SmallInt:
        return 18;
    case TBaseType::TinyInt:
        return 17;
    case TBaseType::Bit:
        return 16;
    case TBaseType::NText:
        return 15;
    case TBaseType::Text:
        return 14;
    case TBaseType::Image:
        return 13;
    case TBaseType::UniqueIdentifier:
        return 12;
    case TBaseType::NVarChar:
        return 11;
    case TBaseType::NChar:
        return 10;
    case TBaseType::VarChar:
        return 9;
    case TBaseType::Char:
        return 8;
    case TBaseType::VarBinary:
        return 7;
    case TBaseType::Binary:
        return 6;
    case TBaseType::Null:
    case TBaseType::Unknown:
        return 0;
    }
    return 0;
}

TSqlType TTranslator::TImpl::HigherType(const TSqlType& a, const TSqlType& b) {
    // (Null, Int) gives Int, (Unknown, Null) gives Unknown, and (Int, Null) gives Int.
    if (a.Base == TBaseType::Null || a.Base == TBaseType::Unknown)
        return b.Base == TBaseType::Null ? a : b;
    if (b.Base == TBaseType::Null || b.Base == TBaseType::Unknown)
        return a;
    if (const std::optional<TSqlType> exact = ExactUnion(a, b))
        return *exact;
    if (a.IsText() && b.IsText()) {
        // The longer of two texts, Unicode when either is.
        TSqlType type = TypePrecedence(a) >= TypePrecedence(b) ? a : b;
        if (a.IsUnicode() || b.IsUnicode())
            type.Base = type.Base == TBaseType::NText || type.Base == TBaseType::Text
                            ? TBaseType::NText
                            : (type.Base == TBaseType::Char || type.Base == TBaseType::NChar
                                   ? TBaseType::NChar
                                   : TBaseType::NVarChar);
        if (type.Length >= 0)
            type.Length = a.Length < 0 || b.Length < 0 ? -1 : std::max(a.Length, b.Length);
        return type;
    }
    if (a.Base == b.Base) {
        TSqlType type = a;
        // Each of length, scale and precision takes the larger value, e.g. decimal(10,2) with
        // decimal(12,4) gives decimal(12,4).
        type.Length = a.Length < 0 || b.Length < 0 ? -1 : std::max(a.Length, b.Length);
        type.Scale = std::max(a.Scale, b.Scale);
        type.Precision = std::max(a.Precision, b.Precision);
        return type;
    }
    // Ties keep the first operand.
    return TypePrecedence(a) >= TypePrecedence(b) ? a : b;
}

} // namespace Digest::Embedded

namespace Digest::Embedded {

// Bytes per value. Time and DateTime2 grow with scale, e.g. time(3) takes 4. Decimal grows with
// precision, e.g. precision 15 takes 9. Types not listed give 0.
int StorageSize(const TSqlType& type) {
    switch (type.Base) {
    case TBaseType::TinyInt:
    case TBaseType::Bit:
        return 1;
    case TBaseType::SmallInt:
        return 2;
    case TBaseType::Int:
    case TBaseType::Real:
    case TBaseType::SmallMoney:
    case TBaseType::SmallDateTime:
        return 4;
    case TBaseType::BigInt:
    case TBaseType::Float:
    case TBaseType::Money:
    case TBaseType::DateTime:
        return 8;
    case TBaseType::Date:
        return 3;
    case TBaseType::Time:
        return type.Scale <= 2 ? 3 : (type.Scale <= 4 ? 4 : 5);
    case TBaseType::DateTime2:
        return type.Scale <= 2 ? 6 : (type.Scale <= 4 ? 7 : 8);
    case TBaseType::UniqueIdentifier:
        return 16;
    case TBaseType::Decimal:
        return type.Precision <= 9 ? 5
                                   : (type.Precision <= 19 ? 9 : (type.Precision <= 28 ? 13 : 17));
    default:
        return 0;
    }
}

} // namespace Digest::Embedded

namespace Digest::Embedded {

// Builds error 257 naming both base types. The caller throws it.
EDataError ImplicitBinary(const TSqlType& from, const TSqlType& to) {
    return EDataError(QStringLiteral("Implicit conversion from data type %1 to %2 is not allowed. "
                                     "Use the CONVERT function to run this query.")
                          .arg(from.BaseName(), to.BaseName()),
                      257, 16);
}

} // namespace Digest::Embedded
