#include "DigestDialogsFixture.h"

#include "DialogFixture.h"
#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/ChangeForm.h"
#include "dialogs/DialogControls.h"
#include "dialogs/MaskEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace Digest::Testing {

using namespace Qt::StringLiterals;

TSimpleDigest& DigestDialogsFixture::ShowStandardDigest(const QString& sql) {
    TSimpleDigest& d = MakeDigest(nullptr, sql);
    d.SetDialogs(d.StandardDialogs());
    d.ApplyFields();
    d.Reload(true);
    ShowDigest();
    return d;
}

void DigestDialogsFixture::AnswerForm(std::function<void(TfmChange& form)> script) {
    m_ui.AnswerModal([script](QObject* dialog) {
        auto* form = qobject_cast<TfmChange*>(dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return mrNone;
        // A modal run gives the focus back to the window it came from; so does this one.
        const QPointer<QWidget> previous = QApplication::activeWindow();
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
        return result == 0 ? mrCancel : static_cast<TModalResult>(result);
    });
}

QLabel* DigestDialogsFixture::Label(TfmChange& form, const QString& caption) {
    for (QLabel* label : form.PanelMain()->findChildren<QLabel*>())
        if (label->text() == caption)
            return label;
    ADD_FAILURE() << "no field " << caption.toStdString();
    return nullptr;
}

QWidget* DigestDialogsFixture::Editor(TfmChange& form, const QString& caption) {
    const QLabel* label = Label(form, caption);
    return label ? form.PanelMain()->findChild<QWidget*>(u"Editor"_s +
                                                         QString::number(ControlTag(label)))
                 : nullptr;
}

QCheckBox* DigestDialogsFixture::Box(TfmChange& form, const QString& caption) {
    const QLabel* label = Label(form, caption);
    return label ? form.PanelMain()->findChild<QCheckBox*>(u"CheckBox"_s +
                                                           QString::number(ControlTag(label)))
                 : nullptr;
}

QString DigestDialogsFixture::Shown(QWidget* editor) {
    if (auto* mask = qobject_cast<TMaskEdit*>(editor))
        return mask->EditText();
    if (auto* list = qobject_cast<QComboBox*>(editor))
        return list->currentText();
    return {};
}

void DigestDialogsFixture::Retype(QWidget* editor, const QString& text) {
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Home);
    TypeKeys(editor, text);
}

void DigestDialogsFixture::PressEnter(TfmChange& form) {
    QWidget* target = form.focusWidget() ? form.focusWidget() : &form;
    QTest::keyClick(target, Qt::Key_Return);
}

void DigestDialogsFixture::PressEscape(TfmChange& form) {
    QWidget* target = form.focusWidget() ? form.focusWidget() : &form;
    QTest::keyClick(target, Qt::Key_Escape);
}

void DigestDialogsFixture::ClickBox(QCheckBox* box) {
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
}

void DigestDialogsFixture::Screenshot(QWidget& form, const QString& name) {
    QApplication::processEvents();
    EXPECT_TRUE(form.grab().save(u"/tmp/"_s + name));
}

QString DigestDialogsFixture::Scalar(const QString& sql) {
    TConnection connection;
    connection.SetConnectionString(m_connectionString);
    TQuery query;
    query.SetConnection(&connection);
    query.SetSQL(sql);
    query.Open();
    return query.IsEmpty() ? QString() : query.Field(0).AsString();
}

QStringList DigestDialogsFixture::Shown() const {
    QStringList texts;
    for (const TUiCall& call : m_ui.Calls())
        if (call.Call == ucMessageBox || call.Call == ucDetailedMessage)
            texts << call.Text;
    return texts;
}

int DigestDialogsFixture::Modals() const {
    return static_cast<int>(m_ui.CallsOf(ucExecModal).size());
}

} // namespace Digest::Testing
