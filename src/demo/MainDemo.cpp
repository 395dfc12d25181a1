#include "demo/MainDemo.h"

#include "browser/FrameDigest.h"
#include "browser/SimpleDigest.h"
#include "core/DigestError.h"
#include "core/SLFields.h"
#include "core/UserInterface.h"
#include "data/ConnectionString.h"
#include "data/DataError.h"
#include "data/Field.h"
#include "data/Query.h"
#include "demo/DemoFont.h"
#include "demo/SelectColor.h"
#include "dialogs/FieldProcedures.h"
#include "dictionary/SimpleDigestR.h"
#include "persistence/ServerDiscovery.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

const QString ProductsSql = u"select top 10 * from Production.Product"_s;
const QString ProductsTable = u"Production.Product"_s;
const QString DocumentsSql =
    u"select D.* from Production.Document D, Production.ProductDocument P where D.DocumentID = "
    u"P.DocumentID and P.ProductID = :ProductID"_s;
const QString DocumentsTable = u"Production.Document"_s;

// The form's design: its size, the heights of the bands from the bottom, and where pnlFirst
// lives when no digest has taken it.
constexpr int DesignWidth = 715;
constexpr int DesignHeight = 553;
constexpr int DocumentsHeight = 133;
constexpr int LogHeight = 111;
constexpr int MiddleHeight = 68;
constexpr int StatusPanel0Width = 300;
constexpr int StatusPanel1Width = 50;
const QRect FirstPanelGeometry(287, 8, 218, 23);
const QRect DemoButtonGeometry(546, 6, 137, 25);

const QStringList LogLines = {
    u"Пример доступа к БД AdwentureWorks, таблица Production.Product"_s,
    u"Показаны примеры изменения полей:"_s,
    u"  - назначение собственной функции ввода значений"_s,
    u"  - отображения значения поля"_s,
    u"  - проверки правильности ввода данных"_s,
    u"  - замена функции редактирования"_s,
    u"  - вызов собственной функции перед добавлением информации"_s,
    u"  - добавление кнопки на панель инструментов"_s,
};

// Columns start as wide as their titles; the names and titles of the sample are much longer.
void WidenTextColumn(TSimpleDigestR& digest, const QString& fieldName) {
    if (digest.SettingsLoaded())
        return;
    if (TFieldInfo* field = digest.SLFields().DisplayFields().FieldByName(fieldName))
        field->SetSize(std::max(field->Size(), digest.GetTitleWidth(QString(26, u'n'))));
}

// A plain message with the application's title and an OK button.
void ShowMessage(const QString& text) {
    CurrentUserInterface().MessageBox(text, dkCustom, {dbOK});
}

// Bold or regular, said explicitly so that children do not take the other from their parent.
QFont Weighted(QFont font, bool bold) {
    font.setBold(bold);
    return font;
}

// The data layer names a malformed connection string in English; the demo speaks Russian. The
// text is not repeated: it may hold a password.
void CheckConnectionString(const QString& text) {
    bool wellFormed = !text.trimmed().isEmpty();
    try {
        TConnectionString parsed(text);
    } catch (const EDataError&) {
        wellFormed = false;
    }
    if (!wellFormed)
        throw EDigestError(u"Строка подключения не задана или задана неверно: нужны пары "
                           u"ключ=значение через точку с запятой.\r\nВыберите сервер и нажмите "
                           u"\"Применить изменения\"."_s);
}

// A column name as a bracketed identifier, so that no name can change the statement.
QString QuoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(u"]"_s, u"]]"_s);
    return u"["_s + quoted + u"]"_s;
}

} // namespace

QString DefaultServerName() {
    const QString name = qEnvironmentVariable("DIGEST_DEMO_SERVER");
    return name.isEmpty() ? QString::fromUtf16(EmbeddedServerName) : name;
}

TfmMainDemo::TfmMainDemo(const QString& serverName, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(u"fmMainDemo"_s);
    setWindowTitle(u"Демонстрация возможностей универсального справочника(MS SQL 2005)"_s);
    setFont(DemoFont(8));
    resize(DesignWidth, DesignHeight);
    CreateControls();
    m_cmbServerList->setCurrentText(serverName);
    FormCreate();
}

TfmMainDemo::~TfmMainDemo() {
    FormDestroy();
}

void TfmMainDemo::FormCreate() {
    FreeDigests();
    // The servers this machine is set up to reach; the user may type any other name.
    const QString current = m_cmbServerList->currentText();
    QStringList servers;
    if (ListSqlServers(servers, DefaultServerName())) {
        m_cmbServerList->clear();
        m_cmbServerList->addItems(servers);
    }
    m_cmbServerList->setCurrentText(current);
    ShowServer();
}

