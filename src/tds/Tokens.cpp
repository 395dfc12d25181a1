/*
 * Encodes server-to-client TDS tokens by appending each one to the reply buffer that the writer
 * holds by reference, so successive calls build up a single reply in call order. Each method wraps
 * that buffer in a TWireWriter and writes one token. Tokens whose length comes before content of
 * unknown size reserve two zero bytes and patch them afterwards. The session version sets the
 * field widths: the DONE row count is 8 bytes from TDS 7.2 and 4 bytes before, and the message
 * line number is 4 bytes versus 2.
 */
#include "tds/Tokens.h"

#include "tds/Login.h"
#include "tds/WireBuffer.h"

namespace Digest::Tds {

namespace {

enum : quint8 {
    TokenLoginAck = 0xAD,
    TokenError = 0xAA,
    TokenInfo = 0xAB,
    TokenEnvChange = 0xE3,
    TokenFeatureExtAck = 0xAE,
    TokenReturnStatus = 0x79,
};

} // namespace

QByteArray ServerCollation() {
    // LCID 0x419 with case, kana and width ignored, sort id 0.
    return QByteArray("\x19\x04\xD0\x00\x00", 5);
}

void TTokenWriter::Done(TDoneKind kind, quint16 status, quint16 command, quint64 rowCount) {
    TWireWriter w(m_out);
    w.U8(quint8(kind));
    w.U16(status);
    w.U16(command);
    // Before TDS 7.2 the row count field has four bytes, and the cast keeps only its low 32 bits.
    if (m_version >= Tds72)
        w.U64(rowCount);
    else
        w.U32(quint32(rowCount));
}

void TTokenWriter::Message(const TServerMessage& message, bool isError) {
    TWireWriter w(m_out);
    w.U8(isError ? TokenError : TokenInfo);
    // Remembers where the two-byte token length goes, because the text fields make the length
    // known only after they are written.
    const qsizetype lengthAt = w.Size();
    w.U16(0);
    w.U32(quint32(message.Number));
    w.U8(quint8(message.State));
    w.U8(quint8(message.Class));
    w.UsVarChar(message.Text);
    w.BVarChar(m_serverName);
    w.BVarChar(message.Procedure);
    if (m_version >= Tds72)
        w.U32(quint32(message.Line));
    else
        w.U16(quint16(message.Line));
    // The patched length counts only what follows the length field itself. For a message with
    // empty text and procedure and a 3-character server name under 7.2, that is 4+1+1+2+(1+6)+1+4
    // = 20.
    w.PatchU16(lengthAt, quint16(w.Size() - lengthAt - 2));
}

void TTokenWriter::EnvChange(TEnvChange type, const QString& newValue, const QString& oldValue) {
    TWireWriter w(m_out);
    w.U8(TokenEnvChange);
    const qsizetype lengthAt = w.Size();
    w.U16(0);
    w.U8(quint8(type));
    w.BVarChar(newValue);
    w.BVarChar(oldValue);
    w.PatchU16(lengthAt, quint16(w.Size() - lengthAt - 2));
}

void TTokenWriter::EnvChangeBytes(TEnvChange type, const QByteArray& newValue,
                                  const QByteArray& oldValue) {
    TWireWriter w(m_out);
    w.U8(TokenEnvChange);
    // Both values are already bytes, so the length is computed up front rather than patched. Each
    // value needs at most 255 bytes, because its length prefix is a single byte.
    w.U16(quint16(1 + 1 + newValue.size() + 1 + oldValue.size()));
    w.U8(quint8(type));
    w.U8(quint8(newValue.size()));
    w.Bytes(newValue);
    w.U8(quint8(oldValue.size()));
    w.Bytes(oldValue);
}

void TTokenWriter::LoginAck(const QString& programName) {
    TWireWriter w(m_out);
    w.U8(TokenLoginAck);
    const qsizetype lengthAt = w.Size();
    w.U16(0);
    w.U8(1); // interface: Transact-SQL
    // The version goes out most significant byte first, unlike LOGIN7's.
    w.U8(quint8(m_version >> 24));
    w.U8(quint8(m_version >> 16));
    w.U8(quint8(m_version >> 8));
    w.U8(quint8(m_version));
    w.BVarChar(programName);
    w.Bytes("\x10\x00\x03\xE8", 4); // 16.0.1000
    w.PatchU16(lengthAt, quint16(w.Size() - lengthAt - 2));
}

void TTokenWriter::FeatureExtAck() {
    TWireWriter w(m_out);
    w.U8(TokenFeatureExtAck);
    // Sends only the list's terminator byte, with no feature entries before it.
    w.U8(0xFF);
}

void TTokenWriter::ReturnStatus(qint32 value) {
    TWireWriter w(m_out);
    w.U8(TokenReturnStatus);
    // A negative status goes out as the four bytes of its two's-complement form.
    w.U32(quint32(value));
}

} // namespace Digest::Tds
