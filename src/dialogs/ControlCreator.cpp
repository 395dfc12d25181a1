#include "dialogs/ControlCreator.h"

#include "core/ArrayFields.h"
#include "core/CommonDigest.h"
#include "core/DigestError.h"
#include "dialogs/DialogControls.h"
#include "dialogs/MaskEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// The colour of the labels of fields that need a value.
const QColor NecessaryColor(128, 0, 128);

// A variant's text; nothing for an empty or null one.
QString VariantText(const QVariant& value) {
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Reads a date-time as the locale writes it, one-digit day, month or hour included, or as the
// data layer writes it.
bool TextToDateTime(const QString& text, QDateTime& result) {
    const QString trimmed = text.trimmed();
    for (const QString& format :
         {u"d.M.yyyy H:m:s"_s, u"d.M.yyyy H:m"_s, u"d.M.yyyy"_s, u"yyyy-MM-dd HH:mm:ss"_s,
          u"yyyy-MM-dd HH:mm:ss.zzz"_s, u"yyyy-MM-ddTHH:mm:ss"_s, u"yyyy-MM-dd"_s}) {
        const QDateTime parsed = QDateTime::fromString(trimmed, format);
        if (parsed.isValid()) {
            result = parsed;
            return true;
        }
    }
    return false;
}

// The items of a list field: one per line, empty lines included; a final line break ends the
// last line and opens no new one.
QStringList ListItems(const QString& listValues) {
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    QStringList items = listValues.split(lineBreak);
    if (items.size() > 1 && items.last().isEmpty())
        items.removeLast();
    return items;
}

bool IsDateOrTime(ftSL type) {
    return type == ftSLTime || type == ftSLDateTime || type == ftSLDate;
}

} // namespace

QString RangeMaskOfType(ftSL type) {
    switch (type) {
    case ftSLTime:
        return u"с !99:99:99 по !99:99:99;1;_"_s;
    case ftSLDateTime:
        return u"с !99.99.9999 99:99:99 по !99.99.9999 99:99:99;1;_"_s;
    case ftSLDate:
        return u"с !99.99.9999 по !99.99.9999;1;_"_s;
    default:
        break;
    }
    return {};
}

TControlCreator::TControlCreator(TArrayFields& fields, QWidget* panel, TCommonDigest* digest)
    : m_fields(fields)
    , m_panel(panel)
    , m_digest(digest)
    , m_receiver(std::make_unique<QObject>()) {
    // The panel owns what is made here; without one the controls would belong to nobody.
    if (!panel)
        throw std::invalid_argument("The editor factory needs a panel");
    const auto count = static_cast<size_t>(fields.Count());
    m_editors.resize(count);
    m_labels.resize(count);
    m_inputButtons.resize(count);
    m_checkBoxes.resize(count);
    for (int i = 0; i < fields.Count(); ++i) {
        if (Field(i).FieldType() == ftSLList)
            InitComboBox(i);
        else
            InitMaskEdit(i);
        InitLabel(i);
    }
}

TControlCreator::~TControlCreator() = default;

TFieldInfo& TControlCreator::Field(int i) const {
    return *m_fields.Item(i);
}

QWidget* TControlCreator::Editors(int i) const {
    return m_editors.at(static_cast<size_t>(i)).data();
}

QLabel* TControlCreator::Labels(int i) const {
    return m_labels.at(static_cast<size_t>(i)).data();
}

QToolButton* TControlCreator::InputButtons(int i) const {
    return m_inputButtons.at(static_cast<size_t>(i)).data();
}

QCheckBox* TControlCreator::CheckBoxes(int i) const {
    return m_checkBoxes.at(static_cast<size_t>(i)).data();
}

TMaskEdit* TControlCreator::MaskEditor(int i) const {
    return qobject_cast<TMaskEdit*>(Editors(i));
}

QComboBox* TControlCreator::ListEditor(int i) const {
    return qobject_cast<QComboBox*>(Editors(i));
}

void TControlCreator::InitEditor(int i, QWidget* editor) {
    const TFieldInfo& field = Field(i);
    editor->setObjectName(u"Editor"_s + QString::number(i));
    SetControlTag(editor, i);
    editor->resize(EditorWidth, ControlHeight);
    editor->setVisible(field.Visible());
    SetControlHint(editor, u"Поле \""_s + field.DisplayName() + u'"');
    QFont font = editor->font();
    font.setBold(true);
    editor->setFont(font);
}

