#pragma once

#include "dialogs/CustomChange.h"

namespace Digest {

/// The insert dialog on a digest's InsertFields. Once accepted, it gives the column list and the
/// values list of the insert statement.
class TCustomInsert : public TCustomChange {
public:
    /// As TCustomChange's. \throws EDigestError as TCustomChange's
    TCustomInsert(const TArrayFields& fields, TCommonDigest* digest, const TOperationHooks& hooks,
                  int rowsPerColumn);

    /// " (" columns ") values (" literals ") " over every field of the set, visible or not:
    /// hidden fields carry values the program set, such as generated keys.
    QString GetInsertText() const;
};

} // namespace Digest
