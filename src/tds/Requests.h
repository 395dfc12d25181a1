#pragma once

#include "tds/WireTypes.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace Digest::Tds {

/// Where a request's own data starts: after ALL_HEADERS from TDS 7.2 on, at once before.
/// \throws ETdsError for headers past the message
qsizetype SkipAllHeaders(const QByteArray& data, quint32 tdsVersion);

/// The text of a SQLBatch request. \throws ETdsError
QString ParseSqlBatch(const QByteArray& data, quint32 tdsVersion);

/// One parameter of an RPC call.
struct TRpcParam {
    QString Name; ///< with its "@", empty for a parameter given by position
    bool Output = false;
    TParamValue Value;
};

/// One procedure call of an RPC request.
struct TRpcCall {
    QString ProcName; ///< empty when called by id
    quint16 ProcId = 0;
    std::vector<TRpcParam> Params;
};

/// The calls of an RPC request, in order. \throws ETdsError naming the field at fault
std::vector<TRpcCall> ParseRpc(const QByteArray& data, quint32 tdsVersion);

/// Well-known procedure ids of RPC calls.
constexpr quint16 ProcIdExecuteSql = 10;

/// A transaction-manager request.
struct TTransactionRequest {
    enum TKind : quint16 {
        GetDtcAddress = 0,
        Propagate = 1,
        Begin = 5,
        Promote = 6,
        Commit = 7,
        Rollback = 8,
        Save = 9,
    };
    quint16 Kind = 0;
    QString Name;
    bool BeginAfter = false; ///< commit or rollback that starts a new transaction at once
};

/// \throws ETdsError
TTransactionRequest ParseTransactionRequest(const QByteArray& data, quint32 tdsVersion);

/// One parameter declared in sp_executesql's @params: "@name type [OUTPUT]".
struct TDeclaredParam {
    QString Name;
    QString Type;
    bool Output = false;
};

/// The declarations of Text; false (Error set) for a text that is not a list of plain
/// "@name type" declarations, so nothing but a type name reaches the SQL built from it.
bool ParseDeclarations(const QString& text, std::vector<TDeclaredParam>* out, QString* error);

} // namespace Digest::Tds
