/*
 * Frames the token bytes buffered for one reply as TDS result packets and writes them to the
 * channel. SendFull sends only whole packets' worth and holds back the last packet's worth for
 * End. End sends what remains, flagged end-of-message, and restarts packet numbering for the next
 * reply. Send frames a prefix of the buffer, drops it from the buffer, and throws EClientGone when
 * the write fails.
 */
#include "tds/ReplyStream.h"

#include "tds/Channel.h"

namespace Digest::Tds {

void TReplyStream::SendFull() {
    const qsizetype room = m_packetSize - HeaderSize;
    // Example: at size 4096 each packet holds 4088 bytes, so a 10000-byte buffer sends 8176 and
    // keeps 1824. A buffer of exactly 8176 sends only 4088, keeping one full packet for End to
    // mark.
    qsizetype whole = (m_buffer.size() / room) * room;
    if (whole == m_buffer.size())
        whole -= room; // the last packet is sent by End(), marked
    if (whole > 0)
        Send(whole, false);
}

void TReplyStream::End() {
    SendFull();
    // With an empty buffer, End still sends one header-only packet marked end-of-message.
    Send(m_buffer.size(), true);
    m_packetId = 1;
}

void TReplyStream::Send(qsizetype bytes, bool last) {
    const qsizetype room = m_packetSize - HeaderSize;
    QByteArray packets;
    packets.reserve(bytes + (bytes / room + 1) * HeaderSize);
    qsizetype offset = 0;
    do {
        const qsizetype chunk = std::min(room, bytes - offset);
        const bool eom = last && offset + chunk >= bytes;
        const quint16 length = quint16(chunk + HeaderSize);
        const char header[HeaderSize] = {char(TPacketType::TabularResult),
                                         char(eom ? StatusEndOfMessage : 0),
                                         char(length >> 8),
                                         char(length & 0xFF),
                                         0,
                                         0,
                                         char(m_packetId++),
                                         0};
        packets.append(header, HeaderSize);
        packets.append(m_buffer.constData() + offset, chunk);
        offset += chunk;
    } while (offset < bytes);
    // The bytes leave the buffer whether or not the write that follows succeeds.
    m_buffer.remove(0, bytes);
    if (!m_channel.Write(packets))
        throw EClientGone();
}

} // namespace Digest::Tds
