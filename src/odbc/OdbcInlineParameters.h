#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace Digest {

/// Sql with each "?" marker (outside strings, quoted names and comments) replaced by a literal
/// of its value, typed as SQL Server reads it: N'text' with quotes doubled, 0x bytes, invariant
/// numbers, ISO date and time texts, NULL. What a value holds never changes what the statement
/// does. For drivers that would send a parameterised batch as a procedure call, which folds the
/// counts of its statements into one. \throws EDataError when the markers and Values differ in
/// number, or for a value no literal can carry (a float that is not a number)
QString InlineParameters(const QString& sql, const std::vector<QVariant>& values);

} // namespace Digest
