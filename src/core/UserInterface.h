#pragma once

#include <QString>
#include <initializer_list>
#include <memory>

class QObject;

namespace Digest {

/// Kinds of message; ordinals match the platform's message-box kinds.
enum TDialogKind { dkWarning, dkError, dkInformation, dkConfirmation, dkCustom };

/// Message buttons in creation order; bit n of a TDialogButtons stands for ordinal n.
enum TDialogButton {
    dbYes,
    dbNo,
    dbOK,
    dbCancel,
    dbAbort,
    dbRetry,
    dbIgnore,
    dbAll,
    dbNoToAll,
    dbYesToAll,
    dbHelp
};

inline constexpr int DialogButtonCount = dbHelp + 1;

/// Results of a modal dialog, with the platform's values.
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

/// A set of message buttons.
class TDialogButtons {
public:
    constexpr TDialogButtons() = default;
    /// The buttons listed: {dbOK, dbCancel}.
    constexpr TDialogButtons(std::initializer_list<TDialogButton> buttons) {
        for (TDialogButton b : buttons)
            m_bits |= Bit(b);
    }
    /// The set whose bit n stands for the button of ordinal n; unknown bits are dropped.
    static constexpr TDialogButtons FromBits(unsigned bits) {
        TDialogButtons result;
        result.m_bits = bits & ((1u << DialogButtonCount) - 1);
        return result;
    }

    /// Whether B is in the set.
    constexpr bool Contains(TDialogButton b) const { return (m_bits & Bit(b)) != 0; }
    /// Whether the set has no button.
    constexpr bool IsEmpty() const { return m_bits == 0; }
    /// Bit n for the button of ordinal n.
    constexpr unsigned Bits() const { return m_bits; }
    /// Number of buttons.
    int Count() const;
    /// Same buttons.
    constexpr bool operator==(const TDialogButtons&) const = default;

private:
    static constexpr unsigned Bit(TDialogButton b) { return 1u << static_cast<unsigned>(b); }
    unsigned m_bits = 0;
};

/// Caption of a message of the kind; dkCustom takes the application's display name.
QString DialogKindCaption(TDialogKind kind);
/// Component name of a button ("OK", "NoToAll").
QString DialogButtonName(TDialogButton button);
/// Caption of a button, with "&" before the mnemonic ("&Yes", "N&o to All").
QString DialogButtonCaption(TDialogButton button);
/// The modal result a button closes its dialog with; mrNone for dbHelp, which closes nothing.
TModalResult DialogButtonResult(TDialogButton button);
/// The button that Enter presses: dbOK, else dbYes, else dbRetry; false when none is in the set.
bool DefaultDialogButton(TDialogButtons buttons, TDialogButton& button);
/// The button that Esc presses: dbCancel, else dbNo, else dbOK; false when none is in the set.
bool CancelDialogButton(TDialogButtons buttons, TDialogButton& button);
/// Text of a modal result for diagnostics ("mrOk").
QString ModalResultName(TModalResult result);

/// The question the progress window asks before it lets a walk be interrupted.
QString ProgressInterruptQuestion();

/// The answer of an input box; Text is the default text when the user cancelled.
struct TInputResult {
    /// The user confirmed the box.
    bool Accepted = false;
    /// The text entered, or the default text.
    QString Text;
};

/// The modeless window that shows the progress of a long walk and lets the user interrupt it.
/// Destroying the handle closes the window without asking anything.
class TProgressWindow {
public:
    virtual ~TProgressWindow();

    /// The window's caption; the marking caption unless set.
    virtual void SetCaption(const QString& caption) = 0;
    /// -1 for a total not known yet.
    virtual void SetAllCount(int value) = 0;
    /// Records done so far.
    virtual void SetProcCount(int value) = 0;
    /// The total SetAllCount gave.
    virtual int AllCount() const = 0;
    /// The count SetProcCount gave.
    virtual int ProcCount() const = 0;
    /// The user asked to interrupt and confirmed it.
    virtual bool Cancelled() const = 0;
    /// Serves pending window events: this is where the interrupt button is heard.
    virtual void ProcessMessages() = 0;
    /// Closes the window without the interrupt question.
    virtual void Close() = 0;
};

/// Everything the library asks of the person at the screen. The digest logic talks only to this
/// interface, so it runs without widgets; the visual layer supplies the real dialogs and tests
/// install a scripted one that answers and records.
class TUserInterface {
public:
    TUserInterface() = default;
    TUserInterface(const TUserInterface&) = delete;
    TUserInterface& operator=(const TUserInterface&) = delete;
    virtual ~TUserInterface();

    /// A message box of the kind with the buttons; returns the result of the button chosen.
    virtual TModalResult MessageBox(const QString& text, TDialogKind kind,
                                    TDialogButtons buttons) = 0;
    /// The message dialog whose details (a failed statement and the server's error) unfold.
    virtual void DetailedMessage(const QString& text, const QString& details, TDialogKind kind,
                                 TDialogButtons buttons) = 0;
    /// One line of text, starting from the default.
    virtual TInputResult InputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) = 0;
    /// Shows the progress window of a long walk (never null).
    virtual std::unique_ptr<TProgressWindow> ShowProgress() = 0;
    /// Runs a dialog modally and returns its modal result; the dialog is a QDialog of the visual
    /// layer, passed as QObject so this interface needs no widgets.
    virtual TModalResult ExecModal(QObject* dialog) = 0;
    /// The system's warning sound.
    virtual void Beep() = 0;
};

/// The interface in force: the one installed last, else the default one, else a silent one that
/// shows nothing, confirms nothing and answers every question with mrNone.
TUserInterface& CurrentUserInterface();
/// The interface in force when no test installed one: the visual layer sets its dialogs here.
/// Not owned; nullptr brings back the silent one.
void SetDefaultUserInterface(TUserInterface* ui);
TUserInterface* DefaultUserInterface();

/// Makes an interface current for its own lifetime and restores the previous one after it
/// (installers nest). The interface is not owned and must outlive the installer.
class TUserInterfaceInstaller {
public:
    /// Makes UI current until the installer goes.
    explicit TUserInterfaceInstaller(TUserInterface& ui);
    ~TUserInterfaceInstaller();
    TUserInterfaceInstaller(const TUserInterfaceInstaller&) = delete;
    TUserInterfaceInstaller& operator=(const TUserInterfaceInstaller&) = delete;

private:
    TUserInterface* m_previous;
};

} // namespace Digest
