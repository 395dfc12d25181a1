// The frame's commands from the keyboard: each shortcut runs its operation, the status bar, the
// row-limit dialog, the diagnostics memo and the deletion of saved settings.
#include "FrameFixture.h"
#include "browser/DigestGridAdapter.h"
#include "browser/FrameTexts.h"
#include "data/Query.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

using FrameCommands = FrameFixture;

TEST_F(FrameCommands, EachShortcutRunsItsOperation) {
    int settingsRuns = 0;
    QString settingsCaption;
    m_frame->GridAdapter()->SetColumnSettings([&](TDBGridExt&, const QString& caption) {
        ++settingsRuns;
        settingsCaption = caption;
        return false;
    });
    TFrameTestDigest& d = TheDigest();
    const auto lastDialog = [this] {
        return m_dialogs.m_runs.isEmpty() ? -1 : int(m_dialogs.m_runs.last());
    };
    const auto lastMessage = [this] {
        const QList<TUiCall> boxes = m_ui.CallsOf(ucMessageBox);
        return boxes.isEmpty() ? QString() : boxes.last().Text;
    };
    struct Case {
        const char* what;
        QKeyCombination key;
        std::function<void()> before;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"Ctrl+Q chooses", Qt::CTRL | Qt::Key_Q, {}, [&] { EXPECT_EQ(d.m_chosen, 1); }},
        {"Ctrl+I inserts", Qt::CTRL | Qt::Key_I, {}, [&] { EXPECT_EQ(lastDialog(), ddInsert); }},
        {"Ctrl+D deletes", Qt::CTRL | Qt::Key_D, [&] { m_ui.AnswerMessage(mrCancel); },
         [&] { EXPECT_TRUE(lastMessage().startsWith(u"Удалить текущую запись"_s)); }},
        {"Ctrl+U updates", Qt::CTRL | Qt::Key_U, {}, [&] { EXPECT_EQ(lastDialog(), ddUpdate); }},
        {"Ctrl+Alt+U updates the marked",
         Qt::CTRL | Qt::ALT | Qt::Key_U,
         {},
         [&] { EXPECT_EQ(lastMessage(), u"Нет выделенных записей!"_s); }},
        {"Ctrl+F finds", Qt::CTRL | Qt::Key_F, {}, [&] { EXPECT_EQ(lastDialog(), ddFind); }},
        {"Ctrl+S sorts", Qt::CTRL | Qt::Key_S, {}, [&] { EXPECT_EQ(lastDialog(), ddSort); }},
        {"Ctrl+L goes to a record",
         Qt::CTRL | Qt::Key_L,
         {},
         [&] { EXPECT_EQ(lastDialog(), ddGoTo); }},
        {"Ctrl+A marks all",
         Qt::CTRL | Qt::Key_A,
         {},
         [&] { EXPECT_EQ(d.GetSelectedCount(), Products); }},
        {"Ctrl+Z unmarks all",
         Qt::CTRL | Qt::Key_Z,
         {},
         [&] { EXPECT_EQ(d.GetSelectedCount(), 0); }},
        {"Insert marks and moves on", QKeyCombination(Qt::Key_Insert), [&] { Query().First(); },
         [&] {
             EXPECT_EQ(MarkedRows(), QList<int>{0});
             EXPECT_EQ(Query().RecNo(), 2);
         }},
        {"Ctrl+R reloads without marks",
         Qt::CTRL | Qt::Key_R,
         {},
         [&] { EXPECT_EQ(d.GetSelectedCount(), 0); }},
        {"Ctrl+H counts", Qt::CTRL | Qt::Key_H, [&] { d.SelectRecord(); },
         [&] {
             EXPECT_EQ(m_frame->StatusText(0), u"Всего записей: 40"_s);
             EXPECT_EQ(m_frame->StatusText(1), u"Отмечено: 1"_s);
         }},
        {"Ctrl+Alt+C clears the conditions", Qt::CTRL | Qt::ALT | Qt::Key_C,
         [&] {
             d.SetFindCondition(u"ProductID <= 5"_s);
             d.SetOrderByPart(u"order by Name desc"_s);
             d.Reload(false);
         },
         [&] {
             EXPECT_TRUE(d.FindCondition().isEmpty());
             EXPECT_TRUE(d.OrderByPart().isEmpty());
             EXPECT_EQ(Query().RecordCount(), Products);
             EXPECT_EQ(d.m_fastLocateCleared, 1);
             EXPECT_EQ(d.GetSelectedCount(), 0);
         }},
        {"Ctrl+G sets the columns",
         Qt::CTRL | Qt::Key_G,
         {},
         [&] {
             EXPECT_EQ(settingsRuns, 1);
             EXPECT_EQ(settingsCaption, u"Список отображаемых полей"_s);
         }},
        {"Ctrl+T asks for the row limit", Qt::CTRL | Qt::Key_T, [&] { m_ui.AnswerInput(false); },
         [&] { EXPECT_EQ(m_ui.CallsOf(ucInputBox).size(), 1); }},
        {"Ctrl+M shows the statement",
         Qt::CTRL | Qt::Key_M,
         {},
         [&] { EXPECT_TRUE(m_frame->InfoMemo()->isVisible()); }},
        {"Ctrl+W toggles it off with the warnings",
         Qt::CTRL | Qt::Key_W,
         {},
         [&] {
             EXPECT_FALSE(m_frame->InfoMemo()->isVisible());
             EXPECT_EQ(m_frame->InfoText(), d.GetWarnings());
         }},
        {"Ctrl+Alt+I shows the extended information",
         Qt::CTRL | Qt::ALT | Qt::Key_I,
         {},
         [&] {
             EXPECT_TRUE(m_frame->InfoMemo()->isVisible());
             EXPECT_TRUE(m_frame->InfoText().startsWith(u"Закрытие - двойное нажатие мыши"_s));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid().setFocus();
        if (c.before)
            c.before();
        Press(c.key);
        c.check();
    }
    EXPECT_EQ(m_ui.PendingAnswers(), 0);
}

TEST_F(FrameCommands, StatusBarCountsWithGroupedDigitsAndShowsTheRowLimit) {
    EXPECT_EQ(m_frame->StatusText(0), u"Всего записей: Не подсчитано"_s);
    EXPECT_EQ(m_frame->StatusText(1), u"Отмечено: 0"_s);
    EXPECT_EQ(m_frame->StatusText(2), u"Отображаемых:"_s);
    QLabel* label = m_frame->TopCountLabel();
    EXPECT_EQ(label->parentWidget(), m_frame->StatusBar());
    EXPECT_GE(label->x(), 360);
    EXPECT_EQ(label->y(), 4);
    EXPECT_EQ(label->text(), u"Все"_s);

    // 40 × 40 rows, of which the row limit shows only ten: the count ignores the limit.
    MakeDigest(u"select top 10 a.ProductID, b.Name from Production.Product a, "
               u"Production.Product b"_s,
               {});
    Press(Qt::CTRL | Qt::Key_H);
    EXPECT_EQ(m_frame->StatusText(0), u"Всего записей: 1 600"_s);
    EXPECT_EQ(label->text(), u"10"_s);

    struct Case {
        qint64 value;
        const char* text;
    };
    const Case cases[] = {{0, "0"},
                          {7, "7"},
                          {999, "999"},
                          {1000, "1 000"},
                          {65536, "65 536"},
                          {100000, "100 000"},
                          {1234567, "1 234 567"},
                          {-1234, "-1 234"}};
    for (const Case& c : cases)
        EXPECT_EQ(GroupDigits(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST_F(FrameCommands, RowLimitDialogTakesIntegersOnly) {
    TFrameTestDigest& d = TheDigest();
    QLabel* label = m_frame->TopCountLabel();
    const QColor maroon(0x80, 0, 0);

    d.SelectRecord();
    m_ui.AnswerInput(true, u"50"_s);
    Press(Qt::CTRL | Qt::Key_T);
    const TUiCall asked = m_ui.CallsOf(ucInputBox).last();
    EXPECT_EQ(asked.Caption, u"Введите кол-во отображаемых записей"_s);
    EXPECT_EQ(asked.Text, u"Кол-во отображаемых записей. (-1 - все записи)"_s);
    EXPECT_EQ(asked.Details, u"-1"_s) << "the current limit is the default";
    EXPECT_EQ(d.GetTopCount(), 50);
    EXPECT_TRUE(d.LastSQL().contains(u"top 50"_s));
    EXPECT_EQ(d.GetSelectedCount(), 0) << "marks go with the reload";
    EXPECT_EQ(label->text(), u"50"_s);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), maroon);

    // The default given back unchanged, or the box cancelled: nothing is reloaded.
    d.SelectRecord();
    const QString before = d.LastSQL();
    m_ui.AnswerInput(true, u"50"_s);
    Press(Qt::CTRL | Qt::Key_T);
    m_ui.AnswerInput(false);
    Press(Qt::CTRL | Qt::Key_T);
    EXPECT_EQ(d.GetSelectedCount(), 1);
    EXPECT_EQ(d.LastSQL(), before);

    for (const QString& wrong : {u"abc"_s, u"5.5"_s, u""_s, u"99999999999"_s}) {
        m_ui.AnswerInput(true, wrong);
        Press(Qt::CTRL | Qt::Key_T);
        const TUiCall error = m_ui.CallsOf(ucMessageBox).last();
        EXPECT_EQ(error.Text, u"Кол-во отображаемых записей должно быть целым числом"_s)
            << wrong.toStdString();
        EXPECT_EQ(error.Kind, dkError);
        EXPECT_EQ(error.Buttons, (TDialogButtons{dbOK}));
        EXPECT_EQ(d.GetTopCount(), 50) << "the limit stays";
        EXPECT_EQ(d.GetSelectedCount(), 1);
    }

    m_ui.AnswerInput(true, u"-1"_s);
    Press(Qt::CTRL | Qt::Key_T);
    EXPECT_EQ(d.GetTopCount(), -1);
    EXPECT_EQ(Query().RecordCount(), Products);
    EXPECT_EQ(label->text(), u"Все"_s);
    EXPECT_FALSE(label->font().bold());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));

    // A double click on the status bar opens the same dialog.
    m_ui.AnswerInput(true, u"7"_s);
    QTest::mouseDClick(m_frame->StatusBar(), Qt::LeftButton, {}, QPoint(50, 9));
    Settle();
    EXPECT_EQ(d.GetTopCount(), 7);
    EXPECT_EQ(Query().RecordCount(), 7);
    EXPECT_EQ(m_ui.PendingAnswers(), 0);
}

