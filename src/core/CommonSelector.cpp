/*
 * Keeps marks of records by their key values: each mark is a row of text columns in a record
 * buffer, in marking order, and an open-addressing hash index maps the hashed key text to the
 * mark's slot. Key values are read as text from the query's current row or from a row of its
 * buffer, hashed and probed in the index to answer membership. Marking appends a row plus an index
 * entry; unmarking erases the entry and flags the slot dead, and the slots are compacted once half
 * of them are dead. Conditions are built from the live slots in order, and key column positions
 * are cached per query result version.
 */
#include "core/CommonSelector.h"

#include "core/SqlLiterals.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QHash>
#include <QLocale>
#include <QVarLengthArray>
#include <algorithm>
#include <exception>
#include <utility>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// XORs the high 32 bits into the low ones, because the index masks only low bits of the stored
// hash; with a 32-bit size_t the shift yields zero and the value passes unchanged.
quint32 Fold(size_t hash) {
    return static_cast<quint32>(quint64(hash) ^ (quint64(hash) >> 32));
}

// A key value as a literal can name it again: a float with every digit it needs to read back
// as the same number (its display text keeps 15), with an exponent so that the server reads it
// as a float and not as a decimal; anything else as it reads.
QString KeyText(const TRecordBuffer& rows, qsizetype row, int column) {
    // Hashing, stored marks and conditions all go through this text, so a mark read from the
    // current row compares equal to the same record read later by row; a NULL float falls through
    // to AsString.
    if (StorageKindOf(rows.Column(column).DataType) == TStorageKind::Double &&
        !rows.IsNull(row, column))
        return QString::number(rows.AsFloat(row, column), 'e', QLocale::FloatingPointShortest);
    return rows.AsString(row, column);
}

// Marks below this many keep the plain form: one parenthesised condition per mark.
constexpr qsizetype PlainMarks = 100;
// Values in one "in" list.
constexpr qsizetype ListValues = 1000;

// Parts joined by " or " as a balanced tree, so no parse of it nests deeper than a few levels.
QString BalancedOr(const QStringList& parts, qsizetype first, qsizetype count) {
    // For count 3 the split is 1 and 2, giving "(a) or ((b) or (c))"; the depth grows as log2 of
    // count. Count must be at least 1.
    if (count == 1)
        return parts[first];
    const qsizetype half = count / 2;
    return u'(' + BalancedOr(parts, first, half) + u") or ("_s +
           BalancedOr(parts, first + half, count - half) + u')';
}

} // namespace

TCommonSelector::TCommonSelector(TQuery* query, const TArrayFields& keys)
    : m_query(query)
    , m_selectedFields(std::make_unique<TArrayFields>(keys)) {
    m_selectedFields->SetSetName(u"SelectedFields"_s);
    // Built in the body because EmptyMarks reads the key fields just copied.
    m_marks = EmptyMarks();
}

TCommonSelector::~TCommonSelector() = default;

// One wide-string column per key field, named like the field, with no rows.
TRecordBuffer TCommonSelector::EmptyMarks() const {
    std::vector<TColumnInfo> columns;
    for (const auto& field : *m_selectedFields)
        columns.push_back({field->Name(), ftWideString});
    return TRecordBuffer(std::move(columns));
}

int TCommonSelector::KeyColumn(int index, const QString& name) {
    // Fields past the digest's key fields are looked up by name on every call; only positions of
    // the digest's own keys are cached.
    if (index >= m_selectedFields->Count()) {
        const TField* field = m_query->FindField(name);
        return field ? field->Index() : -1;
    }
    // The version starts at all ones, so the first call always builds the cache; a changed result
    // rebuilds every position, and missing columns cache as -1.
    if (m_keyColumnsVersion != m_query->ResultVersion()) {
        m_keyColumns.clear();
        for (const auto& key : *m_selectedFields)
            m_keyColumns.push_back(m_query->Buffer().IndexOf(key->Name()));
        m_keyColumnsVersion = m_query->ResultVersion();
    }
    return m_keyColumns[size_t(index)];
}

