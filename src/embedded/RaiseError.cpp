// RAISERROR, and the maintenance statements that have nothing to do on an embedded file.
#include "embedded/EmbeddedSession.h"
#include "embedded/Interpreter.h"
#include "embedded/ParserImpl.h"

namespace Digest::Embedded {

namespace {

/// One argument written as printf's %[flags][width][.precision]type does, as RAISERROR writes it.
QString FormatArgument(const QVariant& value, QChar type, const QString& flags, int width,
                       int precision) {
    // A null argument prints "(null)" whatever its type, and it is still padded to the width.
    QString text;
    if (value.isNull()) {
        text = QStringLiteral("(null)");
    } else if (type == u's') {
        text = value.toString();
        // "%.3s" of "abcdef" gives "abc"; for numbers, precision is read but has no effect.
        if (precision >= 0)
            text = text.left(precision);
    } else {
        // The value is converted to 64 bits. u, o, x and X then reinterpret it as unsigned 32
        // bits, so -1 gives "ffffffff" with %x and 4294967295 with %u.
        const qint64 number = value.toLongLong();
        switch (type.unicode()) {
        case 'u':
            text = QString::number(static_cast<quint32>(number));
            break;
        case 'o':
            text = QString::number(static_cast<quint32>(number), 8);
            break;
        case 'x':
            text = QString::number(static_cast<quint32>(number), 16);
            break;
        case 'X':
            text = QString::number(static_cast<quint32>(number), 16).toUpper();
            break;
        default:
            text = QString::number(number);
            // Only d and i reach this branch. The '+' flag prefixes a plus to a non-negative
            // number; otherwise ' ' prefixes a space. '+' wins when both flags are given.
            if (flags.contains(u'+') && number >= 0)
                text.prepend(u'+');
            else if (flags.contains(u' ') && number >= 0)
                text.prepend(u' ');
            break;
        }
        // '#' prefixes 0x or 0X to a non-zero hex number and 0 to a non-zero octal one; zero gets
        // no prefix.
        if (flags.contains(u'#') && number != 0 && (type == u'x' || type == u'X'))
            text.prepend(type == u'x' ? QStringLiteral("0x") : QStringLiteral("0X"));
        else if (flags.contains(u'#') && number != 0 && type == u'o')
            text.prepend(u'0');
    }
    // Width only pads and never cuts. '-' pads on the right with spaces, '0' pads numbers on the
    // left with zeros ("%05d" of 42 gives "00042"), and anything else pads on the left with
    // spaces.
    if (text.size() < width) {
        if (flags.contains(u'-'))
            text = text.leftJustified(width, u' ');
        else if (flags.contains(u'0') && type != u's')
            text = text.rightJustified(width, u'0');
        else
            text = text.rightJustified(width, u' ');
    }
    return text;
}

/// The text of RAISERROR: Format's %d, %i, %u, %o, %x, %X, %s filled from Arguments in turn.
QString FormatRaiseError(const QString& format, const std::vector<QVariant>& arguments) {
    QString text;
    // Next is the index of the next argument; each conversion uses one argument in turn, and extra
    // arguments are ignored.
    size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A lone '%' at the end of the format is copied as it stands.
        if (c != u'%' || i + 1 >= format.size()) {
            text += c;
            continue;
        }
        if (format[i + 1] == u'%') {
            text += u'%';
            ++i;
            continue;
        }
        // P scans one specification: flags, width, precision, an optional size prefix, then the
        // type. "%-5.2s" gives flags "-", width 5, precision 2 and type s.
        qsizetype p = i + 1;
        QString flags;
        while (p < format.size() && QStringLiteral("-+ 0#").contains(format[p]))
            flags += format[p++];
        int width = 0;
        while (p < format.size() && format[p].isDigit())
            width = width * 10 + format[p++].digitValue();
        int precision = -1;
        if (p < format.size() && format[p] == u'.') {
            precision = 0;
            ++p;
            while (p < format.size() && format[p].isDigit())
                precision = precision * 10 + format[p++].digitValue();
        }
        if (p < format.size() && (format[p] == u'h' || format[p] == u'l' || format[p] == u'I'))
            ++p; // size prefixes change nothing for these values
        // For an unknown type, only the '%' is copied and scanning resumes after it, so "%q" comes
        // out as "%q".
        if (p >= format.size() || !QStringLiteral("diuoxXs").contains(format[p])) {
            text += c;
            continue;
        }
        // A conversion with no argument left prints as null, that is "(null)".
        const QVariant value = next < arguments.size() ? arguments[next] : QVariant();
        ++next;
        text += FormatArgument(value, format[p], flags, width, precision);
        // The loop's increment then moves past the type character.
        i = p;
    }
    return text;
}

} // namespace

