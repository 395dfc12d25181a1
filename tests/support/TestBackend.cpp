#include "TestBackend.h"

#include "TdsServerProcess.h"
#include "data/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>
#include <stdexcept>

namespace Digest::Testing {

namespace {

std::unique_ptr<TTdsServerProcess>& Server() {
    static std::unique_ptr<TTdsServerProcess> server;
    return server;
}

// One server for the whole program: a start costs more than most tests. It stops with the
// application object, while Qt can still wait for it.
TTdsServerProcess& StartedServer() {
    auto& server = Server();
    if (!server) {
        server = std::make_unique<TTdsServerProcess>();
        if (!server->Start()) {
            const QString error = server->Error();
            server.reset();
            throw std::runtime_error("digest-server did not start: " + error.toStdString());
        }
        qAddPostRoutine([] { Server().reset(); });
    }
    return *server;
}

QString EmbeddedString(const QString& path, const QString& catalog) {
    return QStringLiteral("Data Source=(embedded);AttachDbFilename=%1;Initial Catalog=%2")
        .arg(path, catalog);
}

} // namespace

bool OnOdbcBackend() {
    return qEnvironmentVariable("DIGEST_TEST_BACKEND").compare(u"odbc", Qt::CaseInsensitive) == 0;
}

QString TestDatabase(const QString& folder, const QString& name, const QString& file) {
    if (!OnOdbcBackend())
        return EmbeddedString(
            QDir(folder).filePath(file.isEmpty() ? name + QStringLiteral(".db") : file), name);

    TTdsServerProcess& server = StartedServer();
    static int made = 0;
    const QString catalog = QStringLiteral("%1_%2").arg(name).arg(++made);
    // The server opens the catalogs it finds in its folder: the file is made here, empty.
    const QString path = QDir(server.DataDir()).filePath(catalog + QStringLiteral(".sqlite"));
    if (QFileInfo::exists(path))
        throw std::runtime_error("test database exists already: " + path.toStdString());
    TConnection maker;
    maker.SetConnectionString(EmbeddedString(path, catalog));
    maker.Execute(QStringLiteral("select 1"));
    return QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=%2;"
                          "User ID=%3;Password=%4;Connect Timeout=10")
        .arg(server.Port())
        .arg(catalog, server.Login(), server.Password());
}

} // namespace Digest::Testing
