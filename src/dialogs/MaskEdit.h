#pragma once

#include "dialogs/EditMask.h"

#include <QLineEdit>

namespace Digest {

/// A single-line editor with an edit mask (TEditMask). With a mask it always shows every
/// position: typed characters fill the positions they fit, literals stay where they are, and
/// deleting empties positions instead of closing gaps. Without a mask it is a plain line editor.
class TMaskEdit : public QLineEdit {
    Q_OBJECT

public:
    /// An editor without a mask.
    explicit TMaskEdit(QWidget* parent = nullptr);
    ~TMaskEdit() override;

    /// The mask as SetEditMask gave it.
    const QString& EditMask() const { return m_mask.Source(); }
    /// Sets the mask; the current text is laid over the new mask.
    void SetEditMask(const QString& mask);
    /// Whether a mask is set.
    bool IsMasked() const { return !m_mask.IsEmpty(); }
    /// The parsed mask.
    const TEditMask& Mask() const { return m_mask; }

    /// The value: literals kept (when the mask saves them), unfilled positions as blanks.
    QString Text() const;
    /// Shows Text laid over the mask.
    void SetText(const QString& text);
    /// The text as displayed: unfilled positions as the mask's blank character.
    QString EditText() const { return QLineEdit::text(); }
    /// Empties every position (an unmasked editor: the text).
    void Clear();
    /// Puts Text in at the caret, over the selection, through the mask: the way every paste,
    /// drop and middle click enters, so only characters that fit a position get in.
    void InsertText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// Shows EditText with the caret at Cursor.
    void Show(const QString& editText, int cursor);
    void TypeText(const QString& text);
    void PasteClipboard();
    void CutSelection();
    /// Empties the selected positions; false when nothing is selected.
    bool ClearSelection();

    TEditMask m_mask;
};

} // namespace Digest
