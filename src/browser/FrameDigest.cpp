/*
 * Builds the visible body of a digest and routes its user input to the digest it is attached to.
 * The constructor chains connection, query and data source, lays out the button bar, quick-locate
 * bar, client area and status bar, and binds every action to a handler. CreateGrid must run
 * afterwards; it puts the grid and its adapter into the client area and moves the top-count label
 * and the criteria marker into place, and FreeGrid undoes the grid part so CreateGrid can run
 * again. Every command runs through RunCommand, which does nothing until SetDigest has given a
 * digest and shows any std::exception in a message box. Shift-click ranges and the column-drag
 * flag are kept between grid events in m_shiftAnchor and m_columnMoved.
 */
#include "browser/FrameDigest.h"

#include "browser/DigestGridAdapter.h"
#include "browser/DigestView.h"
#include "browser/FieldSettings.h"
#include "browser/FrameTexts.h"
#include "browser/QtUserInterface.h"
#include "core/CommonDigest.h"
#include "core/DigestError.h"
#include "core/DigestGrid.h"
#include "core/FieldTypes.h"
#include "core/Finally.h"
#include "core/QueryText.h"
#include "core/UserInterface.h"
#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "dialogs/FieldProcedures.h"
#include "widgets/ImageList.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

// Design sizes of the frame's parts.
constexpr int ButtonsPanelHeight = 30;
constexpr int FastLocateBarHeight = 44;
constexpr int FastLocatePanelHeight = 41;
constexpr int StatusBarHeight = 19;
constexpr int StatusPanelSpacing = 2;

// Text colour of the row-limit label while a limit is in force (see ShowTopCount).
const QColor Maroon(0x80, 0x00, 0x00);

// Flat, icon-only button sized by the header's design constants; with Qt::NoFocus a click never
// takes the keyboard focus, so the frame's shortcuts keep working.
QToolButton* SpeedButton(QWidget* parent, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    button->resize(TFrameDigest::ButtonWidth, TFrameDigest::ButtonHeight);
    return button;
}

} // namespace

