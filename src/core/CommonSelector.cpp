#include "core/CommonSelector.h"

#include "core/SqlLiterals.h"
#include "data/Field.h"
#include "data/Query.h"

#include <exception>

namespace Digest {

using namespace Qt::StringLiterals;

TCommonSelector::TCommonSelector(TQuery* query, const TArrayFields& keys)
    : m_query(query)
    , m_selectedFields(std::make_unique<TArrayFields>(keys)) {
    m_selectedFields->SetSetName(u"SelectedFields"_s);
}

TCommonSelector::~TCommonSelector() = default;

bool TCommonSelector::ReadKeys(TArrayFields& keys) {
    if (!m_query)
        return false;
    for (int i = 0; i < keys.Count(); ++i) {
        TFieldInfo* key = keys.Item(i);
        const QString& name =
            i < m_selectedFields->Count() ? m_selectedFields->Item(i)->Name() : key->Name();
        try {
            const TField* field = m_query->FindField(name);
            if (!field)
                return false;
            key->SetValue(field->AsString());
        } catch (const std::exception&) {
            return false;
        }
        if (key->Value().isEmpty() && key->Param() == IsTableKey)
            return false;
    }
    return true;
}

QStringList TCommonSelector::Values(const TArrayFields& keys) {
    QStringList values;
    values.reserve(keys.Count());
    for (const auto& field : keys)
        values.append(field->Value());
    return values;
}

qsizetype TCommonSelector::SlotOf(int index) const {
    if (index < 0 || index >= Count())
        return -1;
    if (m_removed == 0)
        return index;
    int live = -1;
    for (qsizetype slot = 0; slot < static_cast<qsizetype>(m_marks.size()); ++slot)
        if (!m_marks[slot].isEmpty() && ++live == index)
            return slot;
    return -1;
}

int TCommonSelector::IndexOfKeys(const TArrayFields& keys) const {
    const auto found = m_index.constFind(Values(keys));
    if (found == m_index.constEnd())
        return -1;
    if (m_removed == 0)
        return static_cast<int>(found.value());
    int index = 0;
    for (qsizetype slot = 0; slot < found.value(); ++slot)
        if (!m_marks[slot].isEmpty())
            ++index;
    return index;
}

bool TCommonSelector::Contains(const TArrayFields& keys) const {
    return m_index.contains(Values(keys));
}

bool TCommonSelector::IsCurrentSelected() {
    if (m_index.isEmpty() || !m_query)
        return false;
    QStringList values;
    values.reserve(m_selectedFields->Count());
    for (const auto& key : *m_selectedFields) {
        const TField* field = m_query->FindField(key->Name());
        if (!field)
            return false;
        key->SetValue(field->AsString());
        values.append(key->Value());
    }
    return m_index.contains(values);
}

bool TCommonSelector::IsRowSelected(qsizetype row) const {
    if (m_index.isEmpty() || !m_query || !m_query->Active())
        return false;
    const TRecordBuffer& buffer = m_query->Buffer();
    if (row < 0 || row >= buffer.RowCount())
        return false;
    QStringList values;
    values.reserve(m_selectedFields->Count());
    for (const auto& key : *m_selectedFields) {
        const int column = buffer.IndexOf(key->Name());
        if (column < 0)
            return false;
        values.append(buffer.AsString(row, column));
    }
    return m_index.contains(values);
}

void TCommonSelector::SelectCurrent() {
    if (!ReadKeys(*m_selectedFields))
        return;
    QStringList values = Values(*m_selectedFields);
    if (values.isEmpty())
        return;
    // One hash lookup: the entry is new exactly when the index grew.
    const qsizetype before = m_index.size();
    qsizetype& slot = m_index[values];
    if (m_index.size() == before)
        return;
    slot = static_cast<qsizetype>(m_marks.size());
    m_marks.push_back(std::move(values));
    RefreshControls();
}

void TCommonSelector::UnSelectCurrent() {
    if (!ReadKeys(*m_selectedFields))
        return;
    const auto found = m_index.constFind(Values(*m_selectedFields));
    if (found == m_index.constEnd())
        return;
    RemoveSlot(found.value());
    RefreshControls();
}

void TCommonSelector::RemoveSlot(qsizetype slot) {
    m_index.remove(m_marks[slot]);
    m_marks[slot] = QStringList();
    ++m_removed;
    // Compacting when half the slots are empty keeps removal cheap on average.
    if (m_removed * 2 < static_cast<qsizetype>(m_marks.size()))
        return;
    std::vector<QStringList> live;
    live.reserve(m_index.size());
    for (QStringList& values : m_marks)
        if (!values.isEmpty())
            live.push_back(std::move(values));
    m_marks = std::move(live);
    m_removed = 0;
    for (qsizetype i = 0; i < static_cast<qsizetype>(m_marks.size()); ++i)
        m_index[m_marks[i]] = i;
}

QString TCommonSelector::BuildKeyCondition(const TArrayFields& keys, const QString& op) {
    QString text;
    for (const auto& field : keys) {
        if (!text.isEmpty())
            text += u" and "_s;
        text += field->Name() + op + FieldToSQL(*field, u"N"_s);
    }
    return text;
}

QString TCommonSelector::MarkCondition(const QStringList& values, const QString& op) const {
    QString text;
    for (int i = 0; i < m_selectedFields->Count() && i < values.size(); ++i) {
        TFieldInfo field(*m_selectedFields->Item(i));
        field.SetValue(values[i]);
        if (!text.isEmpty())
            text += u" and "_s;
        text += field.Name() + op + FieldToSQL(field, u"N"_s);
    }
    return text;
}

QString TCommonSelector::GetCondition() const {
    QString text;
    for (const QStringList& values : m_marks) {
        if (values.isEmpty())
            continue;
        if (!text.isEmpty())
            text += u" or "_s;
        text += u'(' + MarkCondition(values, u" = "_s) + u')';
    }
    return text;
}

const QStringList& TCommonSelector::GetConditionList() {
    m_conditionList.clear();
    for (const QStringList& values : m_marks)
        if (!values.isEmpty())
            m_conditionList.append(MarkCondition(values, u" = "_s));
    return m_conditionList;
}

void TCommonSelector::RemoveAt(int index) {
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
    m_marks.clear();
    m_index.clear();
    m_removed = 0;
}

void TCommonSelector::Reserve(int count) {
    if (count <= 0)
        return;
    m_marks.reserve(static_cast<size_t>(count));
    m_index.reserve(count);
}

std::unique_ptr<TArrayFields> TCommonSelector::Item(int index) const {
    const qsizetype slot = SlotOf(index);
    if (slot < 0)
        return nullptr;
    auto mark = std::make_unique<TArrayFields>(*m_selectedFields);
    mark->SetSetName(u"temp"_s);
    mark->SetKind(kindOther);
    for (int i = 0; i < mark->Count() && i < m_marks[slot].size(); ++i)
        mark->Item(i)->SetValue(m_marks[slot][i]);
    return mark;
}

} // namespace Digest
