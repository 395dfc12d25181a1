/*
 * Builds the date and time range dialog in code with fixed pixel geometry, and offers EnterRange
 * plus three mode-specific entries that run it modally. A range mode shared by the whole file is
 * set by each entry before the dialog opens. It decides the format the current-day buttons write
 * and which part of a calendar choice is kept. Each tool button's click goes through RunHandler,
 * so an exception becomes an error box. EnterRange applies the caller's mask to both editors, then
 * sets their texts, then calls FitEditors, which measures those texts.
 */
#include "dialogs/EnterDateTime.h"

#include "core/UserInterface.h"
#include "dialogs/Calendar.h"
#include "dialogs/DialogControls.h"
#include "dialogs/MaskEdit.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <memory>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// Shared by every dialog instance; it is rmDateTime until an entry sets it.
TRangeMode g_rangeMode = rmDateTime;

// The constructor puts this mask on both editors; EnterRange replaces it with the caller's mask.
const QString DesignMask = u"!99.99.9999 99:99:99"_s;

// Today's date at Time in the format of the range mode.
QString TodayText(const QTime& time) {
    // The caller passes the time of day, so the same helper gives today's start or today's end.
    const QDateTime now(QDate::currentDate(), time);
    switch (RangeMode()) {
    case rmDate:
        return now.toString(u"dd.MM.yyyy"_s);
    case rmTime:
        return now.toString(u"HH:mm:ss"_s);
    case rmDateTime:
        break;
    }
    return now.toString(u"dd.MM.yyyy HH:mm:ss"_s);
}

// The glyph of the current-day buttons: a clock face.
QIcon ClockIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkBlue, 1.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    painter.drawLine(QPointF(8, 8), QPointF(8, 4));
    painter.drawLine(QPointF(8, 8), QPointF(11, 8));
    return QIcon(pixmap);
}

// The width a line editor needs to show its whole text.
int TextWidth(const QLineEdit& editor) {
    const QMargins margins = editor.textMargins();
    const int frame = editor.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &editor);
    // Measures the current text, not the mask, so FitEditors gives the right width only after the
    // texts are set. A fixed 6 pixels is added on top of both margins and both frame sides.
    return editor.fontMetrics().horizontalAdvance(editor.text()) + margins.left() +
           margins.right() + 2 * frame + 6;
}

// The mode is set before the dialog opens, because the dialog's button handlers read it while it
// is open.
bool RunRange(TRangeMode mode, const QString& mask, QString& from, QString& to) {
    SetRangeMode(mode);
    return EnterRange(mask, from, to);
}

} // namespace

TRangeMode RangeMode() {
    return g_rangeMode;
}

void SetRangeMode(TRangeMode mode) {
    g_rangeMode = mode;
}

TfmEnterDateTime::TfmEnterDateTime(QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"fmEnterDateTime"_s);
    setWindowTitle(u"Ввод вр. диапазона"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(214, 113);
    // The design's font is 11 pixels high: the controls' sizes are made for it.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    auto* group = new QGroupBox(u"Диапазон времени"_s, this);
    group->setObjectName(u"GroupBox1"_s);
    group->setGeometry(0, 0, 214, 73);
    const auto makeLabel = [group](const QString& name, const QString& caption, int top) {
        auto* label = new QLabel(caption, group);
        label->setObjectName(name);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->move(8, top);
        label->adjustSize();
    };
    makeLabel(u"Label1"_s, u"С"_s, 16);
    makeLabel(u"Label2"_s, u"По"_s, 40);
    const auto makeEditor = [group](const QString& name, int top) {
        // The editors are children of the group, so their geometry is relative to the group box.
        auto* editor = new TMaskEdit(group);
        editor->setObjectName(name);
        editor->setGeometry(32, top, 113, 21);
        editor->SetEditMask(DesignMask);
        return editor;
    };
    m_edFromTime = makeEditor(u"edFromTime"_s, 16);
    m_edToTime = makeEditor(u"edToTime"_s, 40);

    m_btnSetNowFromTime = MakeSpeedButton(u"btnSetNowFromTime"_s, 152, 16);
    m_btnSetNowToTime = MakeSpeedButton(u"btnSetNowToTime"_s, 152, 40);
    for (QToolButton* button : {m_btnSetNowFromTime, m_btnSetNowToTime}) {
        button->setIcon(ClockIcon());
        button->setToolTip(u"Установить текущие дату и время"_s);
    }
    m_btnEnterFromTime = MakeSpeedButton(u"btnEnterFromTime"_s, 184, 16);
    m_btnEnterToTime = MakeSpeedButton(u"btnEnterToTime"_s, 184, 40);
    for (QToolButton* button : {m_btnEnterFromTime, m_btnEnterToTime}) {
        button->setText(u"..."_s);
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
        button->setToolTip(u"Задать дату и время"_s);
    }

    m_bitBtn1 =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), u"Принять"_s, this);
    m_bitBtn1->setObjectName(u"BitBtn1"_s);
    m_bitBtn1->setGeometry(16, 80, 75, 25);
    m_bitBtn1->setDefault(true);
    m_bitBtn2 =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), u"Отмена"_s, this);
    m_bitBtn2->setObjectName(u"BitBtn2"_s);
    m_bitBtn2->setGeometry(120, 80, 75, 25);
    // OK and Cancel end the modal loop with the codes that EnterRange compares against mrOk.
    connect(m_bitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(m_bitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });

    connect(m_btnSetNowFromTime, &QToolButton::clicked, this,
            [this] { RunHandler([this] { btnSetNowFromTimeClick(); }); });
    connect(m_btnSetNowToTime, &QToolButton::clicked, this,
            [this] { RunHandler([this] { btnSetNowToTimeClick(); }); });
    connect(m_btnEnterFromTime, &QToolButton::clicked, this,
            [this] { RunHandler([this] { btnEnterFromTimeClick(); }); });
    connect(m_btnEnterToTime, &QToolButton::clicked, this,
            [this] { RunHandler([this] { btnEnterToTimeClick(); }); });
}

