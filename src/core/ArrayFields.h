#pragma once

#include "core/FieldInfo.h"

#include <memory>
#include <vector>

class QIODevice;

namespace Digest {

/// The descriptors of a field set, in order.
using TSetFields = std::vector<std::unique_ptr<TFieldInfo>>;

/// An ordered, named set of field descriptors that owns them. Names are unique within a set
/// (compared case-insensitively): adding a field of an existing name replaces that field in place.
class TArrayFields {
public:
    /// An empty set named SetName, of the kind Kind.
    explicit TArrayFields(const QString& setName = {}, quint8 kind = kindOther);
    /// A deep copy, set name and kind included.
    TArrayFields(const TArrayFields& other);
    TArrayFields& operator=(const TArrayFields&) = delete;
    ~TArrayFields();

    /// The descriptors, in order; the set owns them.
    const TSetFields& Items() const { return m_items; }
    /// The field at Index (0-based, within 0..Count-1).
    TFieldInfo* Item(int index) const { return m_items[static_cast<size_t>(index)].get(); }
    /// Iteration over the descriptors, in order.
    ///@{
    TSetFields::const_iterator begin() const { return m_items.begin(); }
    TSetFields::const_iterator end() const { return m_items.end(); }
    ///@}

    /// The set's own name, used in messages and dumps.
    const QString& SetName() const { return m_setName; }
    /// Sets SetName.
    void SetSetName(const QString& setName) { m_setName = setName; }
    /// Which of a digest's sets this is (TSetKind), kindOther for any other set.
    quint8 Kind() const { return m_kind; }
    /// Sets Kind.
    void SetKind(quint8 kind) { m_kind = kind; }

    /// Number of fields.
    int Count() const { return static_cast<int>(m_items.size()); }
    /// Index of the field named Name, -1 if absent.
    int IndexOf(const QString& name) const;
    /// Whether a field is named Name (case-insensitive).
    bool Exists(const QString& name) const { return IndexOf(name) >= 0; }
    /// The field named Name, nullptr if absent; the set keeps ownership.
    TFieldInfo* FieldByName(const QString& name) const;

    /// Stores a copy of Field, in place of a field of the same name or at the end.
    /// \returns the stored copy \throws EDigestError when Field is null
    TFieldInfo* Add(const TFieldInfo* field);
    /// Stores a copy of Field, as Add(const TFieldInfo*) does.
    TFieldInfo* Add(const TFieldInfo& field) { return Add(&field); }
    /// Builds a descriptor from the arguments and stores it as Add does.
    TFieldInfo* AddField(const QString& name, const QString& displayName, ftSL fieldType,
                         bool visible, qint32 size, bool necessary, TProcMode procMode,
                         TFieldProc procInput, TFieldProc procOutput, const QString& listValues,
                         const QString& value, const QString& displayValue, quint32 param,
                         TCheckProc procCheck);

    /// Replaces the fields with copies of Source's, in Source's order (name and kind stay).
    void Assign(const TArrayFields& source);
    /// Assigns every own field that Source also has from Source's field; adds and drops nothing.
    void UpdateFrom(const TArrayFields& source);
    /// Same number of fields, each equal to the other's at the same index.
    bool IsEqual(const TArrayFields& other) const;

    /// Removes the named field; false if absent.
    bool Delete(const QString& name);
    /// Removes the field at Index, closing the gap; false for an index outside the set.
    bool DeleteAt(int index);
    /// Removes every field whose type is in Mask.
    void RemoveTypes(TSLTypeMask mask);
    /// Removes the fields named like Source's fields whose type is in Mask.
    void RemoveByTypes(const TArrayFields& source, TSLTypeMask mask);
    /// First field whose short name is Name's short name; when Owner is given, its owner part
    /// must also be Owner. nullptr if none.
    TFieldInfo* FindField(const QString& name, const QString& owner) const;
    /// Index of the last field with an empty value, -1 if none.
    int LastEmptyIndex() const;
    /// Moves the named field to NewIndex, the others keeping their order; false and no change
    /// when the name is absent or NewIndex is outside the set.
    bool MoveField(const QString& name, int newIndex);
    /// Removes every field.
    void Clear();

    /// Diagnostic dump of every field; empty for an empty set.
    QString GetInfoText() const;
    /// Writes the field count, then each field. \throws EDigestError
    void SaveToStream(QIODevice& stream) const;
    /// Replaces the fields with those read: without procedures and masks. A failed read leaves
    /// the set as it was. \throws EDigestError
    void LoadFromStream(QIODevice& stream);

private:
    /// Stores an owned descriptor in place of a same-named one or at the end.
    TFieldInfo* Store(std::unique_ptr<TFieldInfo> field);
    /// Reads a count and that many fields.
    static TSetFields ReadItems(QIODevice& stream);

    TSetFields m_items;
    QString m_setName;
    quint8 m_kind = kindOther;

    friend class TSLFields;
};

} // namespace Digest
