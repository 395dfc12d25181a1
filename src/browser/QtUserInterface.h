#pragma once

#include "core/UserInterface.h"

namespace Digest {

/// The user interface on the screen: Qt message and input boxes, the message dialog with details,
/// the progress window, and QDialog::exec for modal dialogs.
class TQtUserInterface : public TUserInterface {
public:
    TModalResult MessageBox(const QString& text, TDialogKind kind, TDialogButtons buttons) override;
    void DetailedMessage(const QString& text, const QString& details, TDialogKind kind,
                         TDialogButtons buttons) override;
    TInputResult InputBox(const QString& caption, const QString& prompt,
                          const QString& defaultText) override;
    std::unique_ptr<TProgressWindow> ShowProgress() override;
    /// Runs a QDialog; its plain rejection (result 0) counts as Cancel. Anything but a QDialog
    /// is refused with std::invalid_argument.
    TModalResult ExecModal(QObject* dialog) override;
    void Beep() override;
};

/// Makes the on-screen interface the default one, unless a default is already set. The digest's
/// visual classes call this, so an application needs nothing more; tests install their own.
void InstallQtUserInterface();

} // namespace Digest
