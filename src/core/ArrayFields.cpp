/*
 * Implements an ordered set of field descriptors that the set owns, with names matched
 * case-insensitively. Add and AddField both go through Store, which replaces a same-named
 * descriptor in place or appends a new one. Copies are deep: Add stores a copy of the caller's
 * descriptor, and Assign and the copy constructor clone every descriptor. LoadFromStream reads
 * into a separate vector under a TStreamRewind, so a failed read leaves both the set and the
 * stream position as they were.
 */
#include "core/ArrayFields.h"

#include "core/AnsiStream.h"
#include "core/DigestError.h"

#include <algorithm>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// Case-insensitive, so "Code" and "CODE" name the same field everywhere in the set.
bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TArrayFields::TArrayFields(const QString& setName, quint8 kind)
    : m_setName(setName)
    , m_kind(kind) {}

// Name and kind are copied here; Assign then clones each descriptor, since Assign itself leaves
// name and kind alone.
TArrayFields::TArrayFields(const TArrayFields& other)
    : m_setName(other.m_setName)
    , m_kind(other.m_kind) {
    Assign(other);
}

TArrayFields::~TArrayFields() = default;

// Linear scan; with duplicate names (possible after LoadFromStream) the first match wins.
int TArrayFields::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i) {
        if (SameName(m_items[static_cast<size_t>(i)]->Name(), name))
            return i;
    }
    return -1;
}

TFieldInfo* TArrayFields::FieldByName(const QString& name) const {
    const int index = IndexOf(name);
    return index < 0 ? nullptr : Item(index);
}

TFieldInfo* TArrayFields::Add(const TFieldInfo* field) {
    if (!field)
        throw EDigestError(u"Попытка добавления в набор "_s + m_setName + u" пустого поля"_s);
    return Store(std::make_unique<TFieldInfo>(*field));
}

TFieldInfo* TArrayFields::AddField(const QString& name, const QString& displayName, ftSL fieldType,
                                   bool visible, qint32 size, bool necessary, TProcMode procMode,
                                   TFieldProc procInput, TFieldProc procOutput,
                                   const QString& listValues, const QString& value,
                                   const QString& displayValue, quint32 param,
                                   TCheckProc procCheck) {
    return Store(std::make_unique<TFieldInfo>(name, displayName, fieldType, visible, size,
                                              necessary, procMode, procInput, procOutput,
                                              listValues, value, displayValue, param, procCheck));
}

// The raw pointer is taken before the move, because the unique_ptr is empty afterwards. Replacing
// destroys the old descriptor, so pointers to it obtained earlier from FieldByName or Item dangle.
TFieldInfo* TArrayFields::Store(std::unique_ptr<TFieldInfo> field) {
    TFieldInfo* stored = field.get();
    const int index = IndexOf(field->Name());
    if (index >= 0)
        m_items[static_cast<size_t>(index)] = std::move(field);
    else
        m_items.push_back(std::move(field));
    return stored;
}

// The whole copy is built before m_items is replaced, so an exception while cloning leaves the old
// fields in place.
void TArrayFields::Assign(const TArrayFields& source) {
    if (&source == this)
        return;
    TSetFields copy;
    copy.reserve(source.m_items.size());
    for (const auto& field : source.m_items)
        copy.push_back(std::make_unique<TFieldInfo>(*field));
    m_items = std::move(copy);
}

// Order and count stay as they are; fields that only Source has are ignored.
void TArrayFields::UpdateFrom(const TArrayFields& source) {
    for (auto& field : m_items) {
        if (const TFieldInfo* from = source.FieldByName(field->Name()))
            field->Assign(*from);
    }
}

// Order matters: the same fields in a different order compare unequal.
bool TArrayFields::IsEqual(const TArrayFields& other) const {
    if (other.m_items.size() != m_items.size())
        return false;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->IsEqual(*other.m_items[i]))
            return false;
    }
    return true;
}

bool TArrayFields::Delete(const QString& name) {
    return DeleteAt(IndexOf(name));
}

// Delete passes -1 for an absent name, which ends here as false.
bool TArrayFields::DeleteAt(int index) {
    if (index < 0 || index >= Count())
        return false;
    m_items.erase(m_items.begin() + index);
    return true;
}

void TArrayFields::RemoveTypes(TSLTypeMask mask) {
    std::erase_if(m_items, [mask](const auto& field) { return InMask(field->FieldType(), mask); });
}

// The type test uses Source's field, not this set's: a field here is removed by name when Source's
// same-named field has a type in Mask, whatever its own type.
void TArrayFields::RemoveByTypes(const TArrayFields& source, TSLTypeMask mask) {
    for (const auto& field : source.m_items) {
        if (InMask(field->FieldType(), mask))
            Delete(field->Name());
    }
}

// An empty Owner accepts any owner, so the first field with that short name in set order is
// returned.
TFieldInfo* TArrayFields::FindField(const QString& name, const QString& owner) const {
    const QString shortName = ExtractShortName(name);
    for (const auto& field : m_items) {
        if (!SameName(field->GetShortName(), shortName))
            continue;
        if (owner.isEmpty() || SameName(field->GetOwnerName(), owner))
            return field.get();
    }
    return nullptr;
}

int TArrayFields::LastEmptyIndex() const {
    for (int i = Count() - 1; i >= 0; --i) {
        if (Item(i)->IsEmptyValue())
            return i;
    }
    return -1;
}

// Example: A B C D, moving A to 2 rotates [A,B,C] into B C A D; moving D to 1 rotates [B,C,D] into
// A D B C. When the index equals NewIndex the second rotate is a no-op.
bool TArrayFields::MoveField(const QString& name, int newIndex) {
    const int index = IndexOf(name);
    if (index < 0 || newIndex < 0 || newIndex >= Count())
        return false;
    const auto from = m_items.begin() + index;
    const auto to = m_items.begin() + newIndex;
    if (index < newIndex)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    return true;
}

void TArrayFields::Clear() {
    m_items.clear();
}

QString TArrayFields::GetInfoText() const {
    QString text;
    for (int i = 0; i < Count(); ++i) {
        text += u"--------"_s + m_setName + u": Field["_s + QString::number(i) +
                u"]--------------------\r\n"_s + Item(i)->GetInfoText();
    }
    return text;
}

void TArrayFields::SaveToStream(QIODevice& stream) const {
    // The count is written as a decimal string record, the form ReadStreamInt parses back.
    WriteStreamString(stream, QString::number(Count()));
    for (const auto& field : m_items)
        field->SaveToStream(stream);
}

// A non-integer count throws in ReadStreamInt and a negative one here. Any failing record throws
// before the local vector reaches the caller, so nothing partial escapes.
TSetFields TArrayFields::ReadItems(QIODevice& stream) {
    const qint32 count = ReadStreamInt(stream);
    if (count < 0)
        throw EDigestError(u"Stream read error"_s);
    // No reserve(count): a damaged count must fail on the missing records, not on allocation.
    TSetFields items;
    for (qint32 i = 0; i < count; ++i) {
        TFieldInfo scratch;
        scratch.LoadFromStream(stream);
        items.push_back(std::make_unique<TFieldInfo>(scratch));
    }
    return items;
}

// m_items is assigned only after ReadItems returns; if it throws, Commit is skipped and the rewind
// restores the stream position.
void TArrayFields::LoadFromStream(QIODevice& stream) {
    TStreamRewind rewind(stream);
    m_items = ReadItems(stream);
    rewind.Commit();
}

} // namespace Digest
