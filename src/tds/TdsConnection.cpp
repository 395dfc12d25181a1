/*
 * Runs one client connection from start to finish. Run calls Login, which reads an optional
 * PRELOGIN and then LOGIN7, checks the version, the security mode, the credentials and any
 * attached file, opens the catalog through the session bridge and writes the login reply. Serve
 * then reads each request message, hands it to the bridge by packet type, and ends each reply.
 * PollAttention is the bridge's attention callback and reads ahead on the channel while a request
 * runs. m_attention, m_gone and m_stopping are shared between it, Serve and Stop, and Run catches
 * and logs every fault.
 */
#include "tds/TdsConnection.h"

#include "data/DataError.h"
#include "tds/Channel.h"
#include "tds/ReplyStream.h"
#include "tds/Requests.h"
#include "tds/ServerConfig.h"
#include "tds/SessionBridge.h"
#include "tds/TdsError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace Digest::Tds {

namespace {

// Only logged: the login goes on unencrypted even when the client asks for encryption.
constexpr quint8 EncryptRequired = 0x03;
constexpr int LoginFailedClass = 14;
// Set when the first message is read, and replaced with -1 only after a login succeeds.
constexpr int LoginTimeoutMs = 30000; // a client that does not log in by then is dropped

// Callers change Number, Class or Text for other refusals, starting from 18456 at class 14.
TServerMessage LoginFailed(const QString& user) {
    TServerMessage message;
    message.Number = 18456;
    message.Class = LoginFailedClass;
    message.Text = QStringLiteral("Login failed for user '%1'.").arg(user);
    return message;
}

} // namespace

TTdsConnection::TTdsConnection(TChannel& channel, const TServerConfig& config, QString peer)
    : m_channel(channel)
    , m_config(config)
    , m_peer(std::move(peer))
    , m_bridge(std::make_unique<TSessionBridge>(config, [this] { return PollAttention(); })) {}

TTdsConnection::~TTdsConnection() = default;

void TTdsConnection::Log(const QString& message) const {
    if (m_config.Log)
        m_config.Log(m_peer + QStringLiteral(": ") + message);
}

// m_stopping is set before Interrupt, so any poll from the interrupted statement reports a stop at
// once, and Serve returns at its next check.
void TTdsConnection::Stop() {
    m_stopping = true;
    m_bridge->Interrupt();
}

// A fresh assembler on each call means no partial message carries over. A packet whose Length
// equals HeaderSize has an empty payload, and no second read is made for it.
bool TTdsConnection::ReadMessage(TPacketType* type, QByteArray* data, bool* ignored) {
    TMessageAssembler assembler;
    for (;;) {
        char header[HeaderSize];
        if (!m_channel.ReadExactly(header, HeaderSize))
            return false;
        const TPacketHeader parsed = TPacketHeader::Parse(header);
        QByteArray payload(parsed.Length - HeaderSize, Qt::Uninitialized);
        if (!payload.isEmpty() && !m_channel.ReadExactly(payload.data(), payload.size()))
            return false;
        if (assembler.Add(parsed, payload)) {
            *type = assembler.Type();
            *ignored = assembler.Ignored();
            *data = assembler.Take();
            return true;
        }
    }
}

// True tells the engine to stop. Once attention, a lost client or a stop is known, it returns true
// without touching the channel again.
bool TTdsConnection::PollAttention() {
    // Called from inside the engine: nothing may be thrown from here.
    if (m_attention || m_gone || m_stopping)
        return true;
    try {
        // Every path in the body returns, so at most one packet is read per poll.
        while (m_channel.Readable()) {
            char header[HeaderSize];
            if (!m_channel.ReadExactly(header, HeaderSize)) {
                m_gone = true;
                return true;
            }
            const TPacketHeader parsed = TPacketHeader::Parse(header);
            QByteArray rest(parsed.Length - HeaderSize, Qt::Uninitialized);
            if (!rest.isEmpty() && !m_channel.ReadExactly(rest.data(), rest.size())) {
                m_gone = true;
                return true;
            }
            // Any request but a cancel in the middle of a reply breaks the protocol; m_gone makes
            // Serve return after the current request.
            if (parsed.Type != quint8(TPacketType::Attention)) {
                Log(QStringLiteral("a request of type %1 came while a reply was under way")
                        .arg(parsed.Type));
                m_gone = true;
                return true;
            }
            m_attention = true;
            return true;
        }
    } catch (const std::exception& error) {
        Log(QString::fromUtf8(error.what()));
        m_gone = true;
        return true;
    }
    return false;
}

