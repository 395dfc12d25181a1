#include "data/ResultReader.h"

#include "data/Driver.h"

#include <QMetaObject>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

namespace Digest {

namespace {

// Rows per call into the driver: a cancel waits at most for one such block.
constexpr qsizetype BlockRows = 2048;

// The test hold: -1 lets every block through, else the number of blocks still allowed.
std::mutex g_holdMutex;
std::condition_variable g_holdChanged;
int g_allowed = -1;

} // namespace

void FinishBatch(TDriverCursor& cursor, bool keepResults,
                 std::deque<std::unique_ptr<TLaterResult>>& later) {
    try {
        while (cursor.NextResult()) {
            if (!cursor.HasColumns() || !keepResults)
                continue;
            auto result = std::make_unique<TLaterResult>();
            result->Rows = TRecordBuffer(cursor.Columns());
            cursor.FetchAll(result->Rows);
            result->Rows.Squeeze();
            later.push_back(std::move(result));
        }
    } catch (const EDataError& e) {
        if (keepResults) {
            auto failure = std::make_unique<TLaterResult>();
            failure->Error = e;
            later.push_back(std::move(failure));
        }
    }
}

TResultReader::TResultReader(std::unique_ptr<TDriverCursor> cursor, TRecordBuffer rows,
                             QObject& owner, std::function<void()> notify)
    : m_owner(owner)
    , m_notify(std::move(notify))
    , m_cursor(std::move(cursor))
    , m_rows(std::move(rows)) {
    m_copy = m_rows.ReaderCopy();
    m_published = m_rows.RowCount();
    m_copy.TakeRows(m_rows.NewRows(0));
    m_thread = std::thread([this] { Run(); });
}

TResultReader::~TResultReader() {
    Cancel();
}

TRecordBuffer TResultReader::TakeCopy() {
    return std::move(m_copy);
}

void TResultReader::Run() {
    // The window's thread comes first when the machine is busy: rows may arrive a little later,
    // but the window never waits for them.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    bool more = true;
    bool failed = false;
    try {
        while (more && WaitForPermit()) {
            more = m_cursor->Fetch(m_rows, BlockRows);
            Publish();
        }
    } catch (const EDataError& e) {
        // The rows of the block that failed are not handed over: the last may be half filled.
        m_error = e;
        failed = true;
    }
    m_complete = !more && !failed;
    FinishBatch(*m_cursor, m_complete && !m_cancel, m_later);
    // The cursor goes before anyone else may use the connection.
    m_cursor.reset();
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
    Notify();
}

void TResultReader::Publish() {
    if (m_rows.RowCount() == m_published)
        return;
    TRecordBuffer::TNewRows rows = m_rows.NewRows(m_published);
    m_published = m_rows.RowCount();
    {
        const std::lock_guard lock(m_mutex);
        m_blocks.push_back(std::move(rows));
    }
    m_changed.notify_all();
    Notify();
}

// Tells the owner's thread once until it takes what is there. The notice goes to the owner, not
// to the reader, which its handler may destroy.
void TResultReader::Notify() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_notified)
            return;
        m_notified = true;
    }
    QMetaObject::invokeMethod(&m_owner, m_notify, Qt::QueuedConnection);
}

bool TResultReader::WaitForPermit() {
    std::unique_lock lock(g_holdMutex);
    g_holdChanged.wait(lock, [this] { return g_allowed != 0 || m_cancel; });
    if (m_cancel)
        return false;
    if (g_allowed > 0)
        --g_allowed;
    return true;
}

bool TResultReader::Take(TRecordBuffer& copy, int waitMs) {
    std::deque<TRecordBuffer::TNewRows> blocks;
    bool done = false;
    {
        std::unique_lock lock(m_mutex);
        if (waitMs > 0 && m_blocks.empty() && !m_done)
            m_changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                               [this] { return !m_blocks.empty() || m_done; });
        blocks.swap(m_blocks);
        done = m_done;
        m_notified = false;
    }
    for (TRecordBuffer::TNewRows& rows : blocks)
        copy.TakeRows(std::move(rows));
    if (done && m_thread.joinable())
        m_thread.join();
    return done;
}

void TResultReader::Cancel() {
    {
        // Under the hold's lock, so a worker held there cannot miss it.
        const std::lock_guard lock(g_holdMutex);
        m_cancel = true;
    }
    g_holdChanged.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TResultReader::Hold() {
    {
        const std::lock_guard lock(g_holdMutex);
        g_allowed = 0;
    }
    g_holdChanged.notify_all();
}

void TResultReader::Allow(int blocks) {
    {
        const std::lock_guard lock(g_holdMutex);
        g_allowed = std::max(g_allowed, 0) + blocks;
    }
    g_holdChanged.notify_all();
}

void TResultReader::Unhold() {
    {
        const std::lock_guard lock(g_holdMutex);
        g_allowed = -1;
    }
    g_holdChanged.notify_all();
}

} // namespace Digest
