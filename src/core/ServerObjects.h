#pragma once

#include <QString>

namespace Digest {

class TQuery;

/// Creates a server object unless one of that name with the property (N'IsProcedure',
/// N'IsUserTable') exists, by running Statement through sp_executesql on Query.
/// \returns true when the object was created now \throws EDataError with the server's message
bool CreateServerObject(TQuery& query, const QString& name, const QString& statement,
                        const QString& property);

/// The key generator's procedure: the next number for a name, from 1.
extern const QString GenCDVOCProcedureText;
/// The key generator's table: one counter per name.
extern const QString GeneratorTableText;

} // namespace Digest