TStatementPtr TParser::ParseRaiseError() {
    ExpectKeyword("raiserror");
    auto statement = std::make_unique<TRaiseErrorStatement>();
    // Message, severity and state are required, in that order; any number of substitution
    // arguments may follow.
    ExpectOperator("(");
    statement->Message = ParseExpression();
    ExpectOperator(",");
    statement->Severity = ParseExpression();
    ExpectOperator(",");
    statement->State = ParseExpression();
    while (AcceptOperator(","))
        statement->Arguments.push_back(ParseExpression());
    ExpectOperator(")");
    if (AcceptKeyword("with")) {
        do {
            // NOWAIT sends at once, which every message here is; LOG has no error log to go to.
            if (AcceptKeyword("seterror"))
                statement->SetError = true;
            else if (!AcceptKeyword("nowait") && !AcceptKeyword("log"))
                Fail();
        } while (AcceptOperator(","));
    }
    return statement;
}

TStatementPtr TParser::ParseUpdateStatistics() {
    ExpectKeyword("update");
    ExpectKeyword("statistics");
    // The table name and any statistics names are read only to get past them; the statement always
    // becomes an Accepted one that does nothing.
    ParseMultiPartName();
    if (AcceptOperator("(")) {
        do {
            ExpectName();
        } while (AcceptOperator(","));
        ExpectOperator(")");
    } else if (IsName() && !IsStatementStart()) {
        Next();
    }
    if (IsKeyword("with")) {
        Next();
        // Everything after WITH, up to the next statement, ";" or the end of the batch, is
        // skipped.
        while (!AtEnd() && !IsStatementStart() && !IsOperator(";"))
            Next();
    }
    return std::make_unique<TStatement>(TStatementKind::Accepted);
}

void TInterpreter::RunRaiseError(const TRaiseErrorStatement& statement, TFrame& frame) {
    // All expressions, arguments included, are evaluated before any check, so a failing argument
    // raises its own error first.
    const QVariant message = Evaluate(*statement.Message, frame);
    const int severity = Evaluate(*statement.Severity, frame).toInt();
    const int state = Evaluate(*statement.State, frame).toInt();
    std::vector<QVariant> arguments;
    for (const TExprPtr& argument : statement.Arguments)
        arguments.push_back(Evaluate(*argument, frame));
    // A numeric message is a message number. It always fails with 18054, before the severity range
    // is checked.
    const bool numbered = message.typeId() == QMetaType::LongLong ||
                          message.typeId() == QMetaType::Int ||
                          message.typeId() == QMetaType::Double;
    if (numbered) {
        // There are no messages added with sp_addmessage to take a number's text from.
        const int number = message.toInt();
        throw EDataError(QStringLiteral("Error %1, severity %2, state %3 was raised, but no "
                                        "message with that error number was found in "
                                        "sys.messages. If error is larger than 50000, make sure "
                                        "the user-defined message is added using "
                                        "sp_addmessage.")
                             .arg(number)
                             .arg(severity)
                             .arg(state),
                         18054, 16, 1, statement.Line);
    }
    // The text is formatted and cut to 2047 characters before the severity check.
    const QString formatted = FormatRaiseError(message.toString(), arguments).left(2047);
    if (severity < 0 || severity > 25)
        throw EDataError(QStringLiteral("Invalid severity level %1. Specify a severity level "
                                        "between 0 and 25.")
                             .arg(severity),
                         2753, 16, 1, statement.Line);
    // LastError becomes 50000 for severity above 10 or WITH SETERROR, and 0 otherwise.
    m_session.LastError = severity > 10 || statement.SetError ? 50000 : 0;
    TBatchOutput output;
    // Severity 10 or less is informational: it only adds a message to the output and returns
    // normally.
    if (severity <= 10) {
        output.Message = formatted;
        m_output.push_back(std::move(output));
        return;
    }
    // A negative state is reported as 1.
    EDataError error(formatted, 50000, severity, state < 0 ? 1 : state, statement.Line);
    // Severity 20 and above ends the connection's work on SQL Server: here it ends the batch.
    if (severity >= 20)
        throw error;
    // Inside TRY, control goes to the CATCH block; RAISERROR leaves XACT_ABORT's doom alone.
    if (m_tryDepth > 0) {
        m_raisedByRaiseError = true;
        throw error;
    }
    // Outside TRY, severities 11 to 19 go to the output as an error while the method returns
    // normally instead of throwing.
    output.Error = error;
    m_output.push_back(std::move(output));
}

} // namespace Digest::Embedded
