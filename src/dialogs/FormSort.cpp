/*
 * Builds the sort dialog's form in one vertical layout without margins or spacing: the tool bar
 * with its confirm and cancel buttons, the bold group box that takes the spare height, and the
 * status bar. The buttons close the dialog with mrOk or mrCancel. Handing them and the status bar
 * to the base class is what makes Enter, Escape and control hints work.
 */
#include "dialogs/FormSort.h"

#include "core/UserInterface.h"
#include "lists/MyList.h"

#include <QGroupBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace Digest {

using namespace Qt::StringLiterals;

TFormSort::TFormSort(QWidget* parent)
    : TToolDialog(parent) {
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

    m_toolBar1 = AddToolBar(*layout, u"ToolBar1"_s);
    m_toolBar1->addSeparator()->setObjectName(u"ToolButton1"_s);
    m_btnOk =
        AddToolButton(m_toolBar1, u"btnOk"_s, ListsImage(0), u"Выполнить сортировку (Enter)"_s);
    // The modal result mrOk is what the caller of this form reads as a confirmed sort.
    connect(m_btnOk, &QToolButton::clicked, this, [this] { done(mrOk); });
    m_toolBar1->addSeparator()->setObjectName(u"ToolButton2"_s);
    m_btnCancel = AddToolButton(m_toolBar1, u"btnCancel"_s, ListsImage(1), u"Выход (ESC)"_s);
    connect(m_btnCancel, &QToolButton::clicked, this, [this] { done(mrCancel); });

    m_grbSortMain = new QGroupBox(u"Условия сортировки"_s, this);
    m_grbSortMain->setObjectName(u"grbSortMain"_s);
    // Only the group box is set bold, so its title shows bold while the tool bar and status bar
    // keep the form's font.
    QFont bold = m_grbSortMain->font();
    bold.setBold(true);
    m_grbSortMain->setFont(bold);
    // Stretch 1 gives the group box all the height the tool bar and status bar leave free.
    layout->addWidget(m_grbSortMain, 1);

    m_statusBar1 = new QStatusBar(this);
    m_statusBar1->setObjectName(u"StatusBar1"_s);
    m_statusBar1->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar1);
    // Called after both buttons and the bar exist, since the base class stores these pointers and
    // uses them later.
    SetKeyButtons(m_btnOk, m_btnCancel);
    SetHintBar(m_statusBar1);
}

TFormSort::~TFormSort() = default;

} // namespace Digest
