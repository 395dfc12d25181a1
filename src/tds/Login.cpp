#include "tds/Login.h"

#include "tds/WireBuffer.h"

namespace Digest::Tds {

namespace {

enum : quint8 {
    OptVersion = 0x00,
    OptEncryption = 0x01,
    OptInstance = 0x02,
    OptThreadId = 0x03,
    OptMars = 0x04,
    OptTerminator = 0xFF,
};

constexpr quint8 EncryptNotSupported = 0x02;
constexpr int Login7FixedSize = 86; // up to the attached file name; 7.2 adds eight more bytes
constexpr quint8 IntegratedSecurityFlag = 0x80; // OptionFlags2
constexpr quint8 ExtensionFlag = 0x10;          // OptionFlags3

// One of LOGIN7's (offset, length in characters) pairs, read from the fixed part at At.
QString LoginText(const QByteArray& data, int at, const char* field, bool scrambled = false) {
    TWireReader fixed(data, at);
    const quint16 offset = fixed.U16(field);
    const quint16 length = fixed.U16(field);
    if (length == 0)
        return QString();
    TWireReader text(data);
    text.Skip(offset, field);
    if (!scrambled)
        return text.Utf16(length, field);
    QByteArray bytes = text.Bytes(qsizetype(length) * 2, field);
    for (char& c : bytes) {
        const auto b = quint8(quint8(c) ^ 0xA5);
        c = char(quint8((b << 4) | (b >> 4)));
    }
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), length);
}

} // namespace

TPrelogin ParsePrelogin(const QByteArray& data) {
    TPrelogin result;
    TWireReader options(data);
    for (;;) {
        const quint8 token = options.U8("PRELOGIN option");
        if (token == OptTerminator)
            break;
        const quint16 offset = options.U16BigEndian("PRELOGIN option offset");
        const quint16 length = options.U16BigEndian("PRELOGIN option length");
        if (qsizetype(offset) + length > data.size())
            throw ETdsError(
                QStringLiteral("PRELOGIN option %1 past the end of the message").arg(token));
        if (token == OptEncryption && length >= 1)
            result.Encryption = quint8(data[offset]);
        if (token == OptVersion)
            result.HasVersion = true;
    }
    return result;
}

QByteArray PreloginReply() {
    // Options first (token, offset, length), then their data.
    struct TOption {
        quint8 Token;
        QByteArray Data;
    };
    const TOption options[] = {
        {OptVersion, QByteArray("\x10\x00\x03\xE8\x00\x00", 6)}, // 16.0.1000.0
        {OptEncryption, QByteArray(1, char(EncryptNotSupported))},
        {OptInstance, QByteArray(1, '\0')},
        {OptThreadId, QByteArray(4, '\0')},
        {OptMars, QByteArray(1, '\0')},
    };
    constexpr int count = sizeof(options) / sizeof(options[0]);
    QByteArray out;
    TWireWriter writer(out);
    quint16 offset = count * 5 + 1;
    for (const TOption& option : options) {
        writer.U8(option.Token);
        writer.U16BigEndian(offset);
        writer.U16BigEndian(quint16(option.Data.size()));
        offset = quint16(offset + option.Data.size());
    }
    writer.U8(OptTerminator);
    for (const TOption& option : options)
        writer.Bytes(option.Data);
    return out;
}

TLogin7 ParseLogin7(const QByteArray& data) {
    TWireReader fixed(data);
    fixed.Need(Login7FixedSize, "LOGIN7 fixed part");
    const quint32 length = fixed.U32("LOGIN7 length");
    if (length > quint32(data.size()) || length < quint32(Login7FixedSize))
        throw ETdsError(QStringLiteral("LOGIN7 length %1 does not match the message's %2")
                            .arg(length)
                            .arg(data.size()));
    TLogin7 login;
    login.TdsVersion = fixed.U32("TDSVersion");
    login.PacketSize = fixed.U32("PacketSize");
    fixed.Skip(12, "client version, process and connection");
    fixed.U8("OptionFlags1");
    const quint8 flags2 = fixed.U8("OptionFlags2");
    fixed.U8("TypeFlags");
    const quint8 flags3 = fixed.U8("OptionFlags3");
    login.IntegratedSecurity = (flags2 & IntegratedSecurityFlag) != 0;
    login.HasFeatureExtension = (flags3 & ExtensionFlag) != 0;
    login.HostName = LoginText(data, 36, "HostName");
    login.UserName = LoginText(data, 40, "UserName");
    login.Password = LoginText(data, 44, "Password", true);
    login.AppName = LoginText(data, 48, "AppName");
    login.ServerName = LoginText(data, 52, "ServerName");
    login.LibraryName = LoginText(data, 60, "CltIntName");
    login.Language = LoginText(data, 64, "Language");
    login.Database = LoginText(data, 68, "Database");
    login.AttachDbFile = LoginText(data, 82, "AtchDBFile");
    return login;
}

quint32 NegotiatedVersion(quint32 clientVersion) {
    const quint8 major = quint8(clientVersion >> 24);
    if (major < 0x71)
        return 0;
    if (major >= 0x74)
        return Tds74;
    if (major == 0x73)
        return clientVersion == Tds73A ? Tds73A : Tds73B;
    return major == 0x72 ? Tds72 : Tds71;
}

QByteArray ScramblePassword(const QString& password) {
    QByteArray bytes(reinterpret_cast<const char*>(password.utf16()), password.size() * 2);
    for (char& c : bytes) {
        const auto b = quint8(c);
        c = char(quint8(((b << 4) | (b >> 4)) ^ 0xA5));
    }
    return bytes;
}

} // namespace Digest::Tds
