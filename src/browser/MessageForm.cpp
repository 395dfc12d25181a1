/*
 * Builds a message dialog with an optional icon for its kind, wrapped message text, one button per
 * requested kind plus a details toggle, and a read-only memo with the details.
 * CreateDetailedMessage derives every size from the dialog font's average character width and line
 * height in dialog units, places all children at fixed positions and connects each button to done
 * with its modal result; ShowDetailedMessage runs the form modally. The collapsed height is stored
 * so LayoutDetails can grow the fixed height by DetailsHeight and shrink it back, while the memo
 * occupies the bottom DetailsHeight strip and is repositioned on every resize. Every child gets
 * the form as event filter, so Ctrl+C copies a text picture of the dialog wherever the focus is.
 */
#include "browser/MessageForm.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <array>
#include <cstdint>

namespace Digest {

namespace {

const QString MoreCaption = QStringLiteral("Подробно >");
const QString LessCaption = QStringLiteral("Подробно <");

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    // The product is formed in 64 bits so large operands cannot overflow before the division.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = c / 2;
    // E.g. MulDiv(10, 7, 4): 70 + 2 = 72, 72 / 4 = 18, so 17.5 rounds up; MulDiv(-5, 1, 2): -5 - 1
    // = -6, -6 / 2 = -3.
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// Widths of the buttons' captions, measured once per kind for the life of the program.
std::array<int, DialogButtonCount> g_buttonCaptionWidths{};

int CaptionWidth(const QFontMetrics& metrics, const QString& caption) {
    // TextShowMnemonic keeps the ampersand of a mnemonic out of the measured width.
    return metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption).width();
}

int ButtonCaptionWidth(const QFontMetrics& metrics, TDialogButton button) {
    int& width = g_buttonCaptionWidths.at(button);
    if (width == 0)
        width = CaptionWidth(metrics, DialogButtonCaption(button));
    return width;
}

constexpr int MessageTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

// Paints its text with the same flags it was measured with, tabs expanded.
class TMessageLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // Uses the same flags as the boundingRect measurement in CreateDetailedMessage, so the
        // text wraps exactly into the size computed for it.
        painter.drawText(contentsRect(), MessageTextFlags | Qt::AlignLeading | Qt::AlignTop,
                         text());
    }
};

QStyle::StandardPixmap KindIcon(TDialogKind kind) {
    switch (kind) {
    case dkWarning:
        return QStyle::SP_MessageBoxWarning;
    case dkError:
        return QStyle::SP_MessageBoxCritical;
    case dkInformation:
        return QStyle::SP_MessageBoxInformation;
    case dkConfirmation:
    case dkCustom:
        break;
    }
    // Confirmation and custom kinds share the question icon, though a custom dialog shows no icon
    // at all.
    return QStyle::SP_MessageBoxQuestion;
}

} // namespace

TMessageForm::TMessageForm(QWidget* parent)
    : QDialog(parent) {
    // The font is set in the constructor because CreateDetailedMessage measures every size with it
    // right afterwards.
    setFont(QApplication::font("QMessageBox"));
}

TMessageForm::~TMessageForm() = default;

void TMessageForm::btnMoreClick() {
    m_detailsShown = !m_detailsShown;
    LayoutDetails();
}

void TMessageForm::LayoutDetails() {
    m_memo->setVisible(m_detailsShown);
    if (m_detailsShown) {
        m_btnMore->setText(LessCaption);
        // Grows from the current height, which is the collapsed height when the memo was hidden
        // before.
        setFixedHeight(height() + DetailsHeight);
    } else {
        m_btnMore->setText(MoreCaption);
        // Restores the stored height instead of subtracting, so the collapsed size is exact.
        setFixedHeight(m_collapsedHeight);
    }
    PlaceMemo();
}

void TMessageForm::PlaceMemo() {
    // The memo is null until CreateDetailedMessage creates it, and resize events can come before
    // then.
    if (m_memo)
        m_memo->setGeometry(0, height() - DetailsHeight, width(), DetailsHeight);
}

void TMessageForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceMemo();
}

QString TMessageForm::GetFormText() const {
    const QString crlf = QStringLiteral("\r\n");
    const QString divider = QString(27, QLatin1Char('-')) + crlf;
    QString buttons;
    for (const QPushButton* button : m_buttons)
        buttons += button->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
    // Copied layout: divider, title, divider, message, divider, button captions each followed by
    // three blanks, divider.
    return divider + windowTitle() + crlf + divider + m_message->text() + crlf + divider + buttons +
           crlf + divider;
}

