#pragma once

#include "dialogs/ToolDialog.h"

class QAction;
class QFrame;
class QKeyEvent;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace Digest {

/// The form of the generated change dialogs: a tool bar with the confirm, clear, clear-field and
/// cancel buttons, the panel that holds the generated rows, and a status bar that shows the hint
/// of the control under the mouse. Enter anywhere in the form confirms it, Escape cancels it,
/// before any control sees the key. The dialog object that owns the form binds the two clear
/// actions and sizes the form.
class TfmChange : public TToolDialog {
    Q_OBJECT

public:
    /// The empty form: tool bar, an editor area, status bar.
    explicit TfmChange(QWidget* parent = nullptr);
    ~TfmChange() override;

    /// The tool bar.
    QToolBar* tBarMain() const { return m_tBarMain; }
    /// OK: validates, checks and accepts.
    QToolButton* btnOk() const { return m_btnOk; }
    /// Empties every editor.
    QToolButton* btnClear() const { return m_btnClear; }
    /// Empties the focused editor.
    QToolButton* tBtnClearOneField() const { return m_tBtnClearOneField; }
    /// The dialog's settings.
    QToolButton* btnSettings() const { return m_btnSettings; }
    /// Cancel.
    QToolButton* btnCancel() const { return m_btnCancel; }
    /// Parent of every generated control.
    QFrame* PanelMain() const { return m_panelMain; }
    /// The status bar, where input errors are shown.
    QStatusBar* StatusBar1() const { return m_statusBar1; }
    /// Clears the input (Ctrl+H).
    QAction* actClear() const { return m_actClear; }
    /// Clears the field of the focused control (Ctrl+E).
    QAction* actClearOneField() const { return m_actClearOneField; }

    /// Enter clicks btnOk, Escape clicks btnCancel, and the clear actions take their keys.
    /// \returns whether the key was one of them
    bool FormKeyDown(const QKeyEvent& event) override;

private:
    QToolButton* AddToolButton(const QString& name);
    QAction* AddSeparator(const QString& name);
    /// Runs the clear actions for their keys when a control would have kept them.
    bool ActionKey(const QKeyEvent& event);

    QToolBar* m_tBarMain = nullptr;
    QToolButton* m_btnOk = nullptr;
    QToolButton* m_btnClear = nullptr;
    QToolButton* m_tBtnClearOneField = nullptr;
    QToolButton* m_btnSettings = nullptr;
    QToolButton* m_btnCancel = nullptr;
    QFrame* m_panelMain = nullptr;
    QStatusBar* m_statusBar1 = nullptr;
    QAction* m_actClear = nullptr;
    QAction* m_actClearOneField = nullptr;
};

} // namespace Digest
