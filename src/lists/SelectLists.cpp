/*
 * Builds a field-selection dialog from two partnered TmyList lists. All items start on the left,
 * and the right list collects the chosen ones. The constructor loads the given idents and captions
 * into a source list, then builds the working area: a splitter with the left list, a vertical
 * toolbar and the right list. Each toolbar button calls a member of one of the two lists.
 * FillLists copies the source items into the left list and empties the right. When a host group
 * box is given, the working area is placed in that box, and the dialog itself keeps only its OK
 * and Cancel row. OK closes the dialog only while the right list holds at least one item.
 */
#include "lists/SelectLists.h"

#include "core/UserInterface.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// These are the starting widths of the two lists in the splitter. The user can resize the left
// list afterwards.
constexpr int ListWidth = 170;
constexpr int ContainerWidth = 400;
constexpr int ContainerHeight = 270;

// Turns off bold, italic, underline and strike-out in the font the panel would inherit, so the
// lists and toolbar show plain text.
QWidget* MakePanel(QWidget* parent, const QString& name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    QFont font = panel->font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    panel->setFont(font);
    return panel;
}

} // namespace

TfmSelectLists::TfmSelectLists(QGroupBox* hostBox, TmyListKind leftKind, TmyListKind rightKind,
                               const QStringList& captions, const QStringList& idents,
                               QWidget* parent)
    : QDialog(parent)
    , m_sourceList(std::make_unique<TmyList>())
    , m_leftList(std::make_unique<TmyList>())
    , m_rightList(std::make_unique<TmyList>())
    , m_hostBox(hostBox)
    , m_boxOwner(hostBox ? hostBox->window() : nullptr) {
    setObjectName(u"fmSelectLists"_s);
    setWindowTitle(u"Укажите список полей"_s);
    resize(454, 369);
    for (qsizetype i = 0; i < idents.size(); ++i)
        m_sourceList->AddItem(idents[i], i < captions.size() ? captions[i] : idents[i], false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_panel1 = new QWidget(this);
    m_panel1->setObjectName(u"Panel1"_s);
    m_panel1->setFixedHeight(27);
    auto* buttons = new QHBoxLayout(m_panel1);
    buttons->setContentsMargins(0, 1, 19, 1);
    buttons->addStretch();
    m_btnOK = new QPushButton(u"OK"_s, m_panel1);
    m_btnOK->setObjectName(u"btnOK"_s);
    m_btnOK->setFixedSize(75, 25);
    m_btnOK->setAutoDefault(false);
    buttons->addWidget(m_btnOK);
    m_btnCancel = new QPushButton(u"Cancel"_s, m_panel1);
    m_btnCancel->setObjectName(u"btnCancel"_s);
    m_btnCancel->setFixedSize(75, 25);
    m_btnCancel->setAutoDefault(false);
    buttons->addWidget(m_btnCancel);
    connect(m_btnOK, &QPushButton::clicked, this, &TfmSelectLists::btnOKClick);
    // OK goes through btnOKClick to check the right list, while Cancel closes the dialog at once.
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    BuildWorkingArea(leftKind, rightKind);
    // Adding the container to the host box's layout makes the host box its parent. The dialog's
    // own child deletion then no longer reaches it, which is why the destructor deletes it.
    if (m_hostBox) {
        if (!m_hostBox->layout())
            new QVBoxLayout(m_hostBox);
        m_hostBox->layout()->addWidget(m_pnContainer);
    } else {
        layout->addWidget(m_pnContainer, 1);
    }
    layout->addWidget(m_panel1);
}

TfmSelectLists::~TfmSelectLists() {
    // Embedded, the working area lives in the host box; its controls serve our lists, so it goes
    // first.
    if (m_pnContainer && m_pnContainer->parent() != this)
        delete m_pnContainer.data();
}

void TfmSelectLists::BuildWorkingArea(TmyListKind leftKind, TmyListKind rightKind) {
    m_pnContainer = MakePanel(this, u"pnContainer"_s);
    m_pnContainer->resize(ContainerWidth, ContainerHeight);
    auto* containerLayout = new QHBoxLayout(m_pnContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, m_pnContainer);
    m_splitter->setObjectName(u"splitter"_s);
    m_splitter->setChildrenCollapsible(false);
    containerLayout->addWidget(m_splitter);

    m_pnLeftList = MakePanel(m_splitter, u"pnLeftList"_s);
    m_pnToolbar = MakePanel(m_splitter, u"pnToolbar"_s);
    m_pnRightList = MakePanel(m_splitter, u"pnRightList"_s);
    m_splitter->addWidget(m_pnLeftList);
    m_splitter->addWidget(m_pnToolbar);
    m_splitter->addWidget(m_pnRightList);
    // Only the right list panel takes extra width when the container grows.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setStretchFactor(2, 1);
    // Only the left list is resized by the user; the toolbar keeps its width.
    m_splitter->handle(2)->setEnabled(false);

    // Names are looked up before each control is created. Because the container is still the
    // dialog's child here, the second list sees the first one's names and gets VisualList2 and
    // pmVisualListActionsMenu2.
    m_leftList->CreateControl(m_pnLeftList, leftKind, UniqueComponentName(u"VisualList"_s),
                              UniqueComponentName(u"pmVisualListActionsMenu"_s));
    m_rightList->CreateControl(m_pnRightList, rightKind, UniqueComponentName(u"VisualList"_s),
                               UniqueComponentName(u"pmVisualListActionsMenu"_s));
    // The lists are partnered only after both controls exist. SetPartner then turns on drag and
    // drop and the move actions in each menu.
    m_leftList->SetPartner(m_rightList.get());
    m_rightList->SetPartner(m_leftList.get());
    BuildToolbar(m_pnToolbar);
    m_splitter->setSizes({ListWidth, m_pnToolbar->sizeHint().width(), ListWidth});

    FillLists();
    // SetSortKind sorts the items but does not refill the control, so the control is refreshed
    // again.
    m_leftList->SetSortKind(skAlphabetical);
    m_leftList->RefreshControl();
}

void TfmSelectLists::BuildToolbar(QWidget* panel) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 0, 2, 0);
    m_toolbar = new QToolBar(panel);
    m_toolbar->setObjectName(u"tbar"_s);
    m_toolbar->setOrientation(Qt::Vertical);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout->addWidget(m_toolbar);
    layout->addStretch();
    // Called once here with an empty toolbar, and again after the buttons are added, when the
    // width hint covers them.
    panel->setFixedWidth(m_toolbar->sizeHint().width() + 4);

    struct TButtonSpec {
        const char16_t* Name;
        const char16_t* Caption;
        const char16_t* Hint;
        int Image;
        TmyList* List;
        void (TmyList::*Action)();
    };
    const TButtonSpec specs[ButtonCount] = {
        {u"tbAdd", u">", u"Перенести выбранное поле", 3, m_leftList.get(),
         &TmyList::MoveCurrentToPartner},
        {u"tbDelete", u"<", u"Убрать выделенное поле", 4, m_rightList.get(),
         &TmyList::MoveCurrentToPartner},
        {u"tbAddAll", u">>", u"Перенести все", 5, m_leftList.get(), &TmyList::MoveAllToPartner},
        {u"tbDeleteAll", u"<<", u"Убрать все", 6, m_rightList.get(), &TmyList::MoveAllToPartner},
        {u"tbMoveUp", u"UP", u"Переместить выбранное поле вверх на одну позицию", 8,
         m_rightList.get(), &TmyList::MoveUp},
        {u"tbMoveDown", u"DOWN", u"Переместить выбранное поле вниз на одну позицию", 7,
         m_rightList.get(), &TmyList::MoveDown},
    };
    for (int i = 0; i < ButtonCount; ++i) {
        const TButtonSpec& spec = specs[i];
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QString::fromUtf16(spec.Name));
        button->setText(QString::fromUtf16(spec.Caption));
        button->setIcon(ListsImage(spec.Image));
        button->setToolTip(QString::fromUtf16(spec.Hint));
        button->setStatusTip(button->toolTip());
        // Because the buttons never take focus, clicking one leaves the list's selection and
        // current row in place.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this,
                [list = spec.List, action = spec.Action] { (list->*action)(); });
        m_toolbar->addWidget(button);
        m_buttons[i] = button;
    }
    panel->setFixedWidth(m_toolbar->sizeHint().width() + 4);
}

