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
        const QString name =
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

QString TCommonSelector::KeyText(const TArrayFields& keys) {
    // Length-prefixed so that no value can run into the next one.
    QString text;
    for (const auto& field : keys) {
        text += QString::number(field->Value().size());
        text += u':';
        text += field->Value();
    }
    return text;
}

int TCommonSelector::IndexOfKeys(const TArrayFields& keys) const {
    const auto found = m_index.constFind(KeyText(keys));
    if (found == m_index.constEnd())
        return -1;
    return static_cast<int>(std::distance(m_marks.begin(), m_marks.find(found.value())));
}

bool TCommonSelector::Contains(const TArrayFields& keys) const {
    return m_index.contains(KeyText(keys));
}

bool TCommonSelector::IsCurrentSelected() {
    if (m_index.isEmpty() || !m_query)
        return false;
    for (const auto& key : *m_selectedFields) {
        const TField* field = m_query->FindField(key->Name());
        if (!field)
            return false;
        key->SetValue(field->AsString());
    }
    return Contains(*m_selectedFields);
}

void TCommonSelector::SelectCurrent() {
    if (!ReadKeys(*m_selectedFields))
        return;
    const QString key = KeyText(*m_selectedFields);
    if (m_index.contains(key))
        return;
    auto mark = std::make_unique<TArrayFields>(*m_selectedFields);
    mark->SetSetName(u"temp"_s);
    mark->SetKind(kindOther);
    const quint64 sequence = m_nextSequence++;
    m_marks.emplace(sequence, std::move(mark));
    m_index.insert(key, sequence);
    RefreshControls();
}

void TCommonSelector::UnSelectCurrent() {
    if (!ReadKeys(*m_selectedFields))
        return;
    const auto found = m_index.find(KeyText(*m_selectedFields));
    if (found == m_index.end())
        return;
    m_marks.erase(found.value());
    m_index.erase(found);
    RefreshControls();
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

QString TCommonSelector::GetCondition() const {
    QString text;
    for (const auto& [sequence, mark] : m_marks) {
        if (!text.isEmpty())
            text += u" or "_s;
        text += u'(' + BuildKeyCondition(*mark, u" = "_s) + u')';
    }
    return text;
}

const QStringList& TCommonSelector::GetConditionList() {
    m_conditionList.clear();
    for (const auto& [sequence, mark] : m_marks)
        m_conditionList.append(BuildKeyCondition(*mark, u" = "_s));
    return m_conditionList;
}

void TCommonSelector::RemoveAt(int index) {
    if (index < 0 || index >= Count())
        return;
    auto it = std::next(m_marks.begin(), index);
    m_index.remove(KeyText(*it->second));
    m_marks.erase(it);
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
}

std::vector<const TArrayFields*> TCommonSelector::Items() const {
    std::vector<const TArrayFields*> items;
    items.reserve(m_marks.size());
    for (const auto& [sequence, mark] : m_marks)
        items.push_back(mark.get());
    return items;
}

} // namespace Digest
