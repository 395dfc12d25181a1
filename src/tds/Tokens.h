#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>

namespace Digest::Tds {

/// Status bits of DONE, DONEPROC and DONEINPROC.
enum TDoneStatus : quint16 {
    DoneFinal = 0x00,
    DoneMore = 0x01,
    DoneError = 0x02,
    DoneInTransaction = 0x04,
    DoneCount = 0x10,
    DoneAttention = 0x20,
    DoneServerError = 0x100,
};

enum class TDoneKind : quint8 { Done = 0xFD, DoneProc = 0xFE, DoneInProc = 0xFF };

/// Current-command values of DONE tokens.
constexpr quint16 CommandSelect = 0xC1;
constexpr quint16 CommandExecute = 0xE0;

/// ENVCHANGE kinds.
enum class TEnvChange : quint8 {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    Collation = 7,
    BeginTransaction = 8,
    CommitTransaction = 9,
    RollbackTransaction = 10,
};

/// A server message as ERROR and INFO tokens carry it.
struct TServerMessage {
    int Number = 0;
    int State = 1;
    int Class = 0;
    QString Text;
    QString Procedure;
    int Line = 1;
};

/// The collation of the server's character data: Cyrillic_General_CI_AS (code page 1251).
QByteArray ServerCollation();

/// Encoders of the token stream, each appending one token to a reply. Lengths and layouts follow
/// the session's TDS version.
class TTokenWriter {
public:
    TTokenWriter(QByteArray& out, quint32 tdsVersion, QString serverName)
        : m_out(out)
        , m_version(tdsVersion)
        , m_serverName(std::move(serverName)) {}

    quint32 Version() const { return m_version; }
    QByteArray& Out() { return m_out; }

    void Done(TDoneKind kind, quint16 status, quint16 command, quint64 rowCount);
    /// ERROR (IsError) or INFO.
    void Message(const TServerMessage& message, bool isError);
    /// A text-valued ENVCHANGE (database, language, packet size).
    void EnvChange(TEnvChange type, const QString& newValue, const QString& oldValue);
    /// A bytes-valued ENVCHANGE (collation, transactions).
    void EnvChangeBytes(TEnvChange type, const QByteArray& newValue, const QByteArray& oldValue);
    void LoginAck(const QString& programName);
    /// FEATUREEXTACK acknowledging no feature.
    void FeatureExtAck();
    void ReturnStatus(qint32 value);

private:
    QByteArray& m_out;
    quint32 m_version;
    QString m_serverName;
};

} // namespace Digest::Tds
