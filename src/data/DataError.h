#pragma once

#include <QString>
#include <stdexcept>

namespace Digest {

/// An error of the data-access layer or of a driver. The message is the server's or driver's own
/// text (SQL Server's English texts for the embedded server); Number is the server's message
/// number where one exists (0 otherwise). Texts never carry a password.
class EDataError : public std::runtime_error {
public:
    /// Message with the server's number, severity, state and line (SQL Server's meanings).
    explicit EDataError(const QString& message, int number = 0, int severity = 16, int state = 1,
                        int line = 1);

    /// The message, as shown to the user.
    QString Message() const { return m_message; }
    /// The server's message number (2627 for a duplicate key, 547 for a constraint, ...), 0 when
    /// there is none.
    int Number() const { return m_number; }
    /// The server's severity (16 for an ordinary error).
    int Severity() const { return m_severity; }
    /// The server's state of the message.
    int State() const { return m_state; }
    /// The line of the batch the server names.
    int Line() const { return m_line; }

private:
    QString m_message;
    int m_number;
    int m_severity;
    int m_state;
    int m_line;
};

} // namespace Digest
