/*
 * Keeps the ordered columns of a data grid and announces their changes through Qt signals. Each
 * TColumn holds a reference to its collection and reports every effective change through Changed,
 * which the collection turns into ColumnChanged(index); additions, deletions and moves emit
 * ColumnsChanged. BeginUpdate/EndUpdate nest by a counter: while it is above zero, notices are
 * queued, and the outermost EndUpdate emits one ColumnsChanged if the structure changed, else one
 * ColumnChanged per distinct changed column. Caption and width pair a value with an "assigned"
 * flag, so unset ones follow the defaults (field name, width source or 64).
 */
#include "browser/GridColumns.h"

#include <algorithm>

namespace Digest {

namespace {

// The platform's width of a column that belongs to no grid.
constexpr int DetachedColumnWidth = 64;

} // namespace

TColumn::TColumn(TDBGridColumns& collection)
    : m_collection(collection) {}

int TColumn::Index() const {
    // Linear search by address; a column no longer in the collection gives -1.
    return m_collection.IndexOf(this);
}

void TColumn::SetIndex(int index) {
    // Move clamps the target, so an index past the end places the column last.
    m_collection.Move(Index(), index);
}

void TColumn::SetFieldName(const QString& name) {
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    Changed();
}

QString TColumn::DisplayName() const {
    return m_fieldName.isEmpty() ? QStringLiteral("TColumn") : m_fieldName;
}

QString TColumn::TitleCaption() const {
    return m_captionAssigned ? m_caption : DefaultTitleCaption();
}

void TColumn::SetTitleCaption(const QString& caption) {
    // Compares with the effective caption, which may be the default: setting a caption equal to
    // the field name marks it assigned but sends no notice, and IsTitleCaptionStored stays false.
    const bool same = caption == TitleCaption();
    m_caption = caption;
    m_captionAssigned = true;
    // A header repaints when its caption changes; an unchanged caption must not start another
    // paint, or a paint that sets captions would never end.
    if (!same)
        Changed();
}

bool TColumn::IsTitleCaptionStored() const {
    return m_captionAssigned && m_caption != DefaultTitleCaption();
}

int TColumn::Width() const {
    return m_widthAssigned ? m_width : DefaultWidth();
}

void TColumn::SetWidth(int width) {
    // Same rule as the caption: an equal effective width is recorded as assigned but not
    // announced.
    const bool same = width == Width();
    m_width = width;
    m_widthAssigned = true;
    if (!same)
        Changed();
}

int TColumn::DefaultWidth() const {
    // The collection asks its width source, or returns 64 when none is set.
    return m_collection.DefaultWidthOf(*this);
}

bool TColumn::IsWidthStored() const {
    return m_widthAssigned && m_width != DefaultWidth();
}

void TColumn::SetVisible(bool visible) {
    if (visible == m_visible)
        return;
    m_visible = visible;
    Changed();
}

void TColumn::RestoreDefaults() {
    // Effective values are captured before the flags are cleared, so a notice goes out only if
    // what is shown changes; e.g. an assigned width of 100 with a default of 100 sends nothing.
    const QString caption = TitleCaption();
    const int width = Width();
    m_captionAssigned = false;
    m_caption.clear();
    m_widthAssigned = false;
    m_width = 0;
    if (caption != TitleCaption() || width != Width())
        Changed();
}

void TColumn::Assign(const TColumn& source) {
    // Raw values and flags are copied, so an unset width stays unset and follows this collection's
    // default source; a notice is always sent.
    m_fieldName = source.m_fieldName;
    m_caption = source.m_caption;
    m_captionAssigned = source.m_captionAssigned;
    m_width = source.m_width;
    m_widthAssigned = source.m_widthAssigned;
    m_visible = source.m_visible;
    Changed();
}

void TColumn::Changed() {
    m_collection.ColumnPropertyChanged(*this);
}

TDBGridColumns::TDBGridColumns(QObject* parent)
    : QObject(parent) {}

TDBGridColumns::~TDBGridColumns() = default;

int TDBGridColumns::IndexOf(const TColumn* column) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == column)
            return static_cast<int>(i);
    return -1;
}

