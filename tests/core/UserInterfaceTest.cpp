/*
 * Tests of dialog buttons' defaults, results and captions, of the silent interface used when none
 * is installed, of nested installers, and of the scripted interface. The scripted interface
 * answers message boxes, inputs, modal dialogs and progress interrupts from queued answers and
 * records every call. Answers are queued before the calls that take them and are used in order. A
 * call with no fitting answer throws EUnexpectedUiCall and is kept among the failures.
 */
#include "core/ScriptedUserInterface.h"
#include "support/QtPrinters.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace Digest;

// For each set of buttons both lookups run. b is preset to dbHelp and read only when a lookup
// succeeds, otherwise the result counts as -1.
TEST(UserInterface, ButtonsDefaultAndCancel) {
    struct Case {
        TDialogButtons Buttons;
        int Default; // -1: none
        int Cancel;
    };
    const Case cases[] = {
        {{dbOK}, dbOK, dbOK},
        {{dbOK, dbCancel}, dbOK, dbCancel},
        {{dbYes, dbNo}, dbYes, dbNo},
        {{dbYes, dbNo, dbCancel}, dbYes, dbCancel},
        {{dbAbort, dbRetry, dbIgnore}, dbRetry, -1},
        {{dbHelp}, -1, -1},
    };
    for (const Case& c : cases) {
        // The button bits are printed with any failure, telling which case it came from.
        SCOPED_TRACE(c.Buttons.Bits());
        TDialogButton b = dbHelp;
        EXPECT_EQ(DefaultDialogButton(c.Buttons, b) ? int(b) : -1, c.Default);
        EXPECT_EQ(CancelDialogButton(c.Buttons, b) ? int(b) : -1, c.Cancel);
    }
    // Bits is a mask of the buttons, dbYes with dbOK giving 5. FromBits keeps no more buttons than
    // exist, however many bits are set.
    EXPECT_EQ((TDialogButtons{dbYes, dbOK}).Bits(), 5u);
    EXPECT_EQ(TDialogButtons::FromBits(0xFFFFu).Count(), DialogButtonCount);
    EXPECT_EQ(DialogButtonResult(dbNoToAll), mrNoToAll);
    EXPECT_EQ(DialogButtonCaption(dbNoToAll), QStringLiteral("N&o to All"));
    EXPECT_EQ(DialogButtonResult(dbHelp), mrNone);
    EXPECT_EQ(DialogKindCaption(dkConfirmation), QStringLiteral("Подтверждение"));
}

TEST(UserInterface, SilentWithoutAnInterfaceAndInstallersNest) {
    // With nothing installed, CurrentUserInterface gives a silent interface: message boxes return
    // mrNone, input is never accepted and progress is never cancelled.
    ASSERT_EQ(DefaultUserInterface(), nullptr);
    TUserInterface& silent = CurrentUserInterface();
    EXPECT_EQ(silent.MessageBox(QStringLiteral("?"), dkConfirmation, {dbOK, dbCancel}), mrNone);
    EXPECT_FALSE(silent.InputBox(QString(), QString(), QStringLiteral("5")).Accepted);
    EXPECT_FALSE(silent.ShowProgress()->Cancelled());
    {
        // Each installer restores the interface current before it when it leaves scope, so nested
        // installers unwind in reverse order.
        TScriptedUserInterface outer;
        TUserInterfaceInstaller installOuter(outer);
        {
            TScriptedUserInterface inner;
            TUserInterfaceInstaller installInner(inner);
            EXPECT_EQ(&CurrentUserInterface(), &inner);
        }
        EXPECT_EQ(&CurrentUserInterface(), &outer);
    }
    EXPECT_EQ(&CurrentUserInterface(), &silent);
}

