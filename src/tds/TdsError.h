#pragma once

#include <QString>
#include <stdexcept>

namespace Digest::Tds {

/// Input that breaks the protocol: a length past the data, an unknown type, a field out of range.
/// The message names the field; the connection that sent it is dropped.
class ETdsError : public std::runtime_error {
public:
    explicit ETdsError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

} // namespace Digest::Tds
