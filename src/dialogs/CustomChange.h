#pragma once

#include "core/DigestHooks.h"
#include "core/UserInterface.h"

#include <QString>
#include <memory>

namespace Digest {

class TArrayFields;
class TCommonDigest;
class TControlCreator;
class TFieldInfo;
class TfmChange;

/// The common base of the dialogs in which the user enters values or criteria for a digest. It
/// works on a private copy of one field set: one row of label, editor and optional "..." button
/// per visible field, laid out in columns of at most RowsPerColumn rows. Execute shows the form
/// modally and runs the accept pipeline: every editor is validated, the values are collected into
/// the field descriptors, the fields' check procedures run, and the operation's OnBefore hook has
/// the last word. A failed step tells the user why and opens the form again with the offending
/// editor focused, so nothing typed is lost.
class TCustomChange {
public:
    /// Height of one editor row, in pixels.
    static constexpr int RowHeight = 21;
    /// Space between editor rows.
    static constexpr int RowSpacing = 2;
    /// Gap between the label column and the editor column.
    static constexpr int LabelGap = 10;
    /// Space above the first row.
    static constexpr int TopMargin = 10;
    /// Space left of the first dialog column.
    static constexpr int LeftMargin = 10;

    /// Builds the dialog on a copy of Fields. Digest (not owned, may be null) points its
    /// ActiveFields at the copy while the dialog lives; Hooks are copied. A RowsPerColumn below 1
    /// counts as 1. \throws EDigestError when an editor cannot be made (a list field without
    /// values)
    TCustomChange(const TArrayFields& fields, TCommonDigest* digest, const TOperationHooks& hooks,
                  int rowsPerColumn);
    TCustomChange(const TCustomChange&) = delete;
    TCustomChange& operator=(const TCustomChange&) = delete;
    /// Lets go of the digest and frees the form. OnAfter is not called here: the digest calls it
    /// once its operation has ended.
    virtual ~TCustomChange();

    // The operations, in their fixed order.

    /// Empties every editor and every field's value and display value (Ctrl+H).
    virtual void ClearFields();
    /// Empties the field whose control has the focus (Ctrl+E); nothing without such a control.
    virtual void ClearCurrentField();
    /// Shows the dialog (when a field is visible) and accepts the input.
    /// \returns whether the input was accepted; false at once for an empty field set
    virtual bool Execute();

    /// The accept pipeline without showing the form first; MayRetry false ends it at once.
    bool AcceptInput(bool mayRetry);
    /// Shows the form again as the user left it, after the server refused its input, with the
    /// editor of the field named Column focused when there is one, and accepts the input.
    bool ExecuteAgain(const QString& column);
    /// The SQL literal of field I's value: a decimal, numeric or money column of a change
    /// dialog's table gets its number unquoted with a point, every other field FieldToSQL's.
    QString ValueLiteral(int i) const;

    /// The digest the dialog serves, may be nullptr.
    TCommonDigest* Digest() const { return m_digest; }
    /// The operation's hooks (a copy).
    const TOperationHooks& Hooks() const { return m_hooks; }
    /// False when the digest runs the pipeline without showing the form: an input error is then
    /// reported and ends the pipeline.
    bool Interactive() const { return m_interactive; }
    /// Sets Interactive.
    void SetInteractive(bool value) { m_interactive = value; }
    /// The dialog's form.
    TfmChange& Form() const { return *m_form; }
    /// The editors and labels of the fields.
    TControlCreator& Creator() const { return *m_creator; }
    /// The dialog's own copy of the field set, with the entered values after acceptance.
    TArrayFields& FieldSet() const { return *m_fieldSet; }
    /// Result of the last accept pipeline; false until one ends with true.
    bool Accepted() const { return m_accepted; }

    /// Editor rows per dialog column.
    int RowsPerColumn() const { return m_rowsPerColumn; }
    /// Width of the widest label (see the layout).
    int LabelWidth() const { return m_labelWidth; }
    /// Left edge of the editors within a dialog column.
    int EditorLeft() const { return m_editorLeft; }
    /// Left edge of the "..." buttons within a dialog column.
    int ButtonLeft() const { return m_buttonLeft; }
    /// Width of a dialog column.
    int ColumnWidth() const { return m_columnWidth; }
    /// Number of dialog columns.
    int ColumnCount() const { return m_columnCount; }

protected:
    /// Validates until the input is valid or the user gives up. \returns false when cancelled
    bool ValidateWithRetry(bool mayRetry);
    /// One pass over the fields; the first failing one ends it with its message and index.
    bool ValidateInput(QString& message, int& fieldIndex);
    /// The editor's value of field I fits the field's type; Message says why not.
    /// \throws EDigestError for a type code outside the enumeration
    bool CheckValueType(int i, QString& message);
    /// Tells the user Message and, when interactive, opens the form again with field
    /// FieldIndex's editor focused. \returns whether the user confirmed the form again
    bool ReportInputError(const QString& message, int fieldIndex);
    /// Field I takes part in the input: its editor is enabled (a group change disables the
    /// editors of the fields it leaves out).
    bool TakesPart(int i) const;
    /// Every text value that takes part, wherever it came from (an input procedure too), fits
    /// its field's size; Message and FieldIndex name the first that does not.
    bool CheckTextLengths(QString& message, int& fieldIndex) const;
    /// The message for a value longer than Field's size.
    static QString LengthMessage(const TFieldInfo& field);
    /// Copies the editors' values into the fields; false at the first failing input procedure.
    bool CollectValues();
    /// Runs the fields' check procedures; a failure is reported and the field checked again
    /// after the user's correction. \returns false when the user cancelled
    bool RunCheckProcedures(bool& checksPassed);
    /// Whether field I of a change dialog is a decimal, numeric or money column; its digits as
    /// the server reports them.
    bool IsExactNumberField(int i, int& precision, int& scale) const;
    /// Places the check box of every visible field left of its editor.
    void PlaceCheckBoxes();
    /// Shows the form modally through the user interface.
    TModalResult ShowModal();

private:
    void ComputeLayout();
    void PlaceControls();

    TCommonDigest* m_digest;
    TOperationHooks m_hooks;
    bool m_interactive = true;
    // The form holds every generated control; the factory only refers to them, so it goes first.
    std::unique_ptr<TfmChange> m_form;
    std::unique_ptr<TArrayFields> m_fieldSet;
    std::unique_ptr<TControlCreator> m_creator;
    int m_rowsPerColumn;
    int m_labelWidth = 0;
    int m_editorLeft = 0;
    int m_buttonLeft = 0;
    int m_columnWidth = 0;
    int m_columnCount = 0;
    bool m_accepted = false;
};

} // namespace Digest
