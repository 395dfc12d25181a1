// The demonstration's main form: its layout, the connection string, and the two linked digests
// that "Старт демонстрации" builds over the sample database.
#include "DemoFixture.h"
#include "browser/FrameDigest.h"
#include "browser/SimpleDigest.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <iostream>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

using MainDemo = DemoFixture;

// Template for the text that "Применить изменения" writes, with %1 taking the server name. The two
// literals join into "Integrated Security", and the test compares the edit's text to this whole
// string, so spacing and the trailing semicolon must match exactly.
const QString AppliedConnection =
    u"Initial Catalog=AdventureWorks;Data Source=%1;Provider=SQLOLEDB.1;Integrated "
    u"Security=SSPI;Persist Security Info=False;"_s;

// Only direct children are returned, so a frame nested inside another widget of the box is not
// counted. The tests rely on this to check for exactly one frame per box, or for none after a
// failed start.
QList<TFrameDigest*> FramesIn(const QWidget* box) {
    return box->findChildren<TFrameDigest*>(Qt::FindDirectChildrenOnly);
}

// Walks the whole query from First to Eof and collects the named field as integers. It returns an
// empty list when Eof already holds after First.
QList<qint64> Column(TQuery& query, const QString& name) {
    // First and Next move the cursor, so the current record is saved before the walk.
    const int recNo = query.RecNo();
    QList<qint64> values;
    for (query.First(); !query.Eof(); query.Next())
        values.append(query.FieldByName(name).AsInteger());
    // Putting the record back leaves the caller's current row where it was, so rows linked to it
    // are not moved by this read.
    query.SetRecNo(recNo);
    return values;
}

// Checks the form as designed before any demonstration runs: titles, vertical order, fixed
// heights, the log text, the default server, and that no digests exist yet.
TEST_F(MainDemo, TheFormIsLaidOutAsDesigned) {
    TfmMainDemo& form = Form();
    EXPECT_EQ(form.windowTitle(),
              u"Демонстрация возможностей универсального справочника(MS SQL 2005)"_s);
    auto* products = Control<QGroupBox>(u"grbProduction"_s);
    auto* documents = Control<QGroupBox>(u"grbDocuments"_s);
    auto* log = Control<QPlainTextEdit>(u"memoLog"_s);
    auto* middle = Control<QWidget>(u"pnlMiddle"_s);
    ASSERT_TRUE(products && documents && log && middle);
    EXPECT_EQ(products->title(), u"Продукция"_s);
    EXPECT_EQ(documents->title(), u"Документы"_s);
    EXPECT_TRUE(products->font().bold());
    // From top to bottom: products (taking what is left), documents, log, the middle panel.
    EXPECT_LT(products->y(), documents->y());
    // The log is measured through its parent widget, because the container's position and height
    // are what the layout fixes, not the text edit's.
    EXPECT_LT(documents->y(), log->parentWidget()->y());
    EXPECT_LT(log->parentWidget()->y(), middle->y());
    // Only the lower three sections have fixed heights; the products box takes whatever is left,
    // so its height is not checked.
    EXPECT_EQ(documents->height(), 133);
    EXPECT_EQ(log->parentWidget()->height(), 111);
    EXPECT_EQ(middle->height(), 68);
    EXPECT_EQ(log->toPlainText().split(u'\n'),
              QStringList({
                  u"Пример доступа к БД AdwentureWorks, таблица Production.Product"_s,
                  u"Показаны примеры изменения полей:"_s,
                  u"  - назначение собственной функции ввода значений"_s,
                  u"  - отображения значения поля"_s,
                  u"  - проверки правильности ввода данных"_s,
                  u"  - замена функции редактирования"_s,
                  u"  - вызов собственной функции перед добавлением информации"_s,
                  u"  - добавление кнопки на панель инструментов"_s,
              }));

    auto* servers = Control<QComboBox>(u"cmbServerList"_s);
    ASSERT_NE(servers, nullptr);
    EXPECT_EQ(servers->currentText(), u"(embedded)"_s);
    EXPECT_EQ(servers->findText(u"(embedded)"_s), 0);
    EXPECT_EQ(Control<QPushButton>(u"btnSetConnection"_s)->text(), u"Применить изменения"_s);
    EXPECT_EQ(Control<QPushButton>(u"btnDemo"_s)->text(), u"Старт демонстрации"_s);
    EXPECT_EQ(Control<QLabel>(u"Label1"_s)->text(), u"Строка подключения:"_s);
    EXPECT_EQ(Control<QLineEdit>(u"edConnectionString"_s)->text(), u"Не задана"_s);
    EXPECT_EQ(Control<QLineEdit>(u"edFirst"_s)->text(), u"Текст"_s);
    EXPECT_EQ(Control<QWidget>(u"pnlFirst"_s)->parentWidget(), middle);
    EXPECT_EQ(Control<QToolButton>(u"btnFirst"_s)->parentWidget(), middle);
    EXPECT_EQ(Control<QLabel>(u"stBarServer"_s)->text(), u"Сервер: (embedded)"_s);
    // "Старт демонстрации" keeps its distance from the right edge.
    auto* demo = Control<QPushButton>(u"btnDemo"_s);
    // The distance from the button's left edge to the panel's right edge must stay at 715 - 546 =
    // 169 pixels, whatever width the panel has.
    EXPECT_EQ(middle->width() - demo->x(), 715 - 546);
    // The digests are created only by a start, so both pointers are null on a fresh form.
    EXPECT_EQ(form.MasterDigest(), nullptr);
    EXPECT_EQ(form.DetailDigest(), nullptr);
}

