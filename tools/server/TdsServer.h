#pragma once

#include "tds/ServerConfig.h"

#include <atomic>
#include <list>
#include <memory>
#include <thread>

namespace Digest {

class TSocketChannel;
namespace Tds {
class TTdsConnection;
}

/// The listening socket on 127.0.0.1 and one thread per client, until SIGTERM or SIGINT.
class TTdsServer {
public:
    explicit TTdsServer(Tds::TServerConfig config);
    ~TTdsServer();
    TTdsServer(const TTdsServer&) = delete;
    TTdsServer& operator=(const TTdsServer&) = delete;

    /// Binds 127.0.0.1:Port (0: a free port) and returns the port. \throws std::runtime_error
    int Listen(int port);
    /// Serves until a stop signal; then stops every connection (their open transactions are
    /// rolled back as their sessions close) and returns.
    void Run();

private:
    struct TClient;
    void Accept();
    void Reap(bool all);
    void Log(const QString& message) const;

    Tds::TServerConfig m_config;
    int m_listen = -1;
    std::list<std::unique_ptr<TClient>> m_clients;
};

} // namespace Digest