bool TMessageForm::CopyKeyDown(const QKeyEvent* event) {
    // Ctrl must be the only modifier; Ctrl+Shift+C is not taken.
    if (event->modifiers() != Qt::ControlModifier || event->key() != Qt::Key_C)
        return false;
    CurrentUserInterface().Beep();
    QGuiApplication::clipboard()->setText(GetFormText());
    return true;
}

// The form sees the keys of its controls first, so Ctrl+C copies the dialog wherever the focus is.
bool TMessageForm::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the key so the focused control does not also handle it.
    if (event->type() == QEvent::KeyPress && CopyKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
    if (CopyKeyDown(event))
        return;
    // Esc presses the cancel button; with none, it does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancelButton)
            m_cancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageForm::reject() {
    // The window's close box and reject both end the dialog with mrCancel, whether or not a cancel
    // button exists.
    done(mrCancel);
}

std::unique_ptr<TMessageForm> CreateDetailedMessage(const QString& message, const QString& details,
                                                    TDialogKind kind, TDialogButtons buttons) {
    auto form = std::make_unique<TMessageForm>();
    TMessageForm& f = *form;
    const bool rightToLeft = QGuiApplication::isRightToLeft();
    f.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);

    const QFontMetrics metrics(f.font());
    // Average character width is the advance of 52 letters divided by 52; horizontal dialog units
    // are x/4 and vertical ones y/8.
    const int x = metrics.horizontalAdvance(
                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                  52;
    const int y = metrics.height();
    // E.g. x=7, y=16: horzMargin 14, vertMargin 16, horzSpacing 18, vertSpacing 20, buttonWidth
    // 96, buttonHeight 28, buttonSpacing 7.
    const int horzMargin = MulDiv(8, x, 4);
    const int vertMargin = MulDiv(8, y, 8);
    const int horzSpacing = MulDiv(10, x, 4);
    const int vertSpacing = MulDiv(10, y, 8);
    int buttonWidth = MulDiv(55, x, 4);
    const int buttonHeight = MulDiv(14, y, 8);
    const int buttonSpacing = MulDiv(4, x, 4);

    for (int b = 0; b < DialogButtonCount; ++b) {
        const auto button = static_cast<TDialogButton>(b);
        if (buttons.Contains(button))
            buttonWidth = std::max(buttonWidth, ButtonCaptionWidth(metrics, button) + 8);
    }
    // Both toggle captions count, since btnMore shares that width and switches between them.
    buttonWidth = std::max(buttonWidth, CaptionWidth(metrics, MoreCaption) + 8);
    buttonWidth = std::max(buttonWidth, CaptionWidth(metrics, LessCaption) + 8);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen an 800×600 area is assumed.
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    // The message wraps at half the screen width, and the rectangle grows to the height the
    // wrapped text needs.
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, screenRect.width() / 2, 0), MessageTextFlags, message);
    const bool hasIcon = kind != dkCustom;
    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    if (hasIcon) {
        // A 32-pixel icon and a spacing sit before the text.
        iconTextWidth += 32 + horzSpacing;
        iconTextHeight = std::max(iconTextHeight, 32);
    }

    // One extra slot for btnMore.
    const int buttonCount = buttons.Count() + 1;
    // E.g. two buttons plus btnMore at width 96 and spacing 7: 3×96 + 2×7 = 302.
    const int buttonGroupWidth = buttonWidth * buttonCount + buttonSpacing * (buttonCount - 1);
    const int clientWidth = std::max(iconTextWidth, buttonGroupWidth) + horzMargin * 2;
    // Collapsed height stacks the top margin, icon or text, spacing, buttons and the bottom
    // margin.
    f.m_collapsedHeight = iconTextHeight + buttonHeight + vertSpacing + vertMargin * 2;
    f.setFixedSize(clientWidth, f.m_collapsedHeight);
    f.move(screenRect.x() + screenRect.width() / 2 - f.frameGeometry().width() / 2,
           screenRect.y() + screenRect.height() / 2 - f.frameGeometry().height() / 2);
    f.setWindowTitle(DialogKindCaption(kind));

    if (hasIcon) {
        auto* image = new QLabel(&f);
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(horzMargin, vertMargin, 32, 32);
        image->setPixmap(f.style()->standardIcon(KindIcon(kind), nullptr, &f).pixmap(32, 32));
    }

    f.m_message = new TMessageLabel(&f);
    f.m_message->setObjectName(QStringLiteral("Message"));
    f.m_message->setTextFormat(Qt::PlainText);
    f.m_message->setWordWrap(true);
    f.m_message->setText(message);
    // Left-to-right, the text starts after the margin, plus the icon and spacing when there is
    // one; right-to-left mirrors that position.
    int messageLeft = iconTextWidth - textRect.width() + horzMargin;
    if (rightToLeft)
        messageLeft = clientWidth - messageLeft - textRect.width();
    f.m_message->setGeometry(messageLeft, vertMargin, textRect.width(), textRect.height());

    f.m_memo = new QPlainTextEdit(&f);
    f.m_memo->setObjectName(QStringLiteral("Memo"));
    f.m_memo->setReadOnly(true);
    f.m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    f.m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    f.m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // CR LF pairs become LF before the text goes into the memo.
    f.m_memo->setPlainText(QString(details).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // The dbOK values are placeholders, read only when the matching flag is true.
    TDialogButton defaultButton = dbOK;
    const bool hasDefault = DefaultDialogButton(buttons, defaultButton);
    TDialogButton cancelButton = dbOK;
    const bool hasCancel = CancelDialogButton(buttons, cancelButton);
    // The button row is centred in the client width.
    int left = (clientWidth - buttonGroupWidth) / 2;
    const int top = iconTextHeight + vertMargin + vertSpacing;
    QPushButton* focusButton = nullptr;
    // Buttons are created in enum order, so their left-to-right order follows TDialogButton, not
    // the caller.
    for (int b = 0; b < DialogButtonCount; ++b) {
        const auto kindOfButton = static_cast<TDialogButton>(b);
        if (!buttons.Contains(kindOfButton))
            continue;
        auto* button = new QPushButton(DialogButtonCaption(kindOfButton), &f);
        button->setObjectName(DialogButtonName(kindOfButton));
        button->setGeometry(left, top, buttonWidth, buttonHeight);
        left += buttonWidth + buttonSpacing;
        if (hasDefault && kindOfButton == defaultButton) {
            button->setDefault(true);
            focusButton = button;
        }
        if (hasCancel && kindOfButton == cancelButton)
            f.m_cancelButton = button;
        if (kindOfButton == dbHelp) {
            // Help emits HelpRequested and leaves the dialog open.
            QObject::connect(button, &QPushButton::clicked, &f, &TMessageForm::HelpRequested);
        } else {
            const TModalResult result = DialogButtonResult(kindOfButton);
            // The lambda captures the form by reference; the buttons are its children, so they
            // never outlive it.
            QObject::connect(button, &QPushButton::clicked, &f, [&f, result] { f.done(result); });
        }
        f.m_buttons << button;
    }

    f.m_btnMore = new QPushButton(MoreCaption, &f);
    f.m_btnMore->setObjectName(QStringLiteral("btnMore"));
    f.m_btnMore->setGeometry(left, top, buttonWidth, buttonHeight);
    QObject::connect(f.m_btnMore, &QPushButton::clicked, &f, &TMessageForm::btnMoreClick);
    // btnMore is always the last entry, so m_buttons is never empty and GetFormText includes its
    // caption.
    f.m_buttons << f.m_btnMore;

    f.m_detailsShown = false;
    // Sets btnMore's caption, hides the memo, fixes the collapsed height and places the memo.
    f.LayoutDetails();

    // Filters go only to the children existing at this point; widgets added later do not get
    // Ctrl+C.
    for (QWidget* child : f.findChildren<QWidget*>())
        child->installEventFilter(&f);
    (focusButton ? focusButton : f.m_buttons.first())->setFocus();
    return form;
}

void ShowDetailedMessage(const QString& message, const QString& details, TDialogKind kind,
                         TDialogButtons buttons) {
    const std::unique_ptr<TMessageForm> form =
        CreateDetailedMessage(message, details, kind, buttons);
    // The form is destroyed when the modal run returns.
    CurrentUserInterface().ExecModal(form.get());
}

} // namespace Digest