// Order matters: the query is given its connection and the data source its query before anything
// reads them, the actions exist before the button bar binds to them, and ConnectActions runs last.
TFrameDigest::TFrameDigest(QWidget* parent)
    : QFrame(parent)
    , m_connection(std::make_unique<TConnection>())
    , m_query(std::make_unique<TQuery>())
    , m_dataSource(std::make_unique<TDataSource>()) {
    setObjectName(u"FrameDigest"_s);
    InstallQtUserInterface();
    // Before the digest core is built: it gives the date fields these procedures.
    InstallFieldProcedures();
    m_connection->setObjectName(u"connDigest"_s);
    m_query->setObjectName(u"qADODigest"_s);
    m_query->SetConnection(m_connection.get());
    m_dataSource->setObjectName(u"dsDigest"_s);
    m_dataSource->SetDataSet(m_query.get());
    // These four signals keep the read-state label current during a streaming read and after the
    // query opens or closes.
    connect(m_query.get(), &TQuery::RowsArrived, this, &TFrameDigest::ShowReadState);
    connect(m_query.get(), &TQuery::ReadFinished, this, &TFrameDigest::ShowReadState);
    connect(m_query.get(), &TQuery::AfterOpen, this, &TFrameDigest::ShowReadState);
    connect(m_query.get(), &TQuery::AfterClose, this, &TFrameDigest::ShowReadState);
    resize(615, 380);

    // Must precede CreateButtonBar, which binds each speed button to m_actions->Action(i).
    m_actions = std::make_unique<TFrameActions>(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateButtonBar();
    layout->addWidget(m_pnlButtons);
    CreateFastLocateBar();
    layout->addWidget(m_cBarFastLocate);

    // The grid fills the client area; the memo, when shown, covers it.
    m_client = new QWidget(this);
    auto* clientLayout = new QGridLayout(m_client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    m_memoInfo = new QPlainTextEdit(m_client);
    m_memoInfo->setObjectName(u"memoInfo"_s);
    m_memoInfo->setReadOnly(true);
    m_memoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // m_infoText keeps the composed text with CR LF line ends for InfoText; the edit gets a copy
    // with plain LF.
    m_infoText = InfoMemoInitialText();
    m_memoInfo->setPlainText(QString(m_infoText).replace(u"\r\n"_s, u"\n"_s));
    m_memoInfo->hide();
    // In a QPlainTextEdit the viewport receives the mouse events, so the filter goes there;
    // eventFilter hides the memo on a double-click.
    m_memoInfo->viewport()->installEventFilter(this);
    clientLayout->addWidget(m_memoInfo, 0, 0);
    layout->addWidget(m_client, 1);

    // The criteria marker starts as a hidden child of the frame; CreateGrid moves it onto the
    // grid's corner and FreeGrid hands it back.
    m_pnlFindInfo = new QLabel(u"О"_s, this);
    m_pnlFindInfo->setObjectName(u"pnlFindInfo"_s);
    m_pnlFindInfo->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_pnlFindInfo->setAlignment(Qt::AlignCenter);
    m_pnlFindInfo->setAutoFillBackground(true);
    QPalette findPalette = m_pnlFindInfo->palette();
    findPalette.setColor(QPalette::Window, Qt::cyan);
    m_pnlFindInfo->setPalette(findPalette);
    QFont findFont = m_pnlFindInfo->font();
    findFont.setBold(true);
    m_pnlFindInfo->setFont(findFont);
    m_pnlFindInfo->setGeometry(0, 0, 11, 17);
    m_pnlFindInfo->hide();

    CreateStatusBar();
    layout->addWidget(m_stBarDigest);
    ConnectActions();
}

// The digest is cleared first, so a command or cell-drawing callback that fires while the grid
// goes returns at once. The grid is deleted explicitly; the owned members then go in reverse
// order: adapter, data source, query, connection.
TFrameDigest::~TFrameDigest() {
    m_digest = nullptr;
    FreeGrid();
}

void TFrameDigest::CreateButtonBar() {
    m_pnlButtons = new QFrame(this);
    m_pnlButtons->setObjectName(u"pnlButtons"_s);
    m_pnlButtons->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_pnlButtons->setFixedHeight(ButtonsPanelHeight);
    auto* bevel = new QFrame(m_pnlButtons);
    bevel->setObjectName(u"Bevel1"_s);
    bevel->setFrameStyle(QFrame::VLine | QFrame::Raised);
    bevel->setGeometry(0, 0, 7, ButtonsPanelHeight);
    // One button for each of the first FrameButtonCount actions; for example, faFind (5) sits at
    // left 10 + 5 × 30 = 160.
    for (int i = 0; i < FrameButtonCount; ++i) {
        const auto action = static_cast<TFrameAction>(i);
        QToolButton* button = SpeedButton(m_pnlButtons, TFrameActions::ButtonName(action));
        QAction* bound = m_actions->Action(action);
        // The default action supplies the button's icon, tooltip and enabled state, and a click
        // triggers that action.
        button->setDefaultAction(bound);
        button->move(FirstButtonLeft + i * ButtonStep, ButtonTop);
        // A hidden operation takes its button away with it.
        connect(bound, &QAction::visibleChanged, button,
                [button, bound] { button->setVisible(bound->isVisible()); });
        m_buttons[i] = button;
    }
}

void TFrameDigest::CreateFastLocateBar() {
    m_cBarFastLocate = new QFrame(this);
    m_cBarFastLocate->setObjectName(u"cBarFastLocate"_s);
    m_cBarFastLocate->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_cBarFastLocate->setFixedHeight(FastLocateBarHeight);
    auto* barLayout = new QHBoxLayout(m_cBarFastLocate);
    barLayout->setContentsMargins(2, 1, 2, 2);
    m_pnlFastLocate = new QWidget(m_cBarFastLocate);
    m_pnlFastLocate->setObjectName(u"pnlFastLocate"_s);
    m_pnlFastLocate->setFixedHeight(FastLocatePanelHeight);
    barLayout->addWidget(m_pnlFastLocate);
    // btnFastFind sits at the left of the panel; the quick-locate editors are placed on the same
    // panel by the digest.
    m_btnFastFind = SpeedButton(m_pnlFastLocate, u"btnFastFind"_s);
    m_btnFastFind->move(0, 16);
    m_btnFastFind->setIcon(dmSL().Image(TdmSL::imgFind));
    m_btnFastFind->setToolTip(u"Отбор записей в соотствии с заданными критериями"_s);
    connect(m_btnFastFind, &QToolButton::clicked, this, &TFrameDigest::btnFastFindClick);
}

void TFrameDigest::CreateStatusBar() {
    m_stBarDigest = new QFrame(this);
    m_stBarDigest->setObjectName(u"stBarDigest"_s);
    m_stBarDigest->setFixedHeight(StatusBarHeight);
    auto* barLayout = new QHBoxLayout(m_stBarDigest);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(StatusPanelSpacing);
    // Panel 0 starts with "not counted", panel 1 with zero marks; the third panel holds the
    // row-limit caption and takes the spare width (stretch 1).
    const QString texts[] = {NotCountedText(), SelectedCountText(0), TopCountCaption()};
    const int widths[] = {170, 100, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(texts[i], m_stBarDigest);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        // Our font is wider than the one the widths were chosen for: a panel never cuts its
        // first text.
        const int textWidth = 2 * panel->frameWidth() + 2 * panel->indent() +
                              panel->fontMetrics().horizontalAdvance(texts[i]);
        if (i < 2)
            panel->setFixedWidth(std::max(widths[i], textWidth));
        else
            panel->setMinimumWidth(widths[i]);
        barLayout->addWidget(panel, i == 2 ? 1 : 0);
        m_panels[i] = panel;
    }
    // Sits after the three panels and stays hidden until ShowReadState has something to report.
    m_lblReadState = new QLabel(m_stBarDigest);
    m_lblReadState->setObjectName(u"lblReadState"_s);
    m_lblReadState->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_lblReadState->setIndent(2);
    m_lblReadState->hide();
    barLayout->addWidget(m_lblReadState);
    // The filter turns a double-click anywhere on the status bar into the row-limit dialog.
    m_stBarDigest->installEventFilter(this);

    // Not in the bar's layout: it is placed absolutely over the third panel, right of that panel's
    // caption, at 69 × 13 from top 4.
    m_lblTopCount = new QLabel(m_stBarDigest);
    m_lblTopCount->setObjectName(u"lblTopCount"_s);
    QFont font = m_lblTopCount->font();
    font.setPixelSize(11);
    font.setBold(true);
    m_lblTopCount->setFont(font);
    m_lblTopCount->setGeometry(TopCountLabelLeft(), 4, 69, 13);
}

// The label stands at 360, right of the last panel's caption; a font wider than the one the
// bar was laid out for moves it on, so the caption stays readable.
int TFrameDigest::TopCountLabelLeft() const {
    // Example: panels of 170 and 100, spacing 2 × 2, frame 1, indent 2 and a 60 px caption give
    // 170 + 100 + 4 + 1 + 2 + 60 = 337, and 337 + 4 = 341 < 360, so 360 is used; with panel 0
    // widened to 200 the label moves to 371.
    const QLabel* panel = m_panels[2];
    const int captionEnd = m_panels[0]->width() + m_panels[1]->width() + 2 * StatusPanelSpacing +
                           panel->frameWidth() + panel->indent() +
                           panel->fontMetrics().horizontalAdvance(panel->text());
    return std::max(360, captionEnd + 4);
}

// Each command is paired with its handler in one table. The static_assert ties the table's length
// to FrameActionCount, so a new enum value without a new row does not compile.
void TFrameDigest::ConnectActions() {
    using THandler = void (TFrameDigest::*)();
    const std::pair<TFrameAction, THandler> handlers[] = {
        {faApplay, &TFrameDigest::actApplayExecute},
        {faInsert, &TFrameDigest::actInsertExecute},
        {faDelete, &TFrameDigest::actDeleteExecute},
        {faUpdate, &TFrameDigest::actUpdateExecute},
        {faGroupUpdate, &TFrameDigest::actGroupUpdateExecute},
        {faFind, &TFrameDigest::actFindExecute},
        {faSort, &TFrameDigest::actSortExecute},
        {faClear, &TFrameDigest::actClearExecute},
        {faSelectAll, &TFrameDigest::actSelectAllExecute},
        {faUnSelectAll, &TFrameDigest::actUnSelectAllExecute},
        {faCount, &TFrameDigest::actCountExecute},
        {faClose, &TFrameDigest::actCloseExecute},
        {faLocate, &TFrameDigest::actLocateExecute},
        {faSelectOne, &TFrameDigest::actSelectOneExecute},
        {faShowRequest, &TFrameDigest::actShowRequestExecute},
        {faSetTopCount, &TFrameDigest::actSetTopCountExecute},
        {faWarnings, &TFrameDigest::actWarningsExecute},
        {faSetColumns, &TFrameDigest::actSetColumnsExecute},
        {faReload, &TFrameDigest::actReloadExecute},
        {faDeleteSL, &TFrameDigest::actDeleteSLExecute},
        {faFindSelected, &TFrameDigest::actFindSelectedExecute},
        {faExtSLInfo, &TFrameDigest::nExtSLInfoClick},
    };
    static_assert(std::size(handlers) == size_t(FrameActionCount));
    for (const auto& [action, handler] : handlers)
        connect(m_actions->Action(action), &QAction::triggered, this, handler);
}

void TFrameDigest::SetConnectionString(const QString& text) {
    m_connection->SetConnectionString(text);
}

void TFrameDigest::SetDigest(TDigestView* digest) {
    m_digest = digest;
}

// Grid.

void TFrameDigest::CreateGrid() {
    // Only the first call builds a grid; after FreeGrid the QPointer is null again and a new grid
    // can be built.
    if (m_grid)
        return;
    // Reparented and moved again, so the left edge is computed from the panels' current widths and
    // caption.
    m_lblTopCount->setParent(m_stBarDigest);
    m_lblTopCount->move(TopCountLabelLeft(), 4);
    m_lblTopCount->show();
    m_lblTopCount->raise();

    m_grid = new TDBGridExt(m_client);
    m_grid->setObjectName(u"dbgDigest"_s);
    m_grid->SetDataSource(m_dataSource.get());
    QFont titleFont = m_grid->TitleFont();
    titleFont.setBold(true);
    m_grid->SetTitleFont(titleFont);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, hence the viewport's
    // mapToGlobal.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu()->popup(m_grid->viewport()->mapToGlobal(pos));
    });
    // Same cell (0, 0) as the memo, so the two overlap and the raise order decides which one is
    // seen.
    static_cast<QGridLayout*>(m_client->layout())->addWidget(m_grid, 0, 0);

    // Each cell is handed to the digest core after the grid's own drawing setup; see
    // dbgDigestDrawColumnCell.
    m_grid->SetOnDrawColumnCell([this](TDBGridExt& grid, QPainter& painter, const QRect& rect,
                                       int dataCol, TColumn& column, qsizetype row,
                                       TGridDrawState state) {
        dbgDigestDrawColumnCell(grid, painter, rect, dataCol, column, row, state);
    });
    m_grid->SetOnTitleClick([this](TColumn& column) { GridTitleClick(column); });
    connect(m_grid, &TDBGridExt::DblClick, this, &TFrameDigest::dbgDigestDblClick);
    connect(m_grid, &TDBGridExt::KeyDown, this, &TFrameDigest::dbgDigestKeyDown);
    connect(m_grid, &TDBGridExt::KeyUp, this, &TFrameDigest::dbgDigestKeyUp);
    connect(m_grid, &TDBGridExt::MouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint&) {
                dbgDigestMouseUp(button, modifiers);
            });
    connect(m_grid, &TDBGridExt::ColumnMoved, this, &TFrameDigest::dbgDigestColumnMoved);
    // A drag released away from the header ends in no click; the next press starts afresh.
    m_grid->horizontalHeader()->viewport()->installEventFilter(this);
    // The adapter wraps the grid by reference; FreeGrid destroys it before the grid.
    m_gridAdapter = std::make_unique<TDigestGridAdapter>(*m_grid);
    m_gridAdapter->SetColumnSettings(&ExecFieldSettings);

    // setParent hides a widget, so the marker's visibility is read before the move and restored
    // after it.
    const bool findInfoShown = !m_pnlFindInfo->isHidden();
    m_pnlFindInfo->setParent(m_grid);
    m_pnlFindInfo->move(0, 0);
    m_pnlFindInfo->setVisible(findInfoShown);
    m_pnlFindInfo->raise();
    // Raised after the grid so that open diagnostics stay on top of a grid created while they were
    // shown.
    m_memoInfo->raise();
    m_columnMoved = false;
}

