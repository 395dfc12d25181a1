// A digest over the sample products used as a person would: browse, sort by a header, mark
// with Insert, delete, count. And a frame left behind in a caller's group box.
#include "ViewFixture.h"
#include "browser/FrameDigest.h"
#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/ControlCreator.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <iostream>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

using ViewEndToEnd = ViewFixture;

// Collects the id of every product that some Production.ProductDocument row references. It opens
// its own connection and query, separate from the digest's, and walks them from First to Eof. The
// tests use the set to tell apart rows a delete can remove from rows the reference keeps.
QSet<qint64> ProductsWithDocuments(const QString& connectionString) {
    TConnection connection;
    connection.SetConnectionString(connectionString);
    TQuery query;
    query.SetConnection(&connection);
    query.SetSQL(u"select distinct ProductID from Production.ProductDocument"_s);
    query.Open();
    QSet<qint64> ids;
    for (query.First(); !query.Eof(); query.Next())
        ids.insert(query.Field(0).AsInteger());
    return ids;
}

// Walks a whole session through the shown window: sort through the header, mark three deletable
// rows with Insert, delete them after one confirmed question, then count. The first status cell
// reads as not counted until Ctrl+H asks for the count. 40 products less the 3 deleted gives the
// 37 checked at the end.
TEST_F(ViewEndToEnd, BrowseSortMarkDeleteAndCount) {
    const QSet<qint64> documented = ProductsWithDocuments(m_connectionString);
    TSimpleDigest& d = MakeDigest(nullptr);
    d.ApplyFields();
    d.Reload(true);
    ShowDigest();
    TFrameDigest& frame = *d.Frame();
    TDBGridExt& grid = *frame.Grid();
    TQuery& query = *d.Query();
    EXPECT_EQ(grid.model()->rowCount(), Products);
    EXPECT_EQ(frame.StatusText(0), u"Всего записей: Не подсчитано"_s);

    // The header of Name: the first click orders it descending.
    const int nameColumn = 1;
    // The click lands in the middle of the Name section, in header viewport coordinates.
    // sectionViewportPosition already allows for horizontal scrolling.
    QHeaderView* header = grid.horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(nameColumn) + header->sectionSize(nameColumn) / 2,
               header->height() / 2));
    Settle();
    EXPECT_TRUE(d.OrderByPart().contains(u"Name desc"_s)) << d.OrderByPart().toStdString();
    // The rows are read back through the digest's query, in the order it delivers them. They are
    // then compared with a copy sorted descending without regard to case, so equal lists mean the
    // rows arrive in that order.
    QStringList names;
    for (query.First(); !query.Eof(); query.Next())
        names.append(query.FieldByName(u"Name"_s).AsString());
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) > 0;
    });
    EXPECT_EQ(names, sorted);

    // Three rows without documents, each clicked and marked with Insert.
    QList<qint64> marked;
    // Stops once three rows are picked or the rows run out. Products with documents are skipped
    // because their delete would be refused. SetRecNo counts from 1, so model row r is record r+1,
    // which the ASSERT below checks after the click.
    for (int row = 0; row < Products && marked.size() < 3; ++row) {
        query.SetRecNo(row + 1);
        const qint64 id = query.FieldByName(u"ProductID"_s).AsInteger();
        if (documented.contains(id))
            continue;
        // This rectangle is taken before scrolling and is used only in the failure message. The
        // click itself recomputes the rectangle after scrollTo, so it lands where the row now is.
        const QRect cell = grid.visualRect(grid.model()->index(row, nameColumn));
        grid.scrollTo(grid.model()->index(row, nameColumn));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(grid.model()->index(row, nameColumn)).center());
        Settle();
        ASSERT_EQ(query.RecNo(), row + 1) << cell.y();
        // Insert goes to the focused grid and marks the current record. The count is then read
        // both from the digest and from the second status cell.
        Press(QKeyCombination(Qt::Key_Insert));
        marked.append(id);
    }
    ASSERT_EQ(marked.size(), 3);
    EXPECT_EQ(d.GetSelectedCount(), 3);
    EXPECT_EQ(frame.StatusText(1), u"Отмечено: 3"_s);

    // The scripted interface is told beforehand to answer OK to the next message box. Ctrl+D's
    // question is therefore accepted without a modal wait.
    m_ui.AnswerMessage(mrOk);
    Press(Qt::CTRL | Qt::Key_D);
    // Exactly one question must be asked, carrying the marked count. No detailed error may be
    // shown, since none of the three rows is referenced.
    const QList<TUiCall> questions = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].Text, u"Помечено 3 записей. \r\nУдалить отмеченные записи"_s);
    EXPECT_TRUE(m_ui.CallsOf(ucDetailedMessage).isEmpty());
    EXPECT_EQ(query.RecordCount(), Products - 3);
    for (query.First(); !query.Eof(); query.Next())
        EXPECT_FALSE(marked.contains(query.FieldByName(u"ProductID"_s).AsInteger()));
    // Still ordered by the header.
    EXPECT_TRUE(d.OrderByPart().contains(u"Name desc"_s));

    // After the delete the count is 37 and the marks are gone, so the second cell reads 0.
    Press(Qt::CTRL | Qt::Key_H);
    EXPECT_EQ(frame.StatusText(0), u"Всего записей: 37"_s);
    EXPECT_EQ(frame.StatusText(1), u"Отмечено: 0"_s);
}

