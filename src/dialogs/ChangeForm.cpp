#include "dialogs/ChangeForm.h"

#include "core/UserInterface.h"
#include "dialogs/DialogControls.h"
#include "widgets/ImageList.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace Digest {

using namespace Qt::StringLiterals;

TfmChange::TfmChange(QWidget* parent)
    : TToolDialog(parent) {
    setObjectName(u"fmChange"_s);
    setWindowTitle(u"Ввод нового элемента"_s);
    // The rows are laid out in pixels for MS Sans Serif; where it is missing, a condensed sans
    // keeps a date and time inside its 130-pixel editor.
    QFont font;
    font.setFamilies({u"MS Sans Serif"_s, u"DejaVu Sans Condensed"_s});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(true);
    setFont(font);
    resize(430, 335);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    m_tBarMain = AddToolBar(*layout, u"tBarMain"_s);

    m_actClear = new QAction(dmSL().Image(TdmSL::imgClear), u"Action1"_s, this);
    m_actClear->setObjectName(u"actClear"_s);
    m_actClear->setToolTip(u"Очистить введенные данные"_s);
    m_actClear->setStatusTip(m_actClear->toolTip());
    m_actClear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    addAction(m_actClear);
    m_actClearOneField = new QAction(dmSL().Image(TdmSL::imgClearField), u"Очистить поле"_s, this);
    m_actClearOneField->setObjectName(u"actClearOneField"_s);
    m_actClearOneField->setToolTip(u"Очистка текущего поля"_s);
    m_actClearOneField->setStatusTip(m_actClearOneField->toolTip());
    m_actClearOneField->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    addAction(m_actClearOneField);

    m_btnOk = AddToolButton(u"btnOk"_s);
    m_btnOk->setIcon(dmSL().Image(TdmSL::imgApply));
    SetControlHint(m_btnOk, u"Сохранить (Enter)"_s);
    connect(m_btnOk, &QToolButton::clicked, this, [this] { done(mrOk); });
    AddSeparator(u"ToolButton2"_s);
    m_btnClear = AddToolButton(u"btnClear"_s);
    m_btnClear->setDefaultAction(m_actClear);
    AddSeparator(u"ToolButton5"_s);
    m_tBtnClearOneField = AddToolButton(u"tBtnClearOneField"_s);
    m_tBtnClearOneField->setDefaultAction(m_actClearOneField);
    AddSeparator(u"ToolButton1"_s)->setVisible(false);
    m_btnSettings = AddToolButton(u"btnSettings"_s);
    m_btnSettings->setIcon(dmSL().Image(TdmSL::imgSettings));
    // A tool bar hides its widgets through their actions.
    for (QAction* action : m_tBarMain->actions()) {
        if (m_tBarMain->widgetForAction(action) == m_btnSettings)
            action->setVisible(false);
    }
    AddSeparator(u"ToolButton3"_s);
    m_btnCancel = AddToolButton(u"btnCancel"_s);
    m_btnCancel->setIcon(dmSL().Image(TdmSL::imgClose));
    SetControlHint(m_btnCancel, u"Отменить (ESC)"_s);
    connect(m_btnCancel, &QToolButton::clicked, this, [this] { done(mrCancel); });
    AddSeparator(u"ToolButton4"_s);

    m_panelMain = new QFrame(this);
    m_panelMain->setObjectName(u"PanelMain"_s);
    m_panelMain->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panelMain->setLineWidth(2);
    layout->addWidget(m_panelMain, 1);

    m_statusBar1 = new QStatusBar(this);
    m_statusBar1->setObjectName(u"StatusBar1"_s);
    m_statusBar1->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar1);
    SetKeyButtons(m_btnOk, m_btnCancel);
    SetHintBar(m_statusBar1);
}

TfmChange::~TfmChange() = default;

QToolButton* TfmChange::AddToolButton(const QString& name) {
    auto* button = new QToolButton(m_tBarMain);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    m_tBarMain->addWidget(button);
    return button;
}

QAction* TfmChange::AddSeparator(const QString& name) {
    QAction* separator = m_tBarMain->addSeparator();
    separator->setObjectName(name);
    return separator;
}

bool TfmChange::FormKeyDown(const QKeyEvent& event) {
    return TToolDialog::FormKeyDown(event) || ActionKey(event);
}

bool TfmChange::ActionKey(const QKeyEvent& event) {
    const QKeySequence pressed(event.keyCombination());
    for (QAction* action : {m_actClear, m_actClearOneField}) {
        if (action->isEnabled() && action->shortcut() == pressed) {
            action->trigger();
            return true;
        }
    }
    return false;
}

} // namespace Digest
