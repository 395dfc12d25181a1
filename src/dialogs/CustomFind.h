#pragma once

#include "dialogs/CustomChange.h"

#include <functional>

namespace Digest {

class TFieldInfo;

/// The find dialog on a digest's FindFields (or, run without being shown, its LocateFields):
/// turns the criteria typed per field into the where-text of the digest's select. Text fields
/// match by prefix, or anywhere when their box is ticked; list fields match exactly; date and
/// time fields take a range; a field flagged findSubRequest gets a sub-query from its input
/// procedure. Accepted, the criteria also lead the digest's LocateFields.
class TCustomFind : public TCustomChange {
public:
    /// As TCustomChange's. \throws EDigestError as TCustomChange's
    TCustomFind(const TArrayFields& fields, TCommonDigest* digest, const TOperationHooks& hooks,
                int rowsPerColumn);

    /// Empties the editors and values, and clears every box.
    void ClearFields() override;
    /// The dialog, then: each field's box state goes into its Param, and the criteria are
    /// mirrored into the digest's LocateFields (new criteria first), after which the
    /// LocateFieldsChanged handler runs.
    bool Execute() override;

    /// Runs after an accepted Execute has changed the digest's LocateFields (the view rebuilds
    /// its quick-locate bar).
    void SetLocateFieldsChanged(std::function<void()> handler) {
        m_locateFieldsChanged = std::move(handler);
    }

    /// BuildWhereText on the dialog's own set.
    QString GetWhereText();
    /// The conditions of the fields of Fields with a value, joined by " and ". Escapes the values
    /// of the descriptors it reads (they keep the escaped text).
    QString BuildWhereText(TArrayFields& fields);
    /// BuildWhereText for any digest, without a dialog.
    static QString WhereTextOf(TArrayFields& fields, TCommonDigest* digest);

    /// " like '" pattern "' escape('/')": the escaped value, "%" after it (also before it when
    /// Anywhere), none for a list field. The field keeps the escaped value.
    static QString GetLikeCondition(TFieldInfo& field, bool anywhere);
    /// " between 'from' and 'to'" of the field's range text.
    static QString GetBetweenCondition(const TFieldInfo& field);
    /// The input procedure's column + " in (" + its sub-query + ")"; empty when the field has no
    /// procedure or the procedure declines.
    static QString GetSubRequestCondition(TFieldInfo& field, TCommonDigest* digest);
    /// Text with "/", "%", "[", "]", "^" and "_" escaped by "/", and quotes doubled.
    static QString EscapeLikeValue(const QString& text);

protected:
    /// Sets the hints of the boxes, "Поиск в произвольном месте поля" in the find dialog.
    void SetCheckBoxHints(const QString& prefix);

private:
    /// Copies the dialog's criteria into the digest's LocateFields.
    void MirrorIntoLocateFields();

    std::function<void()> m_locateFieldsChanged;
};

} // namespace Digest