bool TCommonSelector::ReadKeys(TArrayFields& keys) {
    if (!m_query)
        return false;
    const TRecordBuffer& rows = m_query->Buffer();
    const qsizetype row = m_query->CurrentRow();
    for (int i = 0; i < keys.Count(); ++i) {
        TFieldInfo* key = keys.Item(i);
        // The digest's key names are used for the first fields so that they match the names the
        // column cache was built from.
        const QString& name =
            i < m_selectedFields->Count() ? m_selectedFields->Item(i)->Name() : key->Name();
        try {
            const int column = KeyColumn(i, name);
            if (column < 0)
                return false;
            // With no current row every key reads as empty text.
            key->SetValue(row < 0 ? QString() : KeyText(rows, row, column));
        } catch (const std::exception&) {
            return false;
        }
        // Only a field whose Param is IsTableKey may not be empty; the fields after it keep their
        // old values.
        if (key->Value().isEmpty() && key->Param() == IsTableKey)
            return false;
    }
    return true;
}

template <typename TValueOf>
quint32 TCommonSelector::HashOf(int count, const TValueOf& valueOf) {
    size_t hash = 0;
    for (int i = 0; i < count; ++i)
        hash = qHash(QStringView(valueOf(i)), hash);
    return Fold(hash);
}

quint32 TCommonSelector::HashOf(const TArrayFields& keys) {
    return HashOf(keys.Count(), [&keys](int i) -> const QString& { return keys.Item(i)->Value(); });
}

quint32 TCommonSelector::HashOfSlot(qsizetype slot) const {
    // Hashing the stored text the same way makes a mark hash equal to the key fields it was stored
    // from.
    return HashOf(m_marks.ColumnCount(), [this, slot](int i) { return m_marks.AsString(slot, i); });
}

template <typename TValueOf>
bool TCommonSelector::SlotEquals(qsizetype slot, int count, const TValueOf& valueOf) const {
    if (count != m_marks.ColumnCount())
        return false;
    for (int i = 0; i < count; ++i)
        if (m_marks.AsString(slot, i) != valueOf(i))
            return false;
    return true;
}

template <typename TValueOf>
qsizetype TCommonSelector::FindEntry(int count, const TValueOf& valueOf, quint32 hash) const {
    // The index is empty before the first mark and after Clear.
    if (m_index.empty())
        return -1;
    const size_t mask = m_index.size() - 1;
    // Probing starts at the hash's home entry and stops at the first empty entry; since the table
    // is at most half full one always exists. The result is the entry's position, not the slot.
    for (size_t at = hash & mask; m_index[at].Slot != 0; at = (at + 1) & mask)
        if (m_index[at].Hash == hash && SlotEquals(qsizetype(m_index[at].Slot) - 1, count, valueOf))
            return qsizetype(at);
    return -1;
}

qsizetype TCommonSelector::FindEntry(const TArrayFields& keys, quint32 hash) const {
    return FindEntry(
        keys.Count(), [&keys](int i) -> const QString& { return keys.Item(i)->Value(); }, hash);
}

void TCommonSelector::InsertEntry(qsizetype slot, quint32 hash) {
    // Grows before an insert would pass half full: with 8 live marks in 16 entries, 9 * 2 = 18 >
    // 16, so Rehash(9) makes 32 entries. Dead slots have no entries, so entries equal m_live.
    if (size_t(m_live + 1) * 2 > m_index.size())
        Rehash(m_live + 1);
    const size_t mask = m_index.size() - 1;
    size_t at = hash & mask;
    while (m_index[at].Slot != 0)
        at = (at + 1) & mask;
    // The slot is stored plus one so that zero can mean an empty entry.
    m_index[at] = {static_cast<quint32>(slot + 1), hash};
}

void TCommonSelector::EraseEntry(size_t entry) {
    // Entries after the hole that could live in it move back, so probes never stop short.
    const size_t mask = m_index.size() - 1;
    size_t hole = entry;
    for (size_t at = (hole + 1) & mask; m_index[at].Slot != 0; at = (at + 1) & mask) {
        const size_t home = m_index[at].Hash & mask;
        // An entry moves into the hole when its home lies cyclically at or before the hole. With
        // mask 15 and hole 3, an entry at 5 with home 2 has 3 >= 2 and moves, the hole becoming 5;
        // one with home 4 has 1 < 2 and stays. The masked subtraction handles wrapping.
        if (((at - home) & mask) >= ((at - hole) & mask)) {
            m_index[hole] = m_index[at];
            hole = at;
        }
    }
    m_index[hole] = TEntry();
}

