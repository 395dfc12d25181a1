/*
 * Tests TQtUserInterface against real Qt dialogs and message boxes. Each call blocks inside its
 * dialog's exec(), so a TModalDriver timer runs in that loop, picks up the active modal widget and
 * runs one scripted action on it, such as a click or a key. If the dialog is still open about a
 * thousand ticks later, the driver records a failure and rejects it. The tests cover button
 * results, Esc and Enter, the input box's text or default, the detailed message form, how
 * ExecModal maps results and refuses bad arguments, the progress window's confirmation and the
 * loss of its owner, and installing the interface as the default.
 */
#include "browser/QtUserInterface.h"

#include "browser/MessageForm.h"
#include "browser/ProgressForm.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace Digest;

namespace {

// Acts on the next modal dialog as soon as exec() has it on the screen; gives up after a few
// seconds by rejecting it, so a broken dialog fails the test instead of hanging it.
class TModalDriver {
public:
    // The timer starts at once with a 5 ms interval. It fires only while an event loop runs, which
    // is inside the dialog's exec().
    explicit TModalDriver(std::function<void(QWidget*)> action)
        : m_action(std::move(action)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(5);
    }
    bool Acted() const { return m_acted; }

private:
    // Ticks with no modal widget do nothing, so the driver waits until exec() has shown the
    // dialog.
    void Tick() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        if (!m_acted) {
            // The flag is set before the action runs, so a tick that fires while the action is
            // still working does not act a second time.
            m_acted = true;
            m_action(dialog);
        } else if (++m_ticks > 1000) {
            ADD_FAILURE() << "the dialog did not close";
            // Only a QDialog can be rejected; any other modal widget gets a failure reported on
            // each later tick.
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->reject();
        }
    }

    std::function<void(QWidget*)> m_action;
    QTimer m_timer;
    bool m_acted = false;
    int m_ticks = 0;
};

// Looks a button up by object name; the result is null when there is none.
QPushButton* Button(QWidget* dialog, const QString& name) {
    return dialog->findChild<QPushButton*>(name);
}

// Returns the first shown TfmProgress among the top-level widgets, or null when none is shown.
TfmProgress* VisibleProgressForm() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<TfmProgress*>(w); form && form->isVisible())
            return form;
    }
    return nullptr;
}

} // namespace

TEST(QtUserInterface, MessageBoxAnswersWithTheButtonsResult) {
    TQtUserInterface ui;
    QString title;
    QStringList captions;
    TModalDriver driver([&](QWidget* dialog) {
        title = dialog->windowTitle();
        // Names with no button are skipped, so the captions list shows which buttons the box has.
        for (const char* name : {"Yes", "No", "Cancel"}) {
            if (QPushButton* b = Button(dialog, QString::fromLatin1(name)))
                captions << b->text();
        }
        // Clicking No makes MessageBox return mrNo.
        QTest::mouseClick(Button(dialog, QStringLiteral("No")), Qt::LeftButton);
    });
    EXPECT_EQ(ui.MessageBox(QStringLiteral("Удалить?"), dkConfirmation, {dbYes, dbNo, dbCancel}),
              mrNo);
    EXPECT_EQ(title, QStringLiteral("Подтверждение"));
    EXPECT_EQ(captions, QStringList({QStringLiteral("&Yes"), QStringLiteral("&No"),
                                     QStringLiteral("Cancel")}));
}

