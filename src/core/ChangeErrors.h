#pragma once

#include "core/DBTableName.h"

#include <QString>

namespace Digest {

/// The table a server message names after "table \"", as the user knows it: its display name
/// from Names when listed there (compared case-insensitively), else the identifier; empty when
/// the message names none.
QString TableTitleFromMessage(const QString& message, const TDBTablesNames& names);

/// The user's text for a failed change statement, from the server's English message.
/// LastSql is quoted in the text for messages nobody recognised.
QString TranslateChangeError(const QString& message, const TDBTablesNames& names,
                             const QString& lastSql);

} // namespace Digest
