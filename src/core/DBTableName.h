#pragma once

#include <QList>
#include <QString>

namespace Digest {

/// A table as the server names it, with the name the user is shown.
struct TDBTableName {
    /// The table as the server names it ("Production.Product").
    QString TableName;
    /// Its readable name.
    QString DisplayName;
};

using TDBTablesNames = QList<TDBTableName>;

} // namespace Digest
