#include "odbc/OdbcDiagnostics.h"

#include "odbc/OdbcConnectInfo.h"

#include <algorithm>
#include <sqlext.h>
#include <sqlucode.h>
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

} // namespace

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
        records.push_back(std::move(record));
    }
    return records;
}

EDataError DiagnosticsError(SQLSMALLINT handleType, SQLHANDLE handle, const TOdbcConnectInfo& info,
                            const QString& fallback) {
    const auto records = ReadDiagnostics(handleType, handle);
    // Informational records (01xxx) around an error only repeat the driver's chatter.
    const bool hasErrors = std::any_of(records.begin(), records.end(), [](const auto& record) {
        return !record.State.startsWith(QStringLiteral("01"));
    });
    QStringList lines;
    int number = 0;
    for (const auto& record : records) {
        if (hasErrors && record.State.startsWith(QStringLiteral("01")))
            continue;
        if (!record.Message.isEmpty() && !lines.contains(record.Message))
            lines << record.Message;
        if (number == 0)
            number = record.Native;
    }
    const QString text = lines.isEmpty() ? fallback : lines.join(QLatin1Char('\n'));
    return EDataError(info.Scrub(text), number);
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