void TfmMainDemo::FormDestroy() {
    FreeDigests();
}

void TfmMainDemo::CreateControls() {
    auto* client = new QWidget(this);
    auto* bands = new QVBoxLayout(client);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    setCentralWidget(client);

    // The digests' frames keep the form's regular font; only the captions are bold.
    m_grbProduction = new QGroupBox(u"Продукция"_s, client);
    m_grbProduction->setObjectName(u"grbProduction"_s);
    m_grbProduction->setFont(Weighted(font(), true));
    bands->addWidget(m_grbProduction, 1);

    m_grbDocuments = new QGroupBox(u"Документы"_s, client);
    m_grbDocuments->setObjectName(u"grbDocuments"_s);
    m_grbDocuments->setFont(Weighted(font(), true));
    m_grbDocuments->setFixedHeight(DocumentsHeight);
    bands->addWidget(m_grbDocuments);

    m_pnlLog = new QFrame(client);
    m_pnlLog->setObjectName(u"pnlLog"_s);
    m_pnlLog->setFixedHeight(LogHeight);
    auto* logLayout = new QVBoxLayout(m_pnlLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    m_memoLog = new QPlainTextEdit(m_pnlLog);
    m_memoLog->setObjectName(u"memoLog"_s);
    m_memoLog->setPlainText(LogLines.join(u'\n'));
    logLayout->addWidget(m_memoLog);
    bands->addWidget(m_pnlLog);

    m_pnlMiddle = new QFrame(client);
    m_pnlMiddle->setObjectName(u"pnlMiddle"_s);
    m_pnlMiddle->setFrameShape(QFrame::Panel);
    m_pnlMiddle->setFrameShadow(QFrame::Raised);
    m_pnlMiddle->setFixedHeight(MiddleHeight);
    CreateMiddlePanel(m_pnlMiddle);
    bands->addWidget(m_pnlMiddle);

    // The first panel shows control hints; the second the server.
    QStatusBar* stBar = statusBar();
    stBar->setObjectName(u"stBar"_s);
    m_stBarPanel0 = new QLabel(stBar);
    m_stBarPanel0->setMinimumWidth(StatusPanel0Width);
    m_stBarPanel1 = new QLabel(stBar);
    m_stBarPanel1->setObjectName(u"stBarServer"_s);
    m_stBarPanel1->setMinimumWidth(StatusPanel1Width);
    stBar->addWidget(m_stBarPanel0);
    // Permanent: the status bar's own hint messages would hide it.
    stBar->addPermanentWidget(m_stBarPanel1, 1);
}

void TfmMainDemo::CreateMiddlePanel(QWidget* parent) {
    m_cmbServerList = new QComboBox(parent);
    m_cmbServerList->setObjectName(u"cmbServerList"_s);
    m_cmbServerList->setEditable(true);
    m_cmbServerList->setGeometry(10, 6, 127, 22);
    m_cmbServerList->setStatusTip(u"Задайте или выберите один из доступных SQL серверов"_s);

    m_btnSetConnection = new QPushButton(u"Применить изменения"_s, parent);
    m_btnSetConnection->setObjectName(u"btnSetConnection"_s);
    m_btnSetConnection->setGeometry(143, 6, 138, 25);
    m_btnSetConnection->setFont(Weighted(font(), true));
    m_btnSetConnection->setToolTip(u"Задать имя MSSQL сервера (с базой AdwentureWorks)"_s);
    m_btnSetConnection->setStatusTip(m_btnSetConnection->toolTip());
    connect(m_btnSetConnection, &QPushButton::clicked, this, [this] { btnSetConnectionClick(); });

    m_pnlFirst = new QFrame(parent);
    m_pnlFirst->setObjectName(u"pnlFirst"_s);
    m_pnlFirst->setFrameShape(QFrame::Panel);
    m_pnlFirst->setFrameShadow(QFrame::Raised);
    m_pnlFirst->setGeometry(FirstPanelGeometry);
    // The panel's caption, centred under its controls.
    auto* caption = new QLabel(u"Моя панель"_s, m_pnlFirst);
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(0, 0, FirstPanelGeometry.width(), FirstPanelGeometry.height());
    m_edFirst = new QLineEdit(u"Текст"_s, m_pnlFirst);
    m_edFirst->setObjectName(u"edFirst"_s);
    m_edFirst->setGeometry(8, 5, 65, 19);
    m_edFirst->setFont(DemoFont(7));

    m_btnFirst = new QToolButton(parent);
    m_btnFirst->setObjectName(u"btnFirst"_s);
    m_btnFirst->setGeometry(511, 9, 23, 22);
    m_btnFirst->setAutoRaise(true);
    m_btnFirst->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    connect(m_btnFirst, &QToolButton::clicked, this, [this] { btnFirstClick(); });

    m_btnDemo = new QPushButton(u"Старт демонстрации"_s, parent);
    m_btnDemo->setObjectName(u"btnDemo"_s);
    m_btnDemo->setGeometry(DemoButtonGeometry);
    m_btnDemo->setFont(Weighted(font(), true));
    connect(m_btnDemo, &QPushButton::clicked, this, [this] { btnDemoClick(); });

    m_label1 = new QLabel(u"Строка подключения:"_s, parent);
    m_label1->setObjectName(u"Label1"_s);
    m_label1->move(10, 41);
    m_label1->adjustSize();

    m_edConnectionString = new QLineEdit(u"Не задана"_s, parent);
    m_edConnectionString->setObjectName(u"edConnectionString"_s);
    m_edConnectionString->setGeometry(130, 37, 423, 21);

    parent->installEventFilter(this);
}

bool TfmMainDemo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pnlMiddle && event->type() == QEvent::Resize)
        m_btnDemo->move(m_pnlMiddle->width() - (DesignWidth - DemoButtonGeometry.left()),
                        DemoButtonGeometry.top());
    return QMainWindow::eventFilter(watched, event);
}

