#pragma once

#include "data/ConnectionString.h"

#include <QObject>
#include <QString>
#include <memory>

namespace Digest {

class TDriverSession;

/// A connection opened from an ADO-style connection string. The string picks the driver:
/// "Data Source=(embedded)" is the embedded server, SQLOLEDB…/MSOLEDBSQL… providers reach SQL
/// Server through ODBC, MSDASQL… names an ODBC data source. Error texts never carry the password.
class TConnection : public QObject {
    Q_OBJECT

public:
    explicit TConnection(QObject* parent = nullptr);
    ~TConnection() override;

    /// Parses and keeps Text; an open connection is closed first.
    /// \throws EDataError for a malformed string (the previous one is kept)
    void SetConnectionString(const QString& text);
    QString ConnectionString() const { return m_text; }
    /// The connection string without any password, for messages and diagnostics.
    QString DisplayConnectionString() const;
    const TConnectionString& ParsedConnectionString() const { return m_parsed; }

    /// Opens a session of the driver the string selects; nothing happens when already open.
    /// \throws EDataError (unknown provider, empty data source, the driver's own errors)
    void Open();
    void Close();
    bool Connected() const { return m_session != nullptr; }

    /// The open session; opens the connection first when needed. \throws EDataError
    TDriverSession& Session();
    /// The database the session works in (empty while closed).
    QString DatabaseName() const;

    /// Runs a batch that returns no rows we keep; the rows affected, -1 when none was reported.
    /// \throws EDataError with the server's message
    qint64 Execute(const QString& sql);

    /// Text with the connection's password replaced, for messages built from driver texts.
    QString Scrub(const QString& text) const { return m_parsed.Scrub(text); }

signals:
    void AfterConnect();
    void AfterDisconnect();

private:
    QString m_text;
    TConnectionString m_parsed;
    std::unique_ptr<TDriverSession> m_session;
};

} // namespace Digest