void TTdsConnection::Run() {
    try {
        // m_loggedIn becomes true only after an accepted login, so LoggedIn() stays false for
        // refused clients.
        if (Login()) {
            m_loggedIn = true;
            Serve();
        }
    } catch (const ETdsError& error) {
        Log(QStringLiteral("dropped: %1").arg(QString::fromUtf8(error.what())));
    } catch (const EClientGone&) {
        Log(QStringLiteral("the client went away during a reply"));
    } catch (const std::exception& error) {
        Log(QStringLiteral("dropped after a fault: %1").arg(QString::fromUtf8(error.what())));
    }
}

bool TTdsConnection::Login() {
    m_channel.SetReadTimeout(LoginTimeoutMs);
    TPacketType type{};
    QByteArray data;
    bool ignored = false;
    if (!ReadMessage(&type, &data, &ignored))
        return false;
    // The PRELOGIN reply uses DefaultPacketSize because no size has been negotiated yet.
    if (type == TPacketType::PreLogin) {
        const TPrelogin prelogin = ParsePrelogin(data);
        if (!m_channel.Write(
                Packetize(TPacketType::TabularResult, PreloginReply(), DefaultPacketSize)))
            return false;
        if (prelogin.Encryption == EncryptRequired)
            Log(QStringLiteral("the client asks for encryption, which this server does not "
                               "offer"));
        if (!ReadMessage(&type, &data, &ignored))
            return false;
    }
    if (type != TPacketType::Login7)
        throw ETdsError(
            QStringLiteral("expected a login, got a message of type %1").arg(int(type)));
    const TLogin7 login = ParseLogin7(data);
    const quint32 version = NegotiatedVersion(login.TdsVersion);
    // A version of 0 means the client's version is unsupported. Tds71 is still kept so that the
    // refusal below can be encoded.
    m_version = version != 0 ? version : Tds71;
    // 0 means the client asked for no size. Any other value is clamped, so a request below
    // MinPacketSize becomes MinPacketSize.
    const int packetSize =
        login.PacketSize == 0
            ? DefaultPacketSize
            : int(std::clamp<quint32>(login.PacketSize, MinPacketSize, MaxPacketSize));

    // The login reply itself still goes out at the default size. The negotiated size applies from
    // Serve on, through m_packetSize.
    TReplyStream reply(m_channel, DefaultPacketSize);
    TTokenWriter out(reply.Out(), m_version, m_config.ServerName);
    // Writes the error and a DONE with DoneError, ends the reply and returns false, so Run never
    // calls Serve.
    const auto refuse = [&](const TServerMessage& message, const QString& why) {
        out.Message(message, true);
        out.Done(TDoneKind::Done, DoneError, 0, 0);
        reply.End();
        Log(why);
        return false;
    };
    if (version == 0) {
        TServerMessage message = LoginFailed(login.UserName);
        message.Text = QStringLiteral("Login failed. The client's TDS version 0x%1 is not "
                                      "supported; use 7.1 or later.")
                           .arg(login.TdsVersion, 8, 16, QLatin1Char('0'));
        return refuse(message, QStringLiteral("login refused: TDS version too old"));
    }
    if (login.IntegratedSecurity) {
        TServerMessage message = LoginFailed(QString());
        message.Number = 18452;
        message.Text = QStringLiteral("Login failed. The login is from an untrusted domain and "
                                      "cannot be used with Integrated authentication.");
        return refuse(message, QStringLiteral("login refused: integrated security"));
    }
    if (!m_config.Logins.Accepts(login.UserName, login.Password))
        return refuse(LoginFailed(login.UserName),
                      QStringLiteral("login failed for user '%1'").arg(login.UserName));

    // The catalog: Database, else the attached file's name; a file only inside the data folder.
    QString catalog = login.Database;
    // The attached file's folder must resolve to the data folder itself, and its suffix must be
    // sqlite. For example, "sub/x.sqlite" resolves to DataDir/sub and is refused.
    if (!login.AttachDbFile.isEmpty()) {
        const QFileInfo file(QDir(m_config.DataDir), login.AttachDbFile);
        const bool inside = QFileInfo(file.absolutePath()).canonicalFilePath() ==
                                QFileInfo(m_config.DataDir).canonicalFilePath() &&
                            file.suffix() == u"sqlite";
        if (!inside) {
            TServerMessage message = LoginFailed(login.UserName);
            message.Number = 4060;
            message.Class = 11;
            message.Text = QStringLiteral("Cannot open database \"%1\" requested by the login. "
                                          "The login failed.")
                               .arg(login.AttachDbFile);
            // The 4060 message goes first, and refuse then adds the 18456 message, so the client
            // receives both.
            out.Message(message, true);
            return refuse(LoginFailed(login.UserName),
                          QStringLiteral("login refused: a file outside the data folder"));
        }
        // The file name gives the catalog only when no Database was sent: "Sales.sqlite" gives
        // "Sales".
        if (catalog.isEmpty())
            catalog = file.completeBaseName();
    }
    try {
        // Any EDataError thrown by Open becomes a message with the same number, severity and
        // state, followed by the login failure.
        m_bridge->Open(catalog);
    } catch (const EDataError& error) {
        TServerMessage message;
        message.Number = error.Number();
        message.Class = error.Severity();
        message.State = error.State();
        message.Text = error.Message();
        out.Message(message, true);
        return refuse(LoginFailed(login.UserName),
                      QStringLiteral("login refused: %1").arg(error.Message()));
    }

    // Reports the opened catalog as the new database, with master as the old one.
    out.EnvChange(TEnvChange::Database, m_bridge->Database(), QStringLiteral("master"));
    TServerMessage changed;
    changed.Number = 5701;
    changed.State = 2;
    changed.Text = QStringLiteral("Changed database context to '%1'.").arg(m_bridge->Database());
    out.Message(changed, false);
    out.EnvChangeBytes(TEnvChange::Collation, ServerCollation(), {});
    out.EnvChange(TEnvChange::Language, QStringLiteral("us_english"), QString());
    TServerMessage language;
    language.Number = 5703;
    language.Text = QStringLiteral("Changed language setting to us_english.");
    out.Message(language, false);
    out.LoginAck(QStringLiteral("digest embedded SQL Server"));
    // The feature acknowledgement is sent only for TDS 7.4 or later, and only when the login
    // carried a feature extension.
    if (m_version >= Tds74 && login.HasFeatureExtension)
        out.FeatureExtAck();
    // The negotiated size is the new value and the default is the old one.
    out.EnvChange(TEnvChange::PacketSize, QString::number(packetSize),
                  QString::number(DefaultPacketSize));
    out.Done(TDoneKind::Done, DoneFinal, 0, 0);
    reply.End();
    // Set after reply.End, so only later replies use the new size.
    m_packetSize = packetSize;
    // Lifts the login timeout, so an idle client that has logged in is not dropped.
    m_channel.SetReadTimeout(-1);
    Log(QStringLiteral("login '%1' to %2 (TDS %3)")
            .arg(login.UserName, m_bridge->Database())
            .arg(m_version, 8, 16, QLatin1Char('0')));
    return true;
}

