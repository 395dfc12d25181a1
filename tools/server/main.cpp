// digest-server: the embedded databases reachable by SQL Server clients over TDS, on this
// machine only.
#include "ServerOptions.h"
#include "TdsServer.h"

#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Digest::TServerOptions options;
    try {
        options = Digest::TServerOptions::Parse(app.arguments().mid(1));
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    if (options.ShowHelp) {
        std::fputs(qPrintable(Digest::TServerOptions::Usage()), stdout);
        return 0;
    }
    Digest::Tds::TServerConfig config;
    config.DataDir = options.DataDir;
    config.Logins = options.Logins;
    Digest::TTdsServer server(std::move(config));
    int port = 0;
    try {
        port = server.Listen(options.Port);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "digest-server: %s\n", error.what());
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    server.Run();
    return 0;
}