// The marker is moved back to the frame before the grid is deleted, otherwise it would be
// destroyed as the grid's child. The top-count label stays on the status bar.
void TFrameDigest::FreeGrid() {
    if (!m_grid)
        return;
    // The marker lives on the grid but belongs to the frame.
    if (m_pnlFindInfo) {
        m_pnlFindInfo->setParent(this);
        m_pnlFindInfo->hide();
    }
    m_gridAdapter.reset();
    // QPointer clears itself when the grid is destroyed, so Grid() returns nullptr afterwards.
    delete m_grid.data();
}

TDigestGrid* TFrameDigest::DigestGrid() const {
    return m_gridAdapter.get();
}

QToolButton* TFrameDigest::Button(TFrameAction action) const {
    // Only the first twelve actions have buttons; faLocate (12) and later give nullptr.
    return action >= 0 && action < FrameButtonCount ? m_buttons[action] : nullptr;
}

QToolButton* TFrameDigest::FindButton(const QString& name) const {
    // Only direct children of the bar are searched, so a control nested inside another widget on
    // it is not found.
    return m_pnlButtons->findChild<QToolButton*>(name, Qt::FindDirectChildrenOnly);
}

QLabel* TFrameDigest::FindInfoPanel() const {
    return m_pnlFindInfo;
}

