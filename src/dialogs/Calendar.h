#pragma once

#include <QDialog>
#include <QString>

class QCalendarWidget;
class QLabel;
class QPushButton;
class QToolButton;

namespace Digest {

class TMaskEdit;

/// The month names of the calendar, in lower case, nominative: index 0 is January.
QString MonthName(int month);

/// The calendar dialog: a month grid with year and month stepping, and a time in a mask
/// editor. It starts on a date and time and answers with the choice.
class TFCalendar : public QDialog {
    Q_OBJECT

public:
    /// Opens on Value's date (the caption names it) and shows Value's time.
    explicit TFCalendar(const QDateTime& value, QWidget* parent = nullptr);
    ~TFCalendar() override;

    /// OK.
    QPushButton* OKBtn() const { return m_okBtn; }
    /// Cancel.
    QPushButton* CancelBtn() const { return m_cancelBtn; }
    /// The empty choice ("Пустая"); hidden unless the program shows it.
    QPushButton* BitBtn1() const { return m_bitBtn1; }
    /// The year and the month shown.
    ///@{
    QLabel* PYear() const { return m_pYear; }
    QLabel* PMonth() const { return m_pMonth; }
    ///@}
    /// A year back.
    QToolButton* SpeedButton1() const { return m_speedButton1; }
    /// A month back.
    QToolButton* SpeedButton2() const { return m_speedButton2; }
    /// A year forward.
    QToolButton* SpeedButton3() const { return m_speedButton3; }
    /// A month forward.
    QToolButton* SpeedButton4() const { return m_speedButton4; }
    /// The month grid.
    QCalendarWidget* Calendar() const { return m_calendar; }
    /// The time editor.
    TMaskEdit* PTime() const { return m_pTime; }

    /// The day chosen in the grid.
    QDate SelectedDate() const;
    /// The chosen date and the time of the time editor as "dd.mm.yyyy hh:nn:ss"; empty while
    /// the time does not read.
    QString ResultText() const;

    /// Steps the shown month a year or a month back or forward, keeping the day where the month has
    /// it.
    ///@{
    void YearBack();
    void YearForward();
    void MonthBack();
    void MonthForward();
    ///@}

    /// OK closes only with a time that reads: otherwise the user is told and the form stays.
    void done(int result) override;

private:
    QToolButton* MakeStepButton(QWidget* panel, const QString& name, const QString& caption,
                                int width);
    /// Shows the shared year and month and moves the grid there, keeping the day where the
    /// month has it and taking the month's last day where it has not.
    void ShowMonth();
    /// A day picked in the grid, also one of a neighbouring month, becomes the shared date.
    void DayPicked();

    // The year, month and day the stepping continues from.
    quint16 m_year = 0;
    quint16 m_month = 0;
    quint16 m_day = 0;
    QPushButton* m_okBtn;
    QPushButton* m_cancelBtn;
    QPushButton* m_bitBtn1;
    QLabel* m_pYear;
    QLabel* m_pMonth;
    QToolButton* m_speedButton1;
    QToolButton* m_speedButton2;
    QToolButton* m_speedButton3;
    QToolButton* m_speedButton4;
    QCalendarWidget* m_calendar;
    TMaskEdit* m_pTime;
};

/// The calendar opened on Text (today at 00:00:00 when Text is not a date-time; today at its
/// time when it is a time alone). \returns the choice as "dd.mm.yyyy hh:nn:ss", the empty
/// string for the empty choice, Text unchanged on cancel
QString SelectDateTime(const QString& text);

} // namespace Digest
