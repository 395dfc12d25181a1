/*
 * Checks the master-detail link: a detail TQuery takes its parameters from the fields of the
 * master's current row through a TDataSource, and reopens as the master moves. AfterOpen on the
 * detail counts refreshes, and AfterScroll and DetailRefreshFailed on the master show how a
 * failing refresh is reported. TOdbcFixture supplies the connection and the Product and Doc
 * tables. SetUp links master to source to detail before any of them is opened.
 */
#include "OdbcFixture.h"
#include "data/DataError.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QSignalSpy>

using namespace Digest;

namespace {

class MasterDetailTest : public TOdbcFixture {
protected:
    void SetUp() override {
        TOdbcFixture::SetUp();
        m_master.SetConnection(&m_connection);
        m_master.SetSQL(QStringLiteral("select ProductID, Name from Product order by ProductID"));
        m_source.SetDataSet(&m_master);
        m_detail.SetConnection(&m_connection);
        m_detail.SetSQL(
            QStringLiteral("select Title from Doc where ProductID = :ProductID order by DocID"));
        // :ProductID in the detail is filled from the master field of the same name.
        m_detail.SetMasterSource(&m_source);
    }

    // Reads column 0, Title, of every detail row.
    QStringList Titles() {
        QStringList titles;
        for (int row = 0; row < m_detail.RecordCount(); ++row)
            titles << m_detail.Buffer().AsString(row, 0);
        return titles;
    }

    TQuery m_master;
    TDataSource m_source;
    TQuery m_detail;
};

} // namespace

TEST_F(MasterDetailTest, DetailFollowsTheMastersCurrentRow) {
    m_master.Open();
    m_detail.Open();
    EXPECT_EQ(Titles(), Texts({"Bolt drawing", "Bolt spec"}));

    QSignalSpy reopened(&m_detail, &TQuery::AfterOpen);
    m_master.Next();
    EXPECT_EQ(Titles(), Texts({"M10 drawing"}));
    m_master.Next();
    EXPECT_TRUE(m_detail.IsEmpty());
    m_master.Locate(QStringLiteral("Name"), QStringLiteral("Гайка"));
    EXPECT_EQ(Titles(), Texts({"Гайка"}));
    // Three moves to new master rows give three reopens.
    EXPECT_EQ(reopened.count(), 3);

    // Moves that stay on the same row do not reopen.
    m_master.Next();
    m_master.Next();
    EXPECT_EQ(m_master.RecNo(), 5);
    m_master.Next();
    // Three more calls add only one reopen, so at least two of them left the master on the same
    // row.
    EXPECT_EQ(reopened.count(), 4);

    // The master reopening reopens the detail on the master's first row.
    m_master.Close();
    // Closing the master does not close the detail; the detail shows no rows until the master
    // opens again.
    EXPECT_TRUE(m_detail.Active());
    EXPECT_TRUE(m_detail.IsEmpty());
    m_master.Open();
    EXPECT_EQ(Titles(), Texts({"Bolt drawing", "Bolt spec"}));
}

TEST_F(MasterDetailTest, DisabledMasterControlsDeferTheRefreshToTheLastEnable) {
    m_master.Open();
    m_detail.Open();
    QSignalSpy reopened(&m_detail, &TQuery::AfterOpen);

    // Disabling nests, so two calls need two EnableControls.
    m_master.DisableControls();
    m_master.DisableControls();
    for (m_master.First(); !m_master.Eof(); m_master.Next()) {
    }
    m_master.SetRecNo(2);
    // While controls are disabled, walking every row and then going to row 2 reopens nothing.
    EXPECT_EQ(reopened.count(), 0);
    EXPECT_EQ(Titles(), Texts({"Bolt drawing", "Bolt spec"}));
    m_master.EnableControls();
    EXPECT_EQ(reopened.count(), 0);
    m_master.EnableControls();
    // Only the last EnableControls refreshes, once, for row 2, where the master now stands.
    EXPECT_EQ(reopened.count(), 1);
    EXPECT_EQ(Titles(), Texts({"M10 drawing"}));

    // Nothing moved while disabled: nothing to refresh.
    m_master.DisableControls();
    m_master.EnableControls();
    EXPECT_EQ(reopened.count(), 1);

    // A detail that is closed stays closed.
    m_detail.Close();
    m_master.Next();
    // Moving the master does not open a closed detail.
    EXPECT_FALSE(m_detail.Active());
}

