#pragma once

#include "data/Driver.h"

#include <memory>

namespace Digest {

class TOdbcConnection;
struct TOdbcConnectInfo;

/// A session of the ODBC driver: one connection through the unixODBC driver manager.
class TOdbcSession : public TDriverSession {
public:
    /// Connects. \throws EDataError with the driver's message, never with the password
    explicit TOdbcSession(const TOdbcConnectInfo& info);
    ~TOdbcSession() override;

    std::unique_ptr<TDriverCursor> Execute(const QString& sql,
                                           const std::vector<QVariant>& params) override;
    QString DatabaseName() const override;
    QStringList TakeMessages() override;

    /// The FreeTDS driver as the driver manager knows it: its registered name, or the library's
    /// path when it is not registered.
    static QString FreeTdsDriver();

private:
    std::shared_ptr<TOdbcConnection> m_connection;
};

} // namespace Digest