bool TfmMainDemo::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        m_stBarPanel0->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TfmMainDemo::ShowServer() {
    m_stBarPanel1->setText(u"Сервер: "_s + m_cmbServerList->currentText());
}

void TfmMainDemo::btnSetConnectionClick() {
    ShowServer();
    m_edConnectionString->setText(u"Initial Catalog=AdventureWorks;Data Source="_s +
                                  m_cmbServerList->currentText() + u";"_s +
                                  u"Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist "
                                  u"Security Info=False;"_s);
    // The beginning says the most: the catalog and the server.
    m_edConnectionString->setCursorPosition(0);
}

void TfmMainDemo::btnFirstClick() {
    ShowMessage(u"Моя функция"_s);
}

void TfmMainDemo::StartDemonstration() {
    btnSetConnectionClick();
    btnDemoClick();
}

std::unique_ptr<TSimpleDigestR> TfmMainDemo::NewDigest(const QString& sql, const QString& tableName,
                                                       const QString& connectionString,
                                                       QWidget* parent, bool keepSettings) {
    auto digest = std::make_unique<TSimpleDigestR>(sql, tableName, connectionString, parent, 0,
                                                   QString(), keepSettings ? ssDatabase : ssNone);
    digest->Frame()->setFont(Weighted(font(), false));
    return digest;
}

void TfmMainDemo::btnDemoClick() {
    FreeDigests();
    const QString connectionString = m_edConnectionString->text();
    try {
        CheckConnectionString(connectionString);
        m_masterDigest =
            NewDigest(ProductsSql, ProductsTable, connectionString, m_grbProduction, true);
        CustomizeProductFields(m_masterDigest->SLFields());
        WidenTextColumn(*m_masterDigest, u"Name"_s);
        TDigestHooks& hooks = m_masterDigest->Hooks();
        hooks.InsertHooks.MaxRows = 12;
        hooks.InsertHooks.OnBefore = BeforeInsertProduct;
        hooks.UpdateHooks.MaxRows = 12;
        hooks.UpdateHooks.OnExecute = EditProduct;
        hooks.FindHooks.MaxRows = 12;
        m_masterDigest->AddButton(m_btnFirst, true);
        m_masterDigest->AddCustomPanel(m_pnlFirst, 0);
        m_masterDigest->ApplyFields();

        m_detailDigest =
            NewDigest(DocumentsSql, DocumentsTable, connectionString, m_grbDocuments, false);
        m_detailDigest->SetMasterSource(m_masterDigest->GetDataSource());
        WidenTextColumn(*m_detailDigest, u"Title"_s);
        m_detailDigest->ApplyFields();
        m_detailDigest->SetEditButtonsVisible(false);

        m_masterDigest->Reload(true);
        m_detailDigest->Reload(true);
    } catch (const std::exception& e) {
        // A press either builds both digests or none.
        FreeDigests();
        CurrentUserInterface().MessageBox(ErrorText(e), dkError, {dbOK});
    }
}

