#pragma once

#include "core/ArrayFields.h"
#include "core/DigestDialogs.h"

#include <QString>
#include <memory>

namespace Digest {

class TCommonDigest;
class TFormSort;
class TfmSelectLists;
struct TOperationHooks;

/// The sort dialog's controller: the fields that take no part on the left, the sort fields on
/// the right in priority order with a tick for ascending order. It works on its own copy of
/// the set, writes the choice back into the fields' Param and order, and builds the order-by
/// clause.
class TCustomSort {
public:
    /// Copies SortFields; display names that are equal ignoring case get blanks appended, so
    /// every item can be matched back to its field by caption.
    explicit TCustomSort(const TArrayFields& sortFields);
    TCustomSort(const TCustomSort&) = delete;
    TCustomSort& operator=(const TCustomSort&) = delete;
    ~TCustomSort();

    /// Shows the dialog. \returns true when the user confirmed and Fields was updated
    bool Execute();
    /// "order by " and each chosen field with " asc " or " desc ", joined by ","; empty when
    /// no field is chosen.
    QString GetOrderByText() const;
    /// The field whose display name is exactly Caption, nullptr if none.
    TFieldInfo* FindFieldByCaption(const QString& caption) const;
    /// Index of the field whose display name is exactly Caption, -1 if none.
    int IndexOfCaption(const QString& caption) const;
    /// Puts the chosen fields first in the right list's order, the others after them in the
    /// left list's order.
    void ReorderFields();

    /// The dialog's copy of the sort set.
    TArrayFields& Fields() const { return *m_fields; }
    /// The dialog's form.
    TFormSort& Form() const { return *m_form; }
    /// The selector embedded in the form; nullptr before Execute.
    TfmSelectLists* Lists() const { return m_lists; }

private:
    /// Widens the lists (and the form) to their widest caption.
    void FitListWidths();

    std::unique_ptr<TArrayFields> m_fields;
    std::unique_ptr<TFormSort> m_form;
    // Embedded in the form, which frees it.
    TfmSelectLists* m_lists = nullptr;
};

/// Runs the sort dialog on a copy of Fields: the result holds the chosen fields and the
/// order-by clause when the user confirmed.
TDialogResult RunSortDialog(TCommonDigest& digest, const TArrayFields& fields,
                            const TOperationHooks& hooks);

} // namespace Digest
