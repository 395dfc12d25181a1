#pragma once

#include <QDialog>

class QAbstractButton;
class QBoxLayout;
class QIcon;
class QKeyEvent;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace Digest {

/// A modal form worked by its tool bar: Enter anywhere in the form clicks the confirm button and
/// Escape the cancel button, before any control sees the key; hints of its controls show in its
/// status bar; the first show centres it on its owner.
class TToolDialog : public QDialog {
    Q_OBJECT

public:
    /// Height of the tool bar, in pixels.
    static constexpr int ToolBarHeight = 29;

    /// An empty dialog; descendants add the tool bar and controls.
    explicit TToolDialog(QWidget* parent = nullptr);
    ~TToolDialog() override;

    /// Enter clicks the confirm button, Escape the cancel button. \returns whether the key was
    /// one of them
    virtual bool FormKeyDown(const QKeyEvent& event);

protected:
    /// The buttons Enter and Escape click (owned by the form's tool bar).
    void SetKeyButtons(QAbstractButton* confirm, QAbstractButton* cancel);
    /// The status bar that shows the hints (owned by the form).
    void SetHintBar(QStatusBar* bar);
    /// The form's tool bar, fixed in place with 16-pixel icons, added to Layout.
    QToolBar* AddToolBar(QBoxLayout& layout, const QString& name);
    /// A tool button at the end of Bar, never taking the focus from the form's lists.
    static QToolButton* AddToolButton(QToolBar* bar, const QString& name, const QIcon& icon,
                                      const QString& hint);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAbstractButton* m_confirm = nullptr;
    QAbstractButton* m_cancel = nullptr;
    QStatusBar* m_hintBar = nullptr;
    bool m_placed = false;
};

} // namespace Digest