void TCommonSelector::Rehash(qsizetype count) {
    // The smallest power of two, at least 16, holding twice Count: Count 20 gives 16, 32, then 64.
    size_t size = 16;
    while (size < size_t(count) * 2)
        size *= 2;
    // The index never shrinks, so a smaller request does nothing.
    if (size <= m_index.size())
        return;
    // Entries are placed again by their stored hash; no key text is hashed again.
    std::vector<TEntry> old = std::exchange(m_index, std::vector<TEntry>(size));
    const size_t mask = size - 1;
    for (const TEntry& entry : old) {
        if (entry.Slot == 0)
            continue;
        size_t at = entry.Hash & mask;
        while (m_index[at].Slot != 0)
            at = (at + 1) & mask;
        m_index[at] = entry;
    }
}

qsizetype TCommonSelector::SlotOf(int index) const {
    if (index < 0 || index >= Count())
        return -1;
    // With no removals slots and positions coincide; otherwise live slots are counted in a linear
    // scan.
    if (m_removed == 0)
        return index;
    int live = -1;
    for (qsizetype slot = 0; slot < m_marks.RowCount(); ++slot)
        if (!IsDead(slot) && ++live == index)
            return slot;
    return -1;
}

int TCommonSelector::IndexOfKeys(const TArrayFields& keys) const {
    const qsizetype entry = FindEntry(keys, HashOf(keys));
    if (entry < 0)
        return -1;
    const qsizetype slot = qsizetype(m_index[size_t(entry)].Slot) - 1;
    if (m_removed == 0)
        return static_cast<int>(slot);
    // The position is the number of live slots before this one.
    int index = 0;
    for (qsizetype s = 0; s < slot; ++s)
        if (!IsDead(s))
            ++index;
    return index;
}

bool TCommonSelector::Contains(const TArrayFields& keys) const {
    return FindEntry(keys, HashOf(keys)) >= 0;
}

bool TCommonSelector::IsCurrentSelected() {
    // The keys are read even with no marks: the marking hooks that follow see the current record.
    if (!m_query)
        return false;
    const qsizetype row = m_query->CurrentRow();
    // Writes into the shared key fields; unlike ReadKeys it checks no empty table key and lets
    // read errors escape.
    for (int i = 0; i < m_selectedFields->Count(); ++i) {
        TFieldInfo* key = m_selectedFields->Item(i);
        const int column = KeyColumn(i, key->Name());
        if (column < 0)
            return false;
        key->SetValue(row < 0 ? QString() : KeyText(m_query->Buffer(), row, column));
    }
    return Contains(*m_selectedFields);
}

bool TCommonSelector::IsRowSelected(qsizetype row) const {
    // With no marks or an inactive query no row is read.
    if (m_live == 0 || !m_query || !m_query->Active())
        return false;
    const TRecordBuffer& buffer = m_query->Buffer();
    if (row < 0 || row >= buffer.RowCount())
        return false;
    // Up to four keys stay on the stack; columns are found by name each time, because the cache
    // cannot be updated in a const method.
    QVarLengthArray<QString, 4> values;
    for (const auto& key : *m_selectedFields) {
        const int column = buffer.IndexOf(key->Name());
        if (column < 0)
            return false;
        values.append(KeyText(buffer, row, column));
    }
    const auto valueOf = [&values](int i) -> const QString& { return values[i]; };
    const int count = static_cast<int>(values.size());
    return FindEntry(count, valueOf, HashOf(count, valueOf)) >= 0;
}

