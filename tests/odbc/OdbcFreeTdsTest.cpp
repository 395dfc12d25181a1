// The FreeTDS driver when the server cannot be reached: what the user reads.
#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "data/Driver.h"
#include "support/QtPrinters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Digest;

namespace {

// A local port nothing listens on: one the system just handed out and took back.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 1;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST(OdbcFreeTds, ClosedPortGivesTheDriversMessageWithoutThePassword) {
    const QString password = QStringLiteral("Pa;ss}w0rd-секрет");
    const TConnectionString connection(
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=Sales;"
                       "User ID=sa;Password=\"%2\";Connect Timeout=5")
            .arg(ClosedPort())
            .arg(password));
    try {
        OpenOdbcSession(connection);
        FAIL() << "connected to a closed port";
    } catch (const EDataError& error) {
        const QString text = error.Message();
        std::printf("The user reads: %s\n", qPrintable(text));
        EXPECT_TRUE(text.contains(QStringLiteral("Unable to connect"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Pa;ss"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("секрет"))) << text.toStdString();
        // The driver manager's vendor chain is not for users.
        EXPECT_FALSE(text.contains(QStringLiteral("[unixODBC]"))) << text.toStdString();
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(password));
    }
}
