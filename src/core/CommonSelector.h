#pragma once

#include "core/ArrayFields.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

namespace Digest {

class TQuery;

/// The marked records of a digest. A mark is a copy of the key fields holding one record's key
/// values, so marks survive reloads. Marks keep their marking order for the conditions, and an
/// index on the key values beside them answers "is this record marked" without a scan.
class TCommonSelector {
public:
    /// Query: the digest's main query (not owned). Keys: the digest's key fields, copied.
    TCommonSelector(TQuery* query, const TArrayFields& keys);
    TCommonSelector(const TCommonSelector&) = delete;
    TCommonSelector& operator=(const TCommonSelector&) = delete;
    ~TCommonSelector();

    /// Reads the current record's key values into Keys. False when the query lacks a key
    /// column, a table key is empty (NULL) or reading fails; the values read so far stay.
    bool ReadKeys(TArrayFields& keys);
    /// Position of the mark equal to Keys in marking order, -1 if none.
    int IndexOfKeys(const TArrayFields& keys) const;
    bool Contains(const TArrayFields& keys) const;
    /// Whether the current record is marked. \throws EDataError from reading the row
    bool IsCurrentSelected();
    /// Whether the record at Row of the query's buffer is marked; the query does not move, so
    /// a grid can ask for every row it paints.
    bool IsRowSelected(qsizetype row) const;
    /// Marks the current record if it can be read and is not marked yet.
    void SelectCurrent();
    /// Removes the current record's mark if it has one.
    void UnSelectCurrent();
    /// Name + Op + SQL literal per field, joined by " and ".
    static QString BuildKeyCondition(const TArrayFields& keys, const QString& op);
    /// One parenthesised condition per mark joined by " or ", in marking order; empty for none.
    QString GetCondition() const;
    /// One condition per mark without parentheses; valid until the next call.
    const QStringList& GetConditionList();
    /// Frees the mark at Index (marking order).
    void RemoveAt(int index);
    /// Makes the views of the query repaint.
    void RefreshControls();
    void Clear();
    int Count() const { return static_cast<int>(m_index.size()); }
    /// Makes room for Count marks, before marking a large result.
    void Reserve(int count);
    /// A copy of the key fields holding the values of the mark at Index (marking order).
    std::unique_ptr<TArrayFields> Item(int index) const;
    /// The key-value buffer every read lands in; the marking hooks receive it.
    TArrayFields& SelectedFields() { return *m_selectedFields; }

private:
    static QStringList Values(const TArrayFields& keys);
    /// The condition of one mark's values on the fields of SelectedFields.
    QString MarkCondition(const QStringList& values, const QString& op) const;
    /// Slot of the Index-th live mark, -1 if none.
    qsizetype SlotOf(int index) const;
    void RemoveSlot(qsizetype slot);

    TQuery* m_query;
    std::unique_ptr<TArrayFields> m_selectedFields;
    // A mark is the list of its key values, one per key field. Marks sit in marking order; a
    // removed mark leaves an empty slot until the slots are compacted. The index maps values to
    // slots.
    std::vector<QStringList> m_marks;
    QHash<QStringList, qsizetype> m_index;
    qsizetype m_removed = 0;
    QStringList m_conditionList;
};

} // namespace Digest
