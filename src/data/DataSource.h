#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

namespace Digest {

class TQuery;

/// Links a query to its viewers and to detail queries: a detail query whose master source is
/// this reopens with the master's current values when the master's current row changes.
class TDataSource : public QObject {
    Q_OBJECT

public:
    /// A source serving no query.
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    /// The query this source serves (not owned; may be nullptr).
    void SetDataSet(TQuery* dataSet);
    /// The query served, nullptr when none.
    TQuery* DataSet() const;

signals:
    /// After SetDataSet gave another query.
    void DataSetChanged();

private:
    friend class TQuery;
    // Called by the data set when its current record is another one.
    void RecordChanged();
    void AddDetail(TQuery* detail);
    void RemoveDetail(TQuery* detail);

    QPointer<TQuery> m_dataSet;
    std::vector<QPointer<TQuery>> m_details;
};

} // namespace Digest
