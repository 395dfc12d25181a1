#include "persistence/StorageDigest.h"

namespace Digest {

TStorageDigest::TStorageDigest(int operCode, TConnection* connection, const QString& databaseName,
                               const QString& connectionString)
    : TStorageBase(operCode, connection, databaseName, connectionString, DigestDataType) {}

} // namespace Digest
