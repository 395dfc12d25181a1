#include "core/DigestDialogs.h"

namespace Digest {

TDigestDialogs::~TDigestDialogs() = default;

TDialogResult TDigestDialogs::RunChange(TDigestDialogKind kind, TCommonDigest& digest,
                                        const TArrayFields& fields, const TOperationHooks& hooks,
                                        const TChangeCommit& commit) {
    TDialogResult result = Run(kind, digest, fields, hooks);
    if (result.Confirmed && !result.Fields)
        result.Fields = std::make_unique<TArrayFields>(fields);
    if (result.Confirmed && commit) {
        QString failedColumn;
        commit(result, failedColumn);
    }
    return result;
}

} // namespace Digest
