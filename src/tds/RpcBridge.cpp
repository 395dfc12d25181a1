// The RPC calls of a session: sp_executesql, the prepared-statement procedures, and procedures
// called by name, with their return status and output parameters.
#include "data/DataError.h"
#include "data/RecordBuffer.h"
#include "embedded/EmbeddedSession.h"
#include "tds/SessionBridge.h"
#include "tds/WireTypes.h"

#include <QRegularExpression>
#include <limits>

namespace Digest::Tds {

namespace {

// What one connection may keep prepared: statements, and characters of their text in all.
constexpr size_t MaxPrepared = 10000;
// Both limits are checked before a statement is kept; characters are counted in UTF-16 units of
// the declaration list plus the statement text.
constexpr qsizetype MaxPreparedChars = 32 * 1024 * 1024;
// The return status sent for a failed call that set no status of its own.
constexpr qint32 FailedStatus = -6;

/// The system procedures a call may name, by id or by name.
enum class TSystemProc { None, ExecuteSql, Prepare, Execute, PrepExec, Unprepare };

// Matches a call to a supported system procedure. A call with a name matches by name only,
// case-insensitively and with a leading "sys." removed, so "SYS.SP_PREPARE" gives Prepare. A call
// without a name matches by id only, so id 12 gives Execute. Any other name, such as one under a
// different schema, gives None.
TSystemProc SystemProcOf(const TRpcCall& call) {
    static const struct {
        quint16 Id;
        const char16_t* Name;
        TSystemProc Proc;
    } procs[] = {
        {ProcIdExecuteSql, u"sp_executesql", TSystemProc::ExecuteSql},
        {11, u"sp_prepare", TSystemProc::Prepare},
        {12, u"sp_execute", TSystemProc::Execute},
        {13, u"sp_prepexec", TSystemProc::PrepExec},
        {15, u"sp_unprepare", TSystemProc::Unprepare},
    };
    QString name = call.ProcName;
    if (name.startsWith(u"sys.", Qt::CaseInsensitive))
        name = name.mid(4);
    for (const auto& proc : procs)
        if ((call.ProcName.isEmpty() && call.ProcId == proc.Id) ||
            (!call.ProcName.isEmpty() &&
             name.compare(QStringView(proc.Name), Qt::CaseInsensitive) == 0))
            return proc.Proc;
    return TSystemProc::None;
}

/// The type a declared parameter's variable gets in the engine, which keeps no time zone offsets:
/// a datetimeoffset value is read in UTC into a datetime2 of the same scale.
QString EngineType(const QString& type) {
    // Only the leading type word is replaced and any scale is kept: "datetimeoffset(3)" becomes
    // "datetime2(3)"; other types pass through unchanged.
    constexpr QStringView offsetType = u"datetimeoffset";
    if (type.startsWith(offsetType, Qt::CaseInsensitive))
        return QStringLiteral("datetime2") + type.mid(offsetType.size());
    return type;
}

// False for a missing parameter and for any value not held as a QString.
bool IsText(const TRpcParam* param) {
    return param && param->Value.Value.typeId() == QMetaType::QString;
}

} // namespace

// Runs the calls of one RPC request in order and closes each with a DONEPROC. The DONEPROC is
// flagged as more unless it is the last, and as an error when the call failed. Each call writes
// its own errors, and a failed call does not stop the ones after it; a cancel or a fatal error
// ends the request at once.
void TSessionBridge::RunRpc(const std::vector<TRpcCall>& calls, TTokenWriter& out,
                            TReplyStream& reply) {
    try {
        // A transaction begun by a transaction-manager request but not yet started in the engine
        // starts here, before any call; if that fails, no call runs.
        StartRequestedTransaction();
    } catch (const EDataError& error) {
        WriteError(error, out);
        out.Done(TDoneKind::DoneProc, DoneError, CommandExecute, 0);
        return;
    }
    for (size_t i = 0; i < calls.size(); ++i) {
        const TRpcCall& call = calls[i];
        const bool last = i + 1 == calls.size();
        // Taken before the call so ReportTransaction can tell whether this call opened or closed a
        // transaction.
        const bool wasOpen = InTransaction();
        TCallReturns returns;
        bool ok = false;
        switch (SystemProcOf(call)) {
        case TSystemProc::ExecuteSql:
            ok = RunExecuteSql(call, out, reply, &returns);
            break;
        case TSystemProc::Prepare:
            ok = RunPrepare(call, false, out, reply, &returns);
            break;
        case TSystemProc::PrepExec:
            ok = RunPrepare(call, true, out, reply, &returns);
            break;
        case TSystemProc::Execute:
            ok = RunPrepared(call, out, reply, &returns);
            break;
        case TSystemProc::Unprepare:
            ok = RunUnprepare(call, out);
            break;
        case TSystemProc::None:
            if (!call.ProcName.isEmpty()) {
                ok = RunProcedure(call, out, reply, &returns);
            } else {
                WriteError(
                    EDataError(
                        QStringLiteral("The procedure of id %1 is not supported.").arg(call.ProcId),
                        2812, 16),
                    out);
            }
            break;
        }
        // After a cancel or a fatal error nothing more is written for this request, not even the
        // DONEPROC.
        if (m_attended || m_fatal)
            return;
        ReportTransaction(wasOpen, false, out);
        // The return status and output values go out before the call's DONEPROC.
        WriteReturns(returns, ok, out);
        out.Done(TDoneKind::DoneProc, quint16((last ? 0 : DoneMore) | (ok ? 0 : DoneError)),
                 CommandExecute, 0);
    }
}

// Writes a call's return status, then the prepared handle if one was asked for, then one return
// value per requested output taken from the captured row. A failed call with no status gets
// FailedStatus; a successful one gets 0.
void TSessionBridge::WriteReturns(const TCallReturns& returns, bool ok, TTokenWriter& out) {
    out.ReturnStatus(returns.Status.value_or(ok ? 0 : FailedStatus));
    // The handle goes out as an int column read from a one-row buffer.
    if (returns.Handle) {
        TColumnInfo info;
        info.DataType = ftInteger;
        TRecordBuffer handle({info});
        handle.AppendRow();
        handle.SetVariant(0, *returns.Handle);
        WriteReturnValue(out.Out(), returns.HandleOrdinal, returns.HandleName,
                         WireColumn(info, out.Version()), handle, 0, out.Version());
    }
    // Output values exist only when the call's statements ran to their end.
    if (!returns.Row || returns.Row->RowCount() != 1)
        return;
    // Column 0 of the captured row is the marker, and a procedure call also captures its status in
    // column 1, so its outputs start at column 2. Example: sp_executesql with one output @b reads
    // @b from column 1.
    const int first = returns.StatusCaptured ? 2 : 1;
    for (size_t i = 0; i < returns.Ordinals.size(); ++i) {
        const int index = first + int(i);
        // Stops rather than reading past the captured columns.
        if (index >= int(returns.Columns.size()))
            break;
        const TWireColumn column = EngineWireColumn(
            returns.Columns[size_t(index)],
            size_t(index) < returns.Types.size() ? &returns.Types[size_t(index)] : nullptr,
            out.Version());
        // A value that cannot be written becomes an error message, and the remaining outputs are
        // still written.
        try {
            WriteReturnValue(out.Out(), returns.Ordinals[i], returns.Names[i], column, *returns.Row,
                             index, out.Version());
        } catch (const EDataError& error) {
            WriteError(error, out);
        }
    }
}

// Builds the trailing select whose first column is named with the session's marker, so
// RunStatements can tell its row apart from the client's results. Example: the value "@b" gives
// "\n;SELECT 0 AS [marker], @b", with the marker text in the brackets.
QString TSessionBridge::CaptureSelect(const QStringList& values) const {
    // On a line of its own, after whatever the statement's last line holds.
    QString select = QStringLiteral("\n;SELECT 0 AS [%1]").arg(m_outputMarker);
    for (const QString& value : values)
        select += QStringLiteral(", ") + value;
    return select;
}

// Runs sp_executesql. The first parameter is the statement text, the second, if present, is the
// declaration list, and any after those are the values bound to the declarations.
bool TSessionBridge::RunExecuteSql(const TRpcCall& call, TTokenWriter& out, TReplyStream& reply,
                                   TCallReturns* returns) {
    // The statement and the declarations come first, whatever names the client gives them.
    const TRpcParam* statement = call.Params.empty() ? nullptr : &call.Params[0];
    if (!IsText(statement)) {
        WriteError(EDataError(QStringLiteral("Procedure expects parameter '@statement' of type "
                                             "'ntext/nchar/nvarchar'."),
                              214, 16),
                   out);
        return false;
    }
    // Values start after the declaration list when there is one.
    const TRpcParam* declaration = call.Params.size() > 1 ? &call.Params[1] : nullptr;
    return RunBound(QStringLiteral("sp_executesql"),
                    declaration ? declaration->Value.Value.toString() : QString(),
                    statement->Value.Value.toString(), call, declaration ? 2 : 1, out, reply,
                    returns);
}

// Matches the call's values, from index first on, to the declared parameters and builds one SQL
// text. That text declares each parameter as a variable, assigns it from a bound value, runs the
// statement and, when outputs were requested, selects them back. Returns false after writing an
// error, without running anything, for a bad declaration list, an unknown name, too many values,
// an output the declaration does not allow, or a declared parameter with no value.
bool TSessionBridge::RunBound(const QString& procedure, const QString& declarations,
                              const QString& statement, const TRpcCall& call, size_t first,
                              TTokenWriter& out, TReplyStream& reply, TCallReturns* returns) {
    std::vector<TDeclaredParam> declared;
    QString error;
    if (!ParseDeclarations(declarations, &declared, &error)) {
        WriteError(EDataError(error, 102, 15), out);
        return false;
    }
    // Each declared parameter takes the value given by its name, else the next by position.
    std::vector<const TRpcParam*> given(declared.size(), nullptr);
    std::vector<quint16> ordinals(declared.size(), 0);
    size_t position = 0;
    // An unnamed value takes the next position, and the position counter counts unnamed values
    // only. A named value matches case-insensitively; when a name is given twice, the later value
    // is kept.
    for (size_t i = first; i < call.Params.size(); ++i) {
        const TRpcParam& param = call.Params[i];
        size_t target = declared.size();
        if (param.Name.isEmpty()) {
            target = position++;
        } else {
            for (size_t d = 0; d < declared.size(); ++d)
                if (declared[d].Name.compare(param.Name, Qt::CaseInsensitive) == 0)
                    target = d;
        }
        if (target >= declared.size()) {
            WriteError(EDataError(param.Name.isEmpty()
                                      ? QStringLiteral("Too many arguments were supplied for "
                                                       "procedure %1.")
                                            .arg(procedure)
                                      : QStringLiteral("%1 is not a parameter for procedure %2.")
                                            .arg(param.Name, procedure),
                                  param.Name.isEmpty() ? 8144 : 8145, 16),
                       out);
            return false;
        }
        if (param.Output && !declared[target].Output) {
            WriteError(EDataError(QStringLiteral("The formal parameter \"%1\" was not declared as "
                                                 "an OUTPUT parameter, but the actual parameter "
                                                 "passed in requested output.")
                                      .arg(declared[target].Name),
                                  8162, 16),
                       out);
            return false;
        }
        given[target] = &param;
        // The ordinal is the value's index in the whole call, which is where the client expects
        // its output returned.
        ordinals[target] = quint16(i);
    }
    // Example: declarations "@a int, @b int output" with 5 unnamed and @b = 7 marked output give
    // "DECLARE @a int, @b int;SET @a = ?;SET @b = ?;" before the statement. The bound values are
    // [5, 7], and a capture select of @b follows.
    QString prefix;
    std::vector<QVariant> bound;
    QStringList outputs;
    if (!declared.empty()) {
        QStringList parts;
        for (const TDeclaredParam& param : declared)
            parts << param.Name + QLatin1Char(' ') + EngineType(param.Type);
        prefix = QStringLiteral("DECLARE ") + parts.join(QStringLiteral(", ")) + QLatin1Char(';');
        for (size_t d = 0; d < declared.size(); ++d) {
            if (!given[d]) {
                WriteError(EDataError(QStringLiteral("The parameterized query '(%1)%2' expects "
                                                     "the parameter '%3', which was not "
                                                     "supplied.")
                                          .arg(declarations, statement.left(40), declared[d].Name),
                                      8178, 16),
                           out);
                return false;
            }
            // Given as values, never as text of the statement.
            prefix += QStringLiteral("SET %1 = ?;").arg(declared[d].Name);
            bound.push_back(given[d]->Value.Value);
            // Only values the client marked as output are selected back, even where the
            // declaration allows output.
            if (given[d]->Output) {
                outputs << declared[d].Name;
                returns->Ordinals.push_back(ordinals[d]);
                // The name returned is the client's when it gave one, otherwise the declared name.
                returns->Names.push_back(given[d]->Name.isEmpty() ? declared[d].Name
                                                                  : given[d]->Name);
            }
        }
    }
    // The prefix stays on the statement's first line, so the lines of its errors stay right.
    const QString sql =
        prefix + statement + (outputs.isEmpty() ? QString() : CaptureSelect(outputs));
    TDoneInfo last;
    const bool ok = RunStatements(sql, bound, true, out, reply, &last, returns);
    // This DONEINPROC always carries DoneMore because the caller's DONEPROC follows; after a
    // cancel nothing is written.
    if (!m_attended)
        out.Done(TDoneKind::DoneInProc, quint16(last.Status | DoneMore), last.Command, last.Count);
    return ok;
}

// Runs sp_prepare, or sp_prepexec when execute is set. It stores the declaration list and
// statement under a new handle and returns the handle through the first parameter when that is
// marked output. For sp_prepexec it then runs the statement at once, taking values from the fourth
// parameter on.
bool TSessionBridge::RunPrepare(const TRpcCall& call, bool execute, TTokenWriter& out,
                                TReplyStream& reply, TCallReturns* returns) {
    // @handle OUTPUT, @params, @stmt, then @options (sp_prepare) or the values (sp_prepexec).
    const TRpcParam* statement = call.Params.size() > 2 ? &call.Params[2] : nullptr;
    const TRpcParam* declaration = call.Params.size() > 1 ? &call.Params[1] : nullptr;
    // A NULL declaration list is allowed and is stored as empty text; a statement that is not text
    // is refused.
    if (!IsText(statement) || (!declaration->Value.Value.isNull() && !IsText(declaration))) {
        WriteError(EDataError(QStringLiteral("Procedure expects parameter '@stmt' of type "
                                             "'ntext/nchar/nvarchar'."),
                              214, 16),
                   out);
        return false;
    }
    const TPrepared prepared{declaration->Value.Value.toString(),
                             statement->Value.Value.toString()};
    const qsizetype chars = prepared.Declarations.size() + prepared.Statement.size();
    // Checked before parsing and before a handle is taken, so a refused statement uses no handle.
    if (m_prepared.size() >= MaxPrepared || m_preparedChars + chars > MaxPreparedChars) {
        WriteError(EDataError(QStringLiteral("Too many prepared statements on this connection: "
                                             "unprepare some first."),
                              8179, 16),
                   out);
        return false;
    }
    std::vector<TDeclaredParam> declared;
    QString error;
    // The declarations are checked when prepared, so a kept statement always has a list
    // ParseDeclarations accepts.
    if (!ParseDeclarations(prepared.Declarations, &declared, &error)) {
        WriteError(EDataError(error, 102, 15), out);
        return false;
    }
    // Handles count up from 1 and, after the last, start again past those still kept.
    while (m_nextHandle <= 0 || m_prepared.contains(m_nextHandle))
        m_nextHandle = m_nextHandle <= 0 ? 1 : m_nextHandle + 1;
    const qint32 handle = m_nextHandle;
    m_nextHandle = handle == std::numeric_limits<qint32>::max() ? 1 : handle + 1;
    m_prepared.emplace(handle, prepared);
    m_preparedChars += chars;
    // Params[0] exists here, since the statement was found at index 2.
    if (call.Params[0].Output) {
        returns->Handle = handle;
        returns->HandleOrdinal = 0;
        returns->HandleName =
            call.Params[0].Name.isEmpty() ? QStringLiteral("@handle") : call.Params[0].Name;
    }
    if (!execute)
        return true;
    return RunBound(QStringLiteral("sp_prepexec"), prepared.Declarations, prepared.Statement, call,
                    3, out, reply, returns);
}

// Reads the handle at the given parameter index and returns it when it names a kept statement;
// otherwise it writes an error and returns 0. Only a 64-bit integer value is taken, and one
// outside the qint32 range fails toInt, so it counts as not found. The error quotes at most 20
// characters of the value, or NULL.
qint32 TSessionBridge::PreparedHandle(const TRpcCall& call, size_t index, TTokenWriter& out) {
    const QVariant value = call.Params.size() > index ? call.Params[index].Value.Value : QVariant();
    bool isNumber = false;
    const qint32 handle = value.typeId() == QMetaType::LongLong ? value.toInt(&isNumber) : 0;
    if (!isNumber || !m_prepared.contains(handle)) {
        WriteError(EDataError(QStringLiteral("Could not find prepared statement with handle %1.")
                                  .arg(value.isNull() ? QStringLiteral("NULL")
                                                      : value.toString().left(20)),
                              8179, 16),
                   out);
        return 0;
    }
    return handle;
}

bool TSessionBridge::RunPrepared(const TRpcCall& call, TTokenWriter& out, TReplyStream& reply,
                                 TCallReturns* returns) {
    const qint32 handle = PreparedHandle(call, 0, out);
    if (handle == 0)
        return false;
    const TPrepared prepared = m_prepared.at(handle);
    // The values start after the handle.
    return RunBound(QStringLiteral("sp_execute"), prepared.Declarations, prepared.Statement, call,
                    1, out, reply, returns);
}

bool TSessionBridge::RunUnprepare(const TRpcCall& call, TTokenWriter& out) {
    const qint32 handle = PreparedHandle(call, 0, out);
    if (handle == 0)
        return false;
    const TPrepared& prepared = m_prepared.at(handle);
    // Subtracts the same count RunPrepare added, keeping m_preparedChars equal to the total of the
    // kept statements.
    m_preparedChars -= prepared.Declarations.size() + prepared.Statement.size();
    m_prepared.erase(handle);
    return true;
}

// Calls any other named procedure by wrapping it in a batch. The batch declares a status variable
// and one variable per output parameter, executes the procedure with the values bound as
// placeholders, and selects the status and outputs back through CaptureSelect. The procedure name
// and each parameter name are spliced into the SQL text, so each must first match a plain-name
// pattern.
bool TSessionBridge::RunProcedure(const TRpcCall& call, TTokenWriter& out, TReplyStream& reply,
                                  TCallReturns* returns) {
    thread_local const QRegularExpression plainName(
        QStringLiteral("^(?:\\[[^\\]]+\\]|[A-Za-z_#][A-Za-z0-9_#@$]*)"
                       "(?:\\.(?:\\[[^\\]]+\\]|[A-Za-z_#][A-Za-z0-9_#@$]*)){0,2}$"));
    thread_local const QRegularExpression paramName(QStringLiteral("^@[A-Za-z0-9_#@$]+$"));
    // Up to three dot-separated parts, each bracketed or a plain identifier; anything else is
    // reported as a missing procedure.
    if (!plainName.match(call.ProcName).hasMatch()) {
        WriteError(
            EDataError(QStringLiteral("Could not find stored procedure '%1'.").arg(call.ProcName),
                       2812, 16),
            out);
        return false;
    }
    // The return status and the outputs come back through variables the bridge declares, typed
    // as the client typed the values; the values themselves are bound, never spliced.
    QStringList declarations{QStringLiteral("@digest_status int")};
    QStringList arguments;
    QStringList captured{QStringLiteral("@digest_status")};
    QString assignments;
    std::vector<QVariant> values;
    for (size_t i = 0; i < call.Params.size(); ++i) {
        const TRpcParam& param = call.Params[i];
        // Unnamed values pass by position and skip this check.
        if (!param.Name.isEmpty() && !paramName.match(param.Name).hasMatch()) {
            WriteError(EDataError(QStringLiteral("%1 is not a parameter for procedure %2.")
                                      .arg(param.Name, call.ProcName),
                                  8145, 16),
                       out);
            return false;
        }
        const QString target =
            param.Name.isEmpty() ? QString() : param.Name + QStringLiteral(" = ");
        values.push_back(param.Value.Value);
        if (!param.Output) {
            arguments << target + QLatin1Char('?');
            continue;
        }
        const QString variable = QStringLiteral("@digest_out%1").arg(i);
        // The output variable takes the type name the client sent with the value.
        declarations << variable + QLatin1Char(' ') + param.Value.TypeName;
        assignments += QStringLiteral("SET %1 = ?;").arg(variable);
        arguments << target + variable + QStringLiteral(" OUTPUT");
        captured << variable;
        returns->Ordinals.push_back(quint16(i));
        returns->Names.push_back(param.Name);
    }
    // The values of the outputs are set first, the others follow in the call's order.
    std::vector<QVariant> bound;
    for (size_t i = 0; i < call.Params.size(); ++i)
        if (call.Params[i].Output)
            bound.push_back(values[i]);
    for (size_t i = 0; i < call.Params.size(); ++i)
        if (!call.Params[i].Output)
            bound.push_back(values[i]);
    // Tells WriteReturns that column 1 of the captured row is the status, not an output.
    returns->StatusCaptured = true;
    const QString sql = QStringLiteral("DECLARE ") + declarations.join(QStringLiteral(", ")) +
                        QLatin1Char(';') + assignments + QStringLiteral("EXEC @digest_status = ") +
                        call.ProcName + QLatin1Char(' ') + arguments.join(QStringLiteral(", ")) +
                        CaptureSelect(captured);
    TDoneInfo last;
    const bool ok = RunStatements(sql, bound, true, out, reply, &last, returns);
    // The status counts only when the capture select returned its row with a non-NULL status;
    // otherwise WriteReturns falls back to 0 or FailedStatus.
    if (returns->Row && returns->Row->RowCount() == 1 && !returns->Row->IsNull(0, 1))
        returns->Status = returns->Row->Value(0, 1).toInt();
    if (!m_attended)
        out.Done(TDoneKind::DoneInProc, quint16(last.Status | DoneMore), last.Command, last.Count);
    return ok;
}

} // namespace Digest::Tds
