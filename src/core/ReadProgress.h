#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <memory>

namespace Digest {

class TProgressWindow;
class TQuery;

/// The progress window of a wait for the rest of a query's result: an operation that needs the
/// whole result reads it first, and when that takes long the user sees the rows arrive and may
/// interrupt, which leaves the rows read so far (a partial result that says so).
class TReadProgress : public QObject {
    Q_OBJECT

public:
    /// Busy is set while the window serves events, so that the digest refuses other commands
    /// meanwhile. Query and Busy must outlive this object.
    TReadProgress(TQuery& query, bool& busy);
    ~TReadProgress() override;

    /// How long a wait runs before the window shows, in milliseconds (300 unless set).
    static void SetShowDelay(int ms);
    /// The delay SetShowDelay gave, in milliseconds.
    static int ShowDelay();

private:
    void Waiting(int rows);
    void Finished();

    TQuery& m_query;
    bool& m_busy;
    QElapsedTimer m_clock;
    std::unique_ptr<TProgressWindow> m_window;
};

/// The caption of the progress window while rows are being read.
QString ReadProgressCaption();

} // namespace Digest