void TCommonSelector::SelectCurrent() {
    // With no key fields nothing is ever marked; a record already marked is left as it is.
    if (m_selectedFields->Count() == 0 || !ReadKeys(*m_selectedFields))
        return;
    const quint32 hash = HashOf(*m_selectedFields);
    if (FindEntry(*m_selectedFields, hash) >= 0)
        return;
    const qsizetype slot = m_marks.RowCount();
    m_marks.AppendRow();
    for (int i = 0; i < m_selectedFields->Count(); ++i)
        m_marks.SetText(i, m_selectedFields->Item(i)->Value());
    // The dead flags run parallel to the slots only once a removal created them.
    if (!m_dead.empty())
        m_dead.push_back(false);
    InsertEntry(slot, hash);
    ++m_live;
    RefreshControls();
}

void TCommonSelector::UnSelectCurrent() {
    if (!ReadKeys(*m_selectedFields))
        return;
    const qsizetype entry = FindEntry(*m_selectedFields, HashOf(*m_selectedFields));
    if (entry < 0)
        return;
    RemoveSlot(qsizetype(m_index[size_t(entry)].Slot) - 1);
    RefreshControls();
}

void TCommonSelector::RemoveSlot(qsizetype slot) {
    // Slot must be live and in the index: its entry is found by hashing the slot's stored text and
    // probing for Slot + 1.
    const quint32 hash = HashOfSlot(slot);
    const size_t mask = m_index.size() - 1;
    size_t at = hash & mask;
    while (m_index[at].Slot != quint32(slot + 1))
        at = (at + 1) & mask;
    EraseEntry(at);
    if (m_dead.empty())
        m_dead.assign(size_t(m_marks.RowCount()), false);
    m_dead[size_t(slot)] = true;
    --m_live;
    ++m_removed;
    // Compacting when half the slots are dead keeps removal cheap on average.
    if (m_removed * 2 < m_marks.RowCount())
        return;
    TRecordBuffer live = EmptyMarks();
    live.Reserve(m_live);
    for (qsizetype s = 0; s < m_marks.RowCount(); ++s) {
        if (IsDead(s))
            continue;
        live.AppendRow();
        for (int i = 0; i < m_marks.ColumnCount(); ++i)
            live.SetText(i, m_marks.AsString(s, i));
    }
    m_marks = std::move(live);
    m_dead.clear();
    m_removed = 0;
    // The index keeps its size, so the mask taken above still fits while entries are rebuilt with
    // the new slot numbers.
    std::fill(m_index.begin(), m_index.end(), TEntry());
    for (qsizetype s = 0; s < m_marks.RowCount(); ++s) {
        const quint32 h = HashOfSlot(s);
        size_t to = h & mask;
        while (m_index[to].Slot != 0)
            to = (to + 1) & mask;
        m_index[to] = {static_cast<quint32>(s + 1), h};
    }
}

QString TCommonSelector::BuildKeyCondition(const TArrayFields& keys, const QString& op) {
    QString text;
    for (const auto& field : keys) {
        if (!text.isEmpty())
            text += u" and "_s;
        // Each field's present value becomes the literal.
        text += QuoteName(field->Name()) + op + FieldToSQL(*field, u"N"_s);
    }
    return text;
}

QString TCommonSelector::MarkCondition(qsizetype slot, const QString& op) const {
    QString text;
    for (int i = 0; i < m_selectedFields->Count(); ++i) {
        // A copy, so filling in a mark's value never overwrites the shared key fields.
        TFieldInfo field(*m_selectedFields->Item(i));
        field.SetValue(m_marks.AsString(slot, i));
        if (!text.isEmpty())
            text += u" and "_s;
        text += QuoteName(field.Name()) + op + FieldToSQL(field, u"N"_s);
    }
    return text;
}