TEST_F(FrameCommands, MemoShowsTheStatementWarningsAndExtendedInformation) {
    TFrameTestDigest& d = TheDigest();
    QPlainTextEdit* memo = m_frame->InfoMemo();
    EXPECT_TRUE(memo->isHidden());
    EXPECT_EQ(memo->toPlainText(), u"Отладочная информация\n\n"_s);

    Press(Qt::CTRL | Qt::Key_M);
    EXPECT_TRUE(memo->isVisible());
    EXPECT_EQ(m_frame->InfoText(), u"Текущий запрос:\r\n"_s + d.LastSQL());
    EXPECT_EQ(memo->toPlainText(), u"Текущий запрос:\n"_s + d.LastSQL());
    EXPECT_EQ(memo->geometry(), Grid().geometry()) << "the memo covers the grid";
    Press(Qt::CTRL | Qt::Key_M);
    EXPECT_TRUE(memo->isHidden());

    Press(Qt::CTRL | Qt::Key_W);
    EXPECT_TRUE(memo->isVisible());
    EXPECT_EQ(m_frame->InfoText(), d.GetWarnings());
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    Settle();
    EXPECT_TRUE(memo->isHidden()) << "a double click hides it";

    QWidget host;
    host.setWindowTitle(u"Товары"_s);
    host.resize(300, 200);
    d.m_hostForm = &host;
    Query().First();
    d.SelectRecord();
    Query().Next();
    d.SelectRecord();
    Press(Qt::CTRL | Qt::ALT | Qt::Key_I);
    EXPECT_TRUE(memo->isVisible());
    EXPECT_TRUE(memo->hasFocus());
    EXPECT_EQ(m_frame->InfoText(),
              u"Закрытие - двойное нажатие мыши\r\nПоследний запрос: "_s + d.LastSelect() +
                  u"\r\nЗапрос на изменение данных: \r\nИнформация о форме: \r\nСправочник на "
                  u"форме: Товары\r\nШирина = 300 Высота = 200\r\nОтмеченные поля: \r\n"
                  u"ProductID = 1\r\nProductID = 2\r\n\r\n"_s +
                  d.SLFields().GetInfoText());
    Press(Qt::CTRL | Qt::ALT | Qt::Key_I);
    EXPECT_TRUE(memo->isHidden()) << "the focus was in the memo, and the key still reaches it";

    d.m_hostForm = nullptr;
    Press(Qt::CTRL | Qt::ALT | Qt::Key_I);
    EXPECT_TRUE(m_frame->InfoText().contains(
        u"Информация о форме: Ошибка при автоматическом определении формы \r\n"_s));
}

