#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace Digest {

class TDBGridColumns;

/// Whether a grid's columns follow the fields of its data (csDefault: rebuilt from the fields on
/// every open) or were laid out by the application (csCustomized).
enum TDBGridColumnsState { csDefault, csCustomized };

/// One column of a data grid: the field it shows, its header caption, width and visibility.
/// Caption and width remember whether they were set, so a column file stores only what differs
/// from the defaults.
class TColumn {
public:
    /// A column of Collection without a field (made by TDBGridColumns::Add).
    explicit TColumn(TDBGridColumns& collection);
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    /// The collection the column belongs to.
    TDBGridColumns& Collection() const { return m_collection; }
    /// Position in the collection, from 0.
    int Index() const;
    /// Moves the column to Index (clamped to the collection).
    void SetIndex(int index);

    /// The field the column shows.
    ///@{
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    ///@}
    /// The column's own name: its field name, "TColumn" for a column without one.
    QString DisplayName() const;

    /// The caption set, else the default caption (the field name).
    QString TitleCaption() const;
    /// Setting the text the caption already has changes nothing and notifies nobody.
    void SetTitleCaption(const QString& caption);
    /// The caption without one set: the field name.
    QString DefaultTitleCaption() const { return m_fieldName; }
    /// The caption was set and differs from the default.
    bool IsTitleCaptionStored() const;

    /// Pixels; the width set, else the default width.
    int Width() const;
    /// Sets the width in pixels.
    void SetWidth(int width);
    /// From the field's display width and the fonts when the collection belongs to a grid, else 64.
    int DefaultWidth() const;
    /// The width was set and differs from the default.
    bool IsWidthStored() const;

    /// Whether the column is shown.
    ///@{
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    ///@}

    /// Forgets the caption and width set, so both follow their defaults again.
    void RestoreDefaults();
    /// Copies field name, caption and width (as set or not) and visibility.
    void Assign(const TColumn& source);

private:
    void Changed();

    TDBGridColumns& m_collection;
    QString m_fieldName;
    QString m_caption;
    bool m_captionAssigned = false;
    int m_width = 0;
    bool m_widthAssigned = false;
    bool m_visible = true;
};

/// The ordered columns of a data grid. Changes are announced by signals; BeginUpdate/EndUpdate
/// gather many changes into one announcement.
class TDBGridColumns : public QObject {
    Q_OBJECT

public:
    /// An empty collection in the state csDefault.
    explicit TDBGridColumns(QObject* parent = nullptr);
    ~TDBGridColumns() override;

    /// Number of columns.
    int Count() const { return static_cast<int>(m_items.size()); }
    /// The column at Index (within 0..Count-1).
    ///@{
    TColumn& Items(int index) const { return *m_items[size_t(index)]; }
    TColumn& operator[](int index) const { return Items(index); }
    ///@}
    /// Position of Column, -1 when it is not one of these.
    int IndexOf(const TColumn* column) const;

    /// A new column at the end; the collection becomes customized.
    TColumn& Add();
    /// Removes the column at Index.
    void Delete(int index);
    /// Removes every column.
    void Clear();
    /// Moves the column at From to position To (clamped); nothing when they are equal.
    void Move(int from, int to);
    /// Replaces every column by copies of Source's; the collection becomes customized.
    void Assign(const TDBGridColumns& source);

    /// Whether the columns were made by the grid (csDefault) or set by a program or the user.
    TDBGridColumnsState State() const { return m_state; }
    /// Setting csDefault drops the columns; the grid builds them from the fields of its data.
    void SetState(TDBGridColumnsState state);
    /// Makes one default column per field name (the state stays csDefault); nothing when the
    /// columns already show exactly these fields.
    void RebuildDefault(const QStringList& fieldNames);

    /// Between these, changes are announced once, at the last EndUpdate.
    ///@{
    void BeginUpdate();
    void EndUpdate();
    ///@}

    /// The width a column has when none was set; 64 when unset (a collection of no grid).
    void SetDefaultWidthSource(std::function<int(const TColumn&)> source);

signals:
    /// Columns were added, deleted or reordered.
    void ColumnsChanged();
    /// The field name, caption, width or visibility of the column at Index changed.
    void ColumnChanged(int index);

private:
    friend class TColumn;
    void StructureChanged();
    void ColumnPropertyChanged(const TColumn& column);
    int DefaultWidthOf(const TColumn& column) const;

    std::vector<std::unique_ptr<TColumn>> m_items;
    TDBGridColumnsState m_state = csDefault;
    std::function<int(const TColumn&)> m_defaultWidth;
    int m_updateCount = 0;
    bool m_structurePending = false;
    std::vector<const TColumn*> m_changedPending;
};

} // namespace Digest
