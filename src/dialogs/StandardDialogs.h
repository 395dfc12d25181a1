#pragma once

#include "core/DigestDialogs.h"

#include <functional>

namespace Digest {

/// The dialogs a visual digest opens: insert, update, group update, find (shown or run on preset
/// values), go-to-record, locate and sort, each on a private copy of the set the digest gives. The
/// dialog is built, run, read and freed within Run.
class TStandardDialogs : public TDigestDialogs {
public:
    /// LocateFieldsChanged (may be empty) runs after a find or go-to dialog has put its criteria
    /// into the digest's LocateFields.
    explicit TStandardDialogs(std::function<void()> locateFieldsChanged = {});
    ~TStandardDialogs() override;

    /// \throws EDigestError when the dialog cannot be built (a list field without values)
    TDialogResult Run(TDigestDialogKind kind, TCommonDigest& digest, const TArrayFields& fields,
                      const TOperationHooks& hooks) override;
    /// The insert, update and group-update dialogs stay open while Commit sends their input:
    /// a refused input brings the form back as it was typed.
    TDialogResult RunChange(TDigestDialogKind kind, TCommonDigest& digest,
                            const TArrayFields& fields, const TOperationHooks& hooks,
                            const TChangeCommit& commit) override;
    /// The find dialog's where-text for the values in Fields.
    QString FindCriteria(TCommonDigest& digest, const TArrayFields& fields) override;

private:
    std::function<void()> m_locateFieldsChanged;
};

} // namespace Digest
