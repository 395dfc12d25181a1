#pragma once

#include "persistence/StorageBase.h"

namespace Digest {

/// The settings store fixed to the records of saved digest settings (data type 6).
class TStorageDigest : public TStorageBase {
public:
    /// The data type of saved digest settings in the store.
    static constexpr quint8 DigestDataType = 6;

    /// As TStorageBase's. \throws EDataError or EDigestError
    TStorageDigest(int operCode, TConnection* connection, const QString& databaseName = QString(),
                   const QString& connectionString = QString());
};

} // namespace Digest