QString TFrameDigest::StatusText(int panel) const {
    // Panels 0 to 2; any other index gives an empty string.
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

// Status bar.

void TFrameDigest::ShowRecordCount() {
    if (m_digest)
        m_panels[0]->setText(RecordCountText(m_digest->Core().GetRecordCount()));
}

// The query's signals are connected before the status bar exists, so the label may still be null.
// Text and tooltip change only while reading (count so far, no tooltip) or for a partial result
// (count, read error as tooltip); otherwise the label keeps its last text and is hidden.
void TFrameDigest::ShowReadState() {
    if (!m_lblReadState)
        return;
    const TQuery& query = *m_query;
    if (query.Reading()) {
        m_lblReadState->setText(ReadingText(query.RowsRead()));
        m_lblReadState->setToolTip({});
    } else if (query.Active() && query.Partial()) {
        m_lblReadState->setText(PartialReadText(query.RowsRead()));
        m_lblReadState->setToolTip(query.ReadError());
    }
    m_lblReadState->setVisible(query.Reading() || (query.Active() && query.Partial()));
}

void TFrameDigest::ShowSelectedCount() {
    if (m_digest)
        m_panels[1]->setText(SelectedCountText(m_digest->Core().GetSelectedCount()));
}

// A top count of -1 means no limit: regular black text; any other value is drawn bold in maroon.
void TFrameDigest::ShowTopCount() {
    if (!m_digest)
        return;
    const int top = m_digest->Core().GetTopCount();
    QFont font = m_lblTopCount->font();
    font.setBold(top != -1);
    m_lblTopCount->setFont(font);
    QPalette palette = m_lblTopCount->palette();
    palette.setColor(QPalette::WindowText, top == -1 ? QColor(Qt::black) : Maroon);
    m_lblTopCount->setPalette(palette);
    m_lblTopCount->setText(TopCountText(top));
}

// Without a grid the marker stays hidden even when Value is true.
void TFrameDigest::SetFindInfoVisible(bool value) {
    if (m_pnlFindInfo)
        m_pnlFindInfo->setVisible(value && m_grid);
}

// Commands. Each runs one operation of the digest; an error that escapes it is shown here, as
// nothing may leave an event handler.

namespace {

// Without a digest the command does not run. Only std::exception is caught; its text goes to a
// single-button error box.
template <class F>
void RunCommand(TDigestView* digest, F command) {
    if (!digest)
        return;
    try {
        command(*digest);
    } catch (const std::exception& e) {
        CurrentUserInterface().MessageBox(ErrorText(e), dkError, {dbOK});
    }
}

} // namespace

void TFrameDigest::actApplayExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.ChooseRecord(); });
}

