#pragma once

#include <QString>

namespace Digest {

class TFieldInfo;

/// S with every apostrophe doubled.
QString QuoteStr(const QString& s);

/// The SQL literal of a field's value: NULL for an empty value or a blob; Prefix'text' for text,
/// list, memo, date and time fields; the value as it stands for integers; for floats the value
/// with "." as decimal separator.
QString FieldToSQL(const TFieldInfo& field, const QString& prefix);

/// S with every colon that the parameter parser would read as a parameter doubled once a quoted
/// text has been seen: colons outside quoted texts, bracketed names and comments (SqlSpanAt,
/// the parser's own rule). Colons before the first quoted text stay single, so a base query's
/// parameters stay parameters.
QString EscapeColons(const QString& s);

} // namespace Digest
