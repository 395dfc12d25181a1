#include "dialogs/FormSort.h"

#include "core/UserInterface.h"
#include "dialogs/DialogControls.h"
#include "lists/MyList.h"
#include "widgets/FormPlacement.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace Digest {

using namespace Qt::StringLiterals;

TFormSort::TFormSort(QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"FormSort"_s);
    setWindowTitle(u"Условия сортировки"_s);
    QFont font(u"MS Sans Serif"_s);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);
    resize(453, 371);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar1 = new QToolBar(this);
    m_toolBar1->setObjectName(u"ToolBar1"_s);
    m_toolBar1->setFixedHeight(29);
    m_toolBar1->setMovable(false);
    m_toolBar1->setFloatable(false);
    m_toolBar1->setIconSize(QSize(16, 16));
    layout->addWidget(m_toolBar1);
    m_toolBar1->addSeparator()->setObjectName(u"ToolButton1"_s);
    m_btnOk = AddToolButton(u"btnOk"_s, 0, u"Выполнить сортировку (Enter)"_s);
    connect(m_btnOk, &QToolButton::clicked, this, [this] { done(mrOk); });
    m_toolBar1->addSeparator()->setObjectName(u"ToolButton2"_s);
    m_btnCancel = AddToolButton(u"btnCancel"_s, 1, u"Выход (ESC)"_s);
    connect(m_btnCancel, &QToolButton::clicked, this, [this] { done(mrCancel); });

    m_grbSortMain = new QGroupBox(u"Условия сортировки"_s, this);
    m_grbSortMain->setObjectName(u"grbSortMain"_s);
    QFont bold = m_grbSortMain->font();
    bold.setBold(true);
    m_grbSortMain->setFont(bold);
    layout->addWidget(m_grbSortMain, 1);

    m_statusBar1 = new QStatusBar(this);
    m_statusBar1->setObjectName(u"StatusBar1"_s);
    m_statusBar1->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar1);
}

TFormSort::~TFormSort() = default;

QToolButton* TFormSort::AddToolButton(const QString& name, int image, const QString& hint) {
    auto* button = new QToolButton(m_toolBar1);
    button->setObjectName(name);
    button->setIcon(ListsImage(image));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    SetControlHint(button, hint);
    m_toolBar1->addWidget(button);
    return button;
}

bool TFormSort::FormKeyDown(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_btnOk->click();
        return true;
    case Qt::Key_Escape:
        m_btnCancel->click();
        return true;
    default:
        return false;
    }
}

bool TFormSort::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        m_statusBar1->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

bool TFormSort::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Popup menus are windows of their own: their keys stay theirs.
        if (widget && widget->window() == this &&
            FormKeyDown(static_cast<const QKeyEvent&>(*event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSort::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormSort::showEvent(QShowEvent* event) {
    // Installed at show time, after the embedded lists' own filters, so the form sees keys first.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->window() == this)
            child->installEventFilter(this);
    }
    QDialog::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    CenterOnOwnerForm(this);
}

} // namespace Digest