bool TControlCreator::ShowsRange(const TFieldInfo& field) const {
    return (m_fields.Kind() == kindFindFields || m_fields.Kind() == kindLocateFields) &&
           !RangeMaskOfType(field.FieldType()).isEmpty();
}

QString TControlCreator::EditorMask(int i) const {
    const TFieldInfo& field = Field(i);
    return ShowsRange(field) ? RangeMaskOfType(field.FieldType()) : field.MaskEdit();
}

void TControlCreator::InitMaskEdit(int i) {
    auto* editor = new TMaskEdit(m_panel);
    m_editors[static_cast<size_t>(i)] = editor;
    InitEditor(i, editor);
    TFieldInfo& field = Field(i);
    // The editor takes any length; the dialog's validation names a text that is too long.
    if (field.Size() > 0)
        SetControlHint(editor, ControlHint(editor) + u". Макс. кол-во символов "_s +
                                   QString::number(field.Size()));
    editor->SetEditMask(EditorMask(i));
    editor->SetText(GetDisplayText(field));
    // The width is a minimum: a range of dates shows whole in the fonts we ship.
    editor->resize(std::max(EditorWidth, FitWidth(editor)), ControlHeight);
    if (field.ProcInput() &&
        (field.ProcMode() == modeUser || field.ProcMode() == modeUserWithEdit)) {
        editor->setReadOnly(field.ProcMode() == modeUser);
        InitInputButton(i);
    }
}

void TControlCreator::InitInputButton(int i) {
    const TFieldInfo& field = Field(i);
    auto* button = new QToolButton(m_panel);
    m_inputButtons[static_cast<size_t>(i)] = button;
    button->setObjectName(u"InputButton"_s + QString::number(i));
    QFont font = button->font();
    font.setBold(false);
    button->setFont(font);
    button->setText(u"..."_s);
    SetControlTag(button, i);
    // A speed button: it never takes the focus from the editor it serves.
    button->setFocusPolicy(Qt::NoFocus);
    button->resize(ButtonWidth, ControlHeight);
    SetControlHint(button, u"Задать значение поля \""_s + field.DisplayName() + u'"');
    button->setVisible(field.Visible());
    QObject::connect(button, &QToolButton::clicked, m_receiver.get(),
                     [this, button] { RunHandler([this, button] { InputButtonClick(button); }); });
}

void TControlCreator::InitLabel(int i) {
    const TFieldInfo& field = Field(i);
    auto* label = new QLabel(field.DisplayName(), m_panel);
    m_labels[static_cast<size_t>(i)] = label;
    label->setObjectName(u"Label"_s + QString::number(i));
    SetControlTag(label, i);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    // A disabled label (a field left out of a group change) keeps the style's grey.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText,
                         field.Necessary() ? NecessaryColor : QColor(Qt::black));
    label->setPalette(palette);
    label->adjustSize();
    label->resize(label->width(), ControlHeight);
    label->setVisible(field.Visible());
}

void TControlCreator::InitComboBox(int i) {
    TFieldInfo& field = Field(i);
    if (field.ListValues().isEmpty())
        throw EDigestError(u"Для ComboBox не задан набор данных. Поле "_s + QString::number(i) +
                           u' ');
    auto* editor = new QComboBox(m_panel);
    m_editors[static_cast<size_t>(i)] = editor;
    InitEditor(i, editor);
    editor->setEditable(false);
    editor->addItems(ListItems(field.ListValues()));
    if (GetDisplayText(field).isEmpty())
        editor->setCurrentIndex(0);
    else
        editor->setCurrentIndex(
            editor->findText(field.DisplayValue(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    editor->resize(std::max(EditorWidth, FitWidth(editor)), ControlHeight);
}

int TControlCreator::FitWidth(const QWidget* editor) {
    if (const auto* list = qobject_cast<const QComboBox*>(editor)) {
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
        QStyleOptionComboBox option;
        option.initFrom(list);
        return list->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, ControlHeight), list)
            .width();
    }
    const auto* mask = qobject_cast<const TMaskEdit*>(editor);
    if (!mask || !mask->IsMasked())
        return 0;
    // The mask's text shown empty, filled with digits, or as it stands now.
    const QFontMetrics metrics = mask->fontMetrics();
    const QString empty = mask->Mask().EmptyEditText();
    const int text = std::max({metrics.horizontalAdvance(empty),
                               metrics.horizontalAdvance(QString(empty).replace(u'_', u'0')),
                               metrics.horizontalAdvance(mask->EditText())});
    const QMargins margins = mask->textMargins();
    const int frame = mask->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, mask);
    // The line editor keeps 2 pixels each side inside its frame, and room for the caret.
    return text + margins.left() + margins.right() + 2 * frame + 2 * 2 + 2;
}

