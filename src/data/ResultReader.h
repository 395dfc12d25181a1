#pragma once

#include "data/DataError.h"
#include "data/RecordBuffer.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Digest {

class TDriverCursor;

/// A later result of a batch, kept for NextRecordset: its rows, or the error met at that point.
struct TLaterResult {
    TRecordBuffer Rows;
    std::optional<EDataError> Error;
};

/// Runs a batch past its current row set: with KeepResults the later row sets (and an error of a
/// later statement) go to Later, without they are run and dropped, as a server finishes a batch
/// whether or not the client reads on.
void FinishBatch(TDriverCursor& cursor, bool keepResults,
                 std::deque<std::unique_ptr<TLaterResult>>& later);

/// Reads the rest of a row set on a worker thread that owns the cursor, then finishes the batch.
///
/// The worker fills its own buffer and hands over finished blocks of rows; the thread that made
/// the reader takes them into its copy of the buffer, which shares the stored values. So the
/// copy only ever holds whole rows, and neither thread waits on the other while rows arrive.
class TResultReader {
public:
    /// Rows holds the row set's first rows, read from Cursor; the worker reads on into it.
    /// Blocks waiting to be taken are announced by Notify, called on Owner's thread (not after
    /// Owner is gone); it may find nothing left to take, and may destroy the reader.
    TResultReader(std::unique_ptr<TDriverCursor> cursor, TRecordBuffer rows, QObject& owner,
                  std::function<void()> notify);
    TResultReader(const TResultReader&) = delete;
    TResultReader& operator=(const TResultReader&) = delete;
    /// Cancels the read and waits for the worker.
    ~TResultReader();

    /// The copy of the rows for the reading thread, holding the first rows; taken once.
    TRecordBuffer TakeCopy();
    /// Moves the blocks finished so far into Copy, first waiting up to WaitMs for one when none
    /// is there. True once the worker is done and every block is taken.
    bool Take(TRecordBuffer& copy, int waitMs = 0);
    /// Stops the read before its next block and waits for the worker, which still runs the rest
    /// of the batch and drops its results. The blocks finished before stay to be taken.
    void Cancel();

    // Once Take returned true:
    /// The read reached the end of the row set.
    bool Complete() const { return m_complete; }
    /// The failure that ended the read early.
    const std::optional<EDataError>& Error() const { return m_error; }
    /// The batch's later results, for a complete read.
    std::deque<std::unique_ptr<TLaterResult>> TakeLater() { return std::move(m_later); }

    /// For tests: workers read only the blocks Allow lets through, so a test sees a read in a
    /// known state. Off (unlimited) unless held.
    static void Hold();
    static void Allow(int blocks);
    static void Unhold();

private:
    void Run();
    /// Hands the rows filled since the last time to the copy.
    void Publish();
    bool WaitForPermit();
    void Notify();

    QObject& m_owner;
    std::function<void()> m_notify;
    std::unique_ptr<TDriverCursor> m_cursor; // the worker's while it runs
    TRecordBuffer m_rows;                    // filled by the worker
    TRecordBuffer m_copy;                    // until TakeCopy
    qsizetype m_published = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TRecordBuffer::TNewRows> m_blocks; // finished, not yet taken
    bool m_done = false;                          // the worker ended
    bool m_notified = false;                      // a notice is on its way, nothing taken since
    std::atomic<bool> m_cancel{false};

    // Written by the worker before it ends.
    bool m_complete = false;
    std::optional<EDataError> m_error;
    std::deque<std::unique_ptr<TLaterResult>> m_later;

    std::thread m_thread;
};

} // namespace Digest