TColumn& TDBGridColumns::Add() {
    m_state = csCustomized;
    // Columns live behind unique_ptr so their addresses survive moves, keeping the pointers in
    // m_changedPending and IndexOf lookups valid.
    m_items.push_back(std::make_unique<TColumn>(*this));
    StructureChanged();
    return *m_items.back();
}

void TDBGridColumns::Delete(int index) {
    // Out-of-range indexes are ignored without a signal.
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    StructureChanged();
}

void TDBGridColumns::Clear() {
    if (m_items.empty())
        return;
    m_items.clear();
    StructureChanged();
}

void TDBGridColumns::Move(int from, int to) {
    if (from < 0 || from >= Count())
        return;
    // E.g. with 3 columns, Move(0, 10) clamps to 2 and the column goes last: [A,B,C] becomes
    // [B,C,A].
    to = std::clamp(to, 0, Count() - 1);
    if (from == to)
        return;
    std::unique_ptr<TColumn> column = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(column));
    StructureChanged();
}

void TDBGridColumns::Assign(const TDBGridColumns& source) {
    // Self-assignment would clear the source before copying it.
    if (&source == this)
        return;
    // The bracket folds the per-column notices from TColumn::Assign into a single ColumnsChanged.
    BeginUpdate();
    m_items.clear();
    for (const auto& item : source.m_items) {
        // Copies are bound to this collection, not to the source's.
        m_items.push_back(std::make_unique<TColumn>(*this));
        m_items.back()->Assign(*item);
    }
    m_state = csCustomized;
    StructureChanged();
    EndUpdate();
}

void TDBGridColumns::SetState(TDBGridColumnsState state) {
    if (state == m_state)
        return;
    m_state = state;
    // Switching to csDefault drops every column; switching to csCustomized keeps them.
    if (state == csDefault)
        Clear();
}

void TDBGridColumns::RebuildDefault(const QStringList& fieldNames) {
    // A customized layout is never rebuilt from fields.
    if (m_state != csDefault)
        return;
    // Names are compared in order, so the same fields in another order count as different.
    bool same = Count() == fieldNames.size();
    for (int i = 0; same && i < Count(); ++i)
        same = Items(i).FieldName() == fieldNames[i];
    if (same)
        return;
    BeginUpdate();
    m_items.clear();
    for (const QString& name : fieldNames) {
        m_items.push_back(std::make_unique<TColumn>(*this));
        m_items.back()->SetFieldName(name);
    }
    StructureChanged();
    EndUpdate();
}

void TDBGridColumns::BeginUpdate() {
    ++m_updateCount;
}

void TDBGridColumns::EndUpdate() {
    // An EndUpdate at zero is ignored; in nested brackets only the outermost flushes.
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    const bool structure = m_structurePending;
    std::vector<const TColumn*> changed;
    // The queues are emptied before any signal, so a handler that changes columns starts from
    // fresh queues.
    changed.swap(m_changedPending);
    m_structurePending = false;
    // A structural change supersedes per-column notices, since listeners rebuild everything
    // anyway.
    if (structure) {
        emit ColumnsChanged();
        return;
    }
    for (const TColumn* column : changed) {
        const int index = IndexOf(column);
        if (index >= 0)
            emit ColumnChanged(index);
    }
}

void TDBGridColumns::SetDefaultWidthSource(std::function<int(const TColumn&)> source) {
    m_defaultWidth = std::move(source);
}

void TDBGridColumns::StructureChanged() {
    if (m_updateCount > 0) {
        m_structurePending = true;
        return;
    }
    emit ColumnsChanged();
}

void TDBGridColumns::ColumnPropertyChanged(const TColumn& column) {
    if (m_updateCount > 0) {
        // Each column is queued once, in the order of its first change.
        if (std::find(m_changedPending.begin(), m_changedPending.end(), &column) ==
            m_changedPending.end())
            m_changedPending.push_back(&column);
        return;
    }
    const int index = IndexOf(&column);
    if (index >= 0)
        emit ColumnChanged(index);
}

int TDBGridColumns::DefaultWidthOf(const TColumn& column) const {
    return m_defaultWidth ? m_defaultWidth(column) : DetachedColumnWidth;
}

} // namespace Digest
