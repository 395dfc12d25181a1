#include "dialogs/CustomChange.h"

#include "core/ArrayFields.h"
#include "core/CommonDigest.h"
#include "core/DigestError.h"
#include "core/SqlLiterals.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/DialogControls.h"
#include "dialogs/MaskEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <exception>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

QString VariantText(const QVariant& value) {
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Integers reach statements unquoted: only a sign and digits within 64 bits pass.
bool IsInt64Text(const QString& text) {
    static const QRegularExpression integer(u"^[+-]?[0-9]+$"_s);
    const QString trimmed = text.trimmed();
    bool ok = false;
    trimmed.toLongLong(&ok);
    return ok && integer.match(trimmed).hasMatch();
}

// A decimal number with either separator and an optional exponent, finite.
bool IsFloatText(const QString& text) {
    static const QRegularExpression real(
        u"^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"_s);
    QString number = text.trimmed();
    number.replace(u',', u'.');
    if (!real.match(number).hasMatch())
        return false;
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value);
}

// A decimal number as users type it: either separator, no exponent (the server reads none in a
// decimal text). Captured: the integral digits and the fraction's digits, without the zeros
// that do not count.
const QRegularExpression& ExactNumberPattern() {
    static const QRegularExpression exact(u"^([+-]?)0*([0-9]*)(?:[.,]([0-9]*?)0*)?$"_s);
    return exact;
}

// At least one digit in a text of the pattern: a sign or a separator alone is no number.
bool IsExactNumber(const QString& text, QRegularExpressionMatch* match = nullptr) {
    const QString trimmed = text.trimmed();
    QRegularExpressionMatch found = ExactNumberPattern().match(trimmed);
    const bool digit =
        std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isDigit(); });
    if (match)
        *match = found;
    return found.hasMatch() && digit;
}

// The exact number's text as a statement writes it: trimmed, with a point.
QString ExactNumberText(const QString& text) {
    QString number = text.trimmed();
    number.replace(u',', u'.');
    return number;
}

bool IsChangeKind(quint8 kind) {
    return kind == kindInsertFields || kind == kindUpdateFields || kind == kindUpdateGroupFields;
}

} // namespace

TCustomChange::TCustomChange(const TArrayFields& fields, TCommonDigest* digest,
                             const TOperationHooks& hooks, int rowsPerColumn)
    : m_digest(digest)
    , m_hooks(hooks)
    , m_fieldSet(std::make_unique<TArrayFields>(fields.SetName(), fields.Kind()))
    // Zero rows per column would leave the columns uncountable.
    , m_rowsPerColumn(std::max(rowsPerColumn, 1)) {
    m_form = std::make_unique<TfmChange>();
    // Bound to the virtual operations, so a derived dialog's override is what the keys run.
    QObject::connect(m_form->actClear(), &QAction::triggered, m_form.get(),
                     [this] { RunHandler([this] { ClearFields(); }); });
    QObject::connect(m_form->actClearOneField(), &QAction::triggered, m_form.get(),
                     [this] { RunHandler([this] { ClearCurrentField(); }); });
    m_fieldSet->Assign(fields);
    m_creator = std::make_unique<TControlCreator>(*m_fieldSet, m_form->PanelMain(), m_digest);
    if (m_digest)
        m_digest->SetActiveFields(m_fieldSet.get());
    ComputeLayout();
    PlaceControls();
}

TCustomChange::~TCustomChange() {
    // OnAfter is the digest's to call: only it knows when its operation has ended.
    m_creator.reset();
    if (m_digest) {
        m_digest->SetActiveFields(nullptr);
        // The digest must not keep pointers into the set that goes now.
        for (const auto& field : *m_fieldSet) {
            if (m_digest->ActiveField() == field.get())
                m_digest->SetActiveField(nullptr);
            if (m_digest->ActiveOutputField() == field.get())
                m_digest->SetActiveOutputField(nullptr);
        }
    }
    m_fieldSet.reset();
    m_form.reset();
}

