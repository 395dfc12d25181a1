#pragma once

#include "SqlCmdOptions.h"

#include <QTextStream>
#include <memory>

namespace Digest {

class TConnection;
class TDriverCursor;

/// Runs batches on one connection and prints their results the way sqlcmd prints them.
class TSqlCmdShell {
public:
    /// Out receives results, messages and errors.
    TSqlCmdShell(const TSqlCmdOptions& options, QTextStream& out);
    ~TSqlCmdShell();
    TSqlCmdShell(const TSqlCmdShell&) = delete;
    TSqlCmdShell& operator=(const TSqlCmdShell&) = delete;

    /// Opens the connection; false (with the error printed) when it fails.
    bool Connect();
    /// Runs the -Q batch or the -i files, or reads batches from In; the process's exit code.
    int Run(QTextStream& in, bool interactive);
    /// Runs one batch and prints its results; false when the server reported an error.
    bool RunBatch(const QString& batch);

private:
    int RunScript(const QString& script);
    int RunInteractive(QTextStream& in, bool interactive);
    void PrintResult(TDriverCursor& cursor);
    QString Cell(const class TRecordBuffer& rows, qsizetype row, int column) const;

    TSqlCmdOptions m_options;
    QTextStream& m_out;
    std::unique_ptr<TConnection> m_connection;
    bool m_failed = false;
};

} // namespace Digest
