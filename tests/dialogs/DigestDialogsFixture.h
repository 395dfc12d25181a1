#pragma once

#include "tests/browser/ViewFixture.h"

#include <functional>

class QCheckBox;
class QLabel;
class QWidget;

namespace Digest {
class TfmChange;
}

namespace Digest::Testing {

/// A digest over the sample products with the dialogs it opens by default, shown offscreen: the
/// tests press its keys and fill in the real dialogs.
class DigestDialogsFixture : public ViewFixture {
protected:
    /// The digest over Sql with its standard dialogs, loaded and shown with the grid focused.
    TSimpleDigest& ShowStandardDigest(const QString& sql = ViewFixture::ProductsSql);

    /// The next modal change form is shown and handed to Script, which types and presses keys in
    /// it; its modal result is what the keys made of it (Cancel when none closed it).
    void AnswerForm(std::function<void(TfmChange& form)> script);

public:
    // Helpers for the scripts that fill in a form.

    /// The editor, label and check box of the field captioned Caption in Form.
    static QWidget* Editor(TfmChange& form, const QString& caption);
    static QLabel* Label(TfmChange& form, const QString& caption);
    static QCheckBox* Box(TfmChange& form, const QString& caption);
    /// The text an editor shows (a mask editor as displayed, a list its item).
    static QString Shown(QWidget* editor);
    /// Focuses Editor, empties it with the keyboard and types Text.
    static void Retype(QWidget* editor, const QString& text);
    /// Presses Enter (Escape) in the focused control of Form.
    static void PressEnter(TfmChange& form);
    static void PressEscape(TfmChange& form);
    static void ClickBox(QCheckBox* box);
    /// Saves a picture of the form under /tmp.
    static void Screenshot(QWidget& form, const QString& name);

protected:
    /// One value of the sample database.
    QString Scalar(const QString& sql);
    /// Messages shown in message boxes and detailed messages, in order.
    QStringList Shown() const;
    int Modals() const;
};

} // namespace Digest::Testing
