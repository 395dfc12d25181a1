// The calendar and the range dialog, driven through their buttons and keys.
#include "DialogFixture.h"
#include "FormScript.h"
#include "dialogs/Calendar.h"
#include "dialogs/EnterDateTime.h"
#include "dialogs/MaskEdit.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;

using DateTimeDialogs = DialogFixture;

void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A key pressed in the calendar's grid of days.
void GridKey(TFCalendar& form, Qt::Key key) {
    auto* grid = form.Calendar()->findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    QTest::keyClick(grid, key);
}

QString Today(const QString& format) {
    return QDate::currentDate().startOfDay().toString(format);
}

TEST_F(DateTimeDialogs, CalendarSteppingKeepsEveryDateValid) {
    struct Case {
        QDate Start;
        QString Steps; // y, Y: year back, forward; m, M: month back, forward
        QDate Shown;
        QString Month;
    };
    const Case cases[] = {
        {{2024, 1, 31}, u"M"_s, {2024, 2, 29}, u"февраль"_s},
        {{2023, 1, 31}, u"M"_s, {2023, 2, 28}, u"февраль"_s},
        // The day chosen comes back where the month has it.
        {{2023, 1, 31}, u"MM"_s, {2023, 3, 31}, u"март"_s},
        {{2024, 3, 31}, u"mm"_s, {2024, 1, 31}, u"январь"_s},
        {{2024, 2, 29}, u"Y"_s, {2025, 2, 28}, u"февраль"_s},
        {{2024, 2, 29}, u"YYYY"_s, {2028, 2, 29}, u"февраль"_s},
        {{2024, 2, 29}, u"y"_s, {2023, 2, 28}, u"февраль"_s},
        {{2023, 12, 31}, u"M"_s, {2024, 1, 31}, u"январь"_s},
        {{2024, 1, 15}, u"m"_s, {2023, 12, 15}, u"декабрь"_s},
        {{2024, 1, 1}, u"mY"_s, {2024, 12, 1}, u"декабрь"_s},
        {{2024, 11, 30}, u"MMM"_s, {2025, 2, 28}, u"февраль"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Start.toString(u"dd.MM.yyyy"_s).toStdString() + " " + c.Steps.toStdString());
        TFCalendar form(c.Start.startOfDay());
        form.show();
        for (const QChar step : c.Steps) {
            if (step == u'y')
                Click(form.SpeedButton1());
            else if (step == u'Y')
                Click(form.SpeedButton3());
            else if (step == u'm')
                Click(form.SpeedButton2());
            else
                Click(form.SpeedButton4());
        }
        EXPECT_EQ(form.SelectedDate(), c.Shown);
        EXPECT_EQ(form.PYear()->text(), QString::number(c.Shown.year()));
        EXPECT_EQ(form.PMonth()->text(), c.Month);
        EXPECT_EQ(form.Calendar()->yearShown(), c.Shown.year());
        EXPECT_EQ(form.Calendar()->monthShown(), c.Shown.month());
        // The caption keeps the date the calendar was opened with.
        EXPECT_EQ(form.windowTitle(), QString::number(c.Start.day()) + u' ' +
                                          MonthName(c.Start.month()) + u' ' +
                                          QString::number(c.Start.year()) + u" г."_s);
    }
}

TEST_F(DateTimeDialogs, CalendarAsBuilt) {
    TFCalendar form(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 0)));
    EXPECT_EQ(form.windowTitle(), u"5 март 2024 г."_s);
    EXPECT_EQ(form.size(), QSize(218, 248));
    EXPECT_EQ(form.OKBtn()->text(), u"Да"_s);
    EXPECT_EQ(form.CancelBtn()->text(), u"Отказ"_s);
    EXPECT_EQ(form.BitBtn1()->text(), u"Пустая"_s);
    EXPECT_FALSE(form.BitBtn1()->isVisibleTo(&form));
    EXPECT_EQ(form.Calendar()->firstDayOfWeek(), Qt::Monday);
    // A one-digit hour gets its leading zero.
    EXPECT_EQ(form.PTime()->Text(), u"09:05:00"_s);
    const QStringList months{u"январь"_s,   u"февраль"_s, u"март"_s,   u"апрель"_s,
                             u"май"_s,      u"июнь"_s,    u"июль"_s,   u"август"_s,
                             u"сентябрь"_s, u"октябрь"_s, u"ноябрь"_s, u"декабрь"_s};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(MonthName(m), months[m - 1]);
}