QString TControlCreator::GetDisplayText(TFieldInfo& field) {
    if (TFieldProc output = field.ProcOutput()) {
        if (m_digest)
            m_digest->SetActiveOutputField(&field);
        QVariant display(field.DisplayValue());
        QVariant value;
        try {
            if (!output(display, value, m_digest))
                return u"Значение не получено!!!"_s;
        } catch (...) {
            // A failing display procedure must not stop the dialog from opening.
            return u"Значение не получено!"_s;
        }
        field.SetDisplayValue(VariantText(display));
        field.SetValue(VariantText(value));
        return field.DisplayValue();
    }
    // A criterion of the search sets is shown as it was typed (a date-time one is a range text).
    if (m_fields.Kind() == kindFindFields || m_fields.Kind() == kindLocateFields)
        return field.DisplayValue();
    if (field.FieldType() == ftSLDateTime && !field.DisplayValue().isEmpty() &&
        !ShowsRange(field)) {
        QDateTime dateTime;
        return TextToDateTime(field.DisplayValue(), dateTime)
                   ? dateTime.toString(u"dd.MM.yyyy HH:mm:ss"_s)
                   : QString();
    }
    return field.DisplayValue();
}

QVariant TControlCreator::GetValue(int i) const {
    if (const QComboBox* list = ListEditor(i))
        return list->currentIndex() >= 0 ? list->currentText() : QString();
    const TMaskEdit* editor = MaskEditor(i);
    if (!editor)
        return QString();
    if (IsDateOrTime(Field(i).FieldType()))
        return IsBlankMaskText(editor->Text()) ? QString() : editor->EditText();
    return editor->Text();
}

bool TControlCreator::IsBlankMaskText(const QString& text) {
    for (const QChar c : text) {
        if (c != u' ' && c != u'.' && c != u':' && c != u'с' && c != u'п' && c != u'о')
            return false;
    }
    return true;
}

int TControlCreator::VisibleCount() const {
    int count = 0;
    for (const auto& field : m_fields) {
        if (field->Visible())
            ++count;
    }
    return count;
}

void TControlCreator::ClearAll() {
    for (int i = 0; i < EditorCount(); ++i) {
        TFieldInfo& field = Field(i);
        field.SetValue({});
        field.SetDisplayValue({});
        if (TMaskEdit* editor = MaskEditor(i))
            editor->Clear();
        else if (QComboBox* list = ListEditor(i))
            list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    }
}

void TControlCreator::CreateCheckBoxes() {
    for (int i = 0; i < EditorCount(); ++i) {
        auto* box = new QCheckBox(m_panel);
        m_checkBoxes[static_cast<size_t>(i)] = box;
        box->setObjectName(u"CheckBox"_s + QString::number(i));
        box->resize(CheckBoxWidth, ControlHeight);
        box->setVisible(Field(i).Visible());
        // Not a tab stop.
        box->setFocusPolicy(Qt::ClickFocus);
        SetControlTag(box, i);
    }
}

int TControlCreator::IndexOfEditor(const QObject* control) const {
    if (!control)
        return -1;
    for (size_t i = 0; i < m_editors.size(); ++i) {
        if (m_editors[i] == control)
            return static_cast<int>(i);
    }
    return -1;
}

void TControlCreator::InputButtonClick(QObject* sender) {
    const int i = ControlTag(sender);
    if (i < 0 || i >= EditorCount())
        return;
    TFieldInfo& field = Field(i);
    QVariant display = GetValue(i);
    QVariant value(field.Value());
    const TFieldProc input = field.ProcInput();
    if (!input)
        throw EDigestError(u"Не выделена память для процедуры получения значения поля "_s +
                           field.Name());
    if (m_digest)
        m_digest->SetActiveField(&field);
    if (!input(display, value, m_digest))
        return;
    if (VariantText(display).isEmpty())
        display = value;
    if (TMaskEdit* editor = MaskEditor(i))
        editor->SetText(VariantText(display));
    field.SetValue(VariantText(value));
}

} // namespace Digest
