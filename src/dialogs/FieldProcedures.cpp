/*
 * Supplies the input and check procedures that a digest attaches to its list, text, date, time and
 * date-time fields. The input procedures open a range dialog, the calendar or a multi-line text
 * dialog and write the outcome into the displayed value and the value. The check procedures parse
 * a single value, or both ends of a range, with a reader for the field's kind and report a format
 * or order error through errorText. TFieldProcedures pairs an input with a check by field type and
 * entry kind, and InstallFieldProcedures registers one static instance as the default only when
 * none is set yet.
 */
#include "dialogs/FieldProcedures.h"

#include "core/DateTimeText.h"
#include "core/DefaultProcedures.h"
#include "core/QueryText.h"
#include "core/UserInterface.h"
#include "dialogs/Calendar.h"
#include "dialogs/EnterDateTime.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <memory>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// An invalid or null variant gives an empty string, so every caller treats a field without a value
// like an empty text.
QString VariantText(const QVariant& value) {
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

using TRangeDialog = bool (*)(QString& from, QString& to);

// Both arguments get the same rebuilt text, so after a range edit the displayed value and the
// value agree; a cancelled dialog leaves both untouched and returns false.
bool RangeInput(TRangeDialog dialog, QVariant& displayValue, QVariant& value) {
    const TRangeText range = SplitRange(VariantText(displayValue));
    // The start keeps the blank after "с"; laid over the editor's mask it would fill a place.
    QString from = range.From.startsWith(u' ') ? range.From.mid(1) : range.From;
    QString to = range.To;
    if (!dialog(from, to))
        return false;
    // With ends A and B edited in the dialog, the text becomes "с A по B", the form SplitRange
    // reads back on the next call.
    const QString text = u"с "_s + from + u" по "_s + to;
    displayValue = text;
    value = text;
    return true;
}

// Returns true whatever happened; displayValue always takes what SelectDateTime answers, while
// value changes only when that answer differs from the text the calendar was opened on.
bool CalendarInput(QVariant& displayValue, QVariant& value) {
    const QString text = VariantText(displayValue);
    const QString chosen = SelectDateTime(text);
    displayValue = chosen;
    // A choice is the value too: a read-only editor has no other way to give it, and the empty
    // choice must not bring the old value back into the editor.
    if (chosen != text)
        value = chosen;
    return true;
}

// Reads an end of a range or a single value as its kind wants it.
using TReader = bool (*)(const QString& text, QDateTime& dateTime);

bool ReadDateTime(const QString& text, QDateTime& dateTime) {
    return TextToDateTime(text, dateTime);
}

// A date is read with its time set to midnight, so two dates compare by day alone.
bool ReadDate(const QString& text, QDateTime& dateTime) {
    QDate date;
    if (!TextToDate(text, date))
        return false;
    dateTime = QDateTime(date, QTime(0, 0));
    return true;
}

bool ReadTime(const QString& text, QDateTime& dateTime) {
    QTime time;
    if (!TextToTime(text, time))
        return false;
    // Every time is put on the same fixed date, so the comparison in CheckRange compares only the
    // times of day.
    dateTime = QDateTime(QDate(1899, 12, 30), time);
    return true;
}

// A criterion with both ends empty passes. Otherwise both ends go to Read, so one empty end next
// to a filled one passes only if Read accepts the empty text; any refused end gives FormatError.
bool CheckRange(TReader read, const QString& formatError, const QString& value,
                QString& errorText) {
    const TRangeText range = SplitRange(value);
    if (range.From.isEmpty() && range.To.isEmpty())
        return true;
    QDateTime from;
    QDateTime to;
    if (!read(range.From, from) || !read(range.To, to)) {
        errorText = formatError;
        return false;
    }
    // Equal ends pass; only an end strictly earlier than the start gives the order error.
    if (to < from) {
        errorText = u"Неправильно указан временной диапазон.\r\nНеобходимо поменять указанные "
                    u"значения местами"_s;
        return false;
    }
    return true;
}

// An empty value passes without being read; anything else must satisfy Read, and the parsed value
// is discarded.
bool CheckSingle(TReader read, const QString& formatError, const QString& value,
                 QString& errorText) {
    if (value.isEmpty())
        return true;
    QDateTime dateTime;
    if (read(value, dateTime))
        return true;
    errorText = formatError;
    return false;
}

// The multi-line text dialog of TextInput.
class TfmTextInput : public QDialog {
public:
    // Laid out by hand at fixed pixel positions: the memo fills the top 300 pixels and the buttons
    // sit below it. Each button ends the dialog with its own modal result, which TextInput
    // compares with mrOk.
    explicit TfmTextInput(const QString& text) {
        setObjectName(u"fmTextInput"_s);
        setWindowTitle(u"Ввод данных"_s);
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        setFixedSize(420, 360);
        m_memo = new QPlainTextEdit(this);
        m_memo->setObjectName(u"Memo"_s);
        m_memo->setGeometry(0, 0, 420, 300);
        m_memo->setPlainText(text);
        auto* ok =
            new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), u"Принять"_s, this);
        ok->setObjectName(u"OKBtn"_s);
        ok->setGeometry(100, 305, 85, 25);
        auto* cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                       u"Отмена"_s, this);
        cancel->setObjectName(u"CancelBtn"_s);
        cancel->setGeometry(200, 305, 85, 25);
        connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
        connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    }

    // Read by TextInput after the dialog has closed; the memo lives as long as the form does.
    QString Text() const { return m_memo->toPlainText(); }

