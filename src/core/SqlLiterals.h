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

/// A column or table name as a statement must spell it: a regular identifier that is not a
/// reserved word stays as it is; any other name is bracketed with every "]" doubled. A name
/// that is bracketed already stays as it is.
QString QuoteName(const QString& name);

/// Each dot-separated part of Name (an alias or owner, then the column) as QuoteName writes it;
/// dots inside brackets do not separate.
QString QuoteQualifiedName(const QString& name);

/// S with every colon that the parameter parser would read as a parameter doubled once a quoted
/// text has been seen: colons outside quoted texts, bracketed names and comments (SqlSpanAt,
/// the parser's own rule). Colons before the first quoted text stay single, so a base query's
/// parameters stay parameters.
QString EscapeColons(const QString& s);

} // namespace Digest
