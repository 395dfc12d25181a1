#include "browser/SimpleDigest.h"

#include "browser/CommonSLForm.h"
#include "browser/FrameDigest.h"
#include "core/DigestError.h"
#include "core/QueryText.h"
#include "data/Field.h"
#include "data/Params.h"
#include "data/Query.h"
#include "dialogs/ControlCreator.h"
#include "dialogs/DialogControls.h"
#include "dialogs/StandardDialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// The button bar beyond the buttons themselves: a caller's control 3 right of the point it is
// given.
constexpr int ButtonsRightOffset = 56;
constexpr int CustomPanelOffset = 3;
constexpr int CustomPanelTop = 2;

// The quick-locate bar: panels from right of btnFastFind, 5 apart; captions at 2, editors and
// "..." buttons at 16.
constexpr int FastLocateFirstLeft = 27;
constexpr int FastLocateSpacing = 5;
constexpr int FastLocatePanelHeight = 40;
constexpr int FastLocateInset = 5;
constexpr int FastLocateCaptionTop = 2;
constexpr int FastLocateEditorTop = 16;
constexpr int FastLocateInterval = 300;
// Bar and menu items never hold more than this many locate fields.
constexpr int FastLocateFieldCount = 3;

const QString StandardNames[] = {
    u"Applay"_s, u"Insert"_s, u"Delete"_s,    u"Update"_s,      u"GroupUpdate"_s, u"Find"_s,
    u"Sort"_s,   u"Clear"_s,  u"SelectAll"_s, u"UnSelectAll"_s, u"Count"_s,       u"Close"_s,
};
static_assert(std::size(StandardNames) == size_t(TSimpleDigest::StandardButtonCount));

bool IsDateOrTime(ftSL type) {
    return type == ftSLTime || type == ftSLDateTime || type == ftSLDate;
}

// The typed start of a range as the grid writes dates and times: what was filled in, up to the
// first unfilled position, without the blank the mask leaves in front. The grid writes a
// midnight without its time, so a typed midnight asks for the date alone.
QString RangeStartPrefix(const QString& from) {
    QString text = from.left(from.indexOf(u'_')).trimmed();
    if (text.size() == 19 && text.endsWith(u" 00:00:00"_s))
        text.chop(9);
    return text;
}

} // namespace

// Receives the quick-locate editors' changes and keys, and the timer's tick.
class TSimpleDigest::TEvents : public QObject {
public:
    explicit TEvents(TSimpleDigest& digest)
        : m_digest(digest) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            m_digest.FastLocateKeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    TSimpleDigest& m_digest;
};

namespace Detail {

TViewFrame::TViewFrame(const QString& connectionString)
    : m_unplacedFrame(std::make_unique<TFrameDigest>()) {
    m_frame = m_unplacedFrame.get();
    m_frame->CreateGrid();
    m_frame->SetConnectionString(connectionString);
}

// The host form takes the frame with it.
TViewFrame::~TViewFrame() = default;

} // namespace Detail

QString TSimpleDigest::StandardButtonName(int index) {
    return index >= 0 && index < StandardButtonCount ? StandardNames[index] : QString();
}

TSimpleDigest::TSimpleDigest(const QString& sql, const QString& tableName,
                             const QString& connectionString, QWidget* parent)
    : Detail::TViewFrame(connectionString)
    , TCommonDigest(&m_frame->Query(), sql, tableName, m_frame->DigestGrid())
    , m_events(std::make_unique<TEvents>(*this))
    // A find or go-to changes LocateFields: the quick-locate bar follows.
    , m_standardDialogs(std::make_unique<TStandardDialogs>([this] { CheckLocateFields(); })) {
    SetDialogs(m_standardDialogs.get());
    try {
        CreateButtons();
        PlaceFrame(parent);
        m_frame->SetDigest(this);
        BuildColumns(SLFields().DisplayFields());
        SetChooseOnDblClick(false);
        if (SLFields().LocateFields().Count() > 0)
            BuildFastLocatePanel();
        else
            m_frame->FastLocateBar()->hide();
        m_frame->ShowTopCount();
    } catch (...) {
        UndoConstruction();
        throw;
    }
}

TSimpleDigest::~TSimpleDigest() {
    if (m_frame)
        m_frame->SetDigest(nullptr);
    FreeFastLocatePanel();
    // Caller's buttons go back to their parents.
    m_buttons.clear();
    if (m_frame)
        m_frame->FreeGrid();
    SetGrid(nullptr);
    // The core's clean-up follows while the frame, which owns the main query, still exists;
    // then the host form, when the digest made it, goes with the frame.
}