// Positions on whichever documented product the set yields first and confirms its deletion. The
// server's reference rule refuses it. That refusal must surface as one detailed message starting
// with the delete-error prefix, and the record count must stay at Products.
TEST_F(ViewEndToEnd, ARowWithDocumentsIsKeptWithTheRulesMessage) {
    const QSet<qint64> documented = ProductsWithDocuments(m_connectionString);
    ASSERT_FALSE(documented.isEmpty());
    TSimpleDigest& d = MakeDigest(nullptr);
    d.Reload(true);
    ShowDigest();
    TQuery& query = *d.Query();
    ASSERT_TRUE(query.Locate(u"ProductID"_s, *documented.begin()));
    m_ui.AnswerMessage(mrOk);
    Press(Qt::CTRL | Qt::Key_D);
    const QList<TUiCall> errors = m_ui.CallsOf(ucDetailedMessage);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].Text.startsWith(u"Ошибка при удалении записи. "_s))
        << errors[0].Text.toStdString();
    EXPECT_EQ(query.RecordCount(), Products);
}

// Embeds the digest in the caller's group box, marks one record, then destroys the digest. The
// frame must survive as a child of the box while the quick-locate editor goes with the digest.
// Every button, the fast-find button, 21 shortcuts, a status-bar double-click, a resize, a grab
// and a repaint then run against the orphaned frame. None of them may reach the user interface.
TEST_F(ViewEndToEnd, AFrameLeftInAGroupBoxNeverCallsItsGoneDigest) {
    TSimpleDigest& d = MakeDigest(m_box);
    d.ApplyFields();
    d.Reload(true);
    d.SelectRecord();
    ShowDigest();
    // Each QPointer turns null when its object is destroyed. That is how the checks after
    // m_digest.reset() tell what the reset took with it.
    QPointer<TFrameDigest> frame = d.Frame();
    QPointer<QWidget> editor = d.FastLocateEditors()->Editors(1);
    m_digest.reset();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->parentWidget(), m_box);
    EXPECT_TRUE(editor.isNull());
    Settle();

    // SCOPED_TRACE adds the button's object name to any failure raised while it is clicked.
    for (QToolButton* button : frame->ButtonsPanel()->findChildren<QToolButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        button->click();
        Settle();
    }
    frame->FastFindButton()->click();
    // Nothing in the frame takes the focus now; the frame itself does, so its shortcuts work.
    int triggered = 0;
    for (int i = 0; i < FrameActionCount; ++i)
        QObject::connect(frame->Action(TFrameAction(i)), &QAction::triggered,
                         [&triggered] { ++triggered; });
    // The frame gets StrongFocus so it can hold the focus itself, and the keys are sent straight
    // to it.
    frame->setFocusPolicy(Qt::StrongFocus);
    frame->setFocus();
    Settle();
    for (QKeyCombination key : {Qt::CTRL | Qt::Key_Q,           Qt::CTRL | Qt::Key_I,
                                Qt::CTRL | Qt::Key_D,           Qt::CTRL | Qt::Key_U,
                                Qt::CTRL | Qt::ALT | Qt::Key_U, Qt::CTRL | Qt::Key_F,
                                Qt::CTRL | Qt::Key_S,           Qt::CTRL | Qt::ALT | Qt::Key_C,
                                Qt::CTRL | Qt::Key_A,           Qt::CTRL | Qt::Key_Z,
                                Qt::CTRL | Qt::Key_H,           Qt::CTRL | Qt::Key_L,
                                Qt::CTRL | Qt::Key_M,           Qt::CTRL | Qt::Key_T,
                                Qt::CTRL | Qt::Key_W,           Qt::CTRL | Qt::Key_G,
                                Qt::CTRL | Qt::Key_R,           Qt::CTRL | Qt::ALT | Qt::Key_Q,
                                Qt::CTRL | Qt::ALT | Qt::Key_I, QKeyCombination(Qt::Key_Insert),
                                QKeyCombination(Qt::Key_Escape)}) {
        QTest::keyClick(frame.data(), key.key(), key.keyboardModifiers());
        Settle();
    }
    // At least 15 of the 21 combinations must reach a frame action.
    EXPECT_GE(triggered, 15);
    QTest::mouseDClick(frame->StatusBar(), Qt::LeftButton);
    m_window->resize(720, 500);
    const QImage picture = frame->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    frame->repaint();
    EXPECT_TRUE(m_ui.Calls().isEmpty());
    // The status bar keeps what it last showed.
    EXPECT_EQ(frame->StatusText(1), u"Отмечено: 1"_s);
}

