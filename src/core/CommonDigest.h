#pragma once

#include "core/DBTableName.h"
#include "core/DigestDialogs.h"
#include "core/DigestHooks.h"
#include "core/SLFields.h"

#include <QColor>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

namespace Digest {

class TCommonSelector;
class TConnection;
class TDataSource;
class TDigestDialogs;
class TDigestGrid;
class TField;
class TQuery;
class TReadProgress;
struct TGridCell;

/// The non-visual digest: a browsable, editable reference book over one table. It splits the
/// base query, discovers the columns, keys and nullability, fills the eight field sets, and
/// writes every statement it sends. The visual digest derives from it and supplies the grid and
/// the dialogs.
class TCommonDigest {
public:
    /// Query: the main query, attached to its connection and closed (not owned; it must outlive
    /// the digest). TableName: "Owner.Table", "Table", or empty for a read-only digest.
    /// \throws EDigestError for an unparsable base query or a failed discovery batch; nothing
    /// of the digest is left behind then
    TCommonDigest(TQuery* query, const QString& baseSql, const QString& tableName,
                  TDigestGrid* grid = nullptr);
    TCommonDigest(const TCommonDigest&) = delete;
    TCommonDigest& operator=(const TCommonDigest&) = delete;
    virtual ~TCommonDigest();

    // The operations, in their fixed order; descendants override and append after the last.
    virtual void SetSelectDisabled(bool value);
    virtual TDataSource* GetDataSource() const;
    virtual void SetMasterSource(TDataSource* source);
    virtual void SetTopCount(int n);
    virtual void ClearSelection();
    virtual void SelectRecord();
    virtual void UnSelectRecord();
    virtual void SelectAll(bool confirm);
    virtual void UnSelectAll();
    virtual bool IsSelected();
    virtual void SelectRange(const QString& anchor);
    virtual void DrawSelectedCell(TGridCell& cell);
    virtual void SelectOne();
    virtual void Reload(bool clearMarks);
    virtual void CloseDigest();
    virtual void DeleteRecord();
    virtual bool InsertRecord();
    virtual bool UpdateRecord();
    virtual bool GroupUpdate();
    virtual void Find();
    virtual void FastFind();
    virtual void FindSelected();
    virtual bool LocateByFields(TArrayFields& fields);
    virtual bool FindByFields(TArrayFields& fields);
    virtual void Locate();
    virtual void Sort();
    virtual void SortByFields(TArrayFields& fields);
    virtual void GoToRecord();
    virtual void ClearFind();
    virtual void ClearSort();
    virtual void SaveBookmark();
    virtual void RestoreBookmark();
    virtual void ClearBookmark();
    virtual void SetColumns();
    virtual void BuildColumns(const TArrayFields& fields);
    virtual void ApplyFields();
    virtual void RefreshDigest(bool clearMarks);
    virtual bool HasMasterSource() const;

    // Configuration and discovery.
    /// Rebuilds Warnings from the field sets.
    void CheckSettings();
    /// MetaWarnings, then Warnings, each line ended by CR LF.
    QString GetWarnings() const;
    /// A new selector without marks for a copy of the key fields.
    void CreateSelector();
    /// Gives the date fields of the change and search sets their entry and check procedures.
    void AssignDateProcs();
    /// Whether a digest of this process has looked for the key generator's objects in the
    /// database of Connection yet.
    static bool ServerObjectsLookedFor(const TConnection& connection);
    QString GetFullTableName() const;
    bool HasTable() const { return !m_tableName.isEmpty(); }
    bool IsEmpty() const;
    /// \throws EDataError when the query has no such field
    TField& FieldByName(const QString& name) const;
    TConnection* GetConnection() const;
    QString GetConnectionString() const;
    /// Whether Name is a decimal, numeric or money column of the main table; Precision and
    /// Scale are its digits as the server reports them (0 when it reports none).
    bool IsExactNumberColumn(const QString& name, int& precision, int& scale) const;
    /// The first parameter of the main query, empty if none.
    QString GetMasterParamName() const;
    /// Copies captions, visibility and widths of the grid's columns into the DisplayFields of
    /// their field names, and puts those fields in the columns' order; the others follow.
    void ReadColumns(const TDigestGrid& grid);
    /// Writes the text of a memo field into its cell.
    void DrawMemoCell(TGridCell& cell);
    /// Pixel width of Caption in the grid's title font, plus 5.
    int GetTitleWidth(const QString& caption) const;

