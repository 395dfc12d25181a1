/*
 * Builds the non-visual digest and provides its accessors, its column exchange with the grid and
 * its cell painting. The constructor runs in a fixed order: it splits the table name, makes
 * WorkQuery on the main query's connection and master, parses the base query, discovers fields,
 * creates the selector, and sets the session's date format. Only after that does it install the
 * default hooks, check settings and create server objects. Commands that change the cursor or
 * columns return early while a marking walk runs. BuildColumns writes DisplayFields into the grid,
 * and ReadColumns takes the grid's columns back into DisplayFields by field name.
 */
#include "core/CommonDigest.h"

#include "core/ChangeErrors.h"
#include "core/CommonSelector.h"
#include "core/DefaultProcedures.h"
#include "core/DigestError.h"
#include "core/DigestGrid.h"
#include "core/KeyGenerator.h"
#include "core/QueryText.h"
#include "core/ReadProgress.h"
#include "core/ServerObjects.h"
#include "core/SqlLiterals.h"
#include "core/UserInterface.h"
#include "data/Connection.h"
#include "data/DataError.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <exception>

namespace Digest {

using namespace Qt::StringLiterals;

TCommonDigest::TCommonDigest(TQuery* query, const QString& baseSql, const QString& tableName,
                             TDigestGrid* grid)
    : m_slFields(std::make_unique<TSLFields>())
    , m_markFontColor(0, 0, 255)
    , m_markColor(255, 255, 0xB9)
    , m_query(query)
    , m_grid(grid) {
    // Checked first because every later step dereferences the main query.
    if (!m_query)
        throw EDigestError(u"Справочнику не передан запрос"_s);
    // "Owner.Table" splits into owner and name; GetFullTableName joins them again with a dot.
    m_tableName = ExtractShortName(tableName);
    m_tableOwner = ExtractOwnerName(tableName);
    m_workQuery = std::make_unique<TQuery>();
    m_workQuery->SetConnection(m_query->Connection());
    m_workQuery->SetMasterSource(m_query->MasterSource());
    m_dataSource = std::make_unique<TDataSource>();
    m_dataSource->SetDataSet(m_query);
    // The progress window holds a reference to m_walking, so it sees each walk start and end.
    m_readProgress = std::make_unique<TReadProgress>(*m_query, m_walking);
    ParseBaseQuery(baseSql);
    DiscoverFields();
    CreateSelector();
    // Makes the server read date literals sent on this connection as day-month-year before any
    // statement of the digest runs.
    m_workQuery->SetSQL(u"set dateformat dmy"_s);
    m_workQuery->ExecSQL();
    m_workQuery->Close();
    InitDigestHooks(m_hooks);
    CheckSettings();
    CreateServerObjects();
}

// The main query is not owned, so it is only closed. The active-field pointers are cleared because
// they point into field sets or dialogs the digest does not own.
TCommonDigest::~TCommonDigest() {
    m_readProgress.reset();
    ClearBookmark();
    m_selector.reset();
    m_workQuery->Close();
    m_query->Close();
    m_tablesNames.clear();
    m_activeFields = nullptr;
    m_activeField = nullptr;
    m_activeOutputField = nullptr;
}

// Plain accessors.

TDataSource* TCommonDigest::GetDataSource() const {
    // The grid's data source wins, so a detail digest follows what the grid shows.
    if (m_grid && m_grid->DataSource())
        return m_grid->DataSource();
    return m_dataSource.get();
}

// Ignored during a walk, since a new master would reopen the queries under the walking cursor.
void TCommonDigest::SetMasterSource(TDataSource* source) {
    if (IsWalking())
        return;
    m_query->SetMasterSource(source);
    m_workQuery->SetMasterSource(source);
}

bool TCommonDigest::HasMasterSource() const {
    return m_query->MasterSource() != nullptr;
}

QString TCommonDigest::GetFullTableName() const {
    return m_tableOwner.isEmpty() ? m_tableName : m_tableOwner + u"."_s + m_tableName;
}

bool TCommonDigest::IsEmpty() const {
    return m_query->IsEmpty();
}

TField& TCommonDigest::FieldByName(const QString& name) const {
    return m_query->FieldByName(name);
}

TConnection* TCommonDigest::GetConnection() const {
    return m_query->Connection();
}

// Looked up by lower-case name; Precision and Scale are left untouched when the column is not
// found.
bool TCommonDigest::IsExactNumberColumn(const QString& name, int& precision, int& scale) const {
    const auto found = m_exactColumns.constFind(name.toLower());
    if (found == m_exactColumns.constEnd())
        return false;
    precision = found->first;
    scale = found->second;
    return true;
}

QString TCommonDigest::GetConnectionString() const {
    const TConnection* connection = m_query->Connection();
    return connection ? connection->ConnectionString() : QString();
}

QString TCommonDigest::GetMasterParamName() const {
    const TParams& params = m_query->Params();
    return params.Count() > 0 ? params.Item(0).Name() : QString();
}

// Columns and painting.

int TCommonDigest::GetTitleWidth(const QString& caption) const {
    // Fonts need a GUI application; a console user of the digest gets a rough width.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return static_cast<int>(caption.size()) * 8 + 5;
    // The grid's title font, or the default font without a grid. Both branches add 5: without a
    // GUI, "Name" gives 4*8+5 = 37.
    const QFontMetrics metrics(m_grid ? m_grid->TitleFont() : QFont());
    return metrics.horizontalAdvance(caption) + 5;
}

void TCommonDigest::BuildColumns(const TArrayFields& fields) {
    if (!m_grid)
        return;
    // Columns are rebuilt from scratch, one per field in set order, hidden fields included.
    m_grid->ClearColumns();
    for (const auto& field : fields)
        m_grid->AddColumn({field->Name(), field->DisplayName(), field->Size(), field->Visible()});
}

void TCommonDigest::ReadColumns(const TDigestGrid& grid) {
    TArrayFields& fields = m_slFields->DisplayFields();
    // By field name: a moved column takes its own field along, type and all, and a column of no
    // display field (or of one placed already) neither renames nor doubles one.
    int placed = 0;
    // Example: fields A B C, grid columns C X A. C is at index 2 (not below 0), so it moves to 0
    // giving C A B. X is absent (-1), so it is skipped. A is at index 1 and is placed there; the
    // result is C A B.
    for (int i = 0; i < grid.ColumnCount() && placed < fields.Count(); ++i) {
        const TGridColumn column = grid.Column(i);
        if (fields.IndexOf(column.FieldName) < placed)
            continue;
        fields.MoveField(column.FieldName, placed);
        TFieldInfo* field = fields.Item(placed++);
        field->SetDisplayName(column.Caption);
        field->SetVisible(column.Visible);
        field->SetSize(column.Width);
    }
}

void TCommonDigest::SetColumns() {
    if (IsWalking())
        return;
    // DisplayFields change only when the settings dialog returns true.
    if (m_grid && m_grid->ExecColumnSettings(u"Список отображаемых полей"_s))
        ReadColumns(*m_grid);
}

void TCommonDigest::ApplyFields() {
    if (IsWalking())
        return;
    // The selector is created last, so marks are dropped after the columns and warnings are
    // rebuilt.
    BuildColumns(m_slFields->DisplayFields());
    CheckSettings();
    CreateSelector();
}

void TCommonDigest::DrawSelectedCell(TGridCell& cell) {
    if (!m_grid)
        return;
    // A negative row means the current record; unmarked cells are left to the grid's own drawing.
    if (!(cell.Row < 0 ? IsSelected() : m_selector->IsRowSelected(cell.Row)))
        return;
    cell.FontColor = m_markFontColor;
    cell.BrushColor = m_markColor;
    m_grid->DefaultDrawDataCell(cell);
}

void TCommonDigest::DrawMemoCell(TGridCell& cell) {
    if (!m_showMemoText || !cell.Painter)
        return;
    const TField* field = m_query->FindField(cell.FieldName);
    if (!field || DataTypeToSL(field->DataType()) != ftSLMemo)
        return;
    // Rows outside the loaded buffer are skipped, so a cell never reads past the buffer.
    const qsizetype row = cell.Row < 0 ? m_query->CurrentRow() : cell.Row;
    if (row < 0 || row >= m_query->Buffer().RowCount())
        return;
    const int column = m_query->Buffer().IndexOf(cell.FieldName);
    cell.Painter->fillRect(cell.Rect, cell.BrushColor);
    cell.Painter->setPen(cell.FontColor);
    // The text is inset 2 pixels from the cell's top-left corner, over the cell's own background
    // and font colour.
    cell.Painter->drawText(cell.Rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                           m_query->Buffer().AsString(row, column));
}
} // namespace Digest