TEST(ScriptedUserInterface, AnswersInOrderAndRecords) {
    TScriptedUserInterface ui;
    ui.AnswerMessage(mrOk);
    ui.AnswerInput(true, QStringLiteral("25"));
    ui.AnswerModal([](QObject* dialog) {
        dialog->setObjectName(QStringLiteral("seen"));
        return mrYes;
    });

    EXPECT_EQ(ui.MessageBox(QStringLiteral("Выбрано 1000 записей.\r\nВсе равно пометить?"),
                            dkConfirmation, {dbOK, dbCancel}),
              mrOk);
    // A box with one button is acknowledged without taking an answer.
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Колонки сохранены"), dkCustom, {dbOK}), mrOk);
    // A detailed message with only OK takes no answer either, yet is recorded with its details.
    ui.DetailedMessage(QStringLiteral("Ошибка"), QStringLiteral("Запрос: x"), dkError, {dbOK});
    const TInputResult input =
        ui.InputBox(QStringLiteral("Введите"), QStringLiteral("Кол-во"), QStringLiteral("-1"));
    EXPECT_TRUE(input.Accepted);
    EXPECT_EQ(input.Text, QStringLiteral("25"));
    // ExecModal records the dialog's windowTitle property as the text and its class name as the
    // caption, then runs the queued function on the dialog.
    QObject dialog;
    dialog.setProperty("windowTitle", QStringLiteral("Поиск"));
    EXPECT_EQ(ui.ExecModal(&dialog), mrYes);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("seen"));
    ui.Beep();

    // Every queued answer was used and none of the six calls failed.
    EXPECT_EQ(ui.PendingAnswers(), 0);
    EXPECT_TRUE(ui.Failures().isEmpty());
    const QList<TUiCall>& calls = ui.Calls();
    ASSERT_EQ(calls.size(), 6);
    EXPECT_EQ(calls[0].Call, ucMessageBox);
    EXPECT_EQ(calls[0].Kind, dkConfirmation);
    EXPECT_EQ(calls[0].Buttons, (TDialogButtons{dbOK, dbCancel}));
    EXPECT_EQ(calls[0].Result, mrOk);
    EXPECT_EQ(calls[1].Result, mrOk);
    EXPECT_EQ(calls[2].Call, ucDetailedMessage);
    EXPECT_EQ(calls[2].Details, QStringLiteral("Запрос: x"));
    EXPECT_EQ(calls[3].Caption, QStringLiteral("Введите"));
    // An input box keeps its default text among the details.
    EXPECT_EQ(calls[3].Details, QStringLiteral("-1"));
    EXPECT_EQ(calls[4].Call, ucExecModal);
    EXPECT_EQ(calls[4].Text, QStringLiteral("Поиск"));
    EXPECT_EQ(calls[4].Caption, QStringLiteral("QObject"));
    EXPECT_EQ(calls[5].Call, ucBeep);
}

TEST(ScriptedUserInterface, UnexpectedQuestionsFailLoudly) {
    TScriptedUserInterface ui;
    // No answer is queued, so the question throws.
    EXPECT_THROW(ui.MessageBox(QStringLiteral("?"), dkConfirmation, {dbYes, dbNo}),
                 EUnexpectedUiCall);
    // mrOk is not one of the box's Yes and No buttons, so this answer is refused too.
    ui.AnswerMessage(mrOk);
    EXPECT_THROW(ui.MessageBox(QStringLiteral("?"), dkConfirmation, {dbYes, dbNo}),
                 EUnexpectedUiCall);
    // An input answer cannot serve a modal dialog.
    ui.AnswerInput(false);
    EXPECT_THROW(ui.ExecModal(nullptr), EUnexpectedUiCall);
    // All three refusals are kept as failures, the first naming an unexpected message box.
    EXPECT_EQ(ui.Failures().size(), 3);
    EXPECT_TRUE(ui.Failures().at(0).contains(QStringLiteral("unexpected message box")));
}

TEST(ScriptedUserInterface, CancelledInputKeepsTheDefault) {
    TScriptedUserInterface ui;
    // A cancelled input returns the box's default text, not the text queued with the answer.
    ui.AnswerInput(false, QStringLiteral("ignored"));
    const TInputResult r = ui.InputBox(QString(), QString(), QStringLiteral("-1"));
    EXPECT_FALSE(r.Accepted);
    EXPECT_EQ(r.Text, QStringLiteral("-1"));
}

TEST(ScriptedUserInterface, ProgressInterruptIsAskedAndMayBeDeclined) {
    TScriptedUserInterface ui;
    // Each interrupt is paired with the answer to its question: the one at record 3 is declined
    // with mrCancel, the one at record 2 confirmed with mrOk.
    ui.InterruptProgressAt(3);
    ui.AnswerMessage(mrCancel);
    ui.InterruptProgressAt(2);
    ui.AnswerMessage(mrOk);

    // The walk counts records until the window says it is cancelled, calling ProcessMessages after
    // each count. The window records those calls.
    auto walk = [&](int rows) {
        std::unique_ptr<TProgressWindow> progress = ui.ShowProgress();
        progress->SetAllCount(rows);
        int n = 0;
        while (n < rows && !progress->Cancelled()) {
            progress->SetProcCount(++n);
            progress->ProcessMessages();
        }
        return n;
    };
    EXPECT_EQ(walk(5), 5); // declined: the walk goes on
    EXPECT_EQ(walk(5), 2); // confirmed at the second record

    // The window records each progress shown: its count, its process calls, whether it was
    // cancelled, and that it closed when released.
    ASSERT_EQ(ui.Progresses().size(), 2);
    EXPECT_FALSE(ui.Progresses()[0].Cancelled);
    EXPECT_TRUE(ui.Progresses()[0].Closed);
    EXPECT_EQ(ui.Progresses()[0].AllCount, 5);
    EXPECT_EQ(ui.Progresses()[0].ProcessCalls, 5);
    EXPECT_TRUE(ui.Progresses()[1].Cancelled);
    const QList<TUiCall> questions = ui.CallsOf(ucMessageBox);
    // Each interrupt asked one message box question, and each question used one queued answer.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].Text, QStringLiteral("Прервать обработку"));
    EXPECT_EQ(ui.PendingAnswers(), 0);
}