// FocusGrid runs whether or not the operation succeeded, so the grid gets the focus back after the
// core's dialogs.
void TFrameDigest::actInsertExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().InsertRecord(); });
    FocusGrid();
}

void TFrameDigest::actDeleteExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().DeleteRecord(); });
    FocusGrid();
}

void TFrameDigest::actUpdateExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().UpdateRecord(); });
    FocusGrid();
}

void TFrameDigest::actGroupUpdateExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().GroupUpdate(); });
    FocusGrid();
}

void TFrameDigest::actFindExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().Find(); });
    FocusGrid();
}

void TFrameDigest::actSortExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().Sort(); });
    FocusGrid();
}

// Criteria, sort, the header's sort marks and the quick-locate editors are all cleared before the
// single reload, so it runs with none of them in force.
void TFrameDigest::actClearExecute() {
    RunCommand(m_digest, [this](TDigestView& d) {
        TCommonDigest& core = d.Core();
        core.ClearFind();
        core.ClearSort();
        if (m_grid)
            m_grid->ResetColumnState();
        d.ClearFastLocate();
        core.Reload(true);
    });
}

void TFrameDigest::actSelectAllExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().SelectAll(true); });
}

void TFrameDigest::actUnSelectAllExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().UnSelectAll(); });
}

