/*
 * Builds and runs the dialog where the user ticks which of a grid's columns are shown. LoadColumn
 * fills a check list from the grid and remembers that grid. The ticks reach the grid only when the
 * apply button closes the dialog with OK, but loading a column file changes the grid's columns at
 * once and refills the list. Each list item carries its column's grid index, so the list can be
 * sorted by caption and still map back to the right column. ExecFieldSettings creates the dialog,
 * loads the grid into it and runs it modally for callers.
 */
#include "browser/FieldSettings.h"

#include "browser/ColumnFile.h"
#include "browser/DBGridExt.h"
#include "core/DigestError.h"
#include "core/UserInterface.h"
#include "dialogs/DialogControls.h"
#include "lists/MyList.h"
#include "widgets/ImageList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

const QString ColumnFileFilter = u"Файлы колонок (*.grd)"_s;
const QString ColumnFileSuffix = u"grd"_s;

} // namespace

QString ColumnFileFolder() {
    const QString program = QCoreApplication::applicationDirPath();
    // QFileInfo on the folder path tests the folder's own write permission; when it fails, the
    // per-user application data folder is used instead.
    if (QFileInfo(program).isWritable())
        return program;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

TfmFieldSettings::TfmFieldSettings(QWidget* parent)
    : TToolDialog(parent) {
    setObjectName(u"fmFieldSettings"_s);
    setWindowTitle(u"Список отображаемых полей"_s);
    resize(323, 237);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar1 = AddToolBar(*layout, u"ToolBar1"_s);
    m_btnApplay = AddToolButton(m_toolBar1, u"btnApplay"_s, dmSL().Image(TdmSL::imgApply),
                                u"Установить колонки"_s);
    m_toolBar1->addSeparator();
    m_tbtnSave = AddToolButton(m_toolBar1, u"tbtnSave"_s, dmSL().Image(TdmSL::imgSaveFile),
                               u"Сохранить в файл"_s);
    m_toolBar1->addSeparator();
    m_tbtnOpen = AddToolButton(m_toolBar1, u"tbtnOpen"_s, dmSL().Image(TdmSL::imgOpenFile),
                               u"Загрузить из файла"_s);
    m_toolBar1->addSeparator();
    m_btnClose =
        AddToolButton(m_toolBar1, u"btnClose"_s, dmSL().Image(TdmSL::imgClose), u"Выход (ESC)"_s);
    m_toolBar1->addSeparator();
    connect(m_btnApplay, &QToolButton::clicked, this, &TfmFieldSettings::btnApplayClick);
    connect(m_tbtnSave, &QToolButton::clicked, this,
            [this] { RunHandler([this] { tbtnSaveClick(); }); });
    connect(m_tbtnOpen, &QToolButton::clicked, this,
            [this] { RunHandler([this] { tbtnOpenClick(); }); });
    connect(m_btnClose, &QToolButton::clicked, this, &TfmFieldSettings::btnCloseClick);

    // A list view in list style: captions flow in columns, each with its check box.
    m_lvField = new QListWidget(this);
    m_lvField->setObjectName(u"lvField"_s);
    // Top-to-bottom flow with wrapping lays the items out in columns, and Adjust lays them out
    // again whenever the dialog is resized.
    m_lvField->setFlow(QListView::TopToBottom);
    m_lvField->setWrapping(true);
    m_lvField->setResizeMode(QListView::Adjust);
    m_lvField->setMinimumSize(121, 100);
    m_lvField->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvField->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_lvField, 1);

    m_pMenuField = new QMenu(this);
    m_pMenuField->setObjectName(u"pMenuField"_s);
    m_nSelectAll = m_pMenuField->addAction(dmSL().Image(TdmSL::imgApply), u"Выделить все"_s, this,
                                           &TfmFieldSettings::nSelectAllClick);
    m_nSelectAll->setObjectName(u"nSelectAll"_s);
    m_nUnSelectAll = m_pMenuField->addAction(dmSL().Image(TdmSL::imgClose), u"Убрать все"_s, this,
                                             &TfmFieldSettings::nUnSelectAllClick);
    m_nUnSelectAll->setObjectName(u"nUnSelectAll"_s);
    m_nReverse = m_pMenuField->addAction(dmSL().Image(TdmSL::imgReverse), u"Инверсия"_s, this,
                                         &TfmFieldSettings::NReverseClick);
    m_nReverse->setObjectName(u"NReverse"_s);
    m_pMenuField->addSeparator()->setObjectName(u"N1"_s);
    m_nSort = m_pMenuField->addAction(dmSL().Image(TdmSL::imgSortMarker), u"Сортировка"_s, this,
                                      &TfmFieldSettings::nSortClick);
    m_nSort->setObjectName(u"nSort"_s);
    m_nSort->setCheckable(true);
    // The requested position is in viewport coordinates, so it is mapped to global from the
    // viewport, not from the list widget.
    connect(m_lvField, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_pMenuField->popup(m_lvField->viewport()->mapToGlobal(pos));
    });

    m_statusBar1 = new QStatusBar(this);
    m_statusBar1->setObjectName(u"StatusBar1"_s);
    m_statusBar1->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar1);
    SetKeyButtons(m_btnApplay, m_btnClose);
    SetHintBar(m_statusBar1);
}

TfmFieldSettings::~TfmFieldSettings() = default;

