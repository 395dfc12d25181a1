#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Digest {

/// The small modeless window that shows how far the marking of a large result has got and lets
/// the user interrupt it, after the question "Прервать обработку".
class TfmProgress : public QDialog {
    Q_OBJECT

public:
    /// Centred on the parent's window when there is one, else on the active window.
    explicit TfmProgress(QWidget* parent = nullptr);
    ~TfmProgress() override;

    /// The total, -1 when not known.
    int AllCount() const { return m_allCount; }
    /// -1 for a total not known yet: the gauge then shows that work goes on.
    void SetAllCount(int value);
    /// Records done so far.
    int ProcCount() const { return m_procCount; }
    /// Shows the records done so far.
    void SetProcCount(int value);
    /// The user confirmed the interruption.
    bool Cancelled() const { return m_cancelled; }

    /// The gauge.
    QProgressBar* GaugeProc() const { return m_gaugeProc; }
    /// The label of the done count.
    QLabel* lblProcCount() const { return m_lblProcCount; }
    /// The label of the total.
    QLabel* lblAllCount() const { return m_lblAllCount; }
    /// The interrupt button: it asks before it interrupts.
    QPushButton* btnCancel() const { return m_btnCancel; }

    /// Closing the window (its button, its close box, Esc) asks the question first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void btnCancelClick();
    /// Asks whether to interrupt; true (and Cancelled) when the user confirmed.
    bool FormCloseQuery();

    QProgressBar* m_gaugeProc = nullptr;
    QLabel* m_lblProcCount = nullptr;
    QLabel* m_lblAllCount = nullptr;
    QPushButton* m_btnCancel = nullptr;
    int m_allCount = 0;
    int m_procCount = 0;
    bool m_cancelled = false;
    bool m_placed = false;
};

} // namespace Digest
