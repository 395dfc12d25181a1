/*
 * Decodes the client request bodies that come before execution: SQL batch text, RPC calls with
 * their parameters, and transaction-manager requests. Each one first steps past the ALL_HEADERS
 * block through SkipAllHeaders, then reads with a TWireReader that throws ETdsError naming the
 * field at fault. ParseDeclarations stands apart: it splits and checks the text of an
 * sp_executesql-style parameter list, so each entry yields only a name, a type of a fixed pattern
 * and an output flag.
 */
#include "tds/Requests.h"

#include "tds/Login.h"
#include "tds/WireBuffer.h"

#include <QRegularExpression>

namespace Digest::Tds {

namespace {

// A name length of this value means a two-byte procedure id follows in place of the name.
constexpr quint16 ProcIdByName = 0xFFFF;
constexpr quint8 ParamByRefValue = 0x01;
constexpr quint8 BatchFlag72 = 0xFF;
constexpr quint8 BatchFlag71 = 0x80;
constexpr quint8 NoExecFlag = 0xFE;

} // namespace

qsizetype SkipAllHeaders(const QByteArray& data, quint32 tdsVersion) {
    if (tdsVersion < Tds72)
        return 0;
    TWireReader r(data);
    // The 4-byte total counts itself, so a value under 4 or past the message is rejected; the same
    // total is the offset returned.
    const quint32 total = r.U32("ALL_HEADERS length");
    if (total < 4 || total > quint32(data.size()))
        throw ETdsError(QStringLiteral("ALL_HEADERS length %1 outside the message").arg(total));
    // Each header's own length must stay inside the whole.
    TWireReader headers(data, 4, total);
    while (!headers.AtEnd()) {
        const quint32 length = headers.U32("header length");
        // Each header's length includes its own 4 length bytes, which are already read, so the
        // rest is compared with what is left. Example: a total of 22 holding one header of length
        // 18 leaves 14 bytes, skips 14 and returns 22.
        if (length < 6 || length - 4 > quint32(headers.Remaining()))
            throw ETdsError(QStringLiteral("header length %1 outside ALL_HEADERS").arg(length));
        headers.Skip(length - 4, "header");
    }
    return total;
}

QString ParseSqlBatch(const QByteArray& data, quint32 tdsVersion) {
    TWireReader r(data, SkipAllHeaders(data, tdsVersion));
    // The text is UTF-16, two bytes per character, so an odd byte count cannot be split into
    // characters.
    if (r.Remaining() % 2)
        throw ETdsError(QStringLiteral("batch text of odd length"));
    return r.Utf16(r.Remaining() / 2, "batch text");
}

std::vector<TRpcCall> ParseRpc(const QByteArray& data, quint32 tdsVersion) {
    TWireReader r(data, SkipAllHeaders(data, tdsVersion));
    std::vector<TRpcCall> calls;
    while (!r.AtEnd()) {
        TRpcCall call;
        const quint16 nameLength = r.U16("procedure name length");
        if (nameLength == ProcIdByName)
            call.ProcId = r.U16("procedure id");
        else
            call.ProcName = r.Utf16(nameLength, "procedure name");
        // The flags are read only to move past them; they do not change the result.
        r.U16("option flags");
        while (!r.AtEnd()) {
            const quint8 first = r.U8("parameter name length");
            // A byte equal to one of these flags ends the current call's parameters; it is
            // consumed, and the outer loop reads the next call from the byte after it.
            if (first == BatchFlag72 || first == BatchFlag71 || first == NoExecFlag)
                break;
            TRpcParam param;
            param.Name = r.Utf16(first, "parameter name");
            // Only the by-reference bit of the status byte is kept.
            param.Output = (r.U8("parameter status") & ParamByRefValue) != 0;
            param.Value = ReadParamValue(r);
            call.Params.push_back(std::move(param));
        }
        calls.push_back(std::move(call));
    }
    // A body with nothing after the headers yields no call and is rejected.
    if (calls.empty())
        throw ETdsError(QStringLiteral("RPC request without a call"));
    return calls;
}

TTransactionRequest ParseTransactionRequest(const QByteArray& data, quint32 tdsVersion) {
    TWireReader r(data, SkipAllHeaders(data, tdsVersion));
    TTransactionRequest request;
    request.Kind = r.U16("transaction request type");
    // Kinds not listed return with only Kind set and an empty name.
    switch (request.Kind) {
    case TTransactionRequest::Begin:
        r.U8("isolation level");
        request.Name = r.Utf16(r.U8("transaction name length"), "transaction name");
        break;
    case TTransactionRequest::Commit:
    case TTransactionRequest::Rollback:
        request.Name = r.Utf16(r.U8("transaction name length"), "transaction name");
        // The flags byte is optional. When its low bit is set, the request also starts a new
        // transaction, whose isolation level and name are read and dropped.
        if (!r.AtEnd() && (r.U8("transaction flags") & 0x01)) {
            request.BeginAfter = true;
            r.U8("isolation level");
            r.Utf16(r.U8("transaction name length"), "transaction name");
        }
        break;
    case TTransactionRequest::Save:
        request.Name = r.Utf16(r.U8("savepoint name length"), "savepoint name");
        break;
    default:
        break;
    }
    return request;
}

bool ParseDeclarations(const QString& text, std::vector<TDeclaredParam>* out, QString* error) {
    // One per thread: every connection runs on a thread of its own.
    thread_local const QRegularExpression declaration(
        QStringLiteral("^\\s*(@[A-Za-z_#@$][A-Za-z0-9_#@$]*)\\s+(?:as\\s+)?"
                       "([A-Za-z_][A-Za-z0-9_]*(?:\\s+varying)?(?:\\s*\\(\\s*(?:\\d+|max)\\s*"
                       "(?:,\\s*\\d+\\s*)?\\))?)"
                       "(?:\\s+(output|out|readonly))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // Out is cleared first, so after a failure it may hold the declarations accepted before the
    // bad one.
    out->clear();
    // Split at commas outside parentheses.
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    // Depth counts open parentheses so that commas inside a type's size do not split. Example: "@a
    // int, @b decimal(10, 2) out" gives two parts, and the second yields type "decimal(10, 2)"
    // with Output set.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'(')
            ++depth;
        else if (text[i] == u')')
            --depth;
        else if (text[i] == u',' && depth == 0) {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << text.mid(start);
    // A text that is empty or only blanks declares nothing and succeeds. An empty part elsewhere,
    // as after a trailing comma, fails the match below and reports "Incorrect syntax near ''.".
    if (parts.size() == 1 && parts[0].trimmed().isEmpty())
        return true;
    for (const QString& part : parts) {
        const QRegularExpressionMatch match = declaration.match(part);
        if (!match.hasMatch()) {
            *error = QStringLiteral("Incorrect syntax near '%1'.").arg(part.trimmed());
            return false;
        }
        TDeclaredParam param;
        param.Name = match.captured(1);
        param.Type = match.captured(2);
        // READONLY matches the pattern but leaves Output false.
        const QString flag = match.captured(3).toLower();
        param.Output = flag == u"output" || flag == u"out";
        out->push_back(std::move(param));
    }
    return true;
}

} // namespace Digest::Tds
