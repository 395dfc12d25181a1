#pragma once

#include "core/ArrayFields.h"

#include <QHash>
#include <QStringList>
#include <map>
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
    int Count() const { return static_cast<int>(m_marks.size()); }
    /// The marks in marking order.
    std::vector<const TArrayFields*> Items() const;
    /// The key-value buffer every read lands in; the marking hooks receive it.
    TArrayFields& SelectedFields() { return *m_selectedFields; }

private:
    static QString KeyText(const TArrayFields& keys);
    bool ReadCurrent();

    TQuery* m_query;
    std::unique_ptr<TArrayFields> m_selectedFields;
    // Marks by marking sequence, and the sequence of each mark by its key text.
    std::map<quint64, std::unique_ptr<TArrayFields>> m_marks;
    QHash<QString, quint64> m_index;
    quint64 m_nextSequence = 0;
    QStringList m_conditionList;
};

} // namespace Digest
