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
    /// While true, marking commands do nothing.
    virtual void SetSelectDisabled(bool value);
    /// The main query's data source: what a detail digest's SetMasterSource takes.
    virtual TDataSource* GetDataSource() const;
    /// Makes this a detail digest: the main query (and WorkQuery) take their parameters from the
    /// current row of Source, by the names of its fields, and reopen when it moves. Not owned.
    virtual void SetMasterSource(TDataSource* source);
    /// Replaces the row limit (top N) of the select part; -1 for none. Takes effect at the next
    /// Reload.
    virtual void SetTopCount(int n);
    /// Drops every mark.
    virtual void ClearSelection();
    /// Marks the current record (its key values go into Selector).
    virtual void SelectRecord();
    /// Removes the current record's mark.
    virtual void UnSelectRecord();
    /// Marks every row of the current result; from 1000 rows on with the progress window, and first
    /// asking when Confirm.
    virtual void SelectAll(bool confirm);
    /// Removes every mark.
    virtual void UnSelectAll();
    /// Whether the current record is marked.
    virtual bool IsSelected();
    /// Toggles the marks of the rows from the bookmark Anchor to the current one.
    virtual void SelectRange(const QString& anchor);
    /// Paints a cell of a marked row in MarkColor and MarkFontColor.
    virtual void DrawSelectedCell(TGridCell& cell);
    /// Toggles the current record's mark.
    virtual void SelectOne();
    /// Composes the select (select part, FindCondition, group by, OrderByPart, option) and opens
    /// the main query; ClearMarks drops the marks first. A failure is shown, not thrown; the query
    /// is then closed.
    virtual void Reload(bool clearMarks);
    /// Closes the main query.
    virtual void CloseDigest();
    /// Deletes the marked records, or the current one when none is marked, after asking; the delete
    /// hooks apply.
    virtual void DeleteRecord();
    /// Runs the insert dialog on InsertFields and sends its insert; positions on the new row.
    /// \returns true when a row was added or OnExecute replaced the operation
    virtual bool InsertRecord();
    /// Runs the update dialog on the current record's UpdateFields and sends its update; refuses
    /// when the record was changed or deleted meanwhile. \returns true when it was updated or
    /// OnExecute replaced the operation
    virtual bool UpdateRecord();
    /// Runs the group-update dialog on UpdateGroupFields and sets the values entered on every
    /// marked record, in one transaction. \returns true when the records were updated
    virtual bool GroupUpdate();
    /// Runs the search dialog on FindFields; its criteria become FindCondition, then Reload.
    virtual void Find();
    /// Searches for the values of LocateFields (the quick-locate bar), then Reload.
    virtual void FastFind();
    /// Shows only the marked records (their keys become FindCondition).
    virtual void FindSelected();
    /// Moves to the loaded row holding the values of Fields; searches for it when no loaded row
    /// does. \returns whether a row was found
    virtual bool LocateByFields(TArrayFields& fields);
    /// Reloads with the criteria of the values in Fields (empty ones ignored). When nothing is
    /// found the digest shows all rows again, limited to 1000. \returns whether rows were found
    virtual bool FindByFields(TArrayFields& fields);
    /// Runs the locate dialog on LocateFields and moves to the first loaded row that matches.
    virtual void Locate();
    /// Runs the sort dialog on SortFields; its order becomes OrderByPart, then Reload.
    virtual void Sort();
    /// Orders by the fields of Fields whose Param gives a direction, in their order, then Reload.
    virtual void SortByFields(TArrayFields& fields);
    /// Runs the go-to dialog on LocateFields and moves to the first loaded row that matches.
    virtual void GoToRecord();
    /// Drops the search criteria (FindCondition and the values of FindFields); Reload shows all
    /// rows.
    virtual void ClearFind();
    /// Drops the sort order (OrderByPart and the directions of SortFields).
    virtual void ClearSort();
    /// Remembers the current row (by its key values when it has them).
    virtual void SaveBookmark();
    /// Moves back to the row SaveBookmark remembered, when it is still there.
    virtual void RestoreBookmark();
    /// Forgets the remembered row.
    virtual void ClearBookmark();
    /// Runs the grid's column settings dialog; on OK the columns go into DisplayFields.
    virtual void SetColumns();
    /// Makes the grid's columns from Fields: caption, field name, visibility and width, in order.
    virtual void BuildColumns(const TArrayFields& fields);
    /// Makes changed field sets take effect: grid columns from DisplayFields, settings checked, a
    /// new selector (marks dropped). Call it after changing field sets in code, before Reload.
    virtual void ApplyFields();
    /// Reload that stays on the current row.
    virtual void RefreshDigest(bool clearMarks);
    /// Whether SetMasterSource gave the main query a master.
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
    /// The main table as given, "Owner.Table" or "Table".
    QString GetFullTableName() const;
    /// Whether a main table was given; without one the digest is read-only.
    bool HasTable() const { return !m_tableName.isEmpty(); }
    /// Whether the main query is closed or holds no row.
    bool IsEmpty() const;
    /// \throws EDataError when the query has no such field
    TField& FieldByName(const QString& name) const;
    /// The main query's connection (not owned).
    TConnection* GetConnection() const;
    /// The main query's connection string.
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
    /// The select part's row limit, -1 for none.
    int GetTopCount() const;
    /// Rows of the current condition; the row limit applies unless IgnoreTop. 0 after an error,
    /// which is shown.
    int CountRecords(bool ignoreTop);
    /// All rows of the current condition, whatever the row limit (CountRecords(true)).
    int GetRecordCount() { return CountRecords(true); }

    // Marking.
    /// A long marking walk runs and serves window events: every command that would move the
    /// cursor or change criteria, sort or marks is refused meanwhile, before its hooks run.
    bool IsWalking() const;
    /// Toggles the current record's mark and moves one row forward or back.
    void SelectOneAndMove(bool forward);
    /// SelectAll for large results: shows the progress window and may be interrupted; asks first
    /// when Confirm.
    void SelectAllWithProgress(int total, bool confirm);
    /// Number of marked records.
    int GetSelectedCount() const;
    /// The marked records' key conditions, one a record.
    const QStringList& GetSelectedList();
    /// A condition that selects the marked records, for a where clause.
    QString GetSelectedCondition() const;
    /// The condition by which delete and group update address the marked records.
    QString GetSelectedKeyCondition() const;
    /// Reads the current record's key values into CDFields.
    bool ReadKeyValues();

    // Changes.
    /// Runs a change statement on WorkQuery (Exec) or opens it (a statement returning a row).
    /// On a server error, ErrorText is the user's text and Details the statement and message.
    bool ExecuteChange(const QString& sql, QString& errorText, bool exec, QString& details);
    /// The where condition of the current record's table key; empty when its key cannot be read.
    QString GetKeyCondition();
    /// The current record's key values as text, to recognise it after a change; empty when they
    /// cannot be read.
    QString GetCurrentKey();
    /// Fills UpdateFields' values from the current record, as the update dialog starts.
    /// \returns false when the record's key cannot be read
    bool LoadUpdateValues();
    /// Dest: the key fields holding the values of a new row, for positioning on it.
    void PrepareLocateFields(TArrayFields& dest, const TArrayFields& dialogFields);

    // Members.
    /// The eight field sets; change them, then ApplyFields.
    TSLFields& SLFields() { return *m_slFields; }
    /// The base query up to its where, group by and order by, with the row limit.
    ///@{
    const QString& SelectPart() const { return m_selectPart; }
    void SetSelectPart(const QString& text) { m_selectPart = text; }
    ///@}
    /// The order by clause Reload adds, empty for none.
    ///@{
    const QString& OrderByPart() const { return m_orderByPart; }
    void SetOrderByPart(const QString& text) { m_orderByPart = text; }
    ///@}
    /// The search condition Reload adds to the base query's where, empty for none. It is SQL text:
    /// never put outside input into it unquoted (QuoteStr, FieldToSQL).
    ///@{
    const QString& FindCondition() const { return m_findCondition; }
    void SetFindCondition(const QString& text) { m_findCondition = text; }
    ///@}
    /// The base query's group by clause.
    const QString& GroupByPart() const { return m_groupByPart; }
    /// The base query's option clause.
    const QString& OptionPart() const { return m_optionPart; }
    /// What CheckSettings found wrong with the field sets, one line each.
    const QStringList& Warnings() const { return m_warnings; }
    /// Adds a configuration warning after CheckSettings' own (descendants check more).
    void AddWarning(const QString& text) { m_warnings.append(text); }
    /// What discovery found wrong (no key, an unreadable column), one line each.
    const QStringList& MetaWarnings() const { return m_metaWarnings; }
    /// The row SaveBookmark remembered, empty for none.
    const QString& Bookmark() const { return m_bookmark; }
    /// The main table's name without its owner.
    const QString& TableName() const { return m_tableName; }
    /// The main table's owner, empty when not given.
    const QString& TableOwner() const { return m_tableOwner; }
    /// The marks: the key values of the marked records.
    TCommonSelector& Selector() { return *m_selector; }
    /// Whether marking is switched off (SetSelectDisabled).
    bool SelectDisabled() const { return m_selectDisabled; }
    /// The text colour of marked rows.
    ///@{
    QColor MarkFontColor() const { return m_markFontColor; }
    void SetMarkFontColor(const QColor& color) { m_markFontColor = color; }
    ///@}
    /// The background colour of marked rows.
    ///@{
    QColor MarkColor() const { return m_markColor; }
    void SetMarkColor(const QColor& color) { m_markColor = color; }
    ///@}
    /// The main query, whose rows the digest shows (not owned).
    TQuery* Query() const { return m_query; }
    /// The grid the digest shows its rows in, nullptr without one (not owned).
    ///@{
    TDigestGrid* Grid() const { return m_grid; }
    void SetGrid(TDigestGrid* grid) { m_grid = grid; }
    ///@}
    /// The dialogs the dialog operations open (not owned); without them those operations do
    /// nothing.
    TDigestDialogs* Dialogs() const { return m_dialogs; }
    /// Sets the dialogs the digest runs (not owned; they must outlive the digest). A program
    /// without widgets gives its own TDigestDialogs, as examples/headless does.
    void SetDialogs(TDigestDialogs* dialogs) { m_dialogs = dialogs; }
    /// The field set of the dialog now running, for field procedures; nullptr outside dialogs.
    ///@{
    TArrayFields* ActiveFields() const { return m_activeFields; }
    void SetActiveFields(TArrayFields* fields) { m_activeFields = fields; }
    ///@}
    /// The field whose input or check procedure is running.
    ///@{
    TFieldInfo* ActiveField() const { return m_activeField; }
    void SetActiveField(TFieldInfo* field) { m_activeField = field; }
    ///@}
    /// The field whose output procedure is running.
    ///@{
    TFieldInfo* ActiveOutputField() const { return m_activeOutputField; }
    void SetActiveOutputField(TFieldInfo* field) { m_activeOutputField = field; }
    ///@}
    /// The main table's identity column, empty when it has none.
    const QString& IdentityField() const { return m_identityField; }
    /// Whether the grid shows the text of memo columns (else only that there is one).
    ///@{
    bool ShowMemoText() const { return m_showMemoText; }
    void SetShowMemoText(bool value) { m_showMemoText = value; }
    ///@}
    /// The last statement the digest composed, for diagnostics.
    const QString& LastSQL() const { return m_lastSql; }
    /// The last select Reload ran.
    const QString& LastSelect() const { return m_lastSelect; }
    /// The last change statement sent.
    const QString& LastChangeSQL() const { return m_lastChangeSql; }
    /// The hooks of every operation; set them before the operations run.
    TDigestHooks& Hooks() { return m_hooks; }
    /// Readable names of tables, for messages (the data dictionary fills them).
    TDBTablesNames& TablesNames() { return m_tablesNames; }
    /// A second query on the digest's connection, for field procedures and hooks that ask the
    /// database; its parameters keep values out of the statement text.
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