    // Composition, counting, positions.
    int GetTopCount() const;
    /// Rows of the current condition; the row limit applies unless IgnoreTop. 0 after an error,
    /// which is shown.
    int CountRecords(bool ignoreTop);
    int GetRecordCount() { return CountRecords(true); }

    // Marking.
    /// A long marking walk runs and serves window events: every command that would move the
    /// cursor or change criteria, sort or marks is refused meanwhile, before its hooks run.
    bool IsWalking() const;
    void SelectOneAndMove(bool forward);
    void SelectAllWithProgress(int total, bool confirm);
    int GetSelectedCount() const;
    const QStringList& GetSelectedList();
    QString GetSelectedCondition() const;
    QString GetSelectedKeyCondition() const;
    /// Reads the current record's key values into CDFields.
    bool ReadKeyValues();

    // Changes.
    /// Runs a change statement on WorkQuery (Exec) or opens it (a statement returning a row).
    /// On a server error, ErrorText is the user's text and Details the statement and message.
    bool ExecuteChange(const QString& sql, QString& errorText, bool exec, QString& details);
    QString GetKeyCondition();
    QString GetCurrentKey();
    bool LoadUpdateValues();
    /// Dest: the key fields holding the values of a new row, for positioning on it.
    void PrepareLocateFields(TArrayFields& dest, const TArrayFields& dialogFields);

    // Members.
    TSLFields& SLFields() { return *m_slFields; }
    const QString& SelectPart() const { return m_selectPart; }
    void SetSelectPart(const QString& text) { m_selectPart = text; }
    const QString& OrderByPart() const { return m_orderByPart; }
    void SetOrderByPart(const QString& text) { m_orderByPart = text; }
    const QString& FindCondition() const { return m_findCondition; }
    void SetFindCondition(const QString& text) { m_findCondition = text; }
    const QString& GroupByPart() const { return m_groupByPart; }
    const QString& OptionPart() const { return m_optionPart; }
    const QStringList& Warnings() const { return m_warnings; }
    /// Adds a configuration warning after CheckSettings' own (descendants check more).
    void AddWarning(const QString& text) { m_warnings.append(text); }
    const QStringList& MetaWarnings() const { return m_metaWarnings; }
    const QString& Bookmark() const { return m_bookmark; }
    const QString& TableName() const { return m_tableName; }
    const QString& TableOwner() const { return m_tableOwner; }
    TCommonSelector& Selector() { return *m_selector; }
    bool SelectDisabled() const { return m_selectDisabled; }
    QColor MarkFontColor() const { return m_markFontColor; }
    void SetMarkFontColor(const QColor& color) { m_markFontColor = color; }
    QColor MarkColor() const { return m_markColor; }
    void SetMarkColor(const QColor& color) { m_markColor = color; }
    TQuery* Query() const { return m_query; }
    TDigestGrid* Grid() const { return m_grid; }
    void SetGrid(TDigestGrid* grid) { m_grid = grid; }
    /// The dialogs the dialog operations open (not owned); without them those operations do
    /// nothing.
    TDigestDialogs* Dialogs() const { return m_dialogs; }
    void SetDialogs(TDigestDialogs* dialogs) { m_dialogs = dialogs; }
    TArrayFields* ActiveFields() const { return m_activeFields; }
    void SetActiveFields(TArrayFields* fields) { m_activeFields = fields; }
    TFieldInfo* ActiveField() const { return m_activeField; }
    void SetActiveField(TFieldInfo* field) { m_activeField = field; }
    TFieldInfo* ActiveOutputField() const { return m_activeOutputField; }
    void SetActiveOutputField(TFieldInfo* field) { m_activeOutputField = field; }
    const QString& IdentityField() const { return m_identityField; }
    bool ShowMemoText() const { return m_showMemoText; }
    void SetShowMemoText(bool value) { m_showMemoText = value; }
    const QString& LastSQL() const { return m_lastSql; }
    const QString& LastSelect() const { return m_lastSelect; }
    const QString& LastChangeSQL() const { return m_lastChangeSql; }
    TDigestHooks& Hooks() { return m_hooks; }
    TDBTablesNames& TablesNames() { return m_tablesNames; }
    TQuery& WorkQuery() { return *m_workQuery; }

private:
    void ParseBaseQuery(const QString& baseSql);
    void DiscoverFields();
    QString DiscoveryErrorText(const QString& batch) const;
    void FieldsFromQuery(TArrayFields& fields);
    void FillKeyFields(const QStringList& notNull);
    void InitDisplayFields();
    void InitSortFields(const QString& batch);
    void InitFindFields(const QString& batch);
    void InitKeyFieldTypes();
    void InitInsertFields(const QStringList& notNull);
    void InitUpdateFields(const QStringList& notNull);
    void CreateServerObjects();
    void CheckProcedures(const TArrayFields& fields, const QString& label);
    /// " where " + FindCondition or " and (" + FindCondition + ")", empty without a condition.
    QString ConditionPart() const;
    /// Runs a dialog through the dialog factory; not confirmed without one.
    TDialogResult RunDialog(TDigestDialogKind kind, const TArrayFields& fields,
                            const TOperationHooks& hooks);
    /// Runs a change dialog that sends its statement through Commit; not confirmed without one.
    TDialogResult RunChangeDialog(TDigestDialogKind kind, const TArrayFields& fields,
                                  const TOperationHooks& hooks, const TChangeCommit& commit);
    enum class TChangeOutcome { Done, Failed, Refused };
    /// Runs Body in one transaction on WorkQuery: committed when it returns, undone when it
    /// throws. A server error gives ErrorText and Details as ExecuteChange makes them; a
    /// refusal thrown by Body (its rows were not the ones meant) gives its text as ErrorText.
    TChangeOutcome ExecuteInTransaction(const std::function<void()>& body, QString& errorText,
                                        QString& details);
    /// Runs one change statement on WorkQuery. \returns the rows it changed, -1 when the server
    /// did not say \throws EDataError
    qint64 RunChangeStatement(const QString& sql);
    /// Inside an update's transaction: the Columns of the record still hold the values Read
    /// holds, and Where finds one row. \throws TRefusal (local to the change code) otherwise
    void CheckUnchanged(const TArrayFields& read, const QStringList& columns, const QString& where);
    /// Tells the user that the current record's key cannot be read; true when that is so.
    bool RefuseWithoutKey(const QString& where);
    /// The text of a column's value as the update dialog starts from it.
    static QString UpdateValueText(const TField& field, ftSL type);
    /// Calls the hook's OnAfter for a confirmed dialog.
    void AfterDialog(const TOperationHooks& hooks, const TDialogResult& result);
    /// Runs one of the walk's own marking steps.
    void WalkStep(void (TCommonDigest::*step)());
    /// Text criteria from Fields when there is no find dialog to build them.
    static QString PlainCriteria(const TArrayFields& fields);
    /// The display name of a table in TablesNames, empty if it is not there.
    QString TableDisplayName(const QString& table) const;

