#pragma once

#include "data/DataError.h"
#include "data/Driver.h"
#include "data/RecordBuffer.h"
#include "odbc/OdbcHandle.h"
#include "odbc/OdbcTypes.h"

#include <deque>
#include <memory>
#include <optional>

namespace Digest {

class TOdbcConnection;
class TOdbcParameters;

/// The results of one statement handle, read in order. Rows go straight from bound column arrays
/// into the record buffer; long values are read piecewise.
class TOdbcCursor : public TDriverCursor {
public:
    /// Takes the executed Statement; Parameters (may be null) hold its bound values.
    TOdbcCursor(std::shared_ptr<TOdbcConnection> connection, TOdbcHandle statement,
                std::unique_ptr<TOdbcParameters> parameters);
    TOdbcCursor(const TOdbcCursor&) = delete;
    TOdbcCursor& operator=(const TOdbcCursor&) = delete;
    ~TOdbcCursor() override;

    bool HasColumns() const override;
    std::vector<TColumnInfo> Columns() const override;
    void FetchAll(TRecordBuffer& into) override;
    bool Fetch(TRecordBuffer& into, qsizetype maxRows) override;
    qint64 RowsAffected() const override;
    bool NextResult() override;

    /// Reads every result still pending into memory and frees the statement, so that the
    /// connection can run another one. The cursor then serves the results from memory.
    void Detach();

private:
    struct TResult {
        std::vector<TOdbcColumnDescription> Descriptions;
        std::vector<TColumnInfo> Columns;
        qint64 RowsAffected = -1;
        std::unique_ptr<TRecordBuffer> Rows;  // read ahead by Detach
        std::optional<EDataError> FetchError; // reading the rows ahead failed
        std::optional<EDataError> Error;      // the failure that ended the batch here
    };
    struct TBinding;

    void DescribeResult();
    /// Reads rows into Into, stopping after the block that makes MaxRows (when given); true
    /// when it stopped so, as rows may remain.
    bool FetchFromStatement(TRecordBuffer& into, qsizetype maxRows = -1);
    void ReadByGetData(TRecordBuffer& into, int column);
    void RecoverTruncated(TRecordBuffer& into, int column, SQLULEN rowInArray, bool blockCursor);
    void ResetBindings();
    void ReleaseStatement();
    [[noreturn]] void ThrowStatementError(const QString& what);
    /// The error SQLMoreResults reported; Fatal when no further result can follow (the
    /// driver's or the connection's failure rather than a statement's).
    EDataError MoreResultsError(bool& fatal);
    /// Keeps the server's informational messages the last call on the statement left.
    void CollectStatementMessages();

    std::shared_ptr<TOdbcConnection> m_connection;
    TOdbcHandle m_statement;
    std::unique_ptr<TOdbcParameters> m_parameters;
    TResult m_current;
    bool m_fetched = false;
    bool m_done = false;
    // A later statement's error met while reading the current rows (FreeTDS reports it from
    // the block fetch that ends them); NextResult gives it before moving on.
    std::optional<EDataError> m_deferred;
    std::deque<TResult> m_pending; // results read ahead by Detach, after the current one
    std::vector<char> m_chunk;     // scratch for piecewise reads
};

} // namespace Digest
