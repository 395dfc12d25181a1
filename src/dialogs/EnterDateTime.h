#pragma once

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace Digest {

class TMaskEdit;

/// What the range dialog's current-day buttons write: a date and a time, a date, or a time.
enum TRangeMode : quint8 { rmDateTime = 0, rmDate = 1, rmTime = 2 };

/// The mode of the range dialog, shared by the three range entries; each sets it before it opens
/// the dialog.
TRangeMode RangeMode();
/// Sets RangeMode.
void SetRangeMode(TRangeMode mode);

/// The range dialog: the two ends of a date, time or date-time range in mask editors, buttons
/// that put the start or the end of today into an end, and buttons that open the calendar for
/// one end.
class TfmEnterDateTime : public QDialog {
    Q_OBJECT

public:
    /// The dialog with empty editors.
    explicit TfmEnterDateTime(QWidget* parent = nullptr);
    ~TfmEnterDateTime() override;

    /// The editors of the start and the end.
    ///@{
    TMaskEdit* edFromTime() const { return m_edFromTime; }
    TMaskEdit* edToTime() const { return m_edToTime; }
    ///@}
    /// The buttons that put the start or the end of today into an end.
    ///@{
    QToolButton* btnSetNowFromTime() const { return m_btnSetNowFromTime; }
    QToolButton* btnSetNowToTime() const { return m_btnSetNowToTime; }
    ///@}
    /// The buttons that open the calendar for an end.
    ///@{
    QToolButton* btnEnterFromTime() const { return m_btnEnterFromTime; }
    QToolButton* btnEnterToTime() const { return m_btnEnterToTime; }
    ///@}
    /// OK and Cancel.
    ///@{
    QPushButton* BitBtn1() const { return m_bitBtn1; }
    QPushButton* BitBtn2() const { return m_bitBtn2; }
    ///@}

    /// Widens the editors, the group and the form where the editors' masks do not fit the
    /// design's width in the font in use; the buttons keep their places right of the editors.
    void FitEditors();

    /// Today at 00:00:00 into the start, in the format of the range mode.
    void btnSetNowFromTimeClick();
    /// Today at 23:59:59 into the end.
    void btnSetNowToTimeClick();
    /// The calendar on the start's text; its choice goes into the start.
    void btnEnterFromTimeClick();
    /// The calendar on the end's text; its choice goes into the end.
    void btnEnterToTimeClick();

private:
    QToolButton* MakeSpeedButton(const QString& name, int left, int top);
    /// The calendar on Editor's text; what the mode keeps of the choice goes into Editor.
    void EnterWithCalendar(TMaskEdit* editor);

    TMaskEdit* m_edFromTime;
    TMaskEdit* m_edToTime;
    QToolButton* m_btnSetNowFromTime;
    QToolButton* m_btnSetNowToTime;
    QToolButton* m_btnEnterFromTime;
    QToolButton* m_btnEnterToTime;
    QPushButton* m_bitBtn1;
    QPushButton* m_bitBtn2;
};

/// The range dialog with both editors on Mask, showing From and To. On OK, From and To receive
/// the editors' texts (literals kept, unfilled positions as blanks); otherwise they stay.
/// \returns whether the user confirmed
bool EnterRange(const QString& mask, QString& from, QString& to);
/// The range dialog for a date-time, a date or a time range.
///@{
bool EnterDateTimeRange(QString& from, QString& to);
bool EnterDateRange(QString& from, QString& to);
bool EnterTimeRange(QString& from, QString& to);
///@}

} // namespace Digest
