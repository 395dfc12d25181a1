#include "dialogs/Calendar.h"

#include "core/DateTimeText.h"
#include "core/UserInterface.h"
#include "dialogs/MaskEdit.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <memory>
#include <tuple>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

const std::array<QString, 12> MonthNames = {
    u"январь"_s, u"февраль"_s, u"март"_s,     u"апрель"_s,  u"май"_s,    u"июнь"_s,
    u"июль"_s,   u"август"_s,  u"сентябрь"_s, u"октябрь"_s, u"ноябрь"_s, u"декабрь"_s,
};

// A panel with lowered bevels that shows one line of text in its middle.
QLabel* MakeShowPanel(QWidget* parent, const QString& name) {
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}

// The width a line editor needs to show its whole text.
int TextWidth(const QLineEdit& editor) {
    const QMargins margins = editor.textMargins();
    const int frame = editor.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &editor);
    return editor.fontMetrics().horizontalAdvance(editor.text()) + margins.left() +
           margins.right() + 2 * frame + 6;
}

QFrame* MakePanel(QWidget* parent, const QString& name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

} // namespace

QString MonthName(int month) {
    return month >= 1 && month <= 12 ? MonthNames[static_cast<size_t>(month - 1)] : QString();
}

TFCalendar::TFCalendar(const QDateTime& value, QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"FCalendar"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(218, 248);
    // The design's font is 11 pixels high: the controls' sizes are made for it.
    QFont bold = font();
    bold.setPixelSize(11);
    bold.setBold(true);
    setFont(bold);

    const QDate date = value.date();
    m_year = static_cast<quint16>(date.year());
    m_month = static_cast<quint16>(date.month());
    m_day = static_cast<quint16>(date.day());
    setWindowTitle(QString::number(m_day) + u' ' + MonthName(m_month) + u' ' +
                   QString::number(m_year) + u" г."_s);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QFrame* panel2 = MakePanel(this, u"Panel2"_s);
    auto* panel2Layout = new QVBoxLayout(panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panel2Layout->setSpacing(0);
    QFrame* panel3 = MakePanel(panel2, u"Panel3"_s);
    panel3->setFixedHeight(46);
    auto* panel3Layout = new QVBoxLayout(panel3);
    panel3Layout->setContentsMargins(0, 0, 0, 0);
    panel3Layout->setSpacing(0);
    m_pYear = MakeShowPanel(panel3, u"PYear"_s);
    m_pYear->setFixedHeight(23);
    m_pMonth = MakeShowPanel(panel3, u"PMonth"_s);
    panel3Layout->addWidget(m_pYear);
    panel3Layout->addWidget(m_pMonth);
    m_speedButton1 = MakeStepButton(m_pYear, u"SpeedButton1"_s, u" < "_s, 22);
    m_speedButton3 = MakeStepButton(m_pYear, u"SpeedButton3"_s, u">"_s, 25);
    m_speedButton2 = MakeStepButton(m_pMonth, u"SpeedButton2"_s, u" < "_s, 22);
    m_speedButton4 = MakeStepButton(m_pMonth, u"SpeedButton4"_s, u" >"_s, 25);
    // The buttons sit at the panels' ends, the panel's text between them.
    for (auto [panel, back, forward] : {std::tuple{m_pYear, m_speedButton1, m_speedButton3},
                                        std::tuple{m_pMonth, m_speedButton2, m_speedButton4}}) {
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(1, 1, 1, 1);
        row->setSpacing(0);
        row->addWidget(back);
        row->addStretch(1);
        row->addWidget(forward);
    }

    m_calendar = new QCalendarWidget(panel2);
    m_calendar->setObjectName(u"Calendar"_s);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    // The stepping buttons above are the navigation.
    m_calendar->setNavigationBarVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    QFont plain = m_calendar->font();
    plain.setBold(false);
    m_calendar->setFont(plain);

    QFrame* panel4 = MakePanel(panel2, u"Panel4"_s);
    panel4->setFixedHeight(25);
    m_pTime = new TMaskEdit(panel4);
    m_pTime->setObjectName(u"PTime"_s);
    m_pTime->SetEditMask(u"!00:00:00;1;_"_s);
    m_pTime->SetText(value.time().toString(u"HH:mm:ss"_s));
    // Wide enough for the whole time in whatever font the system gives.
    m_pTime->setGeometry(85, 3, std::max(52, TextWidth(*m_pTime)), 21);

    panel2Layout->addWidget(panel3);
    panel2Layout->addWidget(m_calendar, 1);
    panel2Layout->addWidget(panel4);
    layout->addWidget(panel2, 1);

    QFrame* panel1 = MakePanel(this, u"Panel1"_s);
    panel1->setFixedHeight(36);
    layout->addWidget(panel1);
    const auto makeButton = [panel1](const QString& name, QStyle::StandardPixmap icon,
                                     const QString& caption, QRect geometry) {
        auto* button = new QPushButton(panel1->style()->standardIcon(icon), caption, panel1);
        button->setObjectName(name);
        button->setGeometry(geometry);
        return button;
    };
    m_okBtn = makeButton(u"OKBtn"_s, QStyle::SP_DialogOkButton, u"Да"_s, {6, 6, 63, 25});
    m_cancelBtn =
        makeButton(u"CancelBtn"_s, QStyle::SP_DialogCancelButton, u"Отказ"_s, {145, 6, 69, 25});
    m_bitBtn1 = makeButton(u"BitBtn1"_s, QStyle::SP_DialogNoButton, u"Пустая"_s, {72, 6, 69, 25});
    m_bitBtn1->hide();
    m_okBtn->setDefault(true);
    connect(m_okBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(m_bitBtn1, &QPushButton::clicked, this, [this] { done(mrNo); });

    connect(m_speedButton1, &QToolButton::clicked, this, &TFCalendar::YearBack);
    connect(m_speedButton3, &QToolButton::clicked, this, &TFCalendar::YearForward);
    connect(m_speedButton2, &QToolButton::clicked, this, &TFCalendar::MonthBack);
    connect(m_speedButton4, &QToolButton::clicked, this, &TFCalendar::MonthForward);
    ShowMonth();
    connect(m_calendar, &QCalendarWidget::clicked, this, &TFCalendar::DayPicked);
    // Enter (or a double click) on a day takes the grid's key from the dialog: it confirms the
    // day as OK does.
    connect(m_calendar, &QCalendarWidget::activated, this, [this] {
        DayPicked();
        done(mrOk);
    });
}

TFCalendar::~TFCalendar() = default;

QToolButton* TFCalendar::MakeStepButton(QWidget* panel, const QString& name, const QString& caption,
                                        int width) {
    auto* button = new QToolButton(panel);
    button->setObjectName(name);
    button->setText(caption);
    button->setFixedSize(width, 21);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QDate TFCalendar::SelectedDate() const {
    return m_calendar->selectedDate();
}

QString TFCalendar::ResultText() const {
    QTime time;
    if (!TextToTime(m_pTime->Text(), time))
        return {};
    return DateTimeToText(QDateTime(SelectedDate(), time));
}

void TFCalendar::ShowMonth() {
    m_pYear->setText(QString::number(m_year));
    m_pMonth->setText(MonthName(m_month));
    const int days = QDate(m_year, m_month, 1).daysInMonth();
    const QDate date(m_year, m_month, std::min<int>(m_day, days));
    m_calendar->setCurrentPage(date.year(), date.month());
    m_calendar->setSelectedDate(date);
}

void TFCalendar::DayPicked() {
    const QDate date = m_calendar->selectedDate();
    m_year = static_cast<quint16>(date.year());
    m_month = static_cast<quint16>(date.month());
    m_day = static_cast<quint16>(date.day());
    ShowMonth();
}

void TFCalendar::YearBack() {
    // The grid knows no year before 1 or after 9999.
    if (m_year > 1)
        --m_year;
    ShowMonth();
}

void TFCalendar::YearForward() {
    if (m_year < 9999)
        ++m_year;
    ShowMonth();
}

void TFCalendar::MonthBack() {
    if (m_month > 1) {
        --m_month;
    } else if (m_year > 1) {
        m_month = 12;
        --m_year;
    }
    ShowMonth();
}

void TFCalendar::MonthForward() {
    if (m_month < 12) {
        ++m_month;
    } else if (m_year < 9999) {
        m_month = 1;
        ++m_year;
    }
    ShowMonth();
}

void TFCalendar::done(int result) {
    if (result == mrOk && ResultText().isEmpty()) {
        CurrentUserInterface().MessageBox(u"Неверный формат времени"_s, dkError, {dbOK});
        m_pTime->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::done(result);
}

QString SelectDateTime(const QString& text) {
    QDateTime value;
    if (!TextToDateTime(text, value)) {
        QTime time;
        value = QDateTime(QDate::currentDate(), TextToTime(text, time) ? time : QTime(0, 0));
    } else if (value.date() == QDate(1899, 12, 30)) {
        // A time alone: the grid opens on today rather than on the day times count from.
        value.setDate(QDate::currentDate());
    }
    auto form = std::make_unique<TFCalendar>(value);
    switch (CurrentUserInterface().ExecModal(form.get())) {
    case mrOk: {
        const QString result = form->ResultText();
        return result.isEmpty() ? text : result;
    }
    case mrNo:
        return {};
    default:
        break;
    }
    return text;
}

} // namespace Digest
