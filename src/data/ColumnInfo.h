#pragma once

#include "data/DataTypes.h"

#include <QString>

namespace Digest {

/// What a driver reports of one result column.
struct TColumnInfo {
    /// The column's name in the result.
    QString Name;
    /// Its type.
    TFieldType DataType = ftUnknown;
    int Size = 0;          ///< characters for text, bytes for binary, 0 for fixed-size kinds
    bool Required = false; ///< the column admits no NULL
    int Precision = 0;     ///< digits of decimal kinds
    int Scale = 0;         ///< digits after the point of decimal kinds
};

} // namespace Digest
