/*
 * Builds a temporary embedded sample database once per suite and, for each test, wires a
 * connection, a query and a common digest over Production.Product while the scripted user
 * interface is installed. TearDown requires that the scripted interface recorded no failures and
 * that every queued answer was used. AnswerForm queues one answer that shows the next modal change
 * form, runs the script in it and turns its result into a modal result. The free helpers send text
 * key by key and build field descriptions for tests.
 */
#include "DialogFixture.h"

#include "dialogs/ChangeForm.h"
#include "sample/SampleDatabase.h"

#include <QApplication>
#include <QTest>

namespace Digest::Testing {

using namespace Qt::StringLiterals;

std::unique_ptr<QTemporaryDir> DialogFixture::s_dir;
QString DialogFixture::s_connectionString;

void DialogFixture::SetUpTestSuite() {
    // The database is built only while no directory from an earlier call exists; TearDownTestSuite
    // clears it, so the next suite builds it again.
    if (s_dir)
        return;
    s_dir = std::make_unique<QTemporaryDir>();
    s_connectionString = u"Data Source=(embedded);AttachDbFilename="_s +
                         s_dir->filePath(u"dialogs.db"_s) + u";Initial Catalog=dialogs"_s;
    TConnection connection;
    connection.SetConnectionString(s_connectionString);
    CreateSampleDatabase(connection.Session(), 5);
}

void DialogFixture::TearDownTestSuite() {
    s_dir.reset();
}

void DialogFixture::SetUp() {
    // Stops the test if suite setup made no usable directory.
    ASSERT_TRUE(s_dir && s_dir->isValid());
    m_installer = std::make_unique<TUserInterfaceInstaller>(m_ui);
    m_connection.SetConnectionString(s_connectionString);
    m_query.SetConnection(&m_connection);
    m_digest = std::make_unique<TCommonDigest>(&m_query, u"select * from Production.Product"_s,
                                               u"Production.Product"_s);
}

void DialogFixture::TearDown() {
    // The digest goes first, while the scripted interface is still installed.
    m_digest.reset();
    m_installer.reset();
    // All recorded failures are joined one per line into the failure message.
    EXPECT_TRUE(m_ui.Failures().isEmpty()) << m_ui.Failures().join(u'\n').toStdString();
    EXPECT_EQ(m_ui.PendingAnswers(), 0);
}

void DialogFixture::AnswerForm(std::function<void(TfmChange& form)> script) {
    m_ui.AnswerModal([script](QObject* dialog) {
        auto* form = qobject_cast<TfmChange*>(dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return mrNone;
        // A script that closes nothing leaves result 0, and line below maps it to mrCancel.
        form->setResult(0);
        form->show();
        form->activateWindow();
        // Keys the script sends only reach the form once it is the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        script(*form);
        const int result = form->result();
        form->hide();
        return result == 0 ? mrCancel : static_cast<TModalResult>(result);
    });
}

QStringList DialogFixture::Messages() const {
    QStringList texts;
    for (const TUiCall& call : m_ui.CallsOf(ucMessageBox))
        texts << call.Text;
    return texts;
}

void TypeKeys(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // The key code comes from the upper-cased character, and the event text carries the
        // character itself, so Cyrillic letters arrive as typed.
        const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}

TFieldInfo PlainField(const QString& name, ftSL type, qint32 size, bool necessary) {
    return TFieldInfo(name, name, type, true, size, necessary, modeNotCall, nullptr, nullptr, {},
                      {}, {}, 0, nullptr);
}

} // namespace Digest::Testing
