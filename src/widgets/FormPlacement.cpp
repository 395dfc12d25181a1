/*
 * Centres a window's frame on its parent's top-level window, else on the active window, else on
 * the primary screen's available area. When no valid area is found, the window stays where it is.
 */
#include "widgets/FormPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace Digest {

void CenterOnOwnerForm(QWidget* form) {
    const QWidget* owner =
        form->parentWidget() ? form->parentWidget()->window() : QApplication::activeWindow();
    QRect area;
    // A window with no parent can itself be the active window. Centring it on itself would do
    // nothing, so the screen is used instead.
    if (owner && owner != form)
        area = owner->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) {
        const QSize size = form->frameGeometry().size();
        form->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

} // namespace Digest