    std::unique_ptr<TSLFields> m_slFields;
    QString m_selectPart;
    QString m_orderByPart;
    QString m_findCondition;
    QString m_groupByPart;
    QString m_optionPart;
    QStringList m_warnings;
    QString m_bookmark;
    QString m_tableName;
    QString m_tableOwner;
    QStringList m_metaWarnings;
    std::unique_ptr<TCommonSelector> m_selector;
    bool m_selectDisabled = false;
    QColor m_markFontColor;
    QColor m_markColor;
    TQuery* m_query;
    TDigestGrid* m_grid;
    TDigestDialogs* m_dialogs = nullptr;
    TArrayFields* m_activeFields = nullptr;
    TFieldInfo* m_activeField = nullptr;
    TFieldInfo* m_activeOutputField = nullptr;
    QString m_identityField;
    bool m_showMemoText = true;
    QString m_lastSql;
    QString m_lastSelect;
    QString m_lastChangeSql;
    TDigestHooks m_hooks;
    TDBTablesNames m_tablesNames;
    std::unique_ptr<TQuery> m_workQuery;
    // Columns of the base query's result, found by discovery.
    QStringList m_resultColumns;
    // Decimal, numeric and money columns of the table (lower-case names): precision and scale.
    QHash<QString, std::pair<int, int>> m_exactColumns;
    // The statement a change transaction ran last, for the details of its error.
    QString m_transactionStatement;
    // Data source of the main query for detail digests when there is no grid.
    std::unique_ptr<TDataSource> m_dataSource;
    // Re-entry guard for the long marking walk, which serves window events.
    bool m_walking = false;
    // The progress window of waits for the rest of the main query's result.
    std::unique_ptr<TReadProgress> m_readProgress;
    // Set while the walk itself calls a marking operation, which is then no command from outside.
    bool m_walkStep = false;
};

} // namespace Digest
