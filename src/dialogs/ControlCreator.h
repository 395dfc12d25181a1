#pragma once

#include "core/FieldTypes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QObject;

namespace Digest {

class TArrayFields;
class TCommonDigest;
class TFieldInfo;
class TMaskEdit;

/// Mask of a date or time criterion given as a range ("с " from " по " to) in the find and
/// locate sets; empty for other types.
QString RangeMaskOfType(ftSL type);

/// Turns a field set into controls on a panel: for every field an editor (a list editor for list
/// fields, a mask editor for the others) and a label, a "..." button for fields whose input
/// procedure the user starts, and on request a check box. Every control carries its field's
/// index as its Tag. The panel owns the controls; the factory keeps references and positions
/// nothing (the dialogs and the quick-locate bar place the controls).
class TControlCreator {
public:
    /// Width of an editor, in pixels.
    static constexpr int EditorWidth = 130;
    /// Width of a "..." button.
    static constexpr int ButtonWidth = 23;
    /// Width of a check box.
    static constexpr int CheckBoxWidth = 17;
    /// Height of editors, labels and buttons: one row of a dialog.
    static constexpr int ControlHeight = 21;

    /// Creates the editors and labels of Fields (not owned; its field count must not change while
    /// the factory lives) on Panel (not owned). Digest (not owned, may be null) learns which
    /// field a procedure serves.
    /// \throws EDigestError for a list field without list values
    TControlCreator(TArrayFields& fields, QWidget* panel, TCommonDigest* digest);
    TControlCreator(const TControlCreator&) = delete;
    TControlCreator& operator=(const TControlCreator&) = delete;
    /// Frees no control: they belong to the panel.
    ~TControlCreator();

    /// The field set the controls edit.
    TArrayFields& Fields() const { return m_fields; }
    /// The panel that owns the controls.
    QWidget* Panel() const { return m_panel; }
    /// The digest the procedures are given, may be nullptr.
    TCommonDigest* Digest() const { return m_digest; }

    /// The controls of field I. \throws std::out_of_range for an index outside the set
    QWidget* Editors(int i) const;
    /// The label of field I. \throws std::out_of_range for an index outside the set
    QLabel* Labels(int i) const;
    /// The "..." button, nullptr when the field has none.
    QToolButton* InputButtons(int i) const;
    /// The check box, nullptr until CreateCheckBoxes.
    QCheckBox* CheckBoxes(int i) const;
    /// Field I's editor as a mask editor, nullptr for a list editor.
    TMaskEdit* MaskEditor(int i) const;
    /// Field I's editor as a list editor, nullptr for a mask editor.
    QComboBox* ListEditor(int i) const;

    /// The value in field I's editor, always as a string: a date or time editor left blank gives
    /// the empty string, a filled one its text as displayed ("_" where unfilled); other mask
    /// editors their text with blanks; a list editor its selected item (empty when none).
    QVariant GetValue(int i) const;
    /// The text an editor first shows for Field: the output procedure's text when the field has
    /// one (it also sets the field's display value and value), else the display value, a
    /// date-time brought to "dd.mm.yyyy hh:nn:ss".
    QString GetDisplayText(TFieldInfo& field);
    /// Number of visible fields.
    int VisibleCount() const;
    /// Empties every editor (a list editor selects its first item) and every field's value and
    /// display value.
    void ClearAll();
    /// Makes one check box per field (unplaced, unticked, no handler).
    void CreateCheckBoxes();
    /// The index of the field whose editor is Control, -1 if none.
    int IndexOfEditor(const QObject* control) const;
    /// Number of editors (one per field).
    int EditorCount() const { return static_cast<int>(m_editors.size()); }
    /// Click of a "..." button (Sender): runs the field's input procedure and shows its result.
    /// \throws EDigestError when the field has no input procedure; whatever the procedure throws
    void InputButtonClick(QObject* sender);

    /// Text is blank for GetValue: only blanks and the separators and letters of the date, time
    /// and range masks (".", ":", "с", "п", "о"); the empty text is blank.
    static bool IsBlankMaskText(const QString& text);
    /// The width Editor needs, in its own font, to show its whole text: a masked editor every
    /// position of its mask, a list editor its widest item; 0 for a plain editor, whose text
    /// scrolls.
    static int FitWidth(const QWidget* editor);

private:
    void InitEditor(int i, QWidget* editor);
    void InitMaskEdit(int i);
    void InitComboBox(int i);
    void InitLabel(int i);
    void InitInputButton(int i);
    /// Date and time fields of the search sets are edited as ranges ("с " + from + " по " + to).
    bool ShowsRange(const TFieldInfo& field) const;
    /// The mask of field I's editor: a range mask in the search sets, else the field's own.
    QString EditorMask(int i) const;
    TFieldInfo& Field(int i) const;

    TArrayFields& m_fields;
    QPointer<QWidget> m_panel;
    TCommonDigest* m_digest;
    // Receiver of the controls' signals: the connections end with the factory, also where the
    // panel and its controls outlive it.
    std::unique_ptr<QObject> m_receiver;
    std::vector<QPointer<QWidget>> m_editors;
    std::vector<QPointer<QLabel>> m_labels;
    std::vector<QPointer<QToolButton>> m_inputButtons;
    std::vector<QPointer<QCheckBox>> m_checkBoxes;
};

} // namespace Digest
