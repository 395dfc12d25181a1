#include "odbc/OdbcDiagnostics.h"

#include "odbc/OdbcConnectInfo.h"

#include <algorithm>
#include <sqlext.h>
#include <sqlucode.h>
#include <utility>
#include <vector>

namespace Digest {

namespace {

// "[unixODBC][FreeTDS][SQL Server]Login failed" → "Login failed": the vendor chain tells the user
// nothing about what went wrong.
QString TrimVendorPrefixes(QString text) {
    while (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            break;
        text.remove(0, close + 1);
    }
    return text.trimmed();
}

// The SQL Server fields of a diagnostic record, which FreeTDS fills too.
constexpr SQLSMALLINT DiagMessageState = -1150;
constexpr SQLSMALLINT DiagSeverity = -1151;
constexpr SQLSMALLINT DiagLine = -1154;

int ServerField(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field) {
    // Zeroed and wide enough for either width a driver writes (the line is a small integer).
    SQLINTEGER value = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagFieldW(handleType, handle, record, field, &value, sizeof(value), nullptr)))
        return 0;
    return static_cast<int>(value);
}

} // namespace

bool TOdbcDiagnostic::IsServerMessage() const {
    // Servers' messages come as 01000; other 01xxx states are the driver's own warnings.
    return State == QStringLiteral("01000") && Severity <= 10;
}

std::vector<TOdbcDiagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<TOdbcDiagnostic> records;
    if (handle == SQL_NULL_HANDLE)
        return records;
    // A bounded walk: a driver that keeps answering must not hang the error path.
    for (SQLSMALLINT i = 1; i <= 64; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLWCHAR probe[1] = {};
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, probe, 0, &length);
        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc))
            break;
        std::vector<SQLWCHAR> message(static_cast<size_t>(length) + 1);
        rc = SQLGetDiagRecW(handleType, handle, i, state, &native, message.data(),
                            static_cast<SQLSMALLINT>(message.size()), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        TOdbcDiagnostic record;
        record.State = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        record.Native = static_cast<int>(native);
        record.Message = TrimVendorPrefixes(QString::fromUtf16(
            reinterpret_cast<const char16_t*>(message.data()),
            std::min<qsizetype>(length, static_cast<qsizetype>(message.size()) - 1)));
        record.Severity = ServerField(handleType, handle, i, DiagSeverity);
        record.MessageState = ServerField(handleType, handle, i, DiagMessageState);
        if (record.Severity == 0) {
            // FreeTDS has no severity field and gives the class in the state's place; the
            // message's own state does not reach its ODBC driver.
            record.Severity = std::exchange(record.MessageState, 0);
        }
        record.Line = ServerField(handleType, handle, i, DiagLine);
        records.push_back(std::move(record));
    }
    return records;
}

void CollectMessages(SQLSMALLINT handleType, SQLHANDLE handle, const TOdbcConnectInfo& info,
                     QStringList& messages) {
    for (const auto& record : ReadDiagnostics(handleType, handle))
        if (record.IsServerMessage())
            messages << info.Scrub(record.Message);
}

EDataError DiagnosticsError(SQLSMALLINT handleType, SQLHANDLE handle, const TOdbcConnectInfo& info,
                            const QString& fallback, QStringList* messages) {
    const auto records = ReadDiagnostics(handleType, handle);
    // Informational records (01xxx) around an error only repeat the driver's chatter.
    const bool hasErrors = std::any_of(records.begin(), records.end(), [](const auto& record) {
        return !record.State.startsWith(QStringLiteral("01"));
    });
    QStringList lines;
    const TOdbcDiagnostic* first = nullptr;
    for (const auto& record : records) {
        if (hasErrors && record.State.startsWith(QStringLiteral("01"))) {
            if (messages && record.IsServerMessage())
                *messages << info.Scrub(record.Message);
            continue;
        }
        if (!record.Message.isEmpty() && !lines.contains(record.Message))
            lines << record.Message;
        if (!first)
            first = &record;
    }
    const QString text = lines.isEmpty() ? fallback : lines.join(QLatin1Char('\n'));
    if (!first)
        return EDataError(info.Scrub(text));
    // Without the server's fields (a driver's own error) the usual defaults stand.
    return EDataError(info.Scrub(text), first->Native, first->Severity > 0 ? first->Severity : 16,
                      first->MessageState > 0 ? first->MessageState : 1,
                      first->Line > 0 ? first->Line : 1);
}

void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const TOdbcConnectInfo& info,
               const QString& what) {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    if (rc == SQL_INVALID_HANDLE)
        throw EDataError(info.Scrub(what + QStringLiteral(": invalid ODBC handle.")));
    throw DiagnosticsError(handleType, handle, info, what + QStringLiteral(" failed."));
}

} // namespace Digest
