#pragma once

#include <QList>
#include <QString>

namespace Digest {

/// A table as the server names it, with the name the user is shown.
struct TDBTableName {
    QString TableName;
    QString DisplayName;
};

using TDBTablesNames = QList<TDBTableName>;

} // namespace Digest
