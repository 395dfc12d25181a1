#include "SocketChannel.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Digest {

TSocketChannel::TSocketChannel(int socket)
    : m_socket(socket) {}

TSocketChannel::~TSocketChannel() {
    ::close(m_socket);
}

bool TSocketChannel::ReadExactly(char* data, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
        pollfd fd{m_socket, POLLIN, 0};
        const int ready = ::poll(&fd, 1, m_timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false; // a fault, or silence past the limit
        const ssize_t n = ::recv(m_socket, data + done, size_t(size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool TSocketChannel::Write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(m_socket, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool TSocketChannel::Readable() {
    pollfd fd{m_socket, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
}

void TSocketChannel::Shutdown() {
    ::shutdown(m_socket, SHUT_RDWR);
}

} // namespace Digest
