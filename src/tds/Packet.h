#pragma once

#include <QByteArray>
#include <cstdint>

namespace Digest::Tds {

/// Message types of the packet header.
enum class TPacketType : quint8 {
    SqlBatch = 0x01,
    Rpc = 0x03,
    TabularResult = 0x04,
    Attention = 0x06,
    BulkLoad = 0x07,
    TransactionManager = 0x0E,
    Login7 = 0x10,
    Sspi = 0x11,
    PreLogin = 0x12,
};

constexpr quint8 StatusEndOfMessage = 0x01;
constexpr quint8 StatusIgnore = 0x02;
constexpr int HeaderSize = 8;
constexpr int MinPacketSize = 512;
constexpr int MaxPacketSize = 32767;
constexpr int DefaultPacketSize = 4096;
/// The largest request taken, all its packets together; a longer one is refused as a fault.
constexpr qsizetype MaxMessageSize = 64 * 1024 * 1024;

/// The eight bytes before each packet's data.
struct TPacketHeader {
    quint8 Type = 0;
    quint8 Status = 0;
    quint16 Length = 0; ///< header included
    quint16 Spid = 0;
    quint8 PacketId = 0;

    /// The header in Bytes (eight of them). \throws ETdsError for a length below the header or
    /// above the largest packet
    static TPacketHeader Parse(const char* bytes);
};

/// Gathers the packets of one request until the one marked end-of-message.
class TMessageAssembler {
public:
    /// Adds a packet's data; true when the message is complete. \throws ETdsError for a packet
    /// whose type differs from the message's first, or a message past MaxMessageSize
    bool Add(const TPacketHeader& header, const QByteArray& data);
    TPacketType Type() const { return TPacketType(m_type); }
    /// The message's data, the packets' data joined; the assembler is then empty again.
    QByteArray Take();
    /// True when the client marked the message to be ignored (a request it gave up sending).
    bool Ignored() const { return m_ignored; }
    bool Empty() const { return !m_started; }

private:
    QByteArray m_data;
    quint8 m_type = 0;
    bool m_started = false;
    bool m_ignored = false;
};

/// Payload as packets of at most PacketSize bytes each (header included), the last marked
/// end-of-message.
QByteArray Packetize(TPacketType type, const QByteArray& payload, int packetSize, quint16 spid = 0);

} // namespace Digest::Tds