void TCustomChange::ComputeLayout() {
    if (m_fieldSet->Count() == 0)
        return;
    const QFontMetrics metrics(m_form->font());
    // The first field's caption counts even when it is hidden; the others only when shown.
    m_labelWidth = metrics.horizontalAdvance(m_fieldSet->Item(0)->DisplayName());
    for (const auto& field : *m_fieldSet) {
        if (field->Visible())
            m_labelWidth = std::max(m_labelWidth, metrics.horizontalAdvance(field->DisplayName()));
    }
    // Room for a check box is kept in every dialog, also where none is made.
    m_editorLeft = LeftMargin + m_labelWidth + LabelGap + TControlCreator::CheckBoxWidth;
    // The editor column is as wide as its widest editor (a range of dates is wider than 130).
    int editorWidth = TControlCreator::EditorWidth;
    for (int i = 0; i < m_fieldSet->Count(); ++i) {
        if (m_fieldSet->Item(i)->Visible())
            editorWidth = std::max(editorWidth, m_creator->Editors(i)->width());
    }
    m_buttonLeft = m_editorLeft + editorWidth + 3;
    m_columnWidth = m_buttonLeft + TControlCreator::ButtonWidth;
    const int visible = m_creator->VisibleCount();
    m_columnCount = (visible + m_rowsPerColumn - 1) / m_rowsPerColumn;
    const int rows = std::min(m_rowsPerColumn, visible);
    const int width = m_columnCount * m_columnWidth + 10;
    const int height = (RowHeight + RowSpacing) * (rows + 1) + TfmChange::ToolBarHeight +
                       TopMargin + RowSpacing + m_form->StatusBar1()->sizeHint().height() + 5;
    m_form->setFixedSize(width, height);
}

void TCustomChange::PlaceControls() {
    int j = 0;
    for (int i = 0; i < m_fieldSet->Count(); ++i) {
        if (!m_fieldSet->Item(i)->Visible())
            continue;
        const int column = j / m_rowsPerColumn;
        const int top = (j % m_rowsPerColumn) * (RowHeight + RowSpacing) + TopMargin;
        const int left = column * m_columnWidth;
        m_creator->Labels(i)->move(left + LeftMargin, top);
        m_creator->Editors(i)->move(left + m_editorLeft, top);
        if (QToolButton* button = m_creator->InputButtons(i))
            button->move(left + m_buttonLeft, top);
        ++j;
    }
}

void TCustomChange::PlaceCheckBoxes() {
    for (int i = 0; i < m_fieldSet->Count(); ++i) {
        QCheckBox* box = m_creator->CheckBoxes(i);
        if (!box || !m_fieldSet->Item(i)->Visible())
            continue;
        const QWidget* editor = m_creator->Editors(i);
        box->move(editor->x() - (TControlCreator::CheckBoxWidth + 5), editor->y());
    }
}

TModalResult TCustomChange::ShowModal() {
    return CurrentUserInterface().ExecModal(m_form.get());
}

bool TCustomChange::Execute() {
    if (m_fieldSet->Count() == 0) {
        m_accepted = false;
        return false;
    }
    // Without a visible field the values come from the fields' procedures alone.
    bool mayRetry = true;
    if (m_creator->VisibleCount() > 0)
        mayRetry = ShowModal() == mrOk;
    return AcceptInput(mayRetry);
}

bool TCustomChange::AcceptInput(bool mayRetry) {
    bool ok = false;
    bool checksPassed = false;
    // A check corrected by the user sends the whole input through validation again.
    do {
        ok = ValidateWithRetry(mayRetry);
        if (ok) {
            try {
                ok = CollectValues();
            } catch (const std::exception& e) {
                // A procedure that failed on the server (the key generator, say) must not take
                // the typed input with it: the form comes back as it was.
                mayRetry = ReportInputError(ErrorText(e), -1);
                ok = mayRetry;
                checksPassed = false;
                continue;
            }
        }
        if (ok) {
            // A value set by a procedure never passed the editor's length check.
            QString message;
            int fieldIndex = -1;
            if (!CheckTextLengths(message, fieldIndex)) {
                mayRetry = ReportInputError(message, fieldIndex);
                ok = mayRetry;
                checksPassed = false;
                continue;
            }
        }
        if (ok)
            ok = RunCheckProcedures(checksPassed);
    } while (ok && !checksPassed);
    if (ok && m_hooks.OnBefore)
        ok = m_hooks.OnBefore(m_digest, m_fieldSet.get());
    m_accepted = ok;
    return ok;
}

