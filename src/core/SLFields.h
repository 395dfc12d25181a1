#pragma once

#include "core/ArrayFields.h"

class QIODevice;

namespace Digest {

/// The eight field sets of a digest.
class TSLFields {
public:
    /// Eight empty sets, each with its name and kind.
    TSLFields();
    TSLFields(const TSLFields&) = delete;
    TSLFields& operator=(const TSLFields&) = delete;

    /// Fields that identify a record (keys).
    ///@{
    TArrayFields& CDFields() { return m_cdFields; }
    const TArrayFields& CDFields() const { return m_cdFields; }
    ///@}
    /// Grid columns: caption, visibility, width, order.
    ///@{
    TArrayFields& DisplayFields() { return m_displayFields; }
    const TArrayFields& DisplayFields() const { return m_displayFields; }
    ///@}
    /// Fields offered for sorting; Param holds the direction.
    ///@{
    TArrayFields& SortFields() { return m_sortFields; }
    const TArrayFields& SortFields() const { return m_sortFields; }
    ///@}
    /// Fields offered as search criteria; Value holds the criterion.
    ///@{
    TArrayFields& FindFields() { return m_findFields; }
    const TArrayFields& FindFields() const { return m_findFields; }
    ///@}
    /// Editors of the insert dialog, one per column of the table a new row may be given.
    ///@{
    TArrayFields& InsertFields() { return m_insertFields; }
    const TArrayFields& InsertFields() const { return m_insertFields; }
    ///@}
    /// Editors of the update dialog.
    ///@{
    TArrayFields& UpdateFields() { return m_updateFields; }
    const TArrayFields& UpdateFields() const { return m_updateFields; }
    ///@}
    /// Editors of the group-update dialog: what one update may set on all marked records (empty
    /// until the application adds fields).
    ///@{
    TArrayFields& UpdateGroupFields() { return m_updateGroupFields; }
    const TArrayFields& UpdateGroupFields() const { return m_updateGroupFields; }
    ///@}
    /// Fields of the quick-locate panel and of the locate and go-to dialogs.
    ///@{
    TArrayFields& LocateFields() { return m_locateFields; }
    const TArrayFields& LocateFields() const { return m_locateFields; }
    ///@}

    /// Diagnostic dump of all eight sets.
    QString GetInfoText() const;
    /// Writes the key, sort, find, locate and display sets, in this order. \throws EDigestError
    void SaveToStream(QIODevice& stream) const;
    /// Reads the five stored sets; a failed read changes none of them. \throws EDigestError
    void LoadFromStream(QIODevice& stream);

private:
    TArrayFields m_cdFields;
    TArrayFields m_displayFields;
    TArrayFields m_sortFields;
    TArrayFields m_findFields;
    TArrayFields m_insertFields;
    TArrayFields m_updateFields;
    TArrayFields m_updateGroupFields;
    TArrayFields m_locateFields;
};

} // namespace Digest
