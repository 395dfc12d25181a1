#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace Digest::Tds {

/// TDS versions as LOGIN7 carries them.
constexpr quint32 Tds71 = 0x71000001;
constexpr quint32 Tds72 = 0x72090002;
constexpr quint32 Tds73A = 0x730A0003;
constexpr quint32 Tds73B = 0x730B0003;
constexpr quint32 Tds74 = 0x74000004;

/// What a client's PRELOGIN asked for.
struct TPrelogin {
    quint8 Encryption = 0x02; ///< absent: not supported
    bool HasVersion = false;
};

/// The client's PRELOGIN message. \throws ETdsError for an option past the data
TPrelogin ParsePrelogin(const QByteArray& data);

/// The answer to a PRELOGIN: the server's version, no encryption, no MARS.
QByteArray PreloginReply();

/// A client's LOGIN7 request, its texts decoded.
struct TLogin7 {
    quint32 TdsVersion = 0;
    quint32 PacketSize = 0;
    bool IntegratedSecurity = false;
    bool HasFeatureExtension = false;
    QString HostName;
    QString UserName;
    QString Password;
    QString AppName;
    QString ServerName;
    QString LibraryName;
    QString Language;
    QString Database;
    QString AttachDbFile;
};

/// The LOGIN7 message. \throws ETdsError naming the field whose offset or length lies outside
/// the message
TLogin7 ParseLogin7(const QByteArray& data);

/// The version a session speaks: the client's, no newer than 7.4; 0 for one older than 7.1.
quint32 NegotiatedVersion(quint32 clientVersion);

/// A password as LOGIN7 carries it (each byte's halves swapped, then XOR 0xA5), for tests.
QByteArray ScramblePassword(const QString& password);

} // namespace Digest::Tds
