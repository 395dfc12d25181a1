#pragma once

#include "tds/Logins.h"

#include <QString>
#include <functional>

namespace Digest::Tds {

/// What every connection of one server shares.
struct TServerConfig {
    QString DataDir;    ///< the folder of the embedded databases
    TLoginTable Logins; ///< never empty once the server runs
    QString ServerName = QStringLiteral("digest");
    /// Where connections report faults and stops (the program's log); never given a password.
    std::function<void(const QString&)> Log;
};

} // namespace Digest::Tds