// For each listed server, applying puts the name into AppliedConnection. For example,
// "SRV01\SQL2005" (one backslash after C++ escaping) gives "...;Data
// Source=SRV01\SQL2005;Provider=...", and the status label shows the same name.
TEST_F(MainDemo, ApplyingComposesTheConnectionStringForTheServerInTheList) {
    auto* servers = Control<QComboBox>(u"cmbServerList"_s);
    auto* apply = Control<QPushButton>(u"btnSetConnection"_s);
    auto* connection = Control<QLineEdit>(u"edConnectionString"_s);
    auto* server = Control<QLabel>(u"stBarServer"_s);
    for (const QString& name : {u"(embedded)"_s, u"SRV01\\SQL2005"_s}) {
        servers->setCurrentText(name);
        Click(apply);
        EXPECT_EQ(connection->text(), AppliedConnection.arg(name));
        EXPECT_EQ(server->text(), u"Сервер: "_s + name);
    }
}

// A control's hint goes to the first status panel; the server stays shown beside it.
TEST_F(MainDemo, HintsLeaveTheServerPanelShown) {
    // Hover hints come only from real mouse events, so the window is shown and exposed before the
    // mouse moves.
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form()));
    auto* server = Control<QLabel>(u"stBarServer"_s);
    auto* apply = Control<QPushButton>(u"btnSetConnection"_s);
    auto* servers = Control<QComboBox>(u"cmbServerList"_s);
    const QList<QLabel*> panels =
        Control<QStatusBar>(u"stBar"_s)->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // The status bar's order of label children is not assumed: whichever label is not the server
    // label is taken as the hint panel. value() returns null when there are too few labels, which
    // the next assert catches.
    QLabel* hints = panels.value(0) == server ? panels.value(1) : panels.value(0);
    ASSERT_NE(hints, nullptr);
    for (QWidget* control : {static_cast<QWidget*>(apply), static_cast<QWidget*>(servers)}) {
        QTest::mouseMove(control, control->rect().center());
        // Lets the hover event reach the status bar before the label is read.
        QApplication::processEvents();
        EXPECT_EQ(hints->text(), control->statusTip());
        EXPECT_TRUE(server->isVisible());
        EXPECT_EQ(server->text(), u"Сервер: (embedded)"_s);
    }
    // Hints go to the label, not to QStatusBar's temporary message, so that message stays empty.
    EXPECT_TRUE(Control<QStatusBar>(u"stBar"_s)->currentMessage().isEmpty());
}

