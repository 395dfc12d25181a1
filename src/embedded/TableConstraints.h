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
/// DEFAULT … FOR goes into the column's definition.
/// \throws EDataError 2714, 547, 1505, 1752, 1754, 1781 and the definition errors of CREATE TABLE
void AddConstraints(TEmbeddedSession& session, TTranslator& translator, const TTableMeta& table,
                    const TAlterTableStatement& statement);

/// ALTER TABLE … DROP CONSTRAINT: a foreign key, check or default out of the table's
/// definition, a key added with ALTER TABLE as its index.
/// \throws EDataError 3728 for an unknown name, 3725 for a key a foreign key references
void DropConstraints(TEmbeddedSession& session, TTranslator& translator, const TTableMeta& table,
                     const TAlterTableStatement& statement);

} // namespace Digest::Embedded
