#pragma once

#include "dialogs/CustomFind.h"

namespace Digest {

/// The go-to-record dialog on a digest's LocateFields: the criteria become a filter expression
/// of the main query, which moves to the first matching row without filtering the rows. A text
/// criterion matches by prefix unless its box (full match) is ticked.
class TCustomFilter : public TCustomFind {
public:
    /// As TCustomChange's. \throws EDigestError as TCustomChange's
    TCustomFilter(const TArrayFields& fields, TCommonDigest* digest, const TOperationHooks& hooks,
                  int rowsPerColumn);

    /// "[Column] = 'value'" (a "*" before the closing quote for a text prefix) for every field
    /// with a value, joined by " and "; quotes in values are doubled.
    QString GetFilterText() const;
};

} // namespace Digest