TEST_F(MainDemo, StartShowsProductsAboveAndTheCurrentProductsDocumentsBelow) {
    Start();
    TSimpleDigest* master = Form().MasterDigest();
    TSimpleDigest* detail = Form().DetailDigest();
    ASSERT_TRUE(master && detail);
    EXPECT_EQ(FramesIn(Control<QGroupBox>(u"grbProduction"_s)), QList{master->Frame()});
    EXPECT_EQ(FramesIn(Control<QGroupBox>(u"grbDocuments"_s)), QList{detail->Frame()});
    // The product grid shows 10 rows.
    EXPECT_EQ(master->Frame()->Grid()->model()->rowCount(), 10);
    // A successful start records no message boxes or dialogs.
    EXPECT_TRUE(m_ui.Calls().isEmpty());

    // The sample gives documents to products 4, 11, …: the first product has none.
    TQuery& products = *master->Query();
    TQuery& docs = *detail->Query();
    EXPECT_EQ(products.FieldByName(u"ProductID"_s).AsInteger(), 1);
    EXPECT_TRUE(docs.IsEmpty());
    // Row r holds ProductID r + 1, so row 3 is product 4, which has documents, and row 0 is
    // product 1, which has none. Going 3, 0, 3 checks that the detail refreshes both when filling
    // up and when emptying.
    for (int row : {3, 0, 3}) {
        ClickRow(*master, row);
        const qint64 product = products.FieldByName(u"ProductID"_s).AsInteger();
        EXPECT_EQ(product, row + 1);
        // Column restores the detail's position, so reading it does not disturb the next step.
        EXPECT_EQ(Column(docs, u"DocumentID"_s), DocumentsOf(product)) << "product " << product;
        EXPECT_EQ(detail->Frame()->Grid()->model()->rowCount(), DocumentsOf(product).size());
    }
    // The loop ends on row 3, so the detail must hold documents here.
    ASSERT_FALSE(docs.IsEmpty());

    // The product digest's customisations and hooks.
    TDigestHooks& hooks = master->Hooks();
    // The product digest's insert, update and find dialogs allow 12 rows; the document digest's
    // insert allows 20.
    EXPECT_EQ(hooks.InsertHooks.MaxRows, 12);
    EXPECT_EQ(hooks.UpdateHooks.MaxRows, 12);
    EXPECT_EQ(hooks.FindHooks.MaxRows, 12);
    EXPECT_EQ(hooks.InsertHooks.OnBefore, &BeforeInsertProduct);
    EXPECT_EQ(hooks.UpdateHooks.OnExecute, &EditProduct);
    EXPECT_EQ(detail->Hooks().InsertHooks.MaxRows, 20);
    TSLFields& fields = master->SLFields();
    // The insert and update field sets must carry the same customisations; SCOPED_TRACE tags any
    // failure with the set's name.
    for (TArrayFields* set : {&fields.InsertFields(), &fields.UpdateFields()}) {
        SCOPED_TRACE(set->SetName().toStdString());
        for (const QString& name : {u"ProductNumber"_s, u"Name"_s})
            EXPECT_EQ(set->FieldByName(name)->ProcCheck(), &CheckProductUnique);
        const TFieldInfo* color = set->FieldByName(u"Color"_s);
        EXPECT_EQ(color->ProcInput(), &SelectColorProc);
        EXPECT_EQ(color->ProcMode(), modeUser);
    }
    const TArrayFields& group = fields.UpdateGroupFields();
    // Guards the Count() - 2 index below from going negative on a short set.
    ASSERT_GE(group.Count(), 2);
    EXPECT_EQ(group.Item(group.Count() - 2)->Name(), u"Color"_s);
    EXPECT_EQ(group.Item(group.Count() - 1)->Name(), u"Style"_s);
    EXPECT_EQ(group.FieldByName(u"Color"_s)->ProcInput(), &SelectColorProc);

    std::cout << "screenshot: " << SaveScreenshot(Form(), u"demo-main.png"_s).toStdString()
              << std::endl;
}

// A second start must replace the pair, not add a second one.
TEST_F(MainDemo, PressingStartTwiceLeavesOnePair) {
    Start();
    const TSimpleDigest* first = Form().MasterDigest();
    ASSERT_NE(first, nullptr);
    Start();
    TSimpleDigest* master = Form().MasterDigest();
    ASSERT_TRUE(master && Form().DetailDigest());
    EXPECT_EQ(FramesIn(Control<QGroupBox>(u"grbProduction"_s)), QList{master->Frame()});
    EXPECT_EQ(FramesIn(Control<QGroupBox>(u"grbDocuments"_s)),
              QList{Form().DetailDigest()->Frame()});
    // The caller's button and panel moved on to the new bar.
    EXPECT_EQ(Control<QWidget>(u"pnlFirst"_s)->parentWidget(), master->GetButtonsPanel());
    EXPECT_EQ(Control<QWidget>(u"btnFirst"_s)->parentWidget(), master->GetButtonsPanel());
    // After two starts only one front button is present, so btnFirst was not inserted twice.
    EXPECT_EQ(master->FrontButtonCount(), 1);
    EXPECT_EQ(master->Frame()->Grid()->model()->rowCount(), 10);
}

