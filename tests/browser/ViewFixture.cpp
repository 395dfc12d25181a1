/*
 * Prepares each view test with a fresh sample database in a temporary directory, the scripted user
 * interface installed, and a caller's window holding a group box. Digests are built over that
 * database and driven with keys and event processing. TQuickFindDialogs stands in for the digest's
 * dialogs: it records each run and its field values, builds like-criteria, and confirms only the
 * fast find. Helpers read the buttons shown on the bar from left to right.
 */
#include "ViewFixture.h"

#include "browser/FrameDigest.h"
#include "core/SqlLiterals.h"
#include "data/Connection.h"
#include "sample/SampleDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace Digest::Testing {

using namespace Qt::StringLiterals;

// Ordered by ProductID, so record numbers follow the id order.
const QString ViewFixture::ProductsSql =
    u"select ProductID, Name, ProductNumber, Color, ListPrice from Production.Product "
    u"order by ProductID"_s;

// Copies the fields into the result and logs the kind and each value. The text comes from
// FindCriteria, and the result is confirmed only for ddFastFind.
TDialogResult TQuickFindDialogs::Run(TDigestDialogKind kind, TCommonDigest& digest,
                                     const TArrayFields& fields, const TOperationHooks&) {
    m_runs.append(kind);
    TDialogResult result;
    result.Fields = std::make_unique<TArrayFields>(fields);
    for (const auto& field : fields)
        m_values.append(field->Value());
    result.Text = FindCriteria(digest, fields);
    result.Confirmed = kind == ddFastFind;
    return result;
}

// Joins one "name like N'value%'" term per field with a value, using " and ". For example, Name
// "Bo" with an empty Color gives Name like N'Bo%'. If every field is empty the result is an empty
// string.
QString TQuickFindDialogs::FindCriteria(TCommonDigest&, const TArrayFields& fields) {
    QString text;
    for (const auto& field : fields) {
        if (field->Value().isEmpty())
            continue;
        if (!text.isEmpty())
            text += u" and "_s;
        text += field->Name() + u" like N'"_s + QuoteStr(field->Value()) + u"%'"_s;
    }
    return text;
}

// A fatal failure here skips the test body. The database file x.db sits in the temporary directory
// and is filled with Products rows through a connection of its own. The layout makes the group box
// fill the 700x480 window, and both are owned by m_window.
void ViewFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    m_installer = std::make_unique<TUserInterfaceInstaller>(m_ui);
    m_connectionString = u"Data Source=(embedded);AttachDbFilename="_s + m_dir.filePath(u"x.db"_s);
    TConnection connection;
    connection.SetConnectionString(m_connectionString);
    CreateSampleDatabase(connection.Session(), Products);

    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(u"Окно программы"_s);
    m_window->resize(700, 480);
    auto* layout = new QVBoxLayout(m_window.get());
    m_box = new QGroupBox(u"Товары"_s, m_window.get());
    layout->addWidget(m_box);
}

// The digest goes first, while the window that may host its frame still exists. The window then
// deletes the box and anything left in it. Last, any failures the scripted interface recorded are
// reported as one joined message.
void ViewFixture::TearDown() {
    m_digest.reset();
    m_window.reset();
    m_installer.reset();
    EXPECT_TRUE(m_ui.Failures().isEmpty()) << m_ui.Failures().join(u'\n').toStdString();
}

// The previous digest is destroyed before the new one is built, so two never coexist. Every digest
// gets m_dialogs.
TSimpleDigest& ViewFixture::MakeDigest(QWidget* parent, const QString& sql, const QString& table) {
    m_digest.reset();
    m_digest = std::make_unique<TSimpleDigest>(sql, table, m_connectionString, parent);
    m_digest->SetDialogs(&m_dialogs);
    return *m_digest;
}

// HostForm is either the digest's own window or the caller's. A failed wait returns from this
// helper only, and the test goes on. Focus goes to the grid so Press reaches it.
void ViewFixture::ShowDigest() {
    QWidget* host = m_digest->HostForm();
    host->show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    m_digest->Frame()->Grid()->setFocus();
    Settle();
}

// Runs the statement on a new connection each call.
void ViewFixture::Exec(const QString& sql) {
    TConnection connection;
    connection.SetConnectionString(m_connectionString);
    connection.Execute(sql);
}

namespace {

// Takes only direct children that are not explicitly hidden, sorted by their x position.
QList<QToolButton*> ShownButtons(const TSimpleDigest& digest) {
    QList<QToolButton*> shown;
    for (auto* button :
         digest.GetButtonsPanel()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (!button->isHidden())
            shown.append(button);
    std::sort(shown.begin(), shown.end(),
              [](const QToolButton* a, const QToolButton* b) { return a->x() < b->x(); });
    return shown;
}

} // namespace

QStringList ViewFixture::ShownHints() const {
    QStringList hints;
    for (const QToolButton* button : ShownButtons(*m_digest))
        hints.append(button->toolTip());
    return hints;
}

QList<int> ViewFixture::ShownLefts() const {
    QList<int> lefts;
    for (const QToolButton* button : ShownButtons(*m_digest))
        lefts.append(button->x());
    return lefts;
}

// Gives nullptr if the button's widget is not a QToolButton.
QToolButton* ViewFixture::StandardButton(int index) const {
    return qobject_cast<QToolButton*>(m_digest->GetButton(index)->Button());
}

// Sends the key to whatever widget holds the focus. With no focus widget it records a non-fatal
// failure and sends nothing.
void ViewFixture::Press(QKeyCombination key) {
    QWidget* target = QApplication::focusWidget();
    EXPECT_NE(target, nullptr);
    if (!target)
        return;
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
    Settle();
}

// One pass of processEvents delivers pending events. It does not wait for timers that have yet to
// fire.
void ViewFixture::Settle() {
    QApplication::processEvents();
}

// The result of save is not checked. The path is returned anyway, and callers load it to see
// whether a picture was written.
QString ViewFixture::SaveScreenshot(QWidget& widget, const QString& name) {
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    widget.grab().save(path);
    return path;
}

} // namespace Digest::Testing
