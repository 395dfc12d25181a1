#pragma once

#include <QString>
#include <stdexcept>

namespace Digest {

/// An error of the digest's own logic: a base query that cannot be parsed, an empty field added
/// to a set, a field-set stream that cannot be read. The message is the text the user is shown.
class EDigestError : public std::runtime_error {
public:
    /// Message is the text for the user; what() holds it in UTF-8.
    explicit EDigestError(const QString& message);

    /// The message, as shown to the user.
    QString Message() const { return m_message; }

private:
    QString m_message;
};

/// The text the user is shown for any error: the message of a data or digest error, otherwise
/// what() read as UTF-8.
QString ErrorText(const std::exception& e);

} // namespace Digest