TEST_F(DateTimeDialogs, SelectDateTimeAnswers) {
    // A day picked with the keys and a time typed.
    m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) {
        EXPECT_EQ(form.SelectedDate(), QDate(2024, 3, 5));
        GridKey(form, Qt::Key_Right);
        form.PTime()->SetText({});
        TypeKeys(form.PTime(), u"173000"_s);
        Click(form.OKBtn());
    }));
    EXPECT_EQ(SelectDateTime(u"05.03.2024 9:05:00"_s), u"06.03.2024 17:30:00"_s);

    // Enter in the grid of days confirms the day, as OK does.
    m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) {
        GridKey(form, Qt::Key_Down);
        GridKey(form, Qt::Key_Return);
        EXPECT_FALSE(form.isVisible());
    }));
    EXPECT_EQ(SelectDateTime(u"05.03.2024 9:05:00"_s), u"12.03.2024 09:05:00"_s);
    m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) {
        form.PTime()->SetText({});
        TypeKeys(form.PTime(), u"256100"_s);
        GridKey(form, Qt::Key_Enter);
        EXPECT_TRUE(form.isVisible()) << "a bad time keeps the calendar open";
        Click(form.CancelBtn());
    }));
    EXPECT_EQ(SelectDateTime(u"05.03.2024 9:05:00"_s), u"05.03.2024 9:05:00"_s);

    // Cancel gives back the text as it came.
    m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) {
        GridKey(form, Qt::Key_Down);
        Click(form.CancelBtn());
    }));
    EXPECT_EQ(SelectDateTime(u"5.3.2024"_s), u"5.3.2024"_s);
    m_ui.AnswerModal(
        Answer<TFCalendar>([](TFCalendar& form) { QTest::keyClick(&form, Qt::Key_Escape); }));
    EXPECT_EQ(SelectDateTime(u"5.3.2024"_s), u"5.3.2024"_s);

    // The empty choice.
    m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) { form.BitBtn1()->click(); }));
    EXPECT_EQ(SelectDateTime(u"5.3.2024"_s), QString());

    // Not a date: today at midnight.
    m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) {
        EXPECT_EQ(form.SelectedDate(), QDate::currentDate());
        EXPECT_EQ(form.PTime()->Text(), u"00:00:00"_s);
        EXPECT_EQ(form.PMonth()->text(), MonthName(QDate::currentDate().month()));
        Click(form.OKBtn());
    }));
    EXPECT_EQ(SelectDateTime(u"__.__.____"_s), Today(u"dd.MM.yyyy 00:00:00"_s));
}

TEST_F(DateTimeDialogs, CalendarKeepsABadTimeUntilItIsMended) {
    m_ui.AnswerModal(Answer<TFCalendar>([this](TFCalendar& form) {
        form.PTime()->SetText({});
        TypeKeys(form.PTime(), u"256100"_s);
        Click(form.OKBtn());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(Messages(), QStringList{u"Неверный формат времени"_s});
        EXPECT_EQ(form.PTime()->Text(), u"25:61:00"_s);
        form.PTime()->SetText(u"23:59:00"_s);
        Click(form.OKBtn());
    }));
    EXPECT_EQ(SelectDateTime(u"29.02.2024 10:00:00"_s), u"29.02.2024 23:59:00"_s);
}

TEST_F(DateTimeDialogs, RangeDialogNowButtonsPerMode) {
    struct Case {
        bool (*Enter)(QString&, QString&);
        QString From;
        QString To;
    };
    const Case cases[] = {
        {EnterDateTimeRange, Today(u"dd.MM.yyyy 00:00:00"_s), Today(u"dd.MM.yyyy 23:59:59"_s)},
        {EnterDateRange, Today(u"dd.MM.yyyy"_s), Today(u"dd.MM.yyyy"_s)},
        {EnterTimeRange, u"00:00:00"_s, u"23:59:59"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.From.toStdString());
        m_ui.AnswerModal(Answer<TfmEnterDateTime>([](TfmEnterDateTime& form) {
            Click(form.btnSetNowFromTime());
            Click(form.btnSetNowToTime());
            Click(form.BitBtn1());
        }));
        QString from;
        QString to;
        EXPECT_TRUE(c.Enter(from, to));
        EXPECT_EQ(from, c.From);
        EXPECT_EQ(to, c.To);
    }
}