void TSimpleDigest::UndoConstruction() {
    if (m_frame)
        m_frame->SetDigest(nullptr);
    FreeFastLocatePanel();
    m_buttons.clear();
    if (m_frame) {
        m_frame->FreeGrid();
        // A half-built digest leaves nothing in the caller's control.
        if (!m_unplacedFrame && !m_ownHostForm) {
            m_frame->hide();
            m_frame->setParent(nullptr);
            m_unplacedFrame.reset(m_frame);
        }
    }
    SetGrid(nullptr);
}

void TSimpleDigest::CreateButtons() {
    for (int i = 0; i < StandardButtonCount; ++i) {
        const QString& name = StandardNames[i];
        QAction* action = m_frame->Actions().FindAction(u"act"_s + name);
        if (!action)
            throw EDigestError(u"Нет Action с именем "_s + name);
        QToolButton* button = m_frame->FindButton(u"btn"_s + name);
        if (!button)
            throw EDigestError(u"Нет Buttons с именем "_s + name);
        m_buttons.push_back(std::make_unique<TSLButton>(action, button, name, this, nullptr));
    }
    UpdateOperations();
}

void TSimpleDigest::PlaceFrame(QWidget* parent) {
    if (parent) {
        m_ownsHostForm = false;
        m_parentPanel = parent;
        m_hostForm = parent->window();
        GetButton(sbApplay)->SetVisible(false);
        GetButton(sbClose)->SetVisible(false);
    } else {
        m_ownHostForm = std::make_unique<TfmSLCommon>();
        m_hostForm = m_ownHostForm.get();
        m_parentPanel = m_ownHostForm->PanelMain();
        m_ownsHostForm = true;
    }
    // The frame fills the parent's client area.
    QLayout* layout = m_parentPanel->layout();
    if (!layout) {
        layout = new QVBoxLayout(m_parentPanel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_frame->setParent(m_parentPanel);
    layout->addWidget(m_frame);
    m_unplacedFrame.release();
    m_frame->show();
}

// Buttons.

TSLButton* TSimpleDigest::GetButton(int index) const {
    const qsizetype at = qsizetype(index) + m_frontButtonCount;
    if (index < 0 || index >= StandardButtonCount || at >= qsizetype(m_buttons.size()))
        return nullptr;
    return m_buttons[size_t(at)].get();
}

void TSimpleDigest::UpdateOperations() {
    const TSLFields& sets = SLFields();
    const auto button = [this](int index) -> TSLButton& { return *GetButton(index); };
    button(sbInsert).SetEnabled(sets.InsertFields().Count() > 0);
    button(sbSort).SetEnabled(sets.SortFields().Count() > 0);
    button(sbFind).SetEnabled(sets.FindFields().Count() > 0);
    button(sbUpdate).SetEnabled(sets.UpdateFields().Count() > 0);
    button(sbGroupUpdate).SetVisible(sets.UpdateGroupFields().Count() > 0);
    button(sbSelectAll).SetEnabled(sets.CDFields().Count() > 0);
    button(sbUnSelectAll).SetEnabled(sets.CDFields().Count() > 0);
    if (!HasTable()) {
        for (int index : {sbInsert, sbUpdate, sbDelete, sbGroupUpdate})
            button(index).SetVisible(false);
        AddWarning(u"Указана несуществующая таблица с именем \""_s + TableName() +
                   u"\". Операции по изменению справочника отключены."_s);
    }
    if (CheckKeyAccess()) {
        button(sbSelectAll).SetVisible(true);
        button(sbUnSelectAll).SetVisible(true);
        SetSelectDisabled(false);
    } else {
        for (int index : {sbUpdate, sbDelete, sbGroupUpdate, sbSelectAll, sbUnSelectAll})
            button(index).SetVisible(false);
        AddWarning(u"Невозможно получить доступ к значениям ключевых полей справочника. Пометка "
                   u"записей и операции по изменению (кроме добавления) справочника отключены."_s);
        SetSelectDisabled(true);
    }
    ArrangeButtons();
}

bool TSimpleDigest::CheckKeyAccess() {
    const TArrayFields& keys = SLFields().CDFields();
    if (keys.Count() == 0)
        return false;
    // The first row of the base query without its conditions, as discovery probed it.
    QString probeText = SetQueryTop(SelectPart(), 1);
    const int where = PosWhere(probeText);
    if (where > 0)
        probeText = probeText.left(where - 1);
    TQuery probe;
    probe.SetConnection(GetConnection());
    try {
        probe.SetSQL(probeText);
        for (int i = 0; i < probe.Params().Count(); ++i)
            probe.Params().Item(i).SetValue(u"0"_s);
        probe.Open();
    } catch (const std::exception&) {
        return false;
    }
    for (const auto& key : keys) {
        if (!probe.FindField(key->Name()))
            return false;
        if (!key->Necessary()) {
            AddWarning(u"Ключевое поле "_s + key->Name() +
                       u" может принимать значение NULL. Удаление, редактирование и пометка "
                       u"записей - отключены."_s);
            return false;
        }
    }
    return true;
}

void TSimpleDigest::ArrangeButtons() {
    int x = TFrameDigest::FirstButtonLeft;
    for (const auto& entry : m_buttons) {
        if (!entry->Visible() || !entry->Button())
            continue;
        entry->Button()->move(x, entry->Button()->y());
        x += TFrameDigest::ButtonStep;
    }
}

int TSimpleDigest::GetButtonsRight() const {
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) {
        if ((*it)->Visible() && (*it)->Button())
            return (*it)->Button()->x() + ButtonsRightOffset;
    }
    return -1;
}

void TSimpleDigest::AddButton(QAbstractButton* button, bool atFront) {
    if (!button || !m_frame)
        return;
    auto entry = std::make_unique<TSLButton>(nullptr, button, button->objectName(), this,
                                             button->parentWidget());
    button->setParent(m_frame->ButtonsPanel());
    button->setGeometry(button->x(), TFrameDigest::ButtonTop, TFrameDigest::ButtonWidth,
                        TFrameDigest::ButtonHeight);
    button->show();
    if (atFront) {
        m_buttons.insert(m_buttons.begin(), std::move(entry));
        ++m_frontButtonCount;
    } else {
        m_buttons.push_back(std::move(entry));
    }
    ArrangeButtons();
}

void TSimpleDigest::AddCustomPanel(QWidget* control, int left) {
    if (!control || !m_frame)
        return;
    control->setParent(m_frame->ButtonsPanel());
    if (left == 0)
        left = GetButtonsRight();
    control->move(left + CustomPanelOffset, CustomPanelTop);
    control->show();
}

void TSimpleDigest::SetEditButtonsVisible(bool value) {
    for (int index : {sbInsert, sbDelete, sbUpdate, sbGroupUpdate}) {
        GetButton(index)->SetVisible(value);
        GetButton(index)->SetEnabled(value);
    }
}

QFrame* TSimpleDigest::GetButtonsPanel() const {
    return m_frame ? m_frame->ButtonsPanel() : nullptr;
}

QMenu* TSimpleDigest::GetPopupMenu() const {
    return m_frame ? m_frame->PopupMenu() : nullptr;
}

// The host form.

TModalResult TSimpleDigest::ShowHost() {
    if (!m_hostForm)
        return mrNone;
    if (qobject_cast<QDialog*>(m_hostForm.data()))
        return CurrentUserInterface().ExecModal(m_hostForm);
    m_hostForm->show();
    return mrNone;
}

void TSimpleDigest::CloseHost() {
    if (!m_hostForm)
        return;
    QPointer<QWidget> host = m_hostForm;
    host->close();
    if (auto* dialog = qobject_cast<QDialog*>(host.data()))
        dialog->setResult(mrCancel);
}

void TSimpleDigest::ChooseRecord() {
    // Only a dialog answers with a modal result.
    if (auto* dialog = qobject_cast<QDialog*>(m_hostForm.data()))
        dialog->done(IsEmpty() ? mrCancel : mrOk);
}

void TSimpleDigest::SetCaption(const QString& value) {
    if (m_ownsHostForm && m_hostForm)
        m_hostForm->setWindowTitle(value);
}

// Grid and frame.

void TSimpleDigest::SetChooseOnDblClick(bool value) {
    m_chooseOnDblClick = value;
    if (m_frame && m_frame->Grid())
        m_frame->Grid()->setToolTip(value ? u"Двойное нажатие: выбрать указанную запись"_s
                                          : QString());
}

void TSimpleDigest::SetFastLocateVisible(bool value) {
    m_fastLocateAllowed = value;
    if (m_frame)
        m_frame->FastLocateBar()->setVisible(value && m_fastLocateEditors &&
                                             SLFields().LocateFields().Count() > 0);
}

void TSimpleDigest::SetFindSelectedDisabled(bool value) {
    if (m_frame)
        m_frame->Action(faFindSelected)->setEnabled(!value);
}

TDigestDialogs* TSimpleDigest::StandardDialogs() const {
    return m_standardDialogs.get();
}

// Overridden operations of the core.

void TSimpleDigest::SetMasterSource(TDataSource* source) {
    TCommonDigest::SetMasterSource(source);
    SetFastLocateVisible(!HasMasterSource());
    SetFindSelectedDisabled(!HasMasterSource());
}

void TSimpleDigest::SetTopCount(int n) {
    TCommonDigest::SetTopCount(n);
    if (m_frame)
        m_frame->ShowTopCount();
}

void TSimpleDigest::ClearSelection() {
    TCommonDigest::ClearSelection();
    if (m_frame)
        m_frame->ShowSelectedCount();
}

void TSimpleDigest::SelectRecord() {
    TCommonDigest::SelectRecord();
    if (m_frame)
        m_frame->ShowSelectedCount();
}

void TSimpleDigest::UnSelectRecord() {
    TCommonDigest::UnSelectRecord();
    if (m_frame)
        m_frame->ShowSelectedCount();
}

void TSimpleDigest::SelectOne() {
    if (IsWalking())
        return;
    if (m_chooseOnDblClick)
        ChooseRecord();
    TCommonDigest::SelectOne();
}

void TSimpleDigest::Reload(bool clearMarks) {
    TCommonDigest::Reload(clearMarks);
    if (m_frame)
        m_frame->SetFindInfoVisible(!FindCondition().isEmpty());
}

bool TSimpleDigest::LocateByFields(TArrayFields& fields) {
    if (IsWalking())
        return false;
    SLFields().LocateFields().UpdateFrom(fields);
    CheckLocateFields();
    return TCommonDigest::LocateByFields(fields);
}

void TSimpleDigest::ApplyFields() {
    if (IsWalking())
        return;
    TCommonDigest::ApplyFields();
    UpdateOperations();
    SLFields().LocateFields().UpdateFrom(SLFields().FindFields());
    CheckLocateFields();
}

// Quick-locate bar.

void TSimpleDigest::BuildFastLocatePanel() {
    if (!m_frame)
        return;
    TArrayFields& fields = SLFields().LocateFields();
    QWidget* bar = m_frame->FastLocatePanel();
    m_fastLocateEditors = std::make_unique<TControlCreator>(fields, bar, this);
    m_fastLocateTimer = std::make_unique<QTimer>();
    m_fastLocateTimer->setInterval(FastLocateInterval);
    m_fastLocateTimer->setSingleShot(true);
    QObject::connect(m_fastLocateTimer.get(), &QTimer::timeout, m_events.get(),
                     [this] { FastLocateTick(); });

    int x = FastLocateFirstLeft;
    for (int i = 0; i < fields.Count(); ++i) {
        const TFieldInfo& field = *fields.Item(i);
        auto* panel = new QFrame(bar);
        m_fastLocatePanels.emplace_back(panel);
        panel->setObjectName(u"pnlFastLocate"_s + QString::number(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        SetControlTag(panel, i);

        QLabel* label = m_fastLocateEditors->Labels(i);
        label->setParent(panel);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->adjustSize();
        label->move(FastLocateInset, FastLocateCaptionTop);
        label->show();

        QWidget* editor = m_fastLocateEditors->Editors(i);
        editor->setParent(panel);
        // The widths are minimums: the caption and the editor's whole text (a range of dates)
        // widen the panel in the bar's font.
        const int editorWidth = std::max({TControlCreator::EditorWidth,
                                          TControlCreator::FitWidth(editor) + 2 * FastLocateInset,
                                          label->width() + 2 * FastLocateInset});
        int width = editorWidth;
        if (field.ProcInput() &&
            (field.ProcMode() == modeUser || field.ProcMode() == modeUserWithEdit))
            width += TControlCreator::ButtonWidth + FastLocateSpacing;
        panel->setGeometry(x, 0, width, FastLocatePanelHeight);
        editor->setGeometry(FastLocateInset, FastLocateEditorTop, editorWidth - 2 * FastLocateInset,
                            TControlCreator::ControlHeight);
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, Qt::cyan);
        editor->setPalette(palette);
        editor->setAutoFillBackground(true);
        editor->show();
        editor->installEventFilter(m_events.get());
        if (auto* list = qobject_cast<QComboBox*>(editor))
            QObject::connect(list, &QComboBox::currentIndexChanged, m_events.get(),
                             [this, i] { FastLocateChange(i); });
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            QObject::connect(line, &QLineEdit::textChanged, m_events.get(),
                             [this, i] { FastLocateChange(i); });

        if (QToolButton* input = m_fastLocateEditors->InputButtons(i)) {
            input->setParent(panel);
            input->move(editorWidth, FastLocateEditorTop);
            input->show();
        }
        panel->setVisible(field.Visible());
        if (field.Visible())
            x += width + FastLocateSpacing;
    }
    m_frame->FastLocateBar()->setVisible(fields.Count() > 0 && m_fastLocateAllowed);
}

void TSimpleDigest::FreeFastLocatePanel() {
    m_fastLocateEditors.reset();
    m_fastLocateTimer.reset();
    // The panels take their editors, captions and buttons with them.
    for (const QPointer<QFrame>& panel : m_fastLocatePanels)
        delete panel.data();
    m_fastLocatePanels.clear();
}

void TSimpleDigest::FastLocateChange(int index) {
    if (!m_fastLocateEditors || index < 0 || index >= SLFields().LocateFields().Count())
        return;
    m_fastLocateIndex = index;
    TFieldInfo& field = *SLFields().LocateFields().Item(index);
    const QString text = m_fastLocateEditors->GetValue(index).toString();
    field.SetValue(text);
    field.SetDisplayValue(text);
    SLFields().FindFields().UpdateFrom(SLFields().LocateFields());
    // Typing on does not put positioning off: it comes at most every 300 ms.
    if (!m_fastLocateTimer->isActive())
        m_fastLocateTimer->start();
}

void TSimpleDigest::FastLocateTick() {
    m_fastLocateTimer->stop();
    const TArrayFields& fields = SLFields().LocateFields();
    if (m_fastLocateIndex >= 0 && m_fastLocateIndex < fields.Count())
        LocateByField(*fields.Item(m_fastLocateIndex));
}

bool TSimpleDigest::FastLocateKeyDown(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (m_fastLocateTimer)
        m_fastLocateTimer->stop();
    if (m_frame)
        m_frame->FastFindButton()->click();
    return true;
}

void TSimpleDigest::LocateByField(const TFieldInfo& field) {
    const QString name = field.GetShortName();
    if (!Query()->FindField(name) || field.Value().isEmpty())
        return;
    // Only an error the system reports during this positioning is worth a message.
    errno = 0;
    try {
        if (field.FieldType() == ftSLFloat) {
            // The grid writes a decimal point; a comma is typed as in the change forms.
            Query()->Locate(name, QString(field.Value()).replace(u',', u'.'),
                            loCaseInsensitive | loPartialKey);
        } else if (!IsDateOrTime(field.FieldType())) {
            Query()->Locate(name, field.Value(), loCaseInsensitive | loPartialKey);
        } else if (const TRangeText range = SplitRange(field.Value()); range.Ok) {
            if (const QString start = RangeStartPrefix(range.From); !start.isEmpty())
                Query()->Locate(name, start, loCaseInsensitive | loPartialKey);
        }
    } catch (const std::exception& e) {
        const int code = errno;
        if (code != 0)
            CurrentUserInterface().MessageBox(
                u"В результате перехода на запись произошла неизвестная ошибка. Обратитесь к "
                u"разработчику. "_s +
                    qt_error_string(code) + u" "_s + QString::number(code) + u" "_s + ErrorText(e),
                dkError, {dbOK});
    }
}

void TSimpleDigest::ClearFastLocate() {
    if (m_fastLocateEditors)
        m_fastLocateEditors->ClearAll();
}

void TSimpleDigest::CheckLocateFields() {
    TArrayFields& locate = SLFields().LocateFields();
    while (locate.Count() > FastLocateFieldCount) {
        const int empty = locate.LastEmptyIndex();
        if (empty < 0)
            break;
        locate.DeleteAt(empty);
    }
    // The first of fields named exactly alike stays.
    for (int i = locate.Count() - 1; i >= 0; --i) {
        for (int j = locate.Count() - 1; j > i; --j) {
            if (i < locate.Count() && locate.Item(j)->Name() == locate.Item(i)->Name())
                locate.DeleteAt(j);
        }
    }
    for (int i = locate.Count() - 1; i >= 0; --i) {
        if (!locate.Item(i)->Visible())
            locate.DeleteAt(i);
    }
    while (locate.Count() < FastLocateFieldCount) {
        const TFieldInfo* next = nullptr;
        for (const auto& field : SLFields().FindFields()) {
            if (field->Visible() && !locate.Exists(field->Name())) {
                next = field.get();
                break;
            }
        }
        if (!next)
            break;
        locate.Add(next);
    }
    FreeFastLocatePanel();
    const TSLButton* find = GetButton(sbFind);
    if (find && find->Visible() && find->Enabled()) {
        BuildFastLocatePanel();
    } else {
        if (m_frame)
            m_frame->FastLocateBar()->hide();
        FreeFastLocatePanel();
    }
}

} // namespace Digest
