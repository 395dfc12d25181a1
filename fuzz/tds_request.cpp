// What a TDS client sends, as the server reads it: packet headers and the messages they carry
// (PRELOGIN, LOGIN7, SQLBatch, RPC, transaction requests) at each protocol version. Any input
// is either read or refused with a protocol error; nothing is read past its end.
#include "FuzzInput.h"
#include "tds/Login.h"
#include "tds/Packet.h"
#include "tds/Requests.h"
#include "tds/TdsError.h"

using namespace Digest;
using namespace Digest::Tds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the version; the rest is the stream of packets.
    constexpr quint32 versions[] = {Tds71, Tds72, Tds73A, Tds73B, Tds74};
    const quint32 version = versions[data[0] % 5];
    const QByteArray stream = Fuzz::Bytes(data + 1, size - 1);
    TMessageAssembler assembler;
    qsizetype offset = 0;
    try {
        while (stream.size() - offset >= HeaderSize) {
            const TPacketHeader header = TPacketHeader::Parse(stream.constData() + offset);
            DIGEST_FUZZ_CHECK(header.Length >= HeaderSize && header.Length <= MaxPacketSize);
            const qsizetype length = std::min<qsizetype>(header.Length, stream.size() - offset);
            const QByteArray payload = stream.mid(offset + HeaderSize, length - HeaderSize);
            offset += length;
            if (!assembler.Add(header, payload))
                continue;
            const TPacketType type = assembler.Type();
            const QByteArray message = assembler.Take();
            try {
                switch (type) {
                case TPacketType::PreLogin:
                    ParsePrelogin(message);
                    break;
                case TPacketType::Login7: {
                    const TLogin7 login = ParseLogin7(message);
                    DIGEST_FUZZ_CHECK(login.UserName.size() <= message.size() / 2);
                    break;
                }
                case TPacketType::SqlBatch: {
                    const QString text = ParseSqlBatch(message, version);
                    DIGEST_FUZZ_CHECK(text.size() <= message.size() / 2);
                    break;
                }
                case TPacketType::Rpc: {
                    for (const TRpcCall& call : ParseRpc(message, version)) {
                        DIGEST_FUZZ_CHECK(call.Params.size() <= size_t(message.size()));
                        // A parameter's type name declares a variable: a plain name only.
                        for (const TRpcParam& param : call.Params)
                            for (const QChar c : param.Value.TypeName)
                                DIGEST_FUZZ_CHECK(c.isLower() || c.isDigit() || c == u'(' ||
                                                  c == u')' || c == u',');
                        // A declaration list reaches SQL only as names and type names.
                        std::vector<TDeclaredParam> declared;
                        QString error;
                        if (!call.Params.empty() &&
                            ParseDeclarations(call.Params[0].Value.Value.toString(), &declared,
                                              &error)) {
                            for (const TDeclaredParam& param : declared)
                                DIGEST_FUZZ_CHECK(param.Name.startsWith(u'@') &&
                                                  !param.Type.contains(u';'));
                        }
                    }
                    break;
                }
                case TPacketType::TransactionManager:
                    ParseTransactionRequest(message, version);
                    break;
                default:
                    break;
                }
            } catch (const ETdsError&) {
            }
        }
    } catch (const ETdsError&) {
    }
    return 0;
}
