/*
 * Builds the window a digest shows itself in when it has no parent control: a margin-free layout
 * holds the one panel, and an application-wide event filter passes every key press inside this
 * window to FormKeyDown. Esc is swallowed there, so it closes the window wherever the focus is.
 * The window is centred on its owner form once, at the first show, unless SetDesignedPosition has
 * already set m_placed.
 */
#include "browser/CommonSLForm.h"

#include "core/UserInterface.h"
#include "widgets/FormPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace Digest {

TfmSLCommon::TfmSLCommon(QWidget* owner)
    : QDialog(owner) {
    setObjectName(QStringLiteral("fmSLCommon"));
    setWindowTitle(QStringLiteral("Справочник"));
    resize(588, 444);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panelMain = new QWidget(this);
    m_panelMain->setObjectName(QStringLiteral("PanelMain"));
    layout->addWidget(m_panelMain);
    auto* panelLayout = new QVBoxLayout(m_panelMain);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    // The form sees every key of its controls first, as the digest's frame expects.
    qApp->installEventFilter(this);
}

TfmSLCommon::~TfmSLCommon() = default;

// Gives mrCancel as the dialog's result in place of QDialog's Rejected code; the close() that Esc
// triggers also ends up here.
void TfmSLCommon::reject() {
    done(mrCancel);
}

void TfmSLCommon::FormKeyDown(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
}

// Only widgets whose top-level window is this dialog count. Esc is consumed after FormKeyDown so
// no control handles it as well; other keys go on to their control.
bool TfmSLCommon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto* keyEvent = static_cast<const QKeyEvent*>(event);
        FormKeyDown(keyEvent);
        if (keyEvent->key() == Qt::Key_Escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfmSLCommon::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring happens at most once, so later shows keep the window wherever it was left.
    if (m_placed)
        return;
    m_placed = true;
    CenterOnOwnerForm(this);
}

} // namespace Digest
