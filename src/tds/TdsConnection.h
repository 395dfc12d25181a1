#pragma once

#include "tds/Login.h"
#include "tds/Packet.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

namespace Digest::Tds {

class TChannel;
class TSessionBridge;
struct TServerConfig;

/// One client from its PRELOGIN to its going: the login, then each request answered in turn.
class TTdsConnection {
public:
    /// Peer names the client in the log ("127.0.0.1:50312").
    TTdsConnection(TChannel& channel, const TServerConfig& config, QString peer);
    ~TTdsConnection();
    TTdsConnection(const TTdsConnection&) = delete;
    TTdsConnection& operator=(const TTdsConnection&) = delete;

    /// Serves the client until it leaves, sends what breaks the protocol, or Stop() is called.
    /// Faults are logged, never thrown.
    void Run();
    /// From another thread: interrupts the running statement; the program then closes the
    /// socket so that Run() returns.
    void Stop();
    /// True once the client logged in.
    bool LoggedIn() const { return m_loggedIn; }

private:
    /// Reads one whole message; false when the client has gone. \throws ETdsError
    bool ReadMessage(TPacketType* type, QByteArray* data, bool* ignored);
    /// PRELOGIN and LOGIN7; true when the login was accepted.
    bool Login();
    void Serve();
    /// Looks, without waiting, for an attention sent while a request runs.
    bool PollAttention();
    void Log(const QString& message) const;

    TChannel& m_channel;
    const TServerConfig& m_config;
    QString m_peer;
    std::unique_ptr<TSessionBridge> m_bridge;
    quint32 m_version = Tds74;
    int m_packetSize = DefaultPacketSize;
    bool m_gone = false;
    bool m_attention = false;
    std::atomic<bool> m_loggedIn = false;
    std::atomic<bool> m_stopping = false;
};

} // namespace Digest::Tds