// Runs through RunCommand so that an error from the core's counts is shown rather than escaping
// the handler.
void TFrameDigest::actCountExecute() {
    RunCommand(m_digest, [this](TDigestView&) {
        ShowRecordCount();
        ShowSelectedCount();
        ShowTopCount();
    });
}

void TFrameDigest::actCloseExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.CloseHost(); });
}

void TFrameDigest::actLocateExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().GoToRecord(); });
    FocusGrid();
}

void TFrameDigest::actSelectOneExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().SelectOneAndMove(true); });
}

void TFrameDigest::actSetColumnsExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().SetColumns(); });
    FocusGrid();
}

void TFrameDigest::actReloadExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().Reload(true); });
}

void TFrameDigest::actFindSelectedExecute() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().FindSelected(); });
}

void TFrameDigest::btnFastFindClick() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().FastFind(); });
}

// Does nothing while the core reports IsWalking. TFinally returns the focus to the grid on every
// exit, including cancel and the integer error. Example: current "-1" and input " 500 " give 500
// after trimming; then the limit is set, marks are dropped, the query reloads and the label turns
// maroon bold. Input "abc" shows the error and changes nothing.
void TFrameDigest::actSetTopCountExecute() {
    if (!m_digest || m_digest->Core().IsWalking())
        return;
    const TFinally focus([this] { FocusGrid(); });
    TCommonDigest& core = m_digest->Core();
    const QString current = QString::number(core.GetTopCount());
    const TInputResult input =
        CurrentUserInterface().InputBox(TopCountInputCaption(), TopCountInputPrompt(), current);
    // A cancelled dialog counts as unchanged input and ends at the next check.
    const QString text = input.Accepted ? input.Text : current;
    if (text == current)
        return;
    bool isInteger = false;
    const int count = text.trimmed().toInt(&isInteger);
    if (!isInteger) {
        CurrentUserInterface().MessageBox(TopCountIntegerError(), dkError, {dbOK});
        return;
    }
    // Marks are dropped before the reload that applies the new limit.
    RunCommand(m_digest, [this, count](TDigestView& d) {
        d.Core().SetTopCount(count);
        d.Core().UnSelectAll();
        d.Core().Reload(true);
        ShowTopCount();
    });
}