TfmEnterDateTime::~TfmEnterDateTime() = default;

QToolButton* TfmEnterDateTime::MakeSpeedButton(const QString& name, int left, int top) {
    // The button's parent is found by the group's object name, so the group has to exist before
    // the first call. Otherwise findChild gives null and the button has no parent.
    auto* button = new QToolButton(findChild<QGroupBox*>(u"GroupBox1"_s));
    button->setObjectName(name);
    button->setGeometry(left, top, 23, 22);
    button->setAutoRaise(true);
    // A speed button leaves the focus in the editor.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void TfmEnterDateTime::FitEditors() {
    // Both editors have the design width, so the wider text decides. For example, if the wider
    // text needs 130 pixels, extra is 17: both editors become 130 wide, the four buttons move 17
    // right, and the group and form grow from 214 to 231.
    const int extra =
        std::max(TextWidth(*m_edFromTime), TextWidth(*m_edToTime)) - m_edFromTime->width();
    if (extra <= 0)
        return;
    for (TMaskEdit* editor : {m_edFromTime, m_edToTime})
        editor->resize(editor->width() + extra, editor->height());
    for (QToolButton* button :
         {m_btnSetNowFromTime, m_btnSetNowToTime, m_btnEnterFromTime, m_btnEnterToTime})
        button->move(button->x() + extra, button->y());
    auto* group = findChild<QGroupBox*>(u"GroupBox1"_s);
    group->resize(group->width() + extra, group->height());
    setFixedSize(width() + extra, height());
}

void TfmEnterDateTime::btnSetNowFromTimeClick() {
    m_edFromTime->SetText(TodayText(QTime(0, 0, 0)));
}

void TfmEnterDateTime::btnSetNowToTimeClick() {
    // The end time is 23:59:59.999, so the range covers the last second of the day. The output
    // format does not show the milliseconds.
    m_edToTime->SetText(TodayText(QTime(23, 59, 59, 999)));
}

void TfmEnterDateTime::btnEnterFromTimeClick() {
    EnterWithCalendar(m_edFromTime);
}

void TfmEnterDateTime::btnEnterToTimeClick() {
    EnterWithCalendar(m_edToTime);
}

void TfmEnterDateTime::EnterWithCalendar(TMaskEdit* editor) {
    QString text = SelectDateTime(editor->Text());
    // The calendar always answers with a date and a time; the editor keeps the part its mask
    // has room for.
    if (text.size() == 19) {
        if (RangeMode() == rmDate)
            text = text.left(10);
        else if (RangeMode() == rmTime)
            text = text.right(8);
    }
    editor->SetText(text);
}

bool EnterRange(const QString& mask, QString& from, QString& to) {
    auto form = std::make_unique<TfmEnterDateTime>();
    form->edFromTime()->SetEditMask(mask);
    form->edToTime()->SetEditMask(mask);
    form->edFromTime()->SetText(from);
    form->edToTime()->SetText(to);
    form->FitEditors();
    // The unique_ptr owns the form, so the form is destroyed when EnterRange returns, whether the
    // user accepted or cancelled.
    if (CurrentUserInterface().ExecModal(form.get()) != mrOk)
        return false;
    // From and To are written only after OK; on cancel they keep the caller's values.
    from = form->edFromTime()->Text();
    to = form->edToTime()->Text();
    return true;
}

bool EnterDateTimeRange(QString& from, QString& to) {
    // The save part "1" keeps the dots, colons and space in the texts returned.
    return RunRange(rmDateTime, u"!99.99.9999 99:99:99;1;_"_s, from, to);
}

bool EnterDateRange(QString& from, QString& to) {
    return RunRange(rmDate, u"!99.99.9999;1;_"_s, from, to);
}

bool EnterTimeRange(QString& from, QString& to) {
    return RunRange(rmTime, u"!99:99:99;1;_"_s, from, to);
}

} // namespace Digest
