#pragma once

#include "core/UserInterface.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <stdexcept>

namespace Digest {

/// Raised by the scripted interface when it is asked something its script does not answer.
class EUnexpectedUiCall : public std::logic_error {
public:
    /// Message names the request and what the script expected.
    explicit EUnexpectedUiCall(const QString& message);
};

/// The kinds of request an interface receives.
enum TUiCallKind { ucMessageBox, ucDetailedMessage, ucInputBox, ucProgress, ucExecModal, ucBeep };

/// One request the scripted interface received, with what it answered.
struct TUiCall {
    /// Which request it was.
    TUiCallKind Call = ucBeep;
    /// The message's kind.
    TDialogKind Kind = dkCustom;
    /// The message, the input prompt, or the window title of a modal dialog.
    QString Text;
    /// The details of a detailed message; the default text of an input box.
    QString Details;
    /// The caption of an input box; the class name of a modal dialog.
    QString Caption;
    /// The message's buttons.
    TDialogButtons Buttons;
    /// The result answered.
    TModalResult Result = mrNone;
    /// Whether an input box was confirmed.
    bool Accepted = false;
    /// The text an input box answered.
    QString Answer;
};

/// What became of one progress window.
struct TProgressRecord {
    /// The window's caption.
    QString Caption;
    /// The last total set.
    int AllCount = 0;
    /// The last done count set.
    int ProcCount = 0;
    /// How often ProcessMessages was called.
    int ProcessCalls = 0;
    /// Whether it answered Cancelled.
    bool Cancelled = false;
    /// Whether it was closed.
    bool Closed = false;
};

/// The interface for tests: the test queues answers in the order the questions will come, every
/// request is recorded, and a question with no fitting answer fails loudly (EUnexpectedUiCall,
/// also kept in Failures). A message box with a single button needs no answer: it is
/// acknowledged with that button and consumes nothing from the queue.
class TScriptedUserInterface : public TUserInterface {
public:
    /// Fills in or inspects a modal dialog and gives its modal result.
    using TModalHandler = std::function<TModalResult(QObject* dialog)>;

    TScriptedUserInterface();
    ~TScriptedUserInterface() override;

    /// The next message-box question is answered with the result (one of its buttons').
    void AnswerMessage(TModalResult result);
    /// The next input box is confirmed (Accepted) with Text, or cancelled.
    void AnswerInput(bool accepted, const QString& text = QString());
    /// The next modal dialog closes with Result without being shown.
    void AnswerModal(TModalResult result);
    /// The next modal dialog is handed to the handler (it may fill in or inspect the dialog);
    /// its return value is the dialog's modal result.
    void AnswerModal(TModalHandler handler);
    /// The next progress window is asked to interrupt once its done count reaches the number: the
    /// interrupt question then comes to this interface like the real window's.
    void InterruptProgressAt(int procCount);
    /// The next progress window runs Commands once its done count reaches the number, as the
    /// real window serves the user's commands while it is shown.
    void ServeDuringProgress(int procCount, std::function<void()> commands);

    /// Every request, in order.
    const QList<TUiCall>& Calls() const { return m_calls; }
    /// The requests of one kind, in order.
    QList<TUiCall> CallsOf(TUiCallKind kind) const;
    /// Every progress window, in order.
    const QList<TProgressRecord>& Progresses() const { return m_progresses; }
    /// The requests the script did not answer; a test expects it empty.
    const QStringList& Failures() const { return m_failures; }
    /// Answers queued and not yet asked for.
    int PendingAnswers() const { return static_cast<int>(m_answers.size()); }

    TModalResult MessageBox(const QString& text, TDialogKind kind, TDialogButtons buttons) override;
    void DetailedMessage(const QString& text, const QString& details, TDialogKind kind,
                         TDialogButtons buttons) override;
    TInputResult InputBox(const QString& caption, const QString& prompt,
                          const QString& defaultText) override;
    std::unique_ptr<TProgressWindow> ShowProgress() override;
    TModalResult ExecModal(QObject* dialog) override;
    void Beep() override;

private:
    class TProgress;
    friend class TProgress;

    struct TAnswer {
        TUiCallKind Call = ucMessageBox;
        TModalResult Result = mrNone;
        bool Accepted = false;
        QString Text;
        TModalHandler Handler;
        int InterruptAt = -1;
        int ServeAt = -1;
        std::function<void()> Commands;
    };

    TAnswer Take(TUiCallKind call, const QString& what);
    [[noreturn]] void Fail(const QString& message);

    std::deque<TAnswer> m_answers;
    QList<TUiCall> m_calls;
    QList<TProgressRecord> m_progresses;
    QStringList m_failures;
};

} // namespace Digest
