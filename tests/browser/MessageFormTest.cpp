/*
 * Checks the message dialog that CreateDetailedMessage builds and ShowDetailedMessage runs. The
 * layout is tested by recomputing every expected rectangle from the dialog's own font through
 * UnitsOf, with the same dialog-unit arithmetic the form is expected to use. Further tests cover
 * button order and centring, the Enter and Esc keys, the details area that unfolds below the
 * buttons, and the Ctrl+C text copy. Each test gets a TScriptedUserInterface installed for its
 * lifetime, so beeps and modal runs are recorded and answered by script rather than shown.
 */
#include "browser/MessageForm.h"

#include "core/ScriptedUserInterface.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace Digest;

namespace {

// A line of 27 dashes plus CRLF, which separates each part of the copied dialog text.
const QString Divider = QString(27, QLatin1Char('-')) + QStringLiteral("\r\n");

// The dialog's layout units, from the average character of its font.
struct TUnits {
    int HorzMargin, VertMargin, HorzSpacing, VertSpacing, ButtonWidth, ButtonHeight, ButtonSpacing;
};

// Rounds a*b/c to the nearest integer, e.g. Scale(55, 7, 4) is 96.25, which becomes 96.
int Scale(int a, int b, int c) {
    return static_cast<int>(std::lround(double(a) * b / c));
}

TUnits UnitsOf(const TMessageForm& form, TDialogButtons buttons) {
    const QFontMetrics fm(form.font());
    // x is the average width of the 52 Latin letters, rounded down, and y is the line height.
    // Horizontal units are x/4 and vertical units y/8, so x = 7 gives a horizontal margin of
    // Scale(8, 7, 4) = 14.
    const int x = fm.horizontalAdvance(
                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                  52;
    const int y = fm.height();
    // Every button shares one width: 55 units, widened to fit any requested caption plus 8 pixels.
    int buttonWidth = Scale(55, x, 4);
    auto widen = [&](const QString& caption) {
        buttonWidth = std::max(buttonWidth, fm.size(Qt::TextShowMnemonic, caption).width() + 8);
    };
    for (int b = 0; b < DialogButtonCount; ++b) {
        if (buttons.Contains(static_cast<TDialogButton>(b)))
            widen(DialogButtonCaption(static_cast<TDialogButton>(b)));
    }
    // Both captions of the details button are measured, so its width does not change when it
    // toggles.
    widen(QStringLiteral("Подробно >"));
    widen(QStringLiteral("Подробно <"));
    return {Scale(8, x, 4), Scale(8, y, 8),  Scale(10, x, 4), Scale(10, y, 8),
            buttonWidth,    Scale(14, y, 8), Scale(4, x, 4)};
}

int HalfScreen() {
    // Half the primary screen width is the widest the message text may wrap to.
    return QGuiApplication::primaryScreen()->geometry().width() / 2;
}

QWidget* KeyTarget(QWidget* form) {
    // Keys go to the focused child, such as the default button, or else to the form itself.
    return form->focusWidget() ? form->focusWidget() : form;
}

class MessageFormTest : public ::testing::Test {
protected:
    TScriptedUserInterface m_ui;
    // The installer lives as long as the fixture, so every test runs against the scripted
    // interface.
    TUserInterfaceInstaller m_install{m_ui};
};

} // namespace

TEST_F(MessageFormTest, LayoutFollowsTheFontMetrics) {
    struct Case {
        TDialogKind Kind;
        TDialogButtons Buttons;
        QString Message;
    };
    const QString longText = QStringLiteral(
        "При выполнении запроса произошла ошибка: Violation of PRIMARY KEY constraint "
        "'PK_Product_ProductID'. Cannot insert duplicate key in object 'Production.Product'. "
        "The duplicate key value is (5). The statement has been terminated.");
    const Case cases[] = {
        {dkError, {dbOK}, QStringLiteral("Ошибка при удалении записи. ")},
        {dkConfirmation, {dbYes, dbNo, dbCancel}, QStringLiteral("Удалить запись?")},
        {dkWarning, {dbAbort, dbRetry, dbIgnore, dbHelp}, longText},
        {dkCustom, {dbOK}, QStringLiteral("Колонки сохранены")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        const auto form =
            CreateDetailedMessage(c.Message, QStringLiteral("details"), c.Kind, c.Buttons);
        const TUnits u = UnitsOf(*form, c.Buttons);
        // The message rectangle wraps at half the screen and expands tabs; the label must have
        // exactly this size.
        const QRect text = QFontMetrics(form->font())
                               .boundingRect(QRect(0, 0, HalfScreen(), 0),
                                             Qt::TextWordWrap | Qt::TextExpandTabs, c.Message);
        const bool icon = c.Kind != dkCustom;
        // Every kind except dkCustom has a 32 by 32 icon followed by horizontal spacing before the
        // text.
        const int iconTextWidth = text.width() + (icon ? 32 + u.HorzSpacing : 0);
        const int iconTextHeight = icon ? std::max(text.height(), 32) : text.height();
        // The details button always follows the requested buttons, hence the extra one.
        const int count = c.Buttons.Count() + 1;
        const int group = u.ButtonWidth * count + u.ButtonSpacing * (count - 1);
        // The client width is the wider of the icon-and-text row and the button group, plus both
        // margins.
        const int clientWidth = std::max(iconTextWidth, group) + 2 * u.HorzMargin;
        const int collapsed = iconTextHeight + u.ButtonHeight + u.VertSpacing + 2 * u.VertMargin;

        EXPECT_EQ(form->width(), clientWidth);
        EXPECT_EQ(form->height(), collapsed);
        EXPECT_EQ(form->CollapsedHeight(), collapsed);
        EXPECT_EQ(form->windowTitle(), DialogKindCaption(c.Kind));
        EXPECT_FALSE(form->DetailsShown());
        EXPECT_FALSE(form->Memo()->isVisibleTo(form.get()));
        EXPECT_EQ(form->Message()->text(), c.Message);
        // The message starts after the icon and spacing; without an icon it starts at the margin.
        EXPECT_EQ(form->Message()->geometry(), QRect(iconTextWidth - text.width() + u.HorzMargin,
                                                     u.VertMargin, text.width(), text.height()));
        EXPECT_LE(form->Message()->width(), HalfScreen());
        auto* image = form->findChild<QLabel*>(QStringLiteral("Image"));
        ASSERT_EQ(image != nullptr, icon);
        if (image) {
            EXPECT_EQ(image->geometry(), QRect(u.HorzMargin, u.VertMargin, 32, 32));
        }

        // The requested buttons in table order, then the details button, centred as a group.
        QStringList names;
        // The button group is centred. Its row lies below the icon-and-text row plus one vertical
        // spacing.
        int left = (clientWidth - group) / 2;
        for (const QPushButton* button : form->Buttons()) {
            names << button->objectName();
            EXPECT_EQ(button->geometry(), QRect(left, iconTextHeight + u.VertMargin + u.VertSpacing,
                                                u.ButtonWidth, u.ButtonHeight))
                << button->objectName().toStdString();
            left += u.ButtonWidth + u.ButtonSpacing;
        }
        QStringList expected;
        for (int b = 0; b < DialogButtonCount; ++b) {
            if (c.Buttons.Contains(static_cast<TDialogButton>(b)))
                expected << DialogButtonName(static_cast<TDialogButton>(b));
        }
        expected << QStringLiteral("btnMore");
        EXPECT_EQ(names, expected);
    }
}

TEST_F(MessageFormTest, LongMessageWrapsAtHalfTheScreen) {
    const QString word = QStringLiteral("слово ");
    const auto form = CreateDetailedMessage(word.repeated(200), QString(), dkError, {dbOK});
    const int lineHeight = QFontMetrics(form->font()).height();
    EXPECT_LE(form->Message()->width(), HalfScreen());
    // Two hundred words must wrap close to the half-screen limit, more than three quarters of it,
    // into more than five lines.
    EXPECT_GT(form->Message()->width(), HalfScreen() * 3 / 4);
    EXPECT_GT(form->Message()->height(), lineHeight * 5);
    EXPECT_GT(form->CollapsedHeight(), form->Message()->height());
    EXPECT_GE(form->width(), form->Message()->geometry().right());
}

TEST_F(MessageFormTest, EnterAndEscPressTheDefaultAndCancelButtons) {
    struct Case {
        TDialogButtons Buttons;
        int Enter;
        int Esc; // 0: Esc leaves the dialog open
    };
    // Enter presses the default button: OK, Yes or Retry. Esc presses Cancel, or No when there is
    // no Cancel, or OK when it is alone. With Abort, Retry and Ignore, Esc does nothing.
    const Case cases[] = {
        {{dbOK}, mrOk, mrOk},
        {{dbOK, dbCancel}, mrOk, mrCancel},
        {{dbYes, dbNo}, mrYes, mrNo},
        {{dbYes, dbNo, dbCancel}, mrYes, mrCancel},
        {{dbAbort, dbRetry, dbIgnore}, mrRetry, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Buttons.Bits());
        for (const auto& [key, expected] :
             {std::pair{Qt::Key_Return, c.Enter}, std::pair{Qt::Key_Escape, c.Esc}}) {
            const auto form =
                CreateDetailedMessage(QStringLiteral("?"), QString(), dkConfirmation, c.Buttons);
            // Starting from result 0 lets an Esc that presses nothing be told apart from one that
            // presses a button.
            form->setResult(0);
            form->show();
            QTest::keyClick(KeyTarget(form.get()), key);
            EXPECT_EQ(form->result(), expected) << key;
            // Any pressed button closes the dialog; only a result of 0 leaves it visible.
            EXPECT_EQ(form->isVisible(), expected == 0) << key;
        }
    }
}

TEST_F(MessageFormTest, OkAloneIsCentredWithTheDetailsButtonToItsRight) {
    const auto form = CreateDetailedMessage(QStringLiteral("x"), QString(), dkError, {dbOK});
    ASSERT_EQ(form->Buttons().size(), 2);
    const QPushButton* ok = form->Buttons().at(0);
    const QPushButton* more = form->Buttons().at(1);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(more, form->btnMore());
    EXPECT_GT(more->x(), ok->geometry().right());
    EXPECT_EQ(ok->y(), more->y());
    const int leftGap = ok->x();
    // QRect's right edge is inclusive, hence the -1. A one pixel difference allows for halving an
    // odd remainder.
    const int rightGap = form->width() - more->geometry().right() - 1;
    EXPECT_LE(std::abs(leftGap - rightGap), 1);
}

TEST_F(MessageFormTest, DetailsUnfoldAndFold) {
    const QString details =
        QStringLiteral("Запрос \r\nselect * from Product\r\nПроизошла ошибка: ");
    const auto form = CreateDetailedMessage(
        QStringLiteral("При выполнении запроса произошла ошибка"), details, dkError, {dbOK});
    form->show();
    const int collapsed = form->height();
    EXPECT_EQ(form->btnMore()->text(), QStringLiteral("Подробно >"));

    QTest::mouseClick(form->btnMore(), Qt::LeftButton);
    EXPECT_TRUE(form->DetailsShown());
    // Unfolding adds 150 pixels. The read-only memo fills that band at full width, and its text
    // has CRLF turned into LF.
    EXPECT_EQ(form->height(), collapsed + 150);
    EXPECT_EQ(form->btnMore()->text(), QStringLiteral("Подробно <"));
    EXPECT_TRUE(form->Memo()->isVisible());
    EXPECT_TRUE(form->Memo()->isReadOnly());
    EXPECT_EQ(form->Memo()->geometry(), QRect(0, collapsed, form->width(), 150));
    EXPECT_EQ(form->Memo()->toPlainText(),
              QStringLiteral("Запрос \nselect * from Product\nПроизошла ошибка: "));
    // The details button stays in the button row when the dialog grows.
    EXPECT_EQ(form->btnMore()->y(), form->Buttons().first()->y());
    EXPECT_TRUE(form->isVisible());

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("MessageForm.png"));
    // The screenshot is written to the working directory; the test only requires the save to
    // succeed.
    EXPECT_TRUE(form->grab().save(path));

    QTest::mouseClick(form->btnMore(), Qt::LeftButton);
    EXPECT_FALSE(form->DetailsShown());
    EXPECT_EQ(form->height(), collapsed);
    EXPECT_EQ(form->btnMore()->text(), QStringLiteral("Подробно >"));
    EXPECT_FALSE(form->Memo()->isVisible());
}

TEST_F(MessageFormTest, CtrlCCopiesCaptionMessageAndButtonsWherever) {
    const QString message = QStringLiteral("Ошибка при добавлении записи в справочник: нет связи");
    const auto form =
        CreateDetailedMessage(message, QStringLiteral("не копируется"), dkError, {dbOK, dbCancel});
    form->show();
    // The copy holds the caption, the message and every button caption each followed by three
    // spaces, with dividers between. The details text is left out.
    const QString expected = Divider + QStringLiteral("Ошибка\r\n") + Divider + message +
                             QStringLiteral("\r\n") + Divider +
                             QStringLiteral("OK   Cancel   Подробно >   \r\n") + Divider;

    QGuiApplication::clipboard()->clear();
    // Ctrl+Shift+C neither copies nor beeps.
    QTest::keyClick(KeyTarget(form.get()), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(m_ui.CallsOf(ucBeep).isEmpty());

    QTest::keyClick(KeyTarget(form.get()), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    // A plain Ctrl+C copies the text and beeps exactly once.
    EXPECT_EQ(m_ui.CallsOf(ucBeep).size(), 1);

    // From the details area, with its text selected, the dialog's text is still what is copied.
    QGuiApplication::clipboard()->clear();
    // Even with the memo focused and its text selected, Ctrl+C copies the dialog text. The details
    // button appears with its unfolded caption.
    form->btnMoreClick();
    form->Memo()->setFocus();
    form->Memo()->selectAll();
    QTest::keyClick(form->Memo(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(),
        QString(expected).replace(QStringLiteral("Подробно >"), QStringLiteral("Подробно <")));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MessageFormTest, CustomKindHasTheApplicationTitleAndNoIcon) {
    const QString saved = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Демо"));
    const auto form = CreateDetailedMessage(QStringLiteral("Текст"), QString(), dkCustom, {dbOK});
    // The title is read when the form is created, so the display name can be restored at once
    // without affecting the form or later tests.
    QGuiApplication::setApplicationDisplayName(saved);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Демо"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
    EXPECT_EQ(form->Message()->x(), UnitsOf(*form, {dbOK}).HorzMargin);
}

TEST_F(MessageFormTest, RightToLeftMirrorsTheMessage) {
    // The direction is applied at creation and restored right after, so only this form is
    // mirrored.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const auto form = CreateDetailedMessage(QStringLiteral("Текст"), QString(), dkError, {dbOK});
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    const TUnits u = UnitsOf(*form, {dbOK});
    const int leftToRightLeft = 32 + u.HorzSpacing + u.HorzMargin;
    // The message keeps its left-to-right distance from the form's right edge instead of its left
    // edge.
    EXPECT_EQ(form->Message()->x(), form->width() - leftToRightLeft - form->Message()->width());
}

TEST_F(MessageFormTest, ShowDetailedMessageRunsTheDialogThroughTheUserInterface) {
    QString seenDetails;
    // The scripted answer returns mrOk without a real modal loop. It reads the memo to confirm
    // that the details reached the form.
    m_ui.AnswerModal([&](QObject* dialog) {
        auto* form = qobject_cast<TMessageForm*>(dialog);
        if (form)
            seenDetails = form->Memo()->toPlainText();
        return mrOk;
    });
    ShowDetailedMessage(QStringLiteral("Ошибка"), QStringLiteral("Запрос: select 1"), dkError,
                        {dbOK});
    EXPECT_EQ(seenDetails, QStringLiteral("Запрос: select 1"));
    // One modal run is recorded, with the form's class name as Caption and the message as Text.
    ASSERT_EQ(m_ui.CallsOf(ucExecModal).size(), 1);
    EXPECT_EQ(m_ui.CallsOf(ucExecModal).first().Caption, QStringLiteral("Digest::TMessageForm"));
    EXPECT_EQ(m_ui.CallsOf(ucExecModal).first().Text, QStringLiteral("Ошибка"));
}
