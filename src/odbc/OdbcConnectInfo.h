#pragma once

#include <QString>
#include <QStringList>

namespace Digest {

class TConnectionString;

/// What an ADO-style connection string asks of the ODBC driver manager: the ODBC connection
/// string, the login timeout and the secrets that must never reach a message.
struct TOdbcConnectInfo {
    /// The connection string for SQLDriverConnect.
    QString Text;
    /// Seconds to wait for the login ("Connect Timeout", 15 by default; 0 waits forever).
    int ConnectTimeout = 15;
    /// The database named by the string, for messages (may be empty).
    QString Database;
    /// Every password the string carries, in each form it may be echoed in.
    QStringList Secrets;

    /// Maps an ADO string: SQLOLEDB, MSOLEDBSQL and SQLNCLI providers go to the FreeTDS driver
    /// named FreeTdsDriver (a name registered with the driver manager or a library path);
    /// MSDASQL (or no provider) uses "Extended Properties" as the ODBC string, else the DSN named
    /// by "Data Source". \throws EDataError for a string that selects no ODBC driver.
    static TOdbcConnectInfo FromAdo(const TConnectionString& ado,
                                    const QString& freeTdsDriver = QStringLiteral("FreeTDS"));

    /// Text with every secret replaced, for messages built from driver texts.
    QString Scrub(const QString& text) const;

    /// An ODBC attribute value, wrapped in braces when it could be read as more than one value.
    static QString QuoteValue(const QString& value);
};

} // namespace Digest
