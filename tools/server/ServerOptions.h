#pragma once

#include "tds/Logins.h"

#include <QString>
#include <QStringList>

namespace Digest {

/// The command line of digest-server.
struct TServerOptions {
    int Port = 1433;
    QString DataDir;
    Tds::TLoginTable Logins;
    bool ShowHelp = false;

    /// \throws std::invalid_argument with the message to show
    static TServerOptions Parse(const QStringList& arguments);
    static QString Usage();
};

} // namespace Digest