bool TCustomChange::ExecuteAgain(const QString& column) {
    for (int i = 0; !column.isEmpty() && i < m_fieldSet->Count(); ++i) {
        const TFieldInfo& field = *m_fieldSet->Item(i);
        if (field.Name().compare(column, Qt::CaseInsensitive) != 0 &&
            field.GetShortName().compare(column, Qt::CaseInsensitive) != 0)
            continue;
        QWidget* editor = m_creator->Editors(i);
        if (editor && editor->isVisibleTo(m_form.get()) && editor->isEnabledTo(m_form.get()))
            editor->setFocus(Qt::OtherFocusReason);
        break;
    }
    return AcceptInput(ShowModal() == mrOk);
}

bool TCustomChange::IsExactNumberField(int i, int& precision, int& scale) const {
    const TFieldInfo& field = *m_fieldSet->Item(i);
    return m_digest && IsChangeKind(m_fieldSet->Kind()) && field.FieldType() == ftSLString &&
           m_digest->IsExactNumberColumn(field.Name(), precision, scale);
}

QString TCustomChange::ValueLiteral(int i) const {
    const TFieldInfo& field = *m_fieldSet->Item(i);
    int precision = 0;
    int scale = 0;
    if (IsExactNumberField(i, precision, scale) && IsExactNumber(field.Value()))
        return ExactNumberText(field.Value());
    return FieldToSQL(field, u"N"_s);
}

bool TCustomChange::ValidateWithRetry(bool mayRetry) {
    bool valid = false;
    while (!valid && mayRetry) {
        QString message;
        int fieldIndex = -1;
        valid = ValidateInput(message, fieldIndex);
        if (!valid)
            mayRetry = ReportInputError(message, fieldIndex);
    }
    return mayRetry;
}

bool TCustomChange::TakesPart(int i) const {
    // Fields left out of a group change keep whatever their disabled editors hold.
    const QWidget* editor = m_creator->Editors(i);
    return !editor || editor->isEnabledTo(m_form->PanelMain());
}

QString TCustomChange::LengthMessage(const TFieldInfo& field) {
    return u"Длина поля \""_s + field.DisplayName() + u"\" не должна превышать "_s +
           QString::number(field.Size());
}

bool TCustomChange::CheckTextLengths(QString& message, int& fieldIndex) const {
    for (int i = 0; i < m_fieldSet->Count(); ++i) {
        const TFieldInfo& field = *m_fieldSet->Item(i);
        const bool text = field.FieldType() == ftSLString || field.FieldType() == ftSLMemo;
        if (text && TakesPart(i) && field.Size() > 0 && field.Value().size() > field.Size()) {
            message = LengthMessage(field);
            fieldIndex = i;
            return false;
        }
    }
    return true;
}

bool TCustomChange::ValidateInput(QString& message, int& fieldIndex) {
    for (int i = 0; i < m_fieldSet->Count(); ++i) {
        fieldIndex = i;
        if (!TakesPart(i))
            continue;
        const TFieldInfo& field = *m_fieldSet->Item(i);
        message = u"Введите значение обязательного поля "_s + field.DisplayName();
        switch (field.ProcMode()) {
        case modeAuto:
            break;
        case modeUser:
            if (field.Necessary() && field.IsEmptyValue())
                return false;
            break;
        case modeNotCall:
        case modeUserWithEdit: {
            const QString value = VariantText(m_creator->GetValue(i));
            if (field.Necessary() && value.isEmpty())
                return false;
            // A size below zero means no limit rather than a limit nothing fits.
            if (field.Size() > 0 && value.size() > field.Size()) {
                message = LengthMessage(field);
                return false;
            }
            if (!CheckValueType(i, message))
                return false;
            break;
        }
        }
    }
    return true;
}

