#pragma once

#include <QByteArray>

namespace Digest::Tds {

/// The byte stream of one client, given by the program that owns the socket.
class TChannel {
public:
    virtual ~TChannel() = default;
    /// Reads exactly Size bytes into Data, waiting for them; false when the client has gone
    /// (or stopped sending for longer than the program allows).
    virtual bool ReadExactly(char* data, qsizetype size) = 0;
    /// Sends Bytes whole; false when the client has gone.
    virtual bool Write(const QByteArray& bytes) = 0;
    /// True when bytes (or the end of the stream) wait to be read, without waiting.
    virtual bool Readable() = 0;
    /// How long a read may wait before the client counts as gone; -1 without limit.
    virtual void SetReadTimeout(int milliseconds) = 0;
};

} // namespace Digest::Tds
