#pragma once

#include "embedded/ResultSet.h"

#include <memory>

namespace Digest::Embedded {

class TCatalog;

/// The rows of sp_columns for the tables whose name (and owner, when given) match the patterns
/// (% and _ as in like), in SQL Server's columns and order.
std::unique_ptr<TResultSet> ColumnsProcedure(const TCatalog& catalog, const QString& database,
                                             const QString& table, const QString& owner,
                                             const QString& column);

/// The rows of sp_pkeys for one table: one per primary-key column.
std::unique_ptr<TResultSet> PrimaryKeysProcedure(const TCatalog& catalog, const QString& database,
                                                 const QString& table, const QString& owner);

} // namespace Digest::Embedded
