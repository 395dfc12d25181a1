/*
 * Defines the digest's own error, which keeps its user message both as a QString and as UTF-8 in
 * what(), and turns any std::exception into the text shown to the user.
 */
#include "core/DigestError.h"

#include "data/DataError.h"

namespace Digest {

EDigestError::EDigestError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message) {}

QString ErrorText(const std::exception& e) {
    if (const auto* data = dynamic_cast<const EDataError*>(&e))
        return data->Message();
    if (const auto* digest = dynamic_cast<const EDigestError*>(&e))
        return digest->Message();
    return QString::fromUtf8(e.what());
}

} // namespace Digest
