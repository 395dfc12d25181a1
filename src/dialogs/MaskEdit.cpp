/*
 * Sends the edits of a masked line editor through TEditMask instead of QLineEdit's own editing.
 * Editing keys, cut, paste, drops, middle clicks and input-method commits each work on a copy of
 * the edit text through a mask call, and Show writes the result back with the new caret. The
 * widget displays the mask's edit text, while Text asks the mask for the value. Without a mask
 * each handler falls through to QLineEdit.
 */
#include "dialogs/MaskEdit.h"

#include "core/UserInterface.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace Digest {

TMaskEdit::TMaskEdit(QWidget* parent)
    : QLineEdit(parent) {}

TMaskEdit::~TMaskEdit() = default;

// The value is read under the old mask before it is replaced, so the same value is laid over the
// new mask.
void TMaskEdit::SetEditMask(const QString& mask) {
    const QString text = Text();
    m_mask = TEditMask(mask);
    SetText(text);
}

QString TMaskEdit::Text() const {
    return IsMasked() ? m_mask.TextOf(EditText()) : QLineEdit::text();
}

void TMaskEdit::SetText(const QString& text) {
    // After a whole new text the caret goes to the first position.
    if (IsMasked())
        Show(m_mask.FormatText(text), 0);
    else
        setText(text);
}

void TMaskEdit::Clear() {
    if (IsMasked())
        Show(m_mask.EmptyEditText(), 0);
    else
        clear();
}

// setText moves the caret to the end, so the caret is placed again afterwards.
void TMaskEdit::Show(const QString& editText, int cursor) {
    setText(editText);
    setCursorPosition(cursor);
}

// The caret ends at the selection's start; the positions in between are handled by the mask's
// ClearRange.
bool TMaskEdit::ClearSelection() {
    if (!hasSelectedText())
        return false;
    QString editText = EditText();
    const int from = selectionStart();
    // The end is exclusive: a selection of 3 characters from position 2 clears positions 2, 3 and
    // 4.
    m_mask.ClearRange(editText, from, from + static_cast<int>(selectedText().size()));
    Show(editText, from);
    return true;
}

void TMaskEdit::TypeText(const QString& text) {
    // The start is taken before ClearSelection changes the selection, so typing begins where the
    // selection began.
    int cursor = hasSelectedText() ? selectionStart() : cursorPosition();
    ClearSelection();
    QString editText = EditText();
    bool refused = false;
    // Each character goes to the mask in turn, which may move the cursor; a refused character does
    // not stop the rest, and the editor beeps once at the end.
    for (const QChar c : text) {
        if (!m_mask.TypeChar(editText, cursor, c))
            refused = true;
    }
    Show(editText, cursor);
    if (refused)
        CurrentUserInterface().Beep();
}

void TMaskEdit::PasteClipboard() {
    InsertText(QApplication::clipboard()->text());
}

// A masked insert first empties the selection, then PasteText lays the text in from the caret.
void TMaskEdit::InsertText(const QString& text) {
    if (!IsMasked()) {
        insert(text);
        return;
    }
    int cursor = hasSelectedText() ? selectionStart() : cursorPosition();
    ClearSelection();
    QString editText = EditText();
    m_mask.PasteText(editText, cursor, text);
    Show(editText, cursor);
}

void TMaskEdit::CutSelection() {
    if (!hasSelectedText())
        return;
    // copy puts the selection as displayed, blanks and literals included, on the clipboard before
    // the positions are emptied.
    copy();
    ClearSelection();
}

void TMaskEdit::keyPressEvent(QKeyEvent* event) {
    // A read-only or unmasked editor keeps QLineEdit's key handling in full.
    if (!IsMasked() || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        CutSelection();
    } else if (event->matches(QKeySequence::Paste)) {
        PasteClipboard();
    } else if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
               event->matches(QKeySequence::DeleteStartOfWord) ||
               event->matches(QKeySequence::DeleteEndOfWord) ||
               event->matches(QKeySequence::DeleteEndOfLine) ||
               event->matches(QKeySequence::DeleteCompleteLine)) {
        // The line editor's own versions would close gaps and move the literals.
    } else if (event->key() == Qt::Key_Backspace) {
        // With a selection, Backspace only empties it; otherwise the mask's Backspace edits the
        // text and may move the caret.
        if (!ClearSelection()) {
            QString editText = EditText();
            int cursor = cursorPosition();
            m_mask.Backspace(editText, cursor);
            Show(editText, cursor);
        }
    } else if (event->key() == Qt::Key_Delete) {
        if (!ClearSelection()) {
            QString editText = EditText();
            const int cursor = cursorPosition();
            // Delete keeps the caret where it was, unlike Backspace.
            m_mask.DeleteChar(editText, cursor);
            Show(editText, cursor);
        }
    } else if (!event->text().isEmpty() && event->text()[0].isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Printable text typed without Control, Alt or Meta goes through the mask; shortcuts such
        // as Ctrl+A fall to QLineEdit below.
        TypeText(event->text());
    } else {
        // Returns before the accept below, leaving the event as QLineEdit left it.
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
    // The line editor commits input-method text even when it is read-only.
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    if (!IsMasked()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Only committed text is typed; preedit text is not shown, and the event is accepted either
    // way.
    if (!event->commitString().isEmpty())
        TypeText(event->commitString());
    event->accept();
}

void TMaskEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (!IsMasked()) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    // The standard menu edits past the mask; this one goes through it.
    QMenu menu(this);
    const bool editable = !isReadOnly();
    // Each action calls a method of this class that goes through the mask; in a read-only editor
    // Cut, Paste and Delete are off, while Copy and Select All still work.
    menu.addAction(tr("Cu&t"), this, &TMaskEdit::CutSelection)
        ->setEnabled(editable && hasSelectedText());
    menu.addAction(tr("&Copy"), this, &QLineEdit::copy)->setEnabled(hasSelectedText());
    menu.addAction(tr("&Paste"), this, &TMaskEdit::PasteClipboard)
        ->setEnabled(editable && !QApplication::clipboard()->text().isEmpty());
    menu.addAction(tr("Delete"), this, [this] { ClearSelection(); })
        ->setEnabled(editable && hasSelectedText());
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &QLineEdit::selectAll);
    menu.exec(event->globalPos());
}

// The line editor inserts the X11 selection on a middle click as raw text.
void TMaskEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (!IsMasked() || event->button() != Qt::MiddleButton) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    const QClipboard* clipboard = QApplication::clipboard();
    // On a read-only editor, or where the platform has no selection clipboard, nothing is
    // inserted, but the click is still consumed.
    if (!isReadOnly() && clipboard->supportsSelection()) {
        deselect();
        InsertText(clipboard->text(QClipboard::Selection));
    }
    event->accept();
}

// The line editor would insert dropped text as it stands.
void TMaskEdit::dropEvent(QDropEvent* event) {
    if (!IsMasked()) {
        QLineEdit::dropEvent(event);
        return;
    }
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    deselect();
    // The caret moves to the drop point so that InsertText lays the text in there.
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    InsertText(event->mimeData()->text());
    event->acceptProposedAction();
}

} // namespace Digest
