#include "browser/SLButton.h"

#include "browser/SimpleDigest.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QGridLayout>

namespace Digest {

TSLButton::TSLButton(QAction* action, QAbstractButton* button, const QString& name,
                     TSimpleDigest* digest, QWidget* oldParent)
    : m_action(action)
    , m_digest(digest)
    , m_name(name)
    , m_oldParent(oldParent)
    , m_button(button) {
    if (!oldParent || !button)
        return;
    m_oldGeometry = button->geometry();
    m_oldHidden = button->isHidden();
    // A button laid out by its parent goes back into the same slot of the layout.
    if (auto* grid = qobject_cast<QGridLayout*>(oldParent->layout())) {
        const int index = grid->indexOf(button);
        if (index >= 0)
            grid->getItemPosition(index, &m_oldRow, &m_oldColumn, &m_oldRowSpan, &m_oldColumnSpan);
    } else if (QLayout* layout = oldParent->layout()) {
        m_oldLayoutIndex = layout->indexOf(button);
    }
}

TSLButton::~TSLButton() {
    ReturnToOldParent();
}

void TSLButton::ReturnToOldParent() {
    if (!m_oldParent || !m_button)
        return;
    m_button->setParent(m_oldParent);
    if (auto* grid = qobject_cast<QGridLayout*>(m_oldParent->layout()); grid && m_oldRow >= 0) {
        grid->addWidget(m_button, m_oldRow, m_oldColumn, m_oldRowSpan, m_oldColumnSpan);
    } else if (auto* box = qobject_cast<QBoxLayout*>(m_oldParent->layout());
               box && m_oldLayoutIndex >= 0) {
        box->insertWidget(std::min(m_oldLayoutIndex, box->count()), m_button);
    } else if (QLayout* layout = m_oldParent->layout(); layout && m_oldLayoutIndex >= 0) {
        layout->addWidget(m_button);
    } else {
        m_button->setGeometry(m_oldGeometry);
    }
    m_button->setHidden(m_oldHidden);
}

void TSLButton::SetEnabled(bool value) {
    if (value)
        SetVisible(true);
    if (m_action)
        m_action->setEnabled(value);
    else if (m_button)
        m_button->setEnabled(value);
    m_enabled = value;
}

void TSLButton::SetVisible(bool value) {
    if (m_action) {
        m_action->setVisible(value);
        m_action->setEnabled(value);
    } else if (m_button) {
        // A caller's button has no action to follow: it is shown or hidden itself.
        m_button->setVisible(value);
    }
    m_visible = value;
    if (m_digest)
        m_digest->ArrangeButtons();
}

} // namespace Digest
