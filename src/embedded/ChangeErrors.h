#pragma once

#include "data/DataError.h"

#include <QString>
#include <functional>
#include <sqlite3.h>

namespace Digest::Embedded {

class TCatalog;
struct TTableMeta;

/// SQL Server's error for a change statement (Verb: "INSERT", "UPDATE", "DELETE") on Target
/// that SQLite refused with a constraint failure: the constraint's name comes from the catalog.
/// For a foreign key, whose SQLite message names none, RerunDeferred runs the statement again
/// with foreign keys deferred inside a savepoint, so the violated key can be found.
EDataError ChangeError(sqlite3* db, const TCatalog& catalog, const TTableMeta& target,
                       const QString& verb, const QString& database,
                       const std::function<void()>& rerunDeferred);

} // namespace Digest::Embedded
