#pragma once

#include "data/ConnectionString.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace Digest {

class TDriverSession;
class TQuery;

/// A connection opened from an ADO-style connection string. The string picks the driver:
/// "Data Source=(embedded)" is the embedded server, SQLOLEDB…/MSOLEDBSQL… providers reach SQL
/// Server through ODBC, MSDASQL… names an ODBC data source. Error texts never carry the password.
class TConnection : public QObject {
    Q_OBJECT

public:
    /// A closed connection without a connection string.
    explicit TConnection(QObject* parent = nullptr);
    ~TConnection() override;

    /// Parses and keeps Text; an open connection is closed first.
    /// \throws EDataError for a malformed string (the previous one is kept)
    void SetConnectionString(const QString& text);
    /// The text SetConnectionString took, password included.
    QString ConnectionString() const { return m_text; }
    /// The connection string without any password, for messages and diagnostics.
    QString DisplayConnectionString() const;
    /// The parsed keys of the connection string.
    const TConnectionString& ParsedConnectionString() const { return m_parsed; }

    /// Opens a session of the driver the string selects; nothing happens when already open.
    /// \throws EDataError (unknown provider, empty data source, the driver's own errors)
    void Open();
    /// Closes the session; queries reading on it stop. Nothing happens when closed.
    void Close();
    /// Whether a session is open.
    bool Connected() const { return m_session != nullptr; }

    /// The open session for a new statement; opens the connection first when needed. A query
    /// still reading its rows on the connection reads the rest first, so a driver never has two
    /// statements running and no query is left with half a result. \throws EDataError
    TDriverSession& Session();

    /// The query reading rows on the connection in the background (not owned), nullptr when none.
    /// Closing the connection stops that read.
    void SetReader(TQuery* query);
    /// The query SetReader named, nullptr when none.
    TQuery* Reader() const;
    /// The database the session works in (empty while closed).
    QString DatabaseName() const;

    /// Runs a batch that returns no rows we keep; the rows affected, -1 when none was reported.
    /// \throws EDataError with the server's message
    qint64 Execute(const QString& sql);

    /// Text with the connection's password replaced, for messages built from driver texts.
    QString Scrub(const QString& text) const { return m_parsed.Scrub(text); }

signals:
    /// After Open opened a session.
    void AfterConnect();
    /// After Close closed the session.
    void AfterDisconnect();

private:
    QString m_text;
    TConnectionString m_parsed;
    std::unique_ptr<TDriverSession> m_session;
    QPointer<TQuery> m_reader;
};

} // namespace Digest
