#include "TdsServer.h"

#include "SocketChannel.h"
#include "tds/TdsConnection.h"

#include <QDateTime>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace Digest {

namespace {

constexpr int MaxClients = 256; // more at once are turned away, so a flood cannot exhaust threads
constexpr int ReapIntervalMs = 1000;

int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void InstallSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

std::mutex g_logMutex;

} // namespace

struct TTdsServer::TClient {
    std::unique_ptr<TSocketChannel> Channel;
    std::unique_ptr<Tds::TTdsConnection> Connection;
    std::thread Thread;
    std::atomic<bool> Done = false;
};

TTdsServer::TTdsServer(Tds::TServerConfig config)
    : m_config(std::move(config)) {
    m_config.Log = [this](const QString& message) { Log(message); };
}

TTdsServer::~TTdsServer() {
    Reap(true);
    if (m_listen >= 0)
        ::close(m_listen);
}

void TTdsServer::Log(const QString& message) const {
    const std::lock_guard lock(g_logMutex);
    std::fprintf(stderr, "%s digest-server: %s\n",
                 qPrintable(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)),
                 message.toLocal8Bit().constData());
    std::fflush(stderr);
}

int TTdsServer::Listen(int port) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        throw std::runtime_error("cannot create a socket");
    const int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // this machine only
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error(QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                                     .arg(port)
                                     .arg(QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    if (::listen(m_listen, 64) != 0)
        throw std::runtime_error("cannot listen");
    socklen_t length = sizeof(address);
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    InstallSignals();
    return ntohs(address.sin_port);
}

void TTdsServer::Run() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, ReapIntervalMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & POLLIN)
            Accept();
        Reap(false);
    }
    Log(QStringLiteral("stopping"));
    ::close(m_listen);
    m_listen = -1;
    Reap(true);
    Log(QStringLiteral("stopped"));
}

void TTdsServer::Accept() {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const int socket =
        ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (socket < 0)
        return;
    char host[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof(host));
    const QString name =
        QStringLiteral("%1:%2").arg(QLatin1StringView(host)).arg(ntohs(peer.sin_port));
    if (m_clients.size() >= size_t(MaxClients)) {
        Log(name + QStringLiteral(": turned away, %1 clients already connected").arg(MaxClients));
        ::close(socket);
        return;
    }
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    auto client = std::make_unique<TClient>();
    client->Channel = std::make_unique<TSocketChannel>(socket);
    client->Connection = std::make_unique<Tds::TTdsConnection>(*client->Channel, m_config, name);
    TClient* raw = client.get();
    client->Thread = std::thread([raw] {
        raw->Connection->Run();
        raw->Done = true;
    });
    m_clients.push_back(std::move(client));
}

void TTdsServer::Reap(bool all) {
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        TClient& client = **it;
        if (all && !client.Done) {
            client.Connection->Stop();
            client.Channel->Shutdown();
        }
        if (all || client.Done) {
            client.Thread.join();
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace Digest