void TfmSelectLists::FillLists() {
    // The copies come from the source list, so the source items are never handed over and the
    // lists can be filled again from the same data.
    m_leftList->Clear();
    m_rightList->Clear();
    for (int i = 0; i < m_sourceList->Count(); ++i) {
        const TmyListItem& item = m_sourceList->Item(i);
        m_leftList->AddItem(item.Ident, item.Caption, item.Checked);
    }
    m_leftList->RefreshControl();
    m_rightList->RefreshControl();
}

QString TfmSelectLists::UniqueComponentName(const QString& prefix) const {
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        // The container is searched separately because, once it sits in the host box, it is no
        // longer among the dialog's children.
        if (!findChild<QObject*>(name) &&
            !(m_pnContainer && m_pnContainer->findChild<QObject*>(name)))
            return name;
    }
}

void TfmSelectLists::btnOKClick() {
    if (m_rightList->Count() == 0) {
        CurrentUserInterface().MessageBox(u"Необходимо указать поля для формирования отчета"_s,
                                          dkWarning, {dbOK});
        return;
    }
    done(mrOk);
}

TfmSelectLists* CreateSelectLists(QGroupBox* hostBox, TmyListKind leftKind, TmyListKind rightKind,
                                  const QStringList& captions, const QStringList& idents,
                                  QWidget* owner) {
    // The dialog's parent is the host box's window when there is one, otherwise the owner. Without
    // either, no dialog is created and nullptr is returned.
    QWidget* parent = hostBox ? hostBox->window() : owner;
    if (!parent)
        return nullptr;
    return new TfmSelectLists(hostBox, leftKind, rightKind, captions, idents, parent);
}

} // namespace Digest