TEST_F(DateTimeDialogs, RangeDialogOpensOnTheEndsAndCancelKeepsThem) {
    m_ui.AnswerModal(Answer<TfmEnterDateTime>([](TfmEnterDateTime& form) {
        EXPECT_EQ(form.windowTitle(), u"Ввод вр. диапазона"_s);
        EXPECT_EQ(form.height(), 113);
        EXPECT_GE(form.width(), 214);
        EXPECT_EQ(form.edFromTime()->EditText(), u"01.01.2003"_s);
        EXPECT_EQ(form.edToTime()->EditText(), u"__.__.____"_s);
        TypeKeys(form.edToTime(), u"31122003"_s);
        Click(form.BitBtn2());
    }));
    QString from = u"01.01.2003"_s;
    QString to = u"  .  .    "_s;
    EXPECT_FALSE(EnterDateRange(from, to));
    EXPECT_EQ(from, u"01.01.2003"_s);
    EXPECT_EQ(to, u"  .  .    "_s);

    m_ui.AnswerModal(Answer<TfmEnterDateTime>([](TfmEnterDateTime& form) {
        TypeKeys(form.edToTime(), u"31122003"_s);
        QTest::keyClick(form.edToTime(), Qt::Key_Return);
    }));
    EXPECT_TRUE(EnterDateRange(from, to));
    EXPECT_EQ(from, u"01.01.2003"_s);
    EXPECT_EQ(to, u"31.12.2003"_s);
}

TEST_F(DateTimeDialogs, RangeDialogCalendarButtonsFillAnEnd) {
    // In date mode the calendar's date and time keep only the date; in time mode, the time.
    m_ui.AnswerModal(Answer<TfmEnterDateTime>([](TfmEnterDateTime& form) {
        Click(form.btnEnterToTime());
        Click(form.BitBtn1());
    }));
    m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) {
        EXPECT_EQ(form.SelectedDate(), QDate(2003, 12, 30));
        GridKey(form, Qt::Key_Right);
        Click(form.OKBtn());
    }));
    QString from = u"01.01.2003"_s;
    QString to = u"30.12.2003"_s;
    EXPECT_TRUE(EnterDateRange(from, to));
    EXPECT_EQ(to, u"31.12.2003"_s);

    m_ui.AnswerModal(Answer<TfmEnterDateTime>([](TfmEnterDateTime& form) {
        Click(form.btnEnterFromTime());
        Click(form.BitBtn1());
    }));
    m_ui.AnswerModal(Answer<TFCalendar>([](TFCalendar& form) {
        EXPECT_EQ(form.SelectedDate(), QDate::currentDate());
        EXPECT_EQ(form.PTime()->Text(), u"08:15:00"_s);
        form.PTime()->SetText(u"07:45:30"_s);
        Click(form.OKBtn());
    }));
    from = u"08:15:00"_s;
    to = u"09:00:00"_s;
    EXPECT_TRUE(EnterTimeRange(from, to));
    EXPECT_EQ(from, u"07:45:30"_s);
    EXPECT_EQ(to, u"09:00:00"_s);
}

TEST_F(DateTimeDialogs, Screenshots) {
    TFCalendar calendar(QDateTime(QDate(2024, 2, 29), QTime(9, 5, 0)));
    calendar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
    EXPECT_TRUE(
        calendar.grab().save(QCoreApplication::applicationDirPath() + u"/digest-calendar.png"_s));
    // Every stepping button lies inside its panel.
    for (QToolButton* button : {calendar.SpeedButton1(), calendar.SpeedButton2(),
                                calendar.SpeedButton3(), calendar.SpeedButton4()}) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()))
            << button->objectName().toStdString() << " " << button->parentWidget()->width();
    }

    SetRangeMode(rmDateTime);
    TfmEnterDateTime range;
    range.edFromTime()->SetEditMask(u"!99.99.9999 99:99:99;1;_"_s);
    range.edToTime()->SetEditMask(u"!99.99.9999 99:99:99;1;_"_s);
    range.edFromTime()->SetText(u"01.01.2003 00:00:00"_s);
    range.FitEditors();
    EXPECT_LE(range.edFromTime()->geometry().right(), range.btnSetNowFromTime()->x());
    range.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&range));
    EXPECT_TRUE(range.grab().save(QCoreApplication::applicationDirPath() + u"/digest-range.png"_s));
}

} // namespace
} // namespace Digest::Testing
