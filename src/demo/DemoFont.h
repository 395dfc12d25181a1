#pragma once

#include <QFont>
#include <QStringList>

namespace Digest {

/// The demonstration's forms are laid out in pixels for Tahoma; where it is missing, a condensed
/// sans of about its width keeps the captions inside their controls.
inline QFont DemoFont(int pointSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
    font.setPointSize(pointSize);
    return font;
}

} // namespace Digest