private:
    QPlainTextEdit* m_memo;
};

// The procedures of the date and time fields, by type and kind of entry.
class TFieldProcedures final : public TDefaultProcedures {
public:
    // A range entry gets the range dialog and the range check; any other entry gets the calendar
    // and the single-value check. A field type other than date, time or date-time gets an empty
    // pair.
    TDateProcedures DateProcedures(ftSL type, TDateEntry entry) const override {
        const bool range = entry == deRange;
        switch (type) {
        case ftSLDateTime:
            return range ? TDateProcedures{DateTimeRangeInput, CheckDateTimeRange}
                         : TDateProcedures{DateTimeCalendarInput, CheckDateTime};
        case ftSLDate:
            return range ? TDateProcedures{DateRangeInput, CheckDateRange}
                         : TDateProcedures{DateCalendarInput, CheckDate};
        case ftSLTime:
            return range ? TDateProcedures{TimeRangeInput, CheckTimeRange}
                         : TDateProcedures{TimeCalendarInput, CheckTime};
        default:
            break;
        }
        return {};
    }
};

} // namespace

bool ListValueInput(QVariant& displayValue, QVariant& value, TCommonDigest*) {
    const QString text = VariantText(displayValue);
    // Only the exact placeholder text turns into an empty value; displayValue is left as shown.
    value = text == QStringView(NotSetListText) ? QString() : text;
    return true;
}

bool DateTimeRangeInput(QVariant& displayValue, QVariant& value, TCommonDigest*) {
    return RangeInput(EnterDateTimeRange, displayValue, value);
}

bool DateRangeInput(QVariant& displayValue, QVariant& value, TCommonDigest*) {
    return RangeInput(EnterDateRange, displayValue, value);
}

bool TimeRangeInput(QVariant& displayValue, QVariant& value, TCommonDigest*) {
    return RangeInput(EnterTimeRange, displayValue, value);
}

bool DateTimeCalendarInput(QVariant& displayValue, QVariant& value, TCommonDigest*) {
    return CalendarInput(displayValue, value);
}

bool DateCalendarInput(QVariant& displayValue, QVariant& value, TCommonDigest*) {
    return CalendarInput(displayValue, value);
}

bool TimeCalendarInput(QVariant& displayValue, QVariant& value, TCommonDigest*) {
    return CalendarInput(displayValue, value);
}

bool TextInput(QVariant& displayValue, QVariant& value, TCommonDigest*) {
    // The dialog starts from value, not from displayValue.
    auto form = std::make_unique<TfmTextInput>(VariantText(value));
    const bool accepted = CurrentUserInterface().ExecModal(form.get()) == mrOk;
    // Both arguments take the memo's text whichever button closed the form; only the returned flag
    // tells whether it was OK.
    displayValue = form->Text();
    value = form->Text();
    return accepted;
}

// The three range checks differ only in the reader and the format message they hand to CheckRange.
bool CheckDateTimeRange(const QString& value, TArrayFields*, TCommonDigest*, QString& errorText) {
    return CheckRange(ReadDateTime, u"Неверный формат даты и времени"_s, value, errorText);
}

bool CheckDateRange(const QString& value, TArrayFields*, TCommonDigest*, QString& errorText) {
    return CheckRange(ReadDate, u"Неверный формат даты"_s, value, errorText);
}

bool CheckTimeRange(const QString& value, TArrayFields*, TCommonDigest*, QString& errorText) {
    return CheckRange(ReadTime, u"Неверный формат времени"_s, value, errorText);
}

// The single-value checks pair the same readers with CheckSingle.
bool CheckDateTime(const QString& value, TArrayFields*, TCommonDigest*, QString& errorText) {
    return CheckSingle(ReadDateTime, u"Неверный формат времени и даты"_s, value, errorText);
}

bool CheckDate(const QString& value, TArrayFields*, TCommonDigest*, QString& errorText) {
    return CheckSingle(ReadDate, u"Неверный формат даты"_s, value, errorText);
}

bool CheckTime(const QString& value, TArrayFields*, TCommonDigest*, QString& errorText) {
    return CheckSingle(ReadTime, u"Неверный формат времени"_s, value, errorText);
}

const TDefaultProcedures& StandardFieldProcedures() {
    // A function-local static, built on the first call and kept for the rest of the program, so
    // the pointer InstallFieldProcedures stores stays valid.
    static const TFieldProcedures procedures;
    return procedures;
}

void InstallFieldProcedures() {
    // A default the program has already set is kept, and a second call changes nothing.
    if (!DefaultProcedures())
        SetDefaultProcedures(&StandardFieldProcedures());
}

} // namespace Digest
