#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>
#include <vector>

namespace Digest {

class TDBGridColumns;
class TQuery;

/// The rows of a query as a table whose columns are a grid's column collection. Views ask it for
/// the cells on screen only: the row count is the query's buffer size, read once per reset, and a
/// cell is read straight from the buffer, so a million rows cost no more to show than a thousand.
///
/// The model resets when the query's rows are replaced and grows when rows read in the background
/// arrive; while the query's controls are disabled the query stays silent, and cells read outside
/// its current rows are empty.
class TQueryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    /// Columns belong to the caller and must outlive the model.
    explicit TQueryModel(TDBGridColumns& columns, QObject* parent = nullptr);
    ~TQueryModel() override;

    /// The query shown (not owned; may be nullptr).
    void SetQuery(TQuery* query);
    /// The query shown, nullptr when none.
    TQuery* Query() const;

    /// Rows of the query's current result read so far.
    int rowCount(const QModelIndex& parent = {}) const override;
    /// The grid's columns.
    int columnCount(const QModelIndex& parent = {}) const override;
    /// A cell's value, read without moving the query's cursor.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// The columns' titles across; nothing down.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    /// Cells are selectable, not editable: changes go through the digest's dialogs.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The index among the query's fields of the field that Column shows; -1 when none.
    int FieldIndex(int column) const;
    /// A cell's display text: the value's text, a marker such as "(MEMO)" for long data, empty
    /// for NULL and outside the rows.
    QString CellText(qsizetype row, int column) const;
    /// Numbers are right-aligned, everything else left-aligned.
    Qt::Alignment CellAlignment(int column) const;

    /// What a header shows for a column; by default its caption.
    void SetTitleText(std::function<QString(int)> text);
    /// Tells the views that header texts changed.
    void TitlesChanged();

private:
    void QueryDataChanged();
    void QueryRowsArrived();
    void ColumnsChanged();
    void ColumnChanged(int index);
    void MapFields();

    TDBGridColumns& m_columns;
    QPointer<TQuery> m_query;
    int m_rowCount = 0;
    int m_columnCount = 0;
    std::vector<int> m_fieldIndex;
    std::function<QString(int)> m_titleText;
    bool m_resetting = false;
};

} // namespace Digest