void TfmFieldSettings::LoadColumn(TDBGridExt& grid) {
    // Clearing first lets LoadColumn run again without duplicate items, as it does after a column
    // file is loaded.
    m_lvField->clear();
    m_grid = &grid;
    const TDBGridColumns& columns = grid.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TColumn& column = columns[i];
        auto* item = new QListWidgetItem(column.TitleCaption(), m_lvField);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(column.Visible() ? Qt::Checked : Qt::Unchecked);
        // The grid index is stored on the item because a sorted list no longer matches grid order;
        // for example, after sorting, row 0 may hold column 3.
        item->setData(ColumnIndexRole, i);
        item->setData(DisplayNameRole, column.DisplayName());
    }
    // Keeps a sort the user chose earlier when the list is refilled.
    if (m_nSort->isChecked())
        SortList();
}

void TfmFieldSettings::btnApplayClick() {
    if (m_grid) {
        TDBGridColumns& columns = m_grid->Columns();
        for (int row = 0; row < m_lvField->count(); ++row) {
            const QListWidgetItem* item = m_lvField->item(row);
            // Each row is mapped back through its stored index, not its row number; an index
            // outside the grid's current columns is skipped.
            const int index = item->data(ColumnIndexRole).toInt();
            if (index >= 0 && index < columns.Count())
                columns[index].SetVisible(item->checkState() == Qt::Checked);
        }
    }
    // Closes with OK even when no grid was loaded, in which case nothing is changed.
    done(mrOk);
}

void TfmFieldSettings::btnCloseClick() {
    done(mrCancel);
}

void TfmFieldSettings::SetAllChecks(const std::function<bool(bool)>& state) {
    for (int row = 0; row < m_lvField->count(); ++row) {
        QListWidgetItem* item = m_lvField->item(row);
        // The function receives the current tick and returns the new one; this lets the three menu
        // commands share this loop and differ only in the function they pass.
        item->setCheckState(state(item->checkState() == Qt::Checked) ? Qt::Checked : Qt::Unchecked);
    }
}

void TfmFieldSettings::nSelectAllClick() {
    SetAllChecks([](bool) { return true; });
}

void TfmFieldSettings::nUnSelectAllClick() {
    SetAllChecks([](bool) { return false; });
}

void TfmFieldSettings::NReverseClick() {
    SetAllChecks([](bool checked) { return !checked; });
}

void TfmFieldSettings::nSortClick() {
    // The menu item toggles its own mark before this runs when triggered from the menu.
    if (sender() != m_nSort)
        m_nSort->setChecked(!m_nSort->isChecked());
    SortList();
}

void TfmFieldSettings::SortList() {
    const bool byCaption = m_nSort->isChecked();
    std::vector<QListWidgetItem*> items;
    // Taking the items out releases them from the list; they are added back in the new order and
    // keep their check states and stored roles.
    while (m_lvField->count() > 0)
        items.push_back(m_lvField->takeItem(0));
    // With the mark off, items are ordered by grid index, which restores column order; stable_sort
    // keeps items that compare equal in their previous relative order.
    std::stable_sort(items.begin(), items.end(), [byCaption](auto* a, auto* b) {
        return byCaption ? CaptionLess(a->text(), b->text())
                         : a->data(ColumnIndexRole).toInt() < b->data(ColumnIndexRole).toInt();
    });
    for (QListWidgetItem* item : items)
        m_lvField->addItem(item);
}

QString TfmFieldSettings::AskFileName(bool save) {
    QFileDialog dialog(this);
    dialog.setObjectName(save ? u"SaveDlg"_s : u"OpenDlg"_s);
    // Qt's own file dialog is used rather than the platform's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts any name; opening accepts only an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(ColumnFileFilter);
    dialog.setDefaultSuffix(ColumnFileSuffix);
    dialog.setDirectory(ColumnFileFolder());
    if (save)
        dialog.setWindowTitle(u"Укажите файл содержащий колонки"_s);
    // Anything other than OK, or OK with no file selected, gives an empty name, which both callers
    // treat as cancel.
    if (CurrentUserInterface().ExecModal(&dialog) != mrOk || dialog.selectedFiles().isEmpty())
        return {};
    QString name = dialog.selectedFiles().constFirst();
    // A name typed without an extension gets the column files' one.
    if (save && QFileInfo(name).suffix().isEmpty())
        name += u'.' + ColumnFileSuffix;
    // An absolute path is returned so the message and the file functions get the full location.
    return QFileInfo(name).absoluteFilePath();
}

void TfmFieldSettings::tbtnSaveClick() {
    // Without a grid from LoadColumn there is nothing to save.
    if (!m_grid)
        return;
    const QString name = AskFileName(true);
    if (name.isEmpty())
        return;
    SaveColumnsToFile(m_grid->Columns(), name);
    // The line break puts the file name on its own line below the message text.
    CurrentUserInterface().MessageBox(u"Колонки сохранены в файле: \r\n"_s + name, dkInformation,
                                      {dbOK});
}

void TfmFieldSettings::tbtnOpenClick() {
    // Without a grid from LoadColumn there is nothing to load into.
    if (!m_grid)
        return;
    const QString name = AskFileName(false);
    if (name.isEmpty())
        return;
    LoadColumnsFromFile(name, m_grid->Columns());
    // The grid has already changed, so the list is refilled to match it; a later Cancel does not
    // undo the load.
    LoadColumn(*m_grid);
}

bool ExecFieldSettings(TDBGridExt& grid, const QString& caption) {
    // The dialog is parented to the grid's window so it opens over it; it lives on the stack and
    // is destroyed when the function returns.
    TfmFieldSettings form(grid.window());
    form.setWindowTitle(caption);
    form.LoadColumn(grid);
    // Only OK counts; Cancel returns false even though a column file loaded in the meantime stays
    // in the grid.
    return CurrentUserInterface().ExecModal(&form) == mrOk;
}

} // namespace Digest