TEST_F(MainDemo, TheDocumentDigestOffersNoChangeButtons) {
    Start();
    TSimpleDigest* detail = Form().DetailDigest();
    ASSERT_NE(detail, nullptr);
    // The four change commands must be both hidden and disabled; a disabled QAction does not
    // trigger from a shortcut or a menu either.
    for (int index : {TSimpleDigest::sbInsert, TSimpleDigest::sbDelete, TSimpleDigest::sbUpdate,
                      TSimpleDigest::sbGroupUpdate}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(detail->GetButton(index)->Button()->isHidden());
        EXPECT_FALSE(detail->GetButton(index)->Action()->isEnabled());
    }
    // Find stays available on the document digest.
    EXPECT_FALSE(detail->GetButton(TSimpleDigest::sbFind)->Button()->isHidden());
    // The product digest keeps them.
    EXPECT_FALSE(Form().MasterDigest()->GetButton(TSimpleDigest::sbInsert)->Button()->isHidden());
}

TEST_F(MainDemo, MyButtonLeadsTheProductBarAndMyPanelFollowsTheButtons) {
    Start();
    TSimpleDigest* master = Form().MasterDigest();
    ASSERT_NE(master, nullptr);
    auto* button = Control<QToolButton>(u"btnFirst"_s);
    auto* panel = Control<QWidget>(u"pnlFirst"_s);
    // btnFirst must be the first entry in the product digest's button list.
    ASSERT_EQ(master->Buttons().front()->Button(), button);
    EXPECT_EQ(button->parentWidget(), master->GetButtonsPanel());
    EXPECT_TRUE(button->isVisible());
    // The leftmost x is taken over visible buttons only, and btnFirst must be at it.
    int leftmost = button->x();
    for (const auto& entry : master->Buttons())
        if (!entry->Button()->isHidden())
            leftmost = std::min(leftmost, entry->Button()->x());
    EXPECT_EQ(button->x(), leftmost);
    // The panel sits right of the buttons, clear of them.
    EXPECT_EQ(panel->parentWidget(), master->GetButtonsPanel());
    EXPECT_TRUE(panel->isVisible());
    for (const auto& entry : master->Buttons()) {
        if (!entry->Button()->isHidden()) {
            // geometry().right() is the last pixel column inside a button, so the panel's x must
            // be strictly greater for the two not to overlap.
            EXPECT_GT(panel->x(), entry->Button()->geometry().right());
        }
    }

    Click(button);
    // The click records exactly one message box, with the custom text.
    ASSERT_EQ(m_ui.Calls().size(), 1);
    EXPECT_EQ(m_ui.Calls()[0].Call, ucMessageBox);
    EXPECT_EQ(m_ui.Calls()[0].Text, u"Моя функция"_s);
}

// Every way the user reaches the edit command names the product; no update dialog opens.
TEST_F(MainDemo, TheEditCommandOnlyNamesTheProduct) {
    Start();
    TSimpleDigest* master = Form().MasterDigest();
    ASSERT_NE(master, nullptr);
    TFrameDigest& frame = *master->Frame();
    // Each entry names a route for the trace and runs that route against the current product
    // frame.
    const struct {
        const char* Way;
        std::function<void()> Run;
    } ways[] = {
        {"the button", [&] { Click(frame.Button(faUpdate)); }},
        {"Ctrl+U",
         [&] {
             // Ctrl+U is sent to the grid; processEvents lets anything the shortcut queues run
             // before the check.
             QTest::keyClick(frame.Grid(), Qt::Key_U, Qt::ControlModifier);
             QApplication::processEvents();
         }},
        {"the popup menu",
         [&] { ClickPopupItem(*master, frame.Actions().FindMenuItem(u"actUpdate1"_s)); }},
    };
    // Pre-increment gives rows 2, 3 and 4, one product per way, so the name in the message proves
    // each way followed the current row.
    int row = 1;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        ClickRow(*master, ++row);
        const QString name = master->Query()->FieldByName(u"Name"_s).AsString();
        ASSERT_FALSE(name.isEmpty());
        // Counting before the run checks that each way adds exactly one call.
        const qsizetype before = m_ui.Calls().size();
        way.Run();
        ASSERT_EQ(m_ui.Calls().size(), before + 1);
        EXPECT_EQ(m_ui.Calls().back().Call, ucMessageBox);
        EXPECT_EQ(m_ui.Calls().back().Text, u"Редактирование продукта: "_s + name);
    }
    // None of the ways opened a modal dialog.
    EXPECT_TRUE(m_ui.CallsOf(ucExecModal).isEmpty());
}

