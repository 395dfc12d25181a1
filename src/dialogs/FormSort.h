#pragma once

#include "dialogs/ToolDialog.h"

class QGroupBox;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace Digest {

/// The form of the sort dialog: a tool bar with the confirm and cancel buttons, the group box
/// that hosts the embedded list selector, and a status bar with the hint of the control under
/// the mouse. Enter anywhere in the form confirms, Escape cancels, before any control sees the
/// key.
class TFormSort : public TToolDialog {
    Q_OBJECT

public:
    /// The empty form: tool bar, the list selector's place, status bar.
    explicit TFormSort(QWidget* parent = nullptr);
    ~TFormSort() override;

    /// The tool bar.
    QToolBar* ToolBar1() const { return m_toolBar1; }
    /// OK.
    QToolButton* btnOk() const { return m_btnOk; }
    /// Cancel.
    QToolButton* btnCancel() const { return m_btnCancel; }
    /// The status bar.
    QStatusBar* StatusBar1() const { return m_statusBar1; }
    /// Host of the embedded selector.
    QGroupBox* grbSortMain() const { return m_grbSortMain; }

private:
    QToolBar* m_toolBar1 = nullptr;
    QToolButton* m_btnOk = nullptr;
    QToolButton* m_btnCancel = nullptr;
    QStatusBar* m_statusBar1 = nullptr;
    QGroupBox* m_grbSortMain = nullptr;
};

} // namespace Digest
