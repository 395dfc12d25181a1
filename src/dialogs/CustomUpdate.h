#pragma once

#include "dialogs/CustomChange.h"

namespace Digest {

/// The dialog that edits the current record on a digest's UpdateFields, which the digest has
/// filled with the record's values. Once accepted, it gives the set clause.
class TCustomUpdate : public TCustomChange {
public:
    TCustomUpdate(const TArrayFields& fields, TCommonDigest* digest, const TOperationHooks& hooks,
                  int rowsPerColumn);

    /// "Name = literal" for every field of the set, visible or not, joined by ", ": every field
    /// is written back, changed or not.
    QString GetSetText() const;
};

} // namespace Digest