TEST(QtUserInterface, MessageBoxEscAndEnter) {
    TQtUserInterface ui;
    {
        // On a Yes/No box Escape answers mrNo.
        TModalDriver driver([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
        EXPECT_EQ(ui.MessageBox(QStringLiteral("?"), dkConfirmation, {dbYes, dbNo}), mrNo);
    }
    {
        TModalDriver driver([](QWidget* d) {
            // Return goes to the focused widget when there is one, which on an OK/Cancel box
            // answers mrOk.
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Return);
        });
        EXPECT_EQ(ui.MessageBox(QStringLiteral("?"), dkConfirmation, {dbOK, dbCancel}), mrOk);
    }
}

TEST(QtUserInterface, InputBoxReturnsTheTextOrTheDefault) {
    TQtUserInterface ui;
    {
        TModalDriver driver([](QWidget* d) {
            auto* edit = d->findChild<QLineEdit*>();
            edit->setText(QStringLiteral("25"));
            // Return in the edit accepts the box, and the typed text comes back.
            QTest::keyClick(edit, Qt::Key_Return);
        });
        const TInputResult r = ui.InputBox(QStringLiteral("Введите кол-во отображаемых записей"),
                                           QStringLiteral("Кол-во"), QStringLiteral("-1"));
        EXPECT_TRUE(r.Accepted);
        EXPECT_EQ(r.Text, QStringLiteral("25"));
    }
    {
        TModalDriver driver([](QWidget* d) {
            d->findChild<QLineEdit*>()->setText(QStringLiteral("7"));
            // Escape rejects the box: Accepted is false and Text is the default "-1" passed in,
            // not the typed "7".
            QTest::keyClick(d, Qt::Key_Escape);
        });
        const TInputResult r =
            ui.InputBox(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("-1"));
        EXPECT_FALSE(r.Accepted);
        EXPECT_EQ(r.Text, QStringLiteral("-1"));
    }
}

TEST(QtUserInterface, DetailedMessageShowsTheMessageForm) {
    TQtUserInterface ui;
    QString details;
    TModalDriver driver([&](QWidget* d) {
        if (auto* form = qobject_cast<TMessageForm*>(d)) {
            // btnMoreClick shows the details memo, whose text must be the details argument.
            form->btnMoreClick();
            details = form->Memo()->toPlainText();
        }
        // Escape is sent whatever the dialog is. The dialog closes in any case, and details stays
        // empty when it was not a TMessageForm.
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
    });
    ui.DetailedMessage(QStringLiteral("Ошибка"), QStringLiteral("Запрос: select"), dkError, {dbOK});
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(details, QStringLiteral("Запрос: select"));
}

TEST(QtUserInterface, ExecModalMapsRejectionToCancelAndRefusesNonDialogs) {
    TQtUserInterface ui;
    QDialog dialog;
    TModalDriver driver([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
    // A rejected dialog maps to mrCancel.
    EXPECT_EQ(ui.ExecModal(&dialog), mrCancel);
    QWidget widget;
    // A widget that is not a QDialog and a null pointer both throw std::invalid_argument.
    EXPECT_THROW(ui.ExecModal(&widget), std::invalid_argument);
    EXPECT_THROW(ui.ExecModal(nullptr), std::invalid_argument);
}

TEST(QtUserInterface, ProgressWindowIsInterruptedAfterTheQuestion) {
    TQtUserInterface ui;
    // Installing ui as the current interface sends the form's confirmation to a real QMessageBox,
    // which the driver below can answer.
    TUserInterfaceInstaller install(ui);
    std::unique_ptr<TProgressWindow> progress = ui.ShowProgress();
    TfmProgress* form = VisibleProgressForm();
    ASSERT_NE(form, nullptr);
    progress->SetAllCount(1000);
    progress->SetProcCount(3);
    progress->ProcessMessages();
    // The count set through the TProgressWindow interface reaches the form.
    EXPECT_EQ(form->ProcCount(), 3);
    EXPECT_FALSE(progress->Cancelled());

    QString question;
    TModalDriver driver([&](QWidget* d) {
        if (auto* box = qobject_cast<QMessageBox*>(d))
            question = box->text();
        QTest::mouseClick(Button(d, QStringLiteral("OK")), Qt::LeftButton);
    });
    // The click blocks in the question's exec() until the driver clicks OK.
    QTest::mouseClick(form->btnCancel(), Qt::LeftButton);
    EXPECT_EQ(question, QStringLiteral("Прервать обработку"));
    EXPECT_TRUE(progress->Cancelled());
    EXPECT_FALSE(form->isVisible());
}

TEST(QtUserInterface, InstallMakesItTheDefaultOnce) {
    // Precondition: no default interface is set. The test resets it to null at the end so the next
    // test starts the same way.
    ASSERT_EQ(DefaultUserInterface(), nullptr);
    InstallQtUserInterface();
    TUserInterface* installed = DefaultUserInterface();
    EXPECT_NE(dynamic_cast<TQtUserInterface*>(installed), nullptr);
    EXPECT_EQ(&CurrentUserInterface(), installed);
    // A second install keeps the first instance.
    InstallQtUserInterface();
    EXPECT_EQ(DefaultUserInterface(), installed);
    SetDefaultUserInterface(nullptr);
}

TEST(QtUserInterface, ProgressWindowGoneWithItsOwnerStopsTheWalk) {
    TQtUserInterface ui;
    auto owner = std::make_unique<QWidget>();
    owner->show();
    owner->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get()));
    std::unique_ptr<TProgressWindow> progress = ui.ShowProgress();
    TfmProgress* form = VisibleProgressForm();
    ASSERT_NE(form, nullptr);
    // The progress form is parented to the active window at the moment ShowProgress is called.
    EXPECT_EQ(form->parentWidget(), owner.get());
    // Destroying the owner destroys its child form. After the next ProcessMessages the window
    // reports Cancelled, so a loop that checks it stops.
    owner.reset();
    progress->SetProcCount(1);
    progress->ProcessMessages();
    EXPECT_TRUE(progress->Cancelled());
    // The window is released after its form has already gone.
    progress.reset();
}
