#pragma once

#include "dialogs/CustomChange.h"

#include <QVariant>

namespace Digest {

class TFieldInfo;

/// The locate dialog on a digest's LocateFields: hands the names and values of the fields with
/// a value to the main query's locate.
class TCustomLocate : public TCustomChange {
public:
    /// As TCustomChange's. \throws EDigestError as TCustomChange's
    TCustomLocate(const TArrayFields& fields, TCommonDigest* digest, const TOperationHooks& hooks,
                  int rowsPerColumn);

    /// The columns (the part of the name after its first ".") of the fields with a value,
    /// separated by ";".
    QString GetLocateFieldNames() const;
    /// Null without a value; the single value for one field; an array in field order for more.
    QVariant GetLocateValues() const;
    /// The empty string for a blob field, else its value.
    static QString GetLocateValue(const TFieldInfo& field);
    /// Locates the values in the digest's main query, case-insensitively.
    /// \returns whether a row was found; false without criteria and on any error
    bool LocateRecord();
};

} // namespace Digest
