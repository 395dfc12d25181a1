#include "data/DataSource.h"

#include "data/Query.h"

#include <algorithm>
#include <exception>

namespace Digest {

TDataSource::TDataSource(QObject* parent)
    : QObject(parent) {}

TDataSource::~TDataSource() {
    if (m_dataSet)
        m_dataSet->DetachDataSource(this);
    for (const auto& detail : m_details)
        if (detail && detail->m_masterSource == this)
            detail->m_masterSource = nullptr;
}

TQuery* TDataSource::DataSet() const {
    return m_dataSet;
}

void TDataSource::SetDataSet(TQuery* dataSet) {
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->DetachDataSource(this);
    m_dataSet = dataSet;
    if (dataSet)
        dataSet->AttachDataSource(this);
    emit DataSetChanged();
}

// Each detail reopens for the master's new row; a failure is passed on after all had their turn.
void TDataSource::RecordChanged() {
    std::exception_ptr failure;
    const std::vector<QPointer<TQuery>> details = m_details;
    for (const auto& detail : details) {
        if (!detail || detail->m_masterSource != this)
            continue;
        try {
            detail->MasterRecordChanged();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TDataSource::AddDetail(TQuery* detail) {
    std::erase_if(m_details, [](const QPointer<TQuery>& d) { return d.isNull(); });
    if (std::find(m_details.begin(), m_details.end(), detail) == m_details.end())
        m_details.emplace_back(detail);
}

void TDataSource::RemoveDetail(TQuery* detail) {
    std::erase_if(m_details,
                  [detail](const QPointer<TQuery>& d) { return d.isNull() || d == detail; });
}

} // namespace Digest
