#pragma once

#include "core/ArrayFields.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Digest {

class TCommonDigest;
struct TOperationHooks;

/// The dialogs a digest opens.
enum TDigestDialogKind {
    ddFind,
    ddFastFind, ///< the find dialog run without being shown (its checks and OnBefore still run)
    ddLocate,
    ddGoTo,
    ddSort,
    ddInsert,
    ddUpdate,
    ddGroupUpdate,
};

/// What a dialog gives back. Confirmed means the user pressed OK, every value passed its checks
/// and the hook's OnBefore allowed the operation.
struct TDialogResult {
    /// OK was pressed and every check and OnBefore passed.
    bool Confirmed = false;
    /// The dialog's copy of its field set with the entered values.
    std::unique_ptr<TArrayFields> Fields;
    /// Find: the criteria text; locate and go-to: the filter text; sort: the order-by clause;
    /// insert: the column list and values; update and group update: the set clause.
    QString Text;
    /// Update: the columns the set clause assigns (the ones whose value the user changed).
    QStringList Columns;
};

/// What became of a change dialog's statement.
enum TCommitResult {
    crDone,    ///< sent (or nothing to send): the dialog closes
    crRetry,   ///< the server refused the values: the form comes back as it was typed
    crAbandon, ///< refused for good (the record is gone): the dialog closes
};

/// Sends the statement of a confirmed change dialog. On crRetry, FailedColumn names the column
/// the server's message blames, or is empty.
using TChangeCommit =
    std::function<TCommitResult(const TDialogResult& result, QString& failedColumn)>;

/// Creates and runs the generated dialogs for a digest. The visual layer supplies it; without
/// one the dialog operations of a digest do nothing.
class TDigestDialogs {
public:
    TDigestDialogs() = default;
    TDigestDialogs(const TDigestDialogs&) = delete;
    TDigestDialogs& operator=(const TDigestDialogs&) = delete;
    virtual ~TDigestDialogs();

    /// Runs the dialog of the kind on a private copy of Fields; Hooks gives its MaxRows and its
    /// OnBefore. The digest calls OnAfter itself when the dialog was confirmed.
    virtual TDialogResult Run(TDigestDialogKind kind, TCommonDigest& digest,
                              const TArrayFields& fields, const TOperationHooks& hooks) = 0;
    /// Runs an insert, update or group-update dialog and hands each confirmed input to Commit
    /// while the dialog still exists, so a refused input can be corrected. Not confirmed when
    /// the user cancelled. The base class runs the dialog once and commits once.
    virtual TDialogResult RunChange(TDigestDialogKind kind, TCommonDigest& digest,
                                    const TArrayFields& fields, const TOperationHooks& hooks,
                                    const TChangeCommit& commit);
    /// The find dialog's criteria text for the values in Fields, without any dialog.
    virtual QString FindCriteria(TCommonDigest& digest, const TArrayFields& fields) = 0;
};

} // namespace Digest
