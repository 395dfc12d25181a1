#pragma once

#include "FormScript.h"
#include "tests/browser/ViewFixture.h"

#include <QAbstractButton>
#include <functional>

namespace Digest::Testing {

/// A digest over the sample products with the dialogs it opens by default, shown offscreen: the
/// tests press its keys and fill in the real dialogs.
class DigestDialogsFixture : public ViewFixture {
protected:
    /// The digest over Sql with its standard dialogs, loaded and shown with the grid focused.
    TSimpleDigest& ShowStandardDigest(const QString& sql = ViewFixture::ProductsSql,
                                      const QString& table = QStringLiteral("Production.Product"));
    /// The next modal change form is handed to Script (see FormAnswer).
    void AnswerForm(std::function<void(TfmChange& form)> script);

    static QWidget* Editor(TfmChange& form, const QString& caption) {
        return FieldEditor(form, caption);
    }
    static QLabel* Label(TfmChange& form, const QString& caption) {
        return FieldLabel(form, caption);
    }
    static QCheckBox* Box(TfmChange& form, const QString& caption) {
        return FieldBox(form, caption);
    }
    static QString Shown(QWidget* editor) { return ShownText(editor); }

    /// One value of the sample database.
    QString Scalar(const QString& sql);
    /// Messages shown in message boxes and detailed messages, in order.
    QStringList Shown() const;
};

} // namespace Digest::Testing
