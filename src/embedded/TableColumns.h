#pragma once

#include "embedded/SqlTree.h"

namespace Digest::Embedded {

class TEmbeddedSession;
class TTranslator;
struct TTableMeta;

/// ALTER TABLE … ALTER COLUMN: a column's new type, nullability and collation, its values
/// converted as an UPDATE converts them. A key, an index or a constraint on the column refuses
/// a change it depends on, as SQL Server's do. The caller runs it as one schema change, so a
/// value that does not convert leaves the table as it was.
/// \throws EDataError 4924 for an unknown column, 5074 for one something depends on, 515 for a
/// NULL where NOT NULL is asked, and the conversion errors of the values
void AlterColumn(TEmbeddedSession& session, TTranslator& translator, const TTableMeta& table,
                 const TAlterTableStatement& statement);

/// ALTER TABLE … DROP COLUMN: a column no constraint, index or key names.
/// \throws EDataError 4924 for an unknown column, 5074 for one something depends on
void DropColumns(TEmbeddedSession& session, const TTableMeta& table,
                 const TAlterTableStatement& statement);

} // namespace Digest::Embedded
