#pragma once

#include <QString>
#include <stdexcept>

namespace Digest {

/// An error of the data-access layer or of a driver. The message is the server's or driver's own
/// text (SQL Server's English texts for the embedded server); Number is the server's message
/// number where one exists (0 otherwise). Texts never carry a password.
class EDataError : public std::runtime_error {
public:
    explicit EDataError(const QString& message, int number = 0, int severity = 16, int state = 1,
                        int line = 1);

    QString Message() const { return m_message; }
    int Number() const { return m_number; }
    int Severity() const { return m_severity; }
    int State() const { return m_state; }
    int Line() const { return m_line; }

private:
    QString m_message;
    int m_number;
    int m_severity;
    int m_state;
    int m_line;
};

} // namespace Digest
