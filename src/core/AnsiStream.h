#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace Digest {

/// Text in the Windows-1251 code page, the byte form of stored field sets and settings records.
/// Characters the code page lacks become "?".
QByteArray ToWindows1251(QStringView text);
/// Text of Windows-1251 bytes.
QString FromWindows1251(QByteArrayView bytes);

/// Writes a string record: 32-bit little-endian length, then the Windows-1251 bytes.
/// \throws EDigestError when the device refuses the bytes
void WriteStreamString(QIODevice& stream, QStringView text);
/// Reads a string record. \throws EDigestError when the stream ends early or the length is bad
QString ReadStreamString(QIODevice& stream);
/// Reads a string record holding a signed decimal integer.
/// \throws EDigestError when the stream ends early or the text is not an integer
qint32 ReadStreamInt(QIODevice& stream);
/// Reads a string record holding an unsigned decimal integer. \throws EDigestError
quint32 ReadStreamUInt(QIODevice& stream);

/// Remembers a random-access stream's position and returns to it unless Commit() was called,
/// so that a failed read leaves the stream where the caller had it.
class TStreamRewind {
public:
    /// Remembers Stream's position; unless Commit is called, the destructor goes back to it.
    explicit TStreamRewind(QIODevice& stream);
    TStreamRewind(const TStreamRewind&) = delete;
    TStreamRewind& operator=(const TStreamRewind&) = delete;
    ~TStreamRewind();

    /// Keeps the stream where the read left it.
    void Commit() { m_committed = true; }

private:
    QIODevice& m_stream;
    qint64 m_position = -1;
    bool m_committed = false;
};

} // namespace Digest
