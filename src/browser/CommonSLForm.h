#pragma once

#include <QDialog>

namespace Digest {

/// The window a digest shows itself in when it is given no parent control: "Справочник", one
/// panel over the whole client area that takes the digest's frame, closed by Esc wherever the
/// focus is.
class TfmSLCommon : public QDialog {
    Q_OBJECT

public:
    /// Centred on the owner's window when shown; without an owner, on the active window.
    explicit TfmSLCommon(QWidget* owner = nullptr);
    ~TfmSLCommon() override;

    /// The panel that fills the client area; widgets added to its layout fill it.
    QWidget* PanelMain() const { return m_panelMain; }

    /// Keeps the window where it was put: it is not centred when first shown.
    void SetDesignedPosition() { m_placed = true; }

    /// Closing the window answers Cancel.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormKeyDown(const QKeyEvent* event);

    QWidget* m_panelMain = nullptr;
    bool m_placed = false;
};

} // namespace Digest
