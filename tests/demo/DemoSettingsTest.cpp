// The demonstration's server list from this machine's set-up, and the product digest that keeps
// its settings in the database between starts.
#include "DemoFixture.h"
#include "browser/FrameDigest.h"
#include "browser/GridColumns.h"
#include "browser/SimpleDigest.h"
#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>

namespace Digest::Testing {
namespace {

using namespace Qt::StringLiterals;
using DemoSettings = DemoFixture;

// Sets an environment variable for a scope.
class TEnv {
public:
    TEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~TEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST_F(DemoSettings, TheServerListHoldsTheServersThisMachineIsSetUpFor) {
    QFile conf(m_dir.filePath(u"freetds.conf"_s));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[global]\n[Office]\n\thost = office.local\n");
    conf.close();
    const TEnv home("HOME", m_dir.path().toLocal8Bit());
    const TEnv freeTds("FREETDSCONF", conf.fileName().toLocal8Bit());
    const TEnv odbcIni("ODBCINI", m_dir.filePath(u"none.ini"_s).toLocal8Bit());
    const TEnv odbcSys("ODBCSYSINI", m_dir.path().toLocal8Bit());
    const TEnv server("DIGEST_DEMO_SERVER", "Main");

    TfmMainDemo form;
    const auto* list = form.findChild<QComboBox*>(u"cmbServerList"_s);
    ASSERT_NE(list, nullptr);
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    EXPECT_EQ(items, (QStringList{u"(embedded)"_s, u"Main"_s, u"Office"_s}));
    EXPECT_EQ(list->currentText(), u"Main"_s);
}

TEST_F(DemoSettings, TheProductDigestKeepsItsSettingsBetweenStarts) {
    Start();
    ASSERT_NE(Form().MasterDigest(), nullptr);
    EXPECT_EQ(Form().MasterDigest()->GetTopCount(), 10);
    Form().MasterDigest()->SetTopCount(5);
    Start();
    ASSERT_NE(Form().MasterDigest(), nullptr);
    EXPECT_EQ(Form().MasterDigest()->GetTopCount(), 5);
    EXPECT_EQ(Form().MasterDigest()->Query()->RecordCount(), 5);

    TConnection connection;
    connection.SetConnectionString(m_connectionString);
    TQuery query;
    query.SetConnection(&connection);
    query.SetSQL(u"select CDOper, Name, CDDataType from DataStorage"_s);
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1) << "only the product digest keeps settings";
    EXPECT_EQ(query.Field(0).AsInteger(), 0);
    EXPECT_EQ(query.Field(1).AsString(), u"SLProduct"_s);
    EXPECT_EQ(query.Field(2).AsInteger(), 6);
}

// In the demo the digest lives in the main form: deleting its settings resets it, and the
// program stays.
TEST_F(DemoSettings, DeletingTheProductSettingsResetsTheDigestAndTheDemoStays) {
    Start();
    const QString caption =
        Form().MasterDigest()->SLFields().DisplayFields().Item(0)->DisplayName();
    Form().MasterDigest()->SetTopCount(5);
    Form().MasterDigest()->SLFields().DisplayFields().Item(0)->SetVisible(false);
    Form().MasterDigest()->ApplyFields();
    Start();
    TSimpleDigestR* d = Form().MasterDigest();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->GetTopCount(), 5);
    ASSERT_TRUE(d->Frame()->Grid()->horizontalHeader()->isSectionHidden(0));
    QAction* item = d->Frame()->Actions().FindMenuItem(u"N8"_s);
    ASSERT_NE(item, nullptr);

    m_ui.AnswerMessage(mrOk);
    ClickPopupItem(*d, item);
    const QList<TUiCall> questions = m_ui.CallsOf(ucMessageBox);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].Text, u"Удалить настройки справочника и вернуть исходный вид?"_s);
    EXPECT_TRUE(Form().isVisible());
    ASSERT_EQ(Form().MasterDigest(), d);
    EXPECT_EQ(d->GetTopCount(), 10);
    EXPECT_EQ(d->Query()->RecordCount(), 10);
    EXPECT_FALSE(d->Frame()->Grid()->horizontalHeader()->isSectionHidden(0));
    // The dictionary's names again, as at the first start.
    EXPECT_EQ(d->SLFields().DisplayFields().Item(0)->DisplayName(), caption);

    TConnection connection;
    connection.SetConnectionString(m_connectionString);
    TQuery query;
    query.SetConnection(&connection);
    query.SetSQL(u"select count(*) from DataStorage"_s);
    query.Open();
    EXPECT_EQ(query.Field(0).AsInteger(), 0);
}

} // namespace
} // namespace Digest::Testing
