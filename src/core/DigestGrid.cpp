#include "core/DigestGrid.h"

namespace Digest {

TDigestGrid::~TDigestGrid() = default;

} // namespace Digest