TEST_F(FrameCommands, DeletingSavedSettingsAsksAndClosesTheHost) {
    TFrameTestDigest& d = TheDigest();
    QAction* action = m_frame->Action(faDeleteSL);
    Press(Qt::CTRL | Qt::ALT | Qt::Key_Q);
    EXPECT_TRUE(m_ui.Calls().isEmpty()) << "hidden until a digest with settings shows it";

    action->setVisible(true);
    Press(Qt::CTRL | Qt::ALT | Qt::Key_Q);
    EXPECT_TRUE(m_ui.Calls().isEmpty()) << "a digest without saved settings has nothing to delete";

    d.m_savedSettings = true;
    QWidget host;
    d.m_hostForm = &host;
    m_ui.AnswerMessage(mrCancel);
    Press(Qt::CTRL | Qt::ALT | Qt::Key_Q);
    const TUiCall question = m_ui.CallsOf(ucMessageBox).last();
    EXPECT_EQ(question.Text, u"Удалить настройки справочника и выйти?"_s);
    EXPECT_EQ(question.Kind, dkConfirmation);
    EXPECT_EQ(question.Buttons, (TDialogButtons{dbOK, dbCancel}));
    EXPECT_EQ(d.m_settingsDeleted, 0);
    EXPECT_EQ(d.m_closed, 0);

    m_ui.AnswerMessage(mrOk);
    Press(Qt::CTRL | Qt::ALT | Qt::Key_Q);
    EXPECT_EQ(d.m_settingsDeleted, 1);
    EXPECT_EQ(d.m_closed, 1);
}

TEST_F(FrameCommands, FrameWithoutDigestIgnoresItsCommands) {
    m_frame->SetDigest(nullptr);
    for (QKeyCombination key : {Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_H, Qt::CTRL | Qt::Key_M,
                                Qt::CTRL | Qt::Key_T, QKeyCombination(Qt::Key_Insert)})
        Press(key);
    ClickTitle(1);
    QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {},
                       Grid().visualRect(Grid().model()->index(0, 0)).center());
    Settle();
    EXPECT_TRUE(m_ui.Calls().isEmpty());
    EXPECT_EQ(TheDigest().GetSelectedCount(), 0);
    EXPECT_EQ(m_frame->StatusText(0), u"Всего записей: Не подсчитано"_s);
    m_frame->SetDigest(m_digest.get());
}

} // namespace
