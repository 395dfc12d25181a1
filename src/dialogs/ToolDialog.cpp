/*
 * Base of tool-bar dialogs: Enter and Escape click the registered confirm and cancel buttons
 * before the focused control handles the key, and status tips show in a registered status bar.
 * showEvent installs the dialog as event filter on each child in its window; eventFilter and
 * keyPressEvent both hand key presses to FormKeyDown. SetKeyButtons and SetHintBar must be called
 * before these keys and tips take effect, and the first show centres the form on its owner.
 */
#include "dialogs/ToolDialog.h"

#include "dialogs/DialogControls.h"
#include "widgets/FormPlacement.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

namespace Digest {

TToolDialog::TToolDialog(QWidget* parent)
    : QDialog(parent) {}

TToolDialog::~TToolDialog() = default;

void TToolDialog::SetKeyButtons(QAbstractButton* confirm, QAbstractButton* cancel) {
    m_confirm = confirm;
    m_cancel = cancel;
}

void TToolDialog::SetHintBar(QStatusBar* bar) {
    m_hintBar = bar;
}

QToolBar* TToolDialog::AddToolBar(QBoxLayout& layout, const QString& name) {
    auto* bar = new QToolBar(this);
    bar->setObjectName(name);
    // ToolBarHeight fixes the height, so every tool bar built here has the same height.
    bar->setFixedHeight(ToolBarHeight);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    layout.addWidget(bar);
    return bar;
}

QToolButton* TToolDialog::AddToolButton(QToolBar* bar, const QString& name, const QIcon& icon,
                                        const QString& hint) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setIcon(icon);
    // NoFocus keeps the focus in the form's editors when a tool button is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    SetControlHint(button, hint);
    bar->addWidget(button);
    return button;
}

// Returns false when no button is registered for the key, so the key goes on to its usual handler.
bool TToolDialog::FormKeyDown(const QKeyEvent& event) {
    QAbstractButton* button = nullptr;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        button = m_confirm;
        break;
    case Qt::Key_Escape:
        button = m_cancel;
        break;
    default:
        break;
    }
    if (!button)
        return false;
    // click emits clicked, so the button's own connection, such as done(mrOk), runs as for a mouse
    // click.
    button->click();
    return true;
}

bool TToolDialog::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip && m_hintBar) {
        // Status tips from the controls, hints included, go to the hint bar and are consumed; an
        // empty tip clears the bar.
        m_hintBar->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

bool TToolDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Popup menus are windows of their own: their keys stay theirs.
        if (widget && widget->window() == this &&
            FormKeyDown(static_cast<const QKeyEvent&>(*event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TToolDialog::keyPressEvent(QKeyEvent* event) {
    // Covers keys that reach the dialog itself rather than passing through a child's filter.
    if (FormKeyDown(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TToolDialog::showEvent(QShowEvent* event) {
    // Installed at show time, after the embedded lists' own filters, so the form sees keys first.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->window() == this)
            child->installEventFilter(this);
    }
    QDialog::showEvent(event);
    // m_placed keeps later shows from centring the form again after the user has moved it.
    if (m_placed)
        return;
    m_placed = true;
    CenterOnOwnerForm(this);
}

} // namespace Digest
