/*
 * Reads the eight-byte TDS packet header, gathers a request's packets into one message, and splits
 * a payload into packets to send. Parse checks the big-endian length against its bounds before the
 * caller reads that many bytes. Add is called once per packet until it returns true; Take then
 * hands over the joined data and clears the started flag, so the next Add opens a new message that
 * takes its type from that packet.
 */
#include "tds/Packet.h"

#include "tds/TdsError.h"

#include <algorithm>
#include <utility>

namespace Digest::Tds {

TPacketHeader TPacketHeader::Parse(const char* bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes);
    TPacketHeader header;
    header.Type = b[0];
    header.Status = b[1];
    // Length and SPID are big-endian: bytes 0x00 0x10 give 16. Byte 7 is not read.
    header.Length = quint16((b[2] << 8) | b[3]);
    header.Spid = quint16((b[4] << 8) | b[5]);
    header.PacketId = b[6];
    // A length below 8 would leave a negative number of data bytes to read.
    if (header.Length < HeaderSize)
        throw ETdsError(
            QStringLiteral("packet length %1 is shorter than its header").arg(header.Length));
    if (header.Length > MaxPacketSize)
        throw ETdsError(
            QStringLiteral("packet length %1 is over %2").arg(header.Length).arg(MaxPacketSize));
    return header;
}

bool TMessageAssembler::Add(const TPacketHeader& header, const QByteArray& data) {
    if (!m_started) {
        m_type = header.Type;
        m_started = true;
        // The ignore flag is cleared only when a message starts, so the ignore bit on any one
        // packet marks the whole message.
        m_ignored = false;
    } else if (header.Type != m_type) {
        throw ETdsError(QStringLiteral("packet of type %1 inside a message of type %2")
                            .arg(header.Type)
                            .arg(m_type));
    }
    // The limit is checked before appending, so m_data never grows past MaxMessageSize. A throw
    // leaves the assembler started, with its earlier data kept.
    if (m_data.size() + data.size() > MaxMessageSize)
        throw ETdsError(QStringLiteral("request longer than %1 bytes").arg(MaxMessageSize));
    m_data.append(data);
    if (header.Status & StatusIgnore)
        m_ignored = true;
    return (header.Status & StatusEndOfMessage) != 0;
}

QByteArray TMessageAssembler::Take() {
    // The type and the ignore flag stay readable after Take, until the next Add starts a message.
    m_started = false;
    return std::exchange(m_data, {});
}

QByteArray Packetize(TPacketType type, const QByteArray& payload, int packetSize, quint16 spid) {
    // The packet size is clamped before the header is taken off: 4096 leaves 4088 data bytes per
    // packet, and 100 becomes 512, leaving 504.
    const int room = std::clamp(packetSize, MinPacketSize, MaxPacketSize) - HeaderSize;
    QByteArray out;
    out.reserve(payload.size() + (payload.size() / room + 1) * HeaderSize);
    qsizetype offset = 0;
    quint8 packetId = 1;
    // Because this is a do-while, an empty payload still yields one header-only packet marked
    // end-of-message. For 10000 bytes at size 4096, the packets carry 4088, 4088 and 1824 bytes,
    // with ids 1, 2 and 3.
    do {
        const qsizetype chunk = std::min<qsizetype>(room, payload.size() - offset);
        const bool last = offset + chunk >= payload.size();
        const quint16 length = quint16(chunk + HeaderSize);
        const char header[HeaderSize] = {char(type),        char(last ? StatusEndOfMessage : 0),
                                         char(length >> 8), char(length & 0xFF),
                                         char(spid >> 8),   char(spid & 0xFF),
                                         char(packetId++),  0};
        out.append(header, HeaderSize);
        out.append(payload.constData() + offset, chunk);
        offset += chunk;
    } while (offset < payload.size());
    return out;
}

} // namespace Digest::Tds