// Nothing happens without saved settings. The question depends on whether the digest has its own
// window, and only then, and only with a host form, is that window closed after deleting.
void TFrameDigest::actDeleteSLExecute() {
    RunCommand(m_digest, [](TDigestView& d) {
        if (!d.HasSavedSettings())
            return;
        // The window of a digest in a caller's control is the caller's, not the digest's.
        const bool ownWindow = d.HasOwnWindow();
        if (CurrentUserInterface().MessageBox(DeleteSettingsQuestion(ownWindow), dkConfirmation,
                                              {dbOK, dbCancel}) != mrOk)
            return;
        d.DeleteSavedSettings();
        if (ownWindow && d.HostForm())
            d.CloseHost();
    });
}

// A dialog without an owner leaves no window active when it closes: the frame takes the focus
// back itself.
void TFrameDigest::FocusGrid() {
    // With no grid or a hidden grid nothing is focused and no window is activated.
    if (!m_grid || !m_grid->isVisible())
        return;
    QWidget* window = m_grid->window();
    if (QApplication::activeWindow() != window)
        window->activateWindow();
    m_grid->setFocus(Qt::OtherFocusReason);
}

// Diagnostics memo.

void TFrameDigest::ToggleInfo(const QString& text) {
    // The text is replaced even when this call hides the memo. isHidden is read before the change,
    // so a second call of the same command hides the memo again.
    m_infoText = text;
    m_memoInfo->setPlainText(QString(text).replace(u"\r\n"_s, u"\n"_s));
    m_memoInfo->setVisible(m_memoInfo->isHidden());
    if (m_memoInfo->isVisible())
        m_memoInfo->raise();
}

void TFrameDigest::actShowRequestExecute() {
    if (m_digest)
        ToggleInfo(CurrentRequestText(m_digest->Core()));
}

void TFrameDigest::actWarningsExecute() {
    if (m_digest)
        ToggleInfo(m_digest->Core().GetWarnings());
}

// Unlike the request and warnings commands, this one runs through RunCommand and moves the focus
// into the memo when it opens.
void TFrameDigest::nExtSLInfoClick() {
    RunCommand(m_digest, [this](TDigestView& d) {
        ToggleInfo(ExtendedInfoText(d.Core(), d.HostForm()));
        if (m_memoInfo->isVisible())
            m_memoInfo->setFocus();
    });
}

void TFrameDigest::memoInfoDblClick() {
    m_memoInfo->hide();
}

// Grid events.

