#pragma once

#include "embedded/SqlTree.h"

namespace Digest::Embedded {

class TEmbeddedSession;
class TTranslator;
struct TTableMeta;

/// ALTER TABLE … NOCHECK CONSTRAINT takes a table's foreign keys and checks out of its SQLite
/// definition (kept aside in __digest_disabled); CHECK CONSTRAINT puts them back, and WITH CHECK
/// first finds the rows that break them. The caller runs it as one schema change.
/// \throws EDataError 4917 for an unknown constraint, 547 for a row that breaks one
void SwitchConstraints(TEmbeddedSession& session, const TTableMeta& table,
                       const TAlterTableStatement& statement);

/// ALTER TABLE … ADD CONSTRAINT: keys as unique indexes, foreign keys and checks into the
/// table's SQLite definition, checked against the rows already there unless WITH NOCHECK.
/// \throws EDataError 2714, 547, 1505 and the definition errors of CREATE TABLE
void AddConstraints(TEmbeddedSession& session, TTranslator& translator, const TTableMeta& table,
                    const TAlterTableStatement& statement);

/// ALTER TABLE … DROP COLUMN: a column no constraint, index or key names.
/// \throws EDataError 4924 for an unknown column, 5074 for one something depends on
void DropColumns(TEmbeddedSession& session, const TTableMeta& table,
                 const TAlterTableStatement& statement);

} // namespace Digest::Embedded
