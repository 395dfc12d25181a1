#pragma once

#include <QString>

namespace Digest {

class TConnection;
class TQuery;

/// Creates a server object unless one of that name with the property (N'IsProcedure',
/// N'IsUserTable') exists, by running Statement through sp_executesql on Query.
/// \returns true when the object was created now \throws EDataError with the server's message
bool CreateServerObject(TQuery& query, const QString& name, const QString& statement,
                        const QString& property);

/// Marks the objects Kind as looked for in the database Connection leads to (told apart by the
/// connection string without its password).
/// \returns true the first time this process asks for that kind and database
bool FirstLookInDatabase(const QString& kind, const TConnection& connection);
/// Whether the objects Kind were looked for in the database Connection leads to.
bool LookedForInDatabase(const QString& kind, const TConnection& connection);

/// The key generator's procedure: the next number for a name, from 1. The read and the write of
/// the counter run in one transaction under an exclusive lock on the table, so two clients never
/// get the same number.
extern const QString GenCDVOCProcedureText;
/// The key generator's table: one counter per name.
extern const QString GeneratorTableText;

} // namespace Digest