void TFrameDigest::dbgDigestDrawColumnCell(TDBGridExt&, QPainter& painter, const QRect& rect,
                                           int dataCol, TColumn& column, qsizetype row,
                                           TGridDrawState state) {
    // Without a digest the grid's default drawing stands.
    if (!m_digest)
        return;
    // The cell starts from the pen and brush colours the grid has set; the core first draws marks,
    // then memo cells, on the same cell.
    TGridCell cell;
    cell.Painter = &painter;
    cell.Rect = rect;
    cell.DataCol = dataCol;
    cell.FieldName = column.FieldName();
    cell.State = state.toInt();
    cell.FontColor = painter.pen().color();
    cell.BrushColor = painter.brush().color();
    cell.Row = row;
    TCommonDigest& core = m_digest->Core();
    core.DrawSelectedCell(cell);
    core.DrawMemoCell(cell);
}

void TFrameDigest::dbgDigestDblClick() {
    RunCommand(m_digest, [](TDigestView& d) { d.Core().SelectOne(); });
}

// Only the first Shift press records the current row's bookmark, so auto-repeat keeps the original
// anchor.
void TFrameDigest::dbgDigestKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Platforms differ on whether the Shift press itself carries the Shift modifier.
    if (key == Qt::Key_Shift && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier &&
        m_shiftAnchor.isEmpty())
        m_shiftAnchor = m_query->Bookmark();
}

// Any key release drops the anchor, so a Shift-click range needs Shift still held at the click.
void TFrameDigest::dbgDigestKeyUp(int, Qt::KeyboardModifiers) {
    m_shiftAnchor.clear();
}

// Needs the left button with Shift as the only modifier. The anchor is copied and cleared before
// SelectRange runs, so a failing range leaves no stale anchor behind.
void TFrameDigest::dbgDigestMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    if (button != Qt::LeftButton || modifiers != Qt::ShiftModifier || m_shiftAnchor.isEmpty())
        return;
    const QString anchor = m_shiftAnchor;
    m_shiftAnchor.clear();
    RunCommand(m_digest, [&anchor](TDigestView& d) { d.Core().SelectRange(anchor); });
}

// Consumed by the next GridTitleClick, or reset by the next press on the header in eventFilter.
void TFrameDigest::dbgDigestColumnMoved() {
    m_columnMoved = true;
}

// Only columns whose qualified field name is among the core's sort fields react. Each click sorts
// by this column alone: csAlphabet gives sortDesc, any other state except csNone gives sortAsc,
// and csNone passes an empty list, which removes the order.
void TFrameDigest::GridTitleClick(TColumn& column) {
    if (m_columnMoved) {
        // The release that ends a column drag is no sort request.
        m_columnMoved = false;
        return;
    }
    if (!m_digest || !m_grid || m_digest->Core().IsWalking())
        return;
    TCommonDigest& core = m_digest->Core();
    const QString name = QualifyFieldName(core.SelectPart(), column.FieldName());
    if (!core.SLFields().SortFields().Exists(name))
        return;
    m_grid->CycleColumnState(column);
    TArrayFields sort(u"sort"_s, kindSortFields);
    if (m_grid->ColumnState() != csNone) {
        // A copy of the sort field, so the digest's own descriptor keeps its type and settings
        // when it takes the direction over.
        TFieldInfo* field = sort.Add(core.SLFields().SortFields().FieldByName(name));
        field->SetDisplayName(column.TitleCaption());
        field->SetParam(m_grid->ColumnState() == csAlphabet ? sortDesc : sortAsc);
    }
    core.SortByFields(sort);
}

// A double-click on the status bar opens the row-limit dialog and one on the memo hides it; both
// are consumed. A press on the header only resets the drag flag and still reaches the header.
bool TFrameDigest::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick) {
        if (watched == m_stBarDigest) {
            actSetTopCountExecute();
            return true;
        }
        if (m_memoInfo && watched == m_memoInfo->viewport()) {
            memoInfoDblClick();
            return true;
        }
    }
    if (type == QEvent::MouseButtonPress && m_grid &&
        watched == m_grid->horizontalHeader()->viewport())
        m_columnMoved = false;
    return QFrame::eventFilter(watched, event);
}

} // namespace Digest
