#pragma once

#include "core/ArrayFields.h"
#include "data/RecordBuffer.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace Digest {

class TQuery;

/// The marked records of a digest. A mark is a copy of the key fields holding one record's key
/// values, so marks survive reloads. Marks keep their marking order for the conditions, and an
/// index on the key values beside them answers "is this record marked" without a scan.
///
/// Marks are kept like rows of a result (one text column per key field), not as a list of strings
/// per mark: marking a large result allocates almost nothing per record and clearing is cheap.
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
    /// Whether a mark equals Keys.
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
    /// The condition that selects every marked record, in marking order; empty for none. Below
    /// 100 marks one parenthesised condition per mark joined by " or "; more marks go in "in"
    /// lists (one key column) or groups, joined so that no parse nests one level per mark.
    QString GetCondition() const;
    /// The marks in chunks of at most MarksPerChunk, each chunk's condition as GetCondition
    /// writes it; together they select every marked record once.
    QStringList GetConditionChunks(int marksPerChunk) const;
    /// One condition per mark without parentheses; valid until the next call.
    const QStringList& GetConditionList();
    /// Frees the mark at Index (marking order).
    void RemoveAt(int index);
    /// Makes the views of the query repaint.
    void RefreshControls();
    /// Drops every mark.
    void Clear();
    /// Number of marks.
    int Count() const { return static_cast<int>(m_live); }
    /// Makes room for Count marks, before marking a large result.
    void Reserve(int count);
    /// A copy of the key fields holding the values of the mark at Index (marking order).
    std::unique_ptr<TArrayFields> Item(int index) const;
    /// The key-value buffer every read lands in; the marking hooks receive it.
    TArrayFields& SelectedFields() { return *m_selectedFields; }

private:
    /// An index entry: the mark's slot + 1 (0 for an empty entry) and the hash of its values.
    struct TEntry {
        quint32 Slot = 0;
        quint32 Hash = 0;
    };

    /// Position in the query of key field Index, named Name; -1 if the query has no such
    /// column. Positions are looked up once per result of the query.
    int KeyColumn(int index, const QString& name);
    // Values are given as Count and ValueOf(i), the i-th key value, so both key fields and rows
    // of the query are looked up without copying them into a list.
    template <typename TValueOf>
    static quint32 HashOf(int count, const TValueOf& valueOf);
    template <typename TValueOf>
    bool SlotEquals(qsizetype slot, int count, const TValueOf& valueOf) const;
    template <typename TValueOf>
    qsizetype FindEntry(int count, const TValueOf& valueOf, quint32 hash) const;
    static quint32 HashOf(const TArrayFields& keys);
    quint32 HashOfSlot(qsizetype slot) const;
    /// Index entry of the mark equal to Keys, -1 if none.
    qsizetype FindEntry(const TArrayFields& keys, quint32 hash) const;
    void InsertEntry(qsizetype slot, quint32 hash);
    void EraseEntry(size_t entry);
    /// Rebuilds the index for at least Count marks.
    void Rehash(qsizetype count);
    /// The condition of the marks in Order[First .. First + Count).
    QString ConditionOf(const std::vector<qsizetype>& order, size_t first, size_t count) const;
    /// Slots of the live marks in marking order.
    std::vector<qsizetype> LiveSlots() const;
    /// The condition of the mark in Slot on the fields of SelectedFields.
    QString MarkCondition(qsizetype slot, const QString& op) const;
    bool IsDead(qsizetype slot) const { return !m_dead.empty() && m_dead[size_t(slot)]; }
    /// Slot of the Index-th live mark, -1 if none.
    qsizetype SlotOf(int index) const;
    void RemoveSlot(qsizetype slot);
    TRecordBuffer EmptyMarks() const;

    TQuery* m_query;
    std::unique_ptr<TArrayFields> m_selectedFields;
    // Marks in marking order; a removed mark leaves a dead slot until the slots are compacted.
    TRecordBuffer m_marks;
    std::vector<bool> m_dead; // empty while nothing was removed
    qsizetype m_live = 0;
    qsizetype m_removed = 0;
    // Open addressing with linear probing; the size is a power of two, at most half full.
    std::vector<TEntry> m_index;
    std::vector<int> m_keyColumns;
    quint64 m_keyColumnsVersion = ~quint64(0);
    QStringList m_conditionList;
};

} // namespace Digest
