#pragma once

class QWidget;

namespace Digest {

/// Centres a window on its owner's window, or on the active window when it has no owner, or on
/// the screen when there is neither.
void CenterOnOwnerForm(QWidget* form);

} // namespace Digest
