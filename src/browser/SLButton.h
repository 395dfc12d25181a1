#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace Digest {

class TSimpleDigest;

/// One button of a digest's button bar: a standard button bound to one of the frame's actions,
/// or a caller's button moved onto the bar. Hiding or disabling a standard button does it on the
/// action, so the button, its menu item and its shortcut follow together.
class TSLButton {
public:
    /// Action: the frame's action behind a standard button, nullptr for a caller's button.
    /// OldParent: where a caller's button sat before it came to the bar (nullptr for standard
    /// buttons); its place there is remembered now, while it still sits there.
    TSLButton(QAction* action, QAbstractButton* button, const QString& name, TSimpleDigest* digest,
              QWidget* oldParent);
    TSLButton(const TSLButton&) = delete;
    TSLButton& operator=(const TSLButton&) = delete;
    /// A caller's button goes back to its old parent and place; standard buttons stay.
    ~TSLButton();

    /// True shows the button first; then the action (or a caller's button) is enabled or not.
    void SetEnabled(bool value);
    /// Shows or hides the button (a standard one through its action, which is also enabled or
    /// disabled with it), then lets the digest close up the bar.
    void SetVisible(bool value);

    /// The frame's action of a standard button, nullptr for a caller's button.
    QAction* Action() const { return m_action; }
    /// The digest the button belongs to.
    TSimpleDigest* Digest() const { return m_digest; }
    /// The last value given to SetEnabled; true at creation.
    bool Enabled() const { return m_enabled; }
    /// The last value given to SetVisible; true at creation. Only visible buttons take part in
    /// the layout.
    bool Visible() const { return m_visible; }
    /// The name it was made with.
    const QString& Name() const { return m_name; }
    /// Where a caller's button goes back to when the digest goes.
    QWidget* OldParent() const { return m_oldParent; }
    /// The button widget on the bar.
    QAbstractButton* Button() const { return m_button; }

private:
    void ReturnToOldParent();

    QPointer<QAction> m_action;
    // The owning digest; the records die with it.
    TSimpleDigest* m_digest;
    bool m_enabled = true;
    bool m_visible = true;
    QString m_name;
    QPointer<QWidget> m_oldParent;
    QPointer<QAbstractButton> m_button;

    // The caller's button's place in its old parent.
    QRect m_oldGeometry;
    bool m_oldHidden = false;
    int m_oldLayoutIndex = -1;
    int m_oldRow = -1;
    int m_oldColumn = -1;
    int m_oldRowSpan = 1;
    int m_oldColumnSpan = 1;
};

} // namespace Digest
