#pragma once

#include "core/ScriptedUserInterface.h"
#include "core/UserInterface.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>

class QCheckBox;
class QLabel;
class QObject;
class QWidget;

namespace Digest {
class TfmChange;
}

namespace Digest::Testing {

// Helpers for scripts that fill in a generated change form the way a user does.

/// A modal-dialog answer for the scripted user interface: the change form is shown, handed to
/// Script, hidden again, and the window that was active before gets the focus back; the modal
/// result is what the keys made of it (Cancel when none closed it).
std::function<TModalResult(QObject*)> FormAnswer(std::function<void(TfmChange& form)> script);

/// The editor, label and check box of the field captioned Caption in Form.
QWidget* FieldEditor(TfmChange& form, const QString& caption);
QLabel* FieldLabel(TfmChange& form, const QString& caption);
QCheckBox* FieldBox(TfmChange& form, const QString& caption);
/// The text an editor shows (a mask editor as displayed, a list its item).
QString ShownText(QWidget* editor);
/// Focuses Editor, empties it with the keyboard and types Text key by key.
void Retype(QWidget* editor, const QString& text);
/// Types Text into Widget key by key, in any alphabet.
void TypeText(QWidget* widget, const QString& text);
/// Presses Enter (Escape) in the focused control of Form.
void PressEnter(TfmChange& form);
void PressEscape(TfmChange& form);
void ClickBox(QCheckBox* box);
/// Saves a picture of the widget as Name beside the test program.
void Screenshot(QWidget& widget, const QString& name);

/// A modal-dialog answer: the next dialog is shown as Form and handed to Script; the modal
/// result is what its buttons made of it (Cancel when none closed it).
template <typename Form>
TScriptedUserInterface::TModalHandler Answer(std::function<void(Form&)> script) {
    return [script](QObject* dialog) {
        auto* form = qobject_cast<Form*>(dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return mrNone;
        form->setResult(0);
        form->show();
        script(*form);
        const int result = form->result();
        form->hide();
        return result == 0 ? mrCancel : static_cast<TModalResult>(result);
    };
}

} // namespace Digest::Testing
