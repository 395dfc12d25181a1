#pragma once

#include "dialogs/CustomChange.h"

#include <QStringList>

namespace Digest {

/// The dialog that edits the current record on a digest's UpdateFields, which the digest has
/// filled with the record's values. Once accepted, it gives the set clause of the fields the user
/// changed: a value the user left alone is not written back through its display text.
class TCustomUpdate : public TCustomChange {
public:
    /// As TCustomChange's. \throws EDigestError as TCustomChange's
    TCustomUpdate(const TArrayFields& fields, TCommonDigest* digest, const TOperationHooks& hooks,
                  int rowsPerColumn);
    /// "Name = literal" for every changed field of the set, visible or not, joined by ", ";
    /// empty when nothing changed.
    QString GetSetText() const;
    /// Names of the fields GetSetText assigns, in set order.
    QStringList ChangedFields() const;

private:
    /// Whether field I's value differs from the one the dialog started from: its editor was
    /// changed, or a procedure or hook set a value that its editor does not hold.
    bool IsChanged(int i) const;

    // What each editor showed and each field held when the dialog was made.
    QStringList m_initialTexts;
    QStringList m_initialValues;
};

} // namespace Digest