TEST_F(MainDemo, AFailedStartShowsTheErrorAndBuildsNothing) {
    const struct {
        const char* What;
        QString ConnectionString;
        QString Fragment;
    } cases[] = {
        {"no connection string yet", u"Не задана"_s,
         u"Строка подключения не задана или задана неверно"_s},
        {"a database without the sample tables",
         u"Data Source=(embedded);AttachDbFilename="_s + m_dir.filePath(u"empty.db"_s),
         u"Production.Product"_s},
    };
    auto* products = Control<QGroupBox>(u"grbProduction"_s);
    auto* documents = Control<QGroupBox>(u"grbDocuments"_s);
    auto* middle = Control<QWidget>(u"pnlMiddle"_s);
    auto* panel = Control<QWidget>(u"pnlFirst"_s);
    auto* button = Control<QWidget>(u"btnFirst"_s);
    // The original geometry is saved so the test can check that a failed start puts the panel and
    // button back exactly.
    const QRect panelPlace = panel->geometry();
    const QRect buttonPlace = button->geometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Start(); // a working pair first: the failed press frees it
        ASSERT_NE(Form().MasterDigest(), nullptr);
        // The text is set directly, bypassing "Применить изменения", so the start meets exactly
        // this string.
        Control<QLineEdit>(u"edConnectionString"_s)->setText(c.ConnectionString);
        const qsizetype before = m_ui.Calls().size();
        Click(Control<QPushButton>(u"btnDemo"_s));
        ASSERT_EQ(m_ui.Calls().size(), before + 1);
        const TUiCall& call = m_ui.Calls().back();
        EXPECT_EQ(call.Call, ucMessageBox);
        EXPECT_EQ(call.Kind, dkError);
        EXPECT_FALSE(call.Text.isEmpty());
        // With no connection string the error is a fixed message; with an empty database the
        // message must name the missing table.
        EXPECT_TRUE(call.Text.contains(c.Fragment)) << call.Text.toStdString();
        EXPECT_EQ(Form().MasterDigest(), nullptr);
        EXPECT_EQ(Form().DetailDigest(), nullptr);
        EXPECT_TRUE(FramesIn(products).isEmpty());
        EXPECT_TRUE(FramesIn(documents).isEmpty());
        // After the failed start, the button and panel are back in the middle panel, at their
        // first geometry and visible.
        EXPECT_EQ(panel->parentWidget(), middle);
        EXPECT_EQ(button->parentWidget(), middle);
        EXPECT_EQ(panel->geometry(), panelPlace);
        EXPECT_EQ(button->geometry(), buttonPlace);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(button->isVisible());
    }
}

// The connection that "Применить изменения" composes reaches the embedded server, which builds
// the sample catalog on first use in the data folder.
TEST_F(MainDemo, TheAppliedConnectionOpensTheSampleCatalog) {
    // A fresh temporary folder lets the test see the catalog being created.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray previous = qgetenv("DIGEST_DATA_DIR");
    // The variable is set only around the start and then restored to its earlier value, so other
    // tests see the folder they had before.
    qputenv("DIGEST_DATA_DIR", QFile::encodeName(data.path()));
    Form().StartDemonstration();
    qputenv("DIGEST_DATA_DIR", previous);

    TSimpleDigest* master = Form().MasterDigest();
    // On failure, the first recorded UI message is printed to show why the start failed.
    ASSERT_NE(master, nullptr) << (m_ui.Calls().isEmpty() ? std::string()
                                                          : m_ui.Calls()[0].Text.toStdString());
    EXPECT_EQ(master->Frame()->Grid()->model()->rowCount(), 10);
    // The sample catalog file was created in the data folder on this first use.
    EXPECT_TRUE(QDir(data.path()).exists(u"AdventureWorks.sqlite"_s));
    EXPECT_TRUE(m_ui.Calls().isEmpty());
}

} // namespace
