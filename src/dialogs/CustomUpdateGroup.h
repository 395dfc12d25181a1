#pragma once

#include "dialogs/CustomChange.h"

class QObject;

namespace Digest {

/// The group-update dialog on a digest's UpdateGroupFields: every field has a check box, and
/// only the ticked fields take part. Editors and labels of the other fields are disabled, so
/// they are not validated; their "..." buttons stay usable. Once accepted, it gives the set
/// clause of the ticked fields.
class TCustomUpdateGroup : public TCustomChange {
public:
    /// As TCustomChange's, every box unticked. \throws EDigestError as TCustomChange's
    TCustomUpdateGroup(const TArrayFields& fields, TCommonDigest* digest,
                       const TOperationHooks& hooks, int rowsPerColumn);

    /// Click of a check box (Sender): its field's editor and label are enabled exactly when the
    /// box is ticked.
    void ActivationClick(QObject* sender);
    /// "Name = literal" for every ticked field, joined by ", "; empty when none is ticked.
    QString GetGroupSetText() const;
};

} // namespace Digest