void TTdsConnection::Serve() {
    for (;;) {
        TPacketType type{};
        QByteArray data;
        bool ignored = false;
        // m_stopping is checked before the blocking read, so a stop made between requests ends the
        // loop.
        if (m_stopping || !ReadMessage(&type, &data, &ignored))
            return;
        // Ignored messages get no reply, except an attention, which still goes through the switch
        // below.
        if (ignored && type != TPacketType::Attention)
            continue;
        // Cleared for each request, so a cancel that was already acknowledged does not stop the
        // next one.
        m_attention = false;
        TReplyStream reply(m_channel, m_packetSize);
        TTokenWriter out(reply.Out(), m_version, m_config.ServerName);
        switch (type) {
        case TPacketType::SqlBatch:
            m_bridge->RunBatch(ParseSqlBatch(data, m_version), out, reply);
            break;
        case TPacketType::Rpc:
            m_bridge->RunRpc(ParseRpc(data, m_version), out, reply);
            break;
        case TPacketType::TransactionManager:
            m_bridge->RunTransaction(ParseTransactionRequest(data, m_version), out);
            break;
        // Handles a cancel that arrived between requests.
        case TPacketType::Attention:
            // The reply was already complete when the cancel came: it is only acknowledged.
            out.Done(TDoneKind::Done, DoneAttention, 0, 0);
            break;
        default: {
            TServerMessage message;
            message.Number = 40001;
            message.Class = 16;
            message.Text = QStringLiteral("Requests of type %1 are not supported by this server.")
                               .arg(int(type));
            out.Message(message, true);
            out.Done(TDoneKind::Done, DoneError, 0, 0);
            break;
        }
        }
        // Returns without reply.End, so no closing tokens are written to a client that is gone or
        // to a server that is stopping.
        if (m_gone || m_stopping)
            return;
        // A cancel seen during the request is acknowledged by a DONE with DoneAttention after the
        // request's own tokens.
        if (m_bridge->TakeAttention())
            out.Done(TDoneKind::Done, DoneAttention, 0, 0);
        reply.End();
        // Checked after reply.End, so the client receives the fatal error before the connection
        // closes.
        if (m_bridge->Fatal()) {
            Log(QStringLiteral("closed after an error of class 20 or more"));
            return;
        }
    }
}

} // namespace Digest::Tds