TEST_F(MasterDetailTest, ExplicitValuesWinAndMissingOnesAreNamed) {
    m_master.Open();
    // An explicit value, named here in any case, takes precedence over the master's row 1, so
    // product 2's document shows.
    m_detail.ParamByName(QStringLiteral("productid")).SetValue(2);
    m_detail.Open();
    EXPECT_EQ(Titles(), Texts({"M10 drawing"}));
    m_detail.Close();
    // Clearing the value lets the master supply it again.
    m_detail.ParamByName(QStringLiteral("ProductID")).Clear();

    // Before the master opens the detail shows nothing rather than failing.
    m_master.Close();
    m_detail.Open();
    EXPECT_TRUE(m_detail.IsEmpty());
    m_detail.Close();

    m_master.Open();
    m_detail.SetSQL(QStringLiteral("select Title from Doc where ProductID = :Product"));
    try {
        // :Product matches no master field and has no value, so Open names it.
        m_detail.Open();
        ADD_FAILURE();
    } catch (const EDataError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No value given for parameter 'Product'."));
    }
}

TEST_F(MasterDetailTest, AReusedQueryTakesTheMastersValueForItsNextText) {
    m_master.Open();
    m_master.Next();
    // Probing the columns binds a dummy value; counting then follows the master.
    m_detail.ParamByName(QStringLiteral("ProductID")).SetValue(QStringLiteral("0"));
    m_detail.Open();
    EXPECT_TRUE(m_detail.IsEmpty());
    // New text makes the detail take the master's current ProductID again. The master is on its
    // second row, whose product has one Doc.
    m_detail.SetSQL(QStringLiteral("select count(*) from Doc where ProductID = :ProductID"));
    m_detail.Open();
    EXPECT_EQ(m_detail.Field(0).AsInteger(), 1);
}

TEST_F(MasterDetailTest, AFailingDetailRefreshReachesTheMastersCaller) {
    m_master.Open();
    m_detail.Open();
    QSignalSpy scrolls(&m_master, &TQuery::AfterScroll);
    Exec("drop table Doc");
    try {
        // The detail's reopen fails because its table is gone, and the error comes out of the
        // master's Next.
        m_master.Next();
        ADD_FAILURE();
    } catch (const EDataError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Doc"))) << e.what();
    }
    // The master moved and said so; the detail closed instead of showing the old row's data.
    EXPECT_EQ(m_master.RecNo(), 2);
    EXPECT_EQ(scrolls.count(), 1);
    EXPECT_FALSE(m_detail.Active());
    m_master.Next();
    // With the detail closed, further moves refresh nothing and so do not fail.
    EXPECT_EQ(m_master.RecNo(), 3);

    // At the last EnableControls the failure is reported, not thrown.
    Exec("create table Doc (DocID integer, ProductID integer, Title varchar(50))");
    m_detail.Open();
    Exec("drop table Doc");
    QSignalSpy failures(&m_master, &TQuery::DetailRefreshFailed);
    m_master.DisableControls();
    m_master.First();
    // A refresh failure at EnableControls goes to DetailRefreshFailed, whose first argument holds
    // the message.
    EXPECT_NO_THROW(m_master.EnableControls());
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures[0][0].toString().contains(QStringLiteral("Doc")));
    EXPECT_FALSE(m_detail.Active());
}

TEST_F(MasterDetailTest, LinksSurviveEitherSideGoingAway) {
    // A query cannot be its own master, nor the master of its own detail; both links throw.
    EXPECT_THROW(m_master.SetMasterSource(&m_source), EDataError);
    {
        TDataSource detailSource;
        detailSource.SetDataSet(&m_detail);
        EXPECT_THROW(m_master.SetMasterSource(&detailSource), EDataError);
    }
    m_master.Open();
    {
        TQuery second;
        second.SetConnection(&m_connection);
        second.SetSQL(m_detail.SQL());
        second.SetMasterSource(&m_source);
        second.Open();
        m_master.Next();
        // A second detail on the same source follows the master too. It is destroyed at the end of
        // the block, and the master keeps moving afterwards.
        EXPECT_EQ(second.RecordCount(), 1);
    }
    m_master.Next();
    {
        TDataSource source;
        source.SetDataSet(&m_master);
        m_detail.SetMasterSource(&source);
    }
    // Destroying the source the detail was linked to resets the detail's master link to null.
    EXPECT_EQ(m_detail.MasterSource(), nullptr);
    m_master.Next();
    auto master = std::make_unique<TQuery>();
    m_source.SetDataSet(master.get());
    master.reset();
    // Destroying the data set clears the source's pointer to it.
    EXPECT_EQ(m_source.DataSet(), nullptr);
}
