/*
 * Scripts the modal forms under test. FormAnswer turns a function on the form into an answer that
 * shows the form without a modal loop, runs the script on it and returns the form's result as a
 * modal result, then reactivates the window that was active before. The other helpers find a
 * field's label by its caption, and the field's editor and check box by the tag on that label.
 * They also read what an editor shows and send keys and clicks the way a user would.
 */
#include "FormScript.h"

#include "dialogs/ChangeForm.h"
#include "dialogs/DialogControls.h"
#include "dialogs/MaskEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace Digest::Testing {

using namespace Qt::StringLiterals;

std::function<TModalResult(QObject*)> FormAnswer(std::function<void(TfmChange& form)> script) {
    return [script](QObject* dialog) {
        auto* form = qobject_cast<TfmChange*>(dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return mrNone;
        // A modal run gives the focus back to the window it came from; so does this one.
        const QPointer<QWidget> previous = QApplication::activeWindow();
        // The result is reset, so a script that neither accepts nor rejects the form reads as
        // cancel.
        form->setResult(0);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        script(*form);
        const int result = form->result();
        form->hide();
        if (previous && previous != form) {
            previous->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(previous));
        }
        // Zero, the reset value, becomes mrCancel; any other result is passed through.
        return result == 0 ? mrCancel : static_cast<TModalResult>(result);
    };
}

QLabel* FieldLabel(TfmChange& form, const QString& caption) {
    for (QLabel* label : form.PanelMain()->findChildren<QLabel*>())
        if (label->text() == caption)
            return label;
    ADD_FAILURE() << "no field " << caption.toStdString();
    return nullptr;
}

// The editor's name is built from the label's tag, for example Editor7 for a label tagged 7; check
// boxes follow the same scheme.
QWidget* FieldEditor(TfmChange& form, const QString& caption) {
    const QLabel* label = FieldLabel(form, caption);
    return label ? form.PanelMain()->findChild<QWidget*>(u"Editor"_s +
                                                         QString::number(ControlTag(label)))
                 : nullptr;
}

QCheckBox* FieldBox(TfmChange& form, const QString& caption) {
    const QLabel* label = FieldLabel(form, caption);
    return label ? form.PanelMain()->findChild<QCheckBox*>(u"CheckBox"_s +
                                                           QString::number(ControlTag(label)))
                 : nullptr;
}

QString ShownText(QWidget* editor) {
    if (auto* mask = qobject_cast<TMaskEdit*>(editor))
        return mask->EditText();
    if (auto* list = qobject_cast<QComboBox*>(editor))
        return list->currentText();
    return {};
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // The key code is the code of the upper-case character, which matches Qt's letter keys,
        // while the event text keeps the original case.
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}

void Retype(QWidget* editor, const QString& text) {
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Select-all and Delete empty the editor; Home then puts the cursor at the start, so typing
    // begins at the first position.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Home);
    TypeText(editor, text);
}

void PressEnter(TfmChange& form) {
    // Keys go to the focused widget when there is one, as a real key press would.
    QWidget* target = form.focusWidget() ? form.focusWidget() : &form;
    QTest::keyClick(target, Qt::Key_Return);
}

void PressEscape(TfmChange& form) {
    QWidget* target = form.focusWidget() ? form.focusWidget() : &form;
    QTest::keyClick(target, Qt::Key_Escape);
}

void ClickBox(QCheckBox* box) {
    ASSERT_NE(box, nullptr);
    // Clicks the middle of the box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
}

void Screenshot(QWidget& widget, const QString& name) {
    // Pending events are processed first, so the grab shows the form as it was last changed.
    QApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(QCoreApplication::applicationDirPath() + u"/"_s + name));
}

} // namespace Digest::Testing
