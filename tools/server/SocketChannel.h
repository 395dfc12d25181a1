#pragma once

#include "tds/Channel.h"

#include <atomic>

namespace Digest {

/// A connected TCP socket as the protocol's byte stream. The socket is closed with the object.
class TSocketChannel : public Tds::TChannel {
public:
    explicit TSocketChannel(int socket);
    ~TSocketChannel() override;
    TSocketChannel(const TSocketChannel&) = delete;
    TSocketChannel& operator=(const TSocketChannel&) = delete;

    bool ReadExactly(char* data, qsizetype size) override;
    bool Write(const QByteArray& bytes) override;
    bool Readable() override;
    void SetReadTimeout(int milliseconds) override { m_timeoutMs = milliseconds; }
    /// From another thread: ends the stream, so reads and writes fail at once.
    void Shutdown();

private:
    int m_socket;
    std::atomic<int> m_timeoutMs = -1;
};

} // namespace Digest
