/*
 * Defines the interface's virtual destructor out of line.
 */
#include "browser/DigestView.h"

namespace Digest {

TDigestView::~TDigestView() = default;

} // namespace Digest
