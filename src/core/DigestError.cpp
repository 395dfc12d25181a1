#include "core/DigestError.h"

namespace Digest {

EDigestError::EDigestError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message) {}

} // namespace Digest
