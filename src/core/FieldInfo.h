#pragma once

#include "core/FieldTypes.h"

#include <QString>

class QIODevice;

namespace Digest {

/// Everything a digest knows about one column: SQL name, caption, type, visibility, size,
/// whether a value is required, the current value and the procedures that enter, display and
/// check it. A copy (the copy constructor) keeps every member, procedures and mask included.
class TFieldInfo {
public:
    /// An empty descriptor of type ftSLInteger with no procedures and no mask.
    TFieldInfo() = default;
    /// Stores the arguments; the edit mask follows from the field type.
    TFieldInfo(const QString& name, const QString& displayName, ftSL fieldType, bool visible,
               qint32 size, bool necessary, TProcMode procMode, TFieldProc procInput,
               TFieldProc procOutput, const QString& listValues, const QString& value,
               const QString& displayValue, quint32 param, TCheckProc procCheck);

    /// Copies every member, procedures and mask included.
    void Assign(const TFieldInfo& source) { *this = source; }
    /// Every member equal: texts exactly, procedures by address.
    bool IsEqual(const TFieldInfo& other) const;

    /// Value is the empty text.
    bool IsEmptyValue() const { return m_value.isEmpty(); }
    /// Name without its owner or alias ("Name" of "p.Name").
    QString GetShortName() const;
    /// Owner or alias part of Name ("p" of "p.Name"), empty if none.
    QString GetOwnerName() const;

    /// Diagnostic dump, one "Member = value" line per member.
    QString GetInfoText() const;
    /// Writes the eleven stored members as string records. \throws EDigestError
    void SaveToStream(QIODevice& stream) const;
    /// Reads the eleven stored members; procedures and mask stay as they are. Nothing changes
    /// when the read fails. \throws EDigestError
    void LoadFromStream(QIODevice& stream);

    /// The column's name as statements spell it, with an alias or owner where the base query has
    /// one
    /// ("p.Name").
    ///@{
    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    ///@}
    /// The caption: the grid's column title and the label of dialog editors.
    ///@{
    const QString& DisplayName() const { return m_displayName; }
    void SetDisplayName(const QString& displayName) { m_displayName = displayName; }
    ///@}
    /// The value type, which chooses the dialog editor and how the value is written in SQL.
    ///@{
    ftSL FieldType() const { return m_fieldType; }
    void SetFieldType(ftSL fieldType) { m_fieldType = fieldType; }
    ///@}
    /// Shown in the grid (display set) or offered in the dialog (other sets).
    ///@{
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    ///@}
    /// Column size in characters; in the display set, the grid column width in pixels.
    qint32 Size() const { return m_size; }
    /// Sets Size.
    void SetSize(qint32 size) { m_size = size; }
    /// A value is required: the dialog refuses an empty one.
    ///@{
    bool Necessary() const { return m_necessary; }
    void SetNecessary(bool necessary) { m_necessary = necessary; }
    ///@}
    /// How the dialog editor uses the input procedure.
    ///@{
    TProcMode ProcMode() const { return m_procMode; }
    void SetProcMode(TProcMode procMode) { m_procMode = procMode; }
    ///@}
    /// The input procedure: fills Value and DisplayValue, typically from a dialog of its own;
    /// nullptr for none.
    ///@{
    TFieldProc ProcInput() const { return m_procInput; }
    void SetProcInput(TFieldProc proc) { m_procInput = proc; }
    ///@}
    /// The output procedure: the text shown for a value; nullptr for the value itself.
    ///@{
    TFieldProc ProcOutput() const { return m_procOutput; }
    void SetProcOutput(TFieldProc proc) { m_procOutput = proc; }
    ///@}
    /// Allowed values of a list field, separated by CR LF.
    const QString& ListValues() const { return m_listValues; }
    /// Sets ListValues.
    void SetListValues(const QString& listValues) { m_listValues = listValues; }
    /// The value as text: what the dialog collected or a criterion; empty for none (NULL).
    ///@{
    const QString& Value() const { return m_value; }
    void SetValue(QString value) { m_value = std::move(value); }
    ///@}
    /// The text shown for Value where it differs (a list's caption, a range).
    ///@{
    const QString& DisplayValue() const { return m_displayValue; }
    void SetDisplayValue(const QString& displayValue) { m_displayValue = displayValue; }
    ///@}
    /// Meaning depends on the set: key kind, sort direction or find flags.
    quint32 Param() const { return m_param; }
    /// Sets Param.
    void SetParam(quint32 param) { m_param = param; }
    /// The edit mask of the dialog editor (set by the field type; empty for none).
    ///@{
    const QString& MaskEdit() const { return m_maskEdit; }
    void SetMaskEdit(const QString& text) { m_maskEdit = text; }
    ///@}
    /// The check procedure run on the value before the statement is sent; nullptr for none.
    ///@{
    TCheckProc ProcCheck() const { return m_procCheck; }
    void SetProcCheck(TCheckProc proc) { m_procCheck = proc; }
    ///@}

private:
    QString m_name;
    QString m_displayName;
    ftSL m_fieldType = ftSLInteger;
    bool m_visible = false;
    qint32 m_size = 0;
    bool m_necessary = false;
    TProcMode m_procMode = modeAuto;
    TFieldProc m_procInput = nullptr;
    TFieldProc m_procOutput = nullptr;
    QString m_listValues;
    QString m_value;
    QString m_displayValue;
    quint32 m_param = 0;
    QString m_maskEdit;
    TCheckProc m_procCheck = nullptr;
};

} // namespace Digest