bool TCustomChange::CheckValueType(int i, QString& message) {
    const TFieldInfo& field = *m_fieldSet->Item(i);
    message = u"Неправильно задано значение поля "_s + field.DisplayName();
    const QString value = VariantText(m_creator->GetValue(i));
    if (value.isEmpty())
        return true;
    int precision = 0;
    int scale = 0;
    if (IsExactNumberField(i, precision, scale)) {
        // Money and decimals are text fields; the server would read a comma as a thousands
        // separator, so the number is checked here and sent with a point.
        QRegularExpressionMatch match;
        if (!IsExactNumber(value, &match)) {
            message += u"\r\nЗначение должно быть дробным числом"_s;
            return false;
        }
        if (precision > 0 &&
            (match.captured(2).size() > precision - scale || match.captured(3).size() > scale)) {
            message += u"\r\nЗначение должно иметь не более "_s +
                       QString::number(precision - scale) + u" цифр до запятой и "_s +
                       QString::number(scale) + u" после"_s;
            return false;
        }
        return true;
    }
    switch (field.FieldType()) {
    case ftSLInteger:
        if (IsInt64Text(value))
            return true;
        message += u"\r\nЗначение должно быть целым числом"_s;
        return false;
    case ftSLFloat:
        if (IsFloatText(value))
            return true;
        message += u"\r\nЗначение должно быть дробным числом"_s;
        return false;
    case ftSLString:
    case ftSLBlob:
    case ftSLTime:
    case ftSLDateTime:
    case ftSLDate:
    case ftSLList:
    case ftSLMemo:
        // Date and time formats are the check procedures' business.
        return true;
    }
    throw EDigestError(u"Неизвестный тип поля"_s);
}

bool TCustomChange::ReportInputError(const QString& message, int fieldIndex) {
    // The user sees the form behind the message.
    if (m_interactive)
        m_form->show();
    CurrentUserInterface().MessageBox(message, dkInformation, {dbOK});
    if (!m_interactive)
        return false;
    if (fieldIndex >= 0 && fieldIndex < m_creator->EditorCount()) {
        QWidget* editor = m_creator->Editors(fieldIndex);
        if (editor && editor->isVisibleTo(m_form.get()))
            editor->setFocus(Qt::OtherFocusReason);
    }
    m_form->hide();
    return ShowModal() == mrOk;
}

bool TCustomChange::CollectValues() {
    for (int i = 0; i < m_fieldSet->Count(); ++i) {
        TFieldInfo& field = *m_fieldSet->Item(i);
        QVariant editorValue = m_creator->GetValue(i);
        QVariant value(field.Value());
        bool ok = true;
        switch (field.ProcMode()) {
        case modeAuto:
            if (TFieldProc input = field.ProcInput()) {
                if (m_digest)
                    m_digest->SetActiveField(&field);
                ok = input(editorValue, value, m_digest);
                if (ok)
                    field.SetValue(VariantText(value));
            } else {
                CurrentUserInterface().MessageBox(
                    u"Не сработала процедура для поля  "_s + field.DisplayName(), dkCustom, {dbOK});
                ok = false;
            }
            break;
        case modeNotCall:
        case modeUserWithEdit: {
            field.SetValue(VariantText(editorValue));
            int precision = 0;
            int scale = 0;
            if (IsExactNumberField(i, precision, scale) && !field.Value().isEmpty())
                field.SetValue(ExactNumberText(field.Value()));
            break;
        }
        case modeUser:
            // The "..." button's procedure has set the value.
            break;
        }
        field.SetDisplayValue(VariantText(editorValue));
        if (!ok)
            return false;
    }
    return true;
}

bool TCustomChange::RunCheckProcedures(bool& checksPassed) {
    checksPassed = true;
    // One message for the whole pass, as the procedures receive it.
    QString message;
    int i = 0;
    while (i < m_fieldSet->Count()) {
        TFieldInfo& field = *m_fieldSet->Item(i);
        const TCheckProc check = field.ProcCheck();
        // A field left out of a group change is neither checked nor written.
        if (!check || !TakesPart(i)) {
            ++i;
            continue;
        }
        if (m_digest)
            m_digest->SetActiveField(&field);
        if (check(VariantText(m_creator->GetValue(i)), m_fieldSet.get(), m_digest, message)) {
            ++i;
            continue;
        }
        checksPassed = false;
        message =
            u"Неправильно задано значение поля "_s + field.DisplayName() + u"\r\n"_s + message;
        if (!ReportInputError(message, i))
            return false;
        // The corrected input goes into the fields before the same field is checked again.
        CollectValues();
    }
    return true;
}

void TCustomChange::ClearFields() {
    m_creator->ClearAll();
}

void TCustomChange::ClearCurrentField() {
    const int i = ControlTag(m_form->focusWidget());
    if (i < 0 || i >= m_fieldSet->Count())
        return;
    TFieldInfo& field = *m_fieldSet->Item(i);
    field.SetValue({});
    field.SetDisplayValue({});
    // A list editor keeps its selection.
    if (TMaskEdit* editor = m_creator->MaskEditor(i))
        editor->Clear();
}

} // namespace Digest
