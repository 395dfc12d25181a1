#pragma once

#include "tds/Packet.h"
#include "tds/Tokens.h"

#include <QByteArray>
#include <QString>

namespace Digest::Tds {

class TChannel;

/// Exception: the client went away while a reply was being sent.
struct EClientGone {};

/// The reply to one request: tokens are appended to Out() and sent as packets of the session's
/// size as they fill; End() sends the rest marked end-of-message. Packets leave only when full,
/// so a reply cut short by an attention still ends on a whole token.
class TReplyStream {
public:
    TReplyStream(TChannel& channel, int packetSize)
        : m_channel(channel)
        , m_packetSize(packetSize) {}

    QByteArray& Out() { return m_buffer; }
    void SetPacketSize(int packetSize) { m_packetSize = packetSize; }
    /// Sends the full packets buffered. \throws EClientGone
    void SendFull();
    /// Sends the rest as the message's last packet. \throws EClientGone
    void End();

private:
    void Send(qsizetype bytes, bool last);

    TChannel& m_channel;
    int m_packetSize;
    QByteArray m_buffer;
    quint8 m_packetId = 1;
};

} // namespace Digest::Tds