void TfmMainDemo::FreeDigests() {
    // A frame stays in its group box after its digest: the next press brings a new one.
    const QPointer<TFrameDigest> detailFrame = m_detailDigest ? m_detailDigest->Frame() : nullptr;
    const QPointer<TFrameDigest> masterFrame = m_masterDigest ? m_masterDigest->Frame() : nullptr;
    // The detail follows the master's data source, so it goes first; btnFirst goes back to
    // pnlMiddle with the product digest.
    m_detailDigest.reset();
    m_masterDigest.reset();
    ReturnFirstPanel();
    delete detailFrame.data();
    delete masterFrame.data();
}

void TfmMainDemo::ReturnFirstPanel() {
    if (!m_pnlFirst || m_pnlFirst->parentWidget() == m_pnlMiddle)
        return;
    m_pnlFirst->setParent(m_pnlMiddle);
    m_pnlFirst->setGeometry(FirstPanelGeometry);
    m_pnlFirst->show();
}

// Field procedures and hooks.

bool CheckProductUnique(const QString& value, TArrayFields*, TCommonDigest* digest,
                        QString& errorText) {
    try {
        const TFieldInfo* field = digest ? digest->ActiveField() : nullptr;
        if (!field)
            throw EDigestError(u"не задано проверяемое поле"_s);
        TQuery& query = digest->WorkQuery();
        query.Close();
        query.SetSQL(u"select count(*) from Production.Product where "_s +
                     QuoteIdentifier(field->GetShortName()) + u" = :Value"_s);
        query.ParamByName(u"Value"_s).SetValue(value);
        query.Open();
        const qint64 count = query.Field(0).AsInteger();
        query.Close();
        if (count == 0)
            return true;
        errorText = u"В таблице уже существует поле со значением "_s + value;
        return false;
    } catch (const std::exception& e) {
        errorText = u"Ошибка проверки поля ProductNumber. Причина: "_s + ErrorText(e);
        return false;
    }
}

bool SelectColorProc(QVariant& displayValue, QVariant& value, TCommonDigest*) {
    TfmSelectColor form(QApplication::activeWindow());
    if (CurrentUserInterface().ExecModal(&form) != mrOk)
        return false;
    displayValue = form.SelectedColorName();
    value = form.SelectedColorName();
    return true;
}

bool BeforeInsertProduct(TCommonDigest*, TArrayFields*) {
    return CurrentUserInterface().MessageBox(
               u"Моя функция перед добавлением записи.\r\nДобавить запись?"_s, dkConfirmation,
               {dbOK, dbCancel}) == mrOk;
}

void EditProduct(TCommonDigest* digest) {
    if (!digest)
        return;
    try {
        ShowMessage(u"Редактирование продукта: "_s + digest->FieldByName(u"Name"_s).AsString());
    } catch (const std::exception& e) {
        CurrentUserInterface().MessageBox(ErrorText(e), dkError, {dbOK});
    }
}

void CustomizeProductFields(TSLFields& fields) {
    TArrayFields& insert = fields.InsertFields();
    // Each list begins with an empty line: no value.
    const std::pair<QString, QString> lists[] = {
        {u"Class"_s, u"\r\nH\r\nM\r\nL"_s},
        {u"ProductLine"_s, u"\r\nR\r\nM\r\nT\r\nS"_s},
        {u"Style"_s, u"\r\nU\r\nM\r\nW"_s},
    };
    for (const auto& [name, values] : lists) {
        if (TFieldInfo* field = insert.FieldByName(name)) {
            field->SetFieldType(ftSLList);
            field->SetListValues(values);
            field->SetProcInput(ListValueInput);
        }
    }
    for (const QString& name : {u"ProductNumber"_s, u"Name"_s})
        if (TFieldInfo* field = insert.FieldByName(name))
            field->SetProcCheck(CheckProductUnique);
    if (TFieldInfo* name = insert.FieldByName(u"Name"_s)) {
        name->SetProcInput(TextInput);
        name->SetProcMode(modeUser);
    }
    if (TFieldInfo* color = insert.FieldByName(u"Color"_s)) {
        color->SetProcMode(modeUser);
        color->SetProcInput(SelectColorProc);
    }

    fields.UpdateFields().UpdateFrom(insert);
    for (const QString& name : {u"Color"_s, u"Style"_s})
        if (const TFieldInfo* field = fields.UpdateFields().FieldByName(name))
            fields.UpdateGroupFields().Add(*field);
}

} // namespace Digest
