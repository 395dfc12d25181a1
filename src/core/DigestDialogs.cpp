#include "core/DigestDialogs.h"

namespace Digest {

TDigestDialogs::~TDigestDialogs() = default;

} // namespace Digest