QString TCommonSelector::ConditionOf(const std::vector<qsizetype>& liveSlots, size_t first,
                                     size_t count) const {
    QStringList parts;
    // For example "(a = 1 and b = 2) or (a = 3 and b = 4)".
    if (count < size_t(PlainMarks)) {
        for (size_t i = first; i < first + count; ++i)
            parts.append(u'(' + MarkCondition(liveSlots[i], u" = "_s) + u')');
        return parts.join(u" or "_s);
    }
    // Many marks: one key column goes in "in" lists, several in groups of plain conditions,
    // and the lists or groups are joined so that the ors do not nest once per mark.
    if (m_selectedFields->Count() == 1) {
        TFieldInfo field(*m_selectedFields->Item(0));
        const QString name = QuoteName(field.Name());
        // 2500 marks on one key give lists of 1000, 1000 and 500 values, joined as "(l1) or ((l2)
        // or (l3))".
        for (size_t i = first; i < first + count; i += size_t(ListValues)) {
            QStringList values;
            for (size_t j = i; j < std::min(first + count, i + size_t(ListValues)); ++j) {
                field.SetValue(m_marks.AsString(liveSlots[j], 0));
                values.append(FieldToSQL(field, u"N"_s));
            }
            parts.append(name + u" in ("_s + values.join(u", "_s) + u')');
        }
    } else {
        // Several keys: 250 marks make groups of 100, 100 and 50 conditions.
        for (size_t i = first; i < first + count; i += size_t(PlainMarks)) {
            QStringList group;
            for (size_t j = i; j < std::min(first + count, i + size_t(PlainMarks)); ++j)
                group.append(u'(' + MarkCondition(liveSlots[j], u" = "_s) + u')');
            parts.append(group.join(u" or "_s));
        }
    }
    return BalancedOr(parts, 0, parts.size());
}

std::vector<qsizetype> TCommonSelector::LiveSlots() const {
    std::vector<qsizetype> liveSlots;
    liveSlots.reserve(size_t(m_live));
    for (qsizetype slot = 0; slot < m_marks.RowCount(); ++slot)
        if (!IsDead(slot))
            liveSlots.push_back(slot);
    return liveSlots;
}

QString TCommonSelector::GetCondition() const {
    const std::vector<qsizetype> liveSlots = LiveSlots();
    return liveSlots.empty() ? QString() : ConditionOf(liveSlots, 0, liveSlots.size());
}

QStringList TCommonSelector::GetConditionChunks(int marksPerChunk) const {
    const std::vector<qsizetype> liveSlots = LiveSlots();
    // A count below 1 counts as 1; no marks give an empty list. A chunk of 100 or more marks takes
    // the many-marks form.
    const size_t chunk = size_t(std::max(marksPerChunk, 1));
    QStringList chunks;
    for (size_t first = 0; first < liveSlots.size(); first += chunk)
        chunks.append(ConditionOf(liveSlots, first, std::min(chunk, liveSlots.size() - first)));
    return chunks;
}

const QStringList& TCommonSelector::GetConditionList() {
    // Rebuilt into the member each call, so a reference from an earlier call now sees the new
    // list.
    m_conditionList.clear();
    for (qsizetype slot = 0; slot < m_marks.RowCount(); ++slot)
        if (!IsDead(slot))
            m_conditionList.append(MarkCondition(slot, u" = "_s));
    return m_conditionList;
}

void TCommonSelector::RemoveAt(int index) {
    // An index out of range is ignored; unlike UnSelectCurrent this does not repaint.
    const qsizetype slot = SlotOf(index);
    if (slot >= 0)
        RemoveSlot(slot);
}

void TCommonSelector::RefreshControls() {
    if (!m_query)
        return;
    m_query->DisableControls();
    m_query->EnableControls();
}

void TCommonSelector::Clear() {
    // No repaint follows, and the cached key columns stay.
    m_marks = EmptyMarks();
    m_dead.clear();
    m_index.clear();
    m_live = 0;
    m_removed = 0;
}

void TCommonSelector::Reserve(int count) {
    // A count of zero or less is ignored; the index is only ever grown.
    if (count <= 0)
        return;
    m_marks.Reserve(count);
    Rehash(count);
}

std::unique_ptr<TArrayFields> TCommonSelector::Item(int index) const {
    const qsizetype slot = SlotOf(index);
    if (slot < 0)
        return nullptr;
    // The caller owns this new copy; an index out of range gives nullptr.
    auto mark = std::make_unique<TArrayFields>(*m_selectedFields);
    mark->SetSetName(u"temp"_s);
    mark->SetKind(kindOther);
    for (int i = 0; i < mark->Count(); ++i)
        mark->Item(i)->SetValue(m_marks.AsString(slot, i));
    return mark;
}

} // namespace Digest
