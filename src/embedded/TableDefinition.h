#pragma once

// A table's SQLite definition, read and changed in place: what ALTER TABLE changes without
// rewriting the rows.

#include <QString>
#include <optional>
#include <utility>

struct sqlite3;

namespace Digest::Embedded {

/// The CREATE TABLE statement of the SQLite table Storage. \throws EDataError
QString TableSql(sqlite3* db, const QString& storage);
/// Replaces the CREATE TABLE statement of Storage; the rows stay as they are stored.
/// \throws EDataError
void SetTableSql(sqlite3* db, const QString& storage, const QString& sql);
/// Where the element of a CREATE TABLE's list that starts with Prefix is, with the comma before
/// it: [start, end). Nothing when the list has none.
std::optional<std::pair<qsizetype, qsizetype>> FindElement(const QString& sql,
                                                           const QString& prefix);
/// Replaces the definition of Column in Storage's CREATE TABLE with Definition.
/// \throws EDataError
void ReplaceColumn(sqlite3* db, const QString& storage, const QString& column,
                   const QString& definition);

} // namespace Digest::Embedded
