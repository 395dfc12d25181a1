// SET options of the session: each one the engine accepts takes effect; a value it cannot
// honour is refused, never ignored.
#include "embedded/EmbeddedSession.h"
#include "embedded/Interpreter.h"
#include "embedded/ServerErrors.h"

namespace Digest::Embedded {

void TInterpreter::RunSetOption(const TSetOptionStatement& statement) {
    m_session.RowCount = 0;
    const QString& option = statement.Option;
    const QString& value = statement.Value;
    if (option == QLatin1StringView("dateformat")) {
        const auto order = DateOrderFromName(value);
        if (!order)
            throw EDataError(
                QStringLiteral("%1 is not a valid date order. Use mdy, dmy, ymd, ydm, myd or "
                               "dym.")
                    .arg(value),
                2741, 16);
        m_session.Context().DateOrder = *order;
        return;
    }
    if (option == QLatin1StringView("language")) {
        const bool english =
            value == QLatin1StringView("us_english") || value == QLatin1StringView("english");
        m_session.Context().DateOrder = english ? TDateOrder::MDY : TDateOrder::DMY;
        m_session.Context().DateFirst = english ? 7 : 1;
        return;
    }
    if (option == QLatin1StringView("datefirst")) {
        bool ok = false;
        const int day = value.toInt(&ok);
        if (!ok || day < 1 || day > 7)
            throw EDataError(QStringLiteral("The datefirst value %1 is outside the range of "
                                            "allowed values. Use a value from 1 through 7.")
                                 .arg(value),
                             2750, 16);
        m_session.Context().DateFirst = day;
        return;
    }
    if (option == QLatin1StringView("nocount")) {
        m_session.NoCount = value == QLatin1StringView("on");
        return;
    }
    if (option == QLatin1StringView("identity_insert")) {
        SetIdentityInsert(statement);
        return;
    }
    if (option == QLatin1StringView("xact_abort")) {
        if (value != QLatin1StringView("on") && value != QLatin1StringView("off"))
            throw ServerErrors::NotSupported(QStringLiteral("SET XACT_ABORT %1").arg(value));
        m_session.XactAbort = value == QLatin1StringView("on");
        return;
    }
    if (option == QLatin1StringView("rowcount")) {
        bool ok = false;
        const qint64 limit = value.toLongLong(&ok);
        if (!ok || limit < 0)
            throw ServerErrors::NotSupported(QStringLiteral("SET ROWCOUNT %1").arg(value),
                                             statement.Line);
        m_session.RowLimit = limit;
        return;
    }
    // Settings whose one value is how the engine always works: that value is accepted, any
    // other is refused rather than ignored.
    struct TFixed {
        const char* Option;
        const char* Values; // accepted values, separated by "|"; empty for any
    };
    static const TFixed fixed[] = {
        {"ansi_nulls", "on"},
        {"quoted_identifier", "on"},
        {"ansi_padding", "on"},
        {"ansi_warnings", "on"},
        {"arithabort", "on|off"}, // errors end the statement either way with ANSI_WARNINGS on
        {"arithignore", "off"},
        {"concat_null_yields_null", "on"},
        {"numeric_roundabort", "off"},
        {"implicit_transactions", "off"},
        {"ansi_null_dflt_on", "on"},
        {"ansi_defaults", "on"},
        {"cursor_close_on_commit", "off"},
        {"fmtonly", "off"},
        {"noexec", "off"},
        {"parseonly", "off"},
        {"showplan_all", "off"},
        {"showplan_text", "off"},
        {"showplan_xml", "off"},
        {"statistics", "off"},
        {"transaction", ""},       // one connection writes at a time: every level is serializable
        {"lock_timeout", ""},      // a busy file is reported at once
        {"deadlock_priority", ""}, // there are no deadlocks between sessions of one writer
        {"textsize", ""},          // clients send it; values are never cut here
    };
    for (const TFixed& entry : fixed) {
        if (option != QLatin1StringView(entry.Option))
            continue;
        const QString values = QString::fromLatin1(entry.Values);
        if (values.isEmpty() || values.split(QLatin1Char('|')).contains(value))
            return;
        throw ServerErrors::NotSupported(
            QStringLiteral("SET %1 %2").arg(option.toUpper(), value.toUpper()), statement.Line);
    }
    throw ServerErrors::NotSupported(QStringLiteral("SET %1").arg(option.toUpper()),
                                     statement.Line);
}

} // namespace Digest::Embedded