// Takes two pictures of the digest's own window: one fresh, and one after a quick locate with
// three rows marked. Each file is checked by loading it back as an image.
TEST_F(ViewEndToEnd, ScreenshotsOfTheOwnWindowWithTheQuickLocateBar) {
    TSimpleDigest& d = MakeDigest(nullptr);
    d.ApplyFields();
    d.Reload(true);
    ShowDigest();
    QWidget& form = *d.HostForm();
    form.resize(720, 460);
    Settle();
    EXPECT_TRUE(d.Frame()->FastLocateBar()->isVisible());
    const QString first = SaveScreenshot(form, u"view-own-window.png"_s);
    EXPECT_FALSE(QImage(first).isNull());

    // A name typed, positioned, and three rows marked.
    QWidget* editor = d.FastLocateEditors()->Editors(2);
    editor->setFocus();
    // Takes the first four characters of record 12's ProductNumber as the text to type. It then
    // returns to the first record, so the locate has to move the position.
    d.Query()->SetRecNo(12);
    const QString prefix = d.Query()->FieldByName(u"ProductNumber"_s).AsString().left(4);
    d.Query()->First();
    QTest::keyClicks(editor, prefix);
    // Waits up to 2000 ms for the quick-locate timer to stop, which is when the delayed locate has
    // run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.FastLocateTimer()->isActive(); }, 2000));
    // Marks the located record and the two after it.
    d.SelectRecord();
    d.Query()->Next();
    d.SelectRecord();
    d.Query()->Next();
    d.SelectRecord();
    Settle();
    const QString second = SaveScreenshot(form, u"view-own-window-located.png"_s);
    EXPECT_FALSE(QImage(second).isNull());
    std::cout << "screenshots: " << first.toStdString() << ", " << second.toStdString() << '\n';
}

} // namespace
