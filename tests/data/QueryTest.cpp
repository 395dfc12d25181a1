/*
 * Tests TQuery against the fixture's database: SetUp attaches the fixture's connection, and each
 * test sets SQL, opens and checks fields, parameters, errors, navigation, bookmarks, Locate,
 * filters, signals and reading in the background. Open needs every named parameter bound, and
 * SetSQL leaves the query closed. Column walks one field from First to Eof, and ErrorOf turns a
 * thrown EDataError into its message so tests can compare texts.
 */
#include "data/Query.h"

#include "OdbcFixture.h"
#include "data/DataError.h"
#include "data/Field.h"
#include "data/ResultReader.h"
#include "support/TestBackend.h"

#include <QSignalSpy>
#include <functional>

using namespace Digest;

namespace {

class QueryTest : public TOdbcFixture {
protected:
    void SetUp() override {
        TOdbcFixture::SetUp();
        // The connection exists only once the base SetUp has run; a query without one cannot open,
        // as the orphan query below shows.
        m_query.SetConnection(&m_connection);
    }

    void OpenProducts() {
        m_query.SetSQL(QStringLiteral("select * from Product order by ProductID"));
        m_query.Open();
    }

    // The loop leaves the query on the last row with Eof set, so a field read after Column still
    // sees that row's values.
    QStringList Column(const char* field) {
        QStringList values;
        for (m_query.First(); !m_query.Eof(); m_query.Next())
            values << m_query.FieldByName(QString::fromUtf8(field)).AsString();
        return values;
    }

    // The text of an EDataError that Action throws.
    template <class F>
    QString ErrorOf(F action) {
        try {
            action();
        } catch (const EDataError& e) {
            return e.Message();
        }
        // A marker text makes a missing error fail the comparison instead of matching an empty
        // message.
        return QStringLiteral("<no error>");
    }

    TQuery m_query;
};

} // namespace

TEST_F(QueryTest, FieldsReportTypeSizeRequiredAndValues) {
    OpenProducts();
    ASSERT_TRUE(m_query.Active());
    ASSERT_EQ(m_query.FieldCount(), 5);
    EXPECT_EQ(m_query.RecordCount(), 5);

    struct Case {
        const char* name;
        TFieldType type;
        int size;
        bool required;
        const char* first; // the first row's text
    };
    // Size is the declared length of character columns and 0 for the others; datetimes print as
    // day.month.year followed by the time.
    const Case cases[] = {
        {"ProductID", ftInteger, 0, true, "1"},
        // The SQLite driver reports nvarchar as varchar.
        {"Name", Testing::OnOdbcBackend() ? ftWideString : ftString, 50, true, "Bolt M8"},
        {"Code", ftString, 10, false, "BK-1"},
        {"Price", ftFloat, 0, false, "1.5"},
        {"Sold", ftDateTime, 0, false, "01.02.2003 13:05:09"},
    };
    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        // Looking up the lower-cased name still finds the field while FieldName keeps the declared
        // case, so field lookup ignores case.
        const TField& field = m_query.FieldByName(QString::fromUtf8(c.name).toLower());
        EXPECT_EQ(field.Index(), i);
        EXPECT_EQ(field.FieldName(), QString::fromUtf8(c.name));
        EXPECT_EQ(FieldTypeName(field.DataType()), FieldTypeName(c.type)) << c.name;
        EXPECT_EQ(field.Size(), c.size) << c.name;
        EXPECT_EQ(field.Required(), c.required) << c.name;
        EXPECT_EQ(field.AsString(), QString::fromUtf8(c.first)) << c.name;
        EXPECT_EQ(m_query.FieldDefs()[size_t(i)].Name, QString::fromUtf8(c.name));
    }
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("ProductID")).AsInteger(), 1);
    EXPECT_DOUBLE_EQ(m_query.FieldByName(QStringLiteral("Price")).AsFloat(), 1.5);
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("Sold")).AsDateTime(),
              QDateTime(QDate(2003, 2, 1), QTime(13, 5, 9), Qt::UTC));
    EXPECT_EQ(m_query.FindField(QStringLiteral("Nope")), nullptr);
    // Valid indexes are 0 to 4, so 5 is the first one out of range.
    EXPECT_EQ(ErrorOf([&] { m_query.Field(5); }), QStringLiteral("Field index 5 out of range."));
    EXPECT_EQ(ErrorOf([&] { m_query.FieldByName(QStringLiteral("Nope")); }),
              QStringLiteral("Field 'Nope' not found."));

    // Midnight prints as the date alone; NULL is empty text, a null value and zero.
    m_query.Next();
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("Sold")).AsString(), QStringLiteral("01.02.2003"));
    // This is row 3, Nut, whose Code, Price and Sold are all NULL.
    m_query.Next();
    for (const char* name : {"Code", "Price", "Sold"}) {
        const TField& field = m_query.FieldByName(QString::fromUtf8(name));
        EXPECT_TRUE(field.IsNull()) << name;
        EXPECT_FALSE(field.Value().isValid()) << name;
        EXPECT_EQ(field.AsString(), QString()) << name;
        EXPECT_EQ(field.AsInteger(), 0) << name;
        EXPECT_FALSE(field.AsDateTime().isValid()) << name;
    }
    EXPECT_EQ(Column("Name"), Texts({"Bolt M8", "bolt m10", "Nut", "Гайка", "Washer"}));
}

TEST_F(QueryTest, ParametersAreBoundAtEveryOccurrence) {
    // :Id, :ID and :id are one parameter used three times, and ':kept' inside quotes is text, so
    // Count is 2.
    m_query.SetSQL(QStringLiteral(
        "select Name, ':kept' as Tag from Product where Code = :code or ProductID = :Id "
        "or (ProductID > :ID and ProductID < :id + 2) order by ProductID"));
    ASSERT_EQ(m_query.Params().Count(), 2);
    m_query.ParamByName(QStringLiteral("CODE")).SetValue(QStringLiteral("NT'4"));
    m_query.ParamByName(QStringLiteral("id")).SetValue(1);
    m_query.Open();
    // Code NT'4 matches row 4, ProductID = 1 matches row 1, and 1 < ProductID < 3 matches row 2,
    // giving rows 1, 2 and 4 in ID order.
    EXPECT_EQ(Column("Name"), Texts({"Bolt M8", "bolt m10", "Гайка"}));
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("Tag")).AsString(), QStringLiteral(":kept"));

    // A value that looks like SQL stays a value.
    m_query.Close();
    // Bound as a value, the quote and the comment are only compared as text, so no Code matches;
    // with id NULL every comparison with it is unknown, so no row qualifies.
    m_query.ParamByName(QStringLiteral("code")).SetValue(QStringLiteral("x' or 1=1 --"));
    m_query.ParamByName(QStringLiteral("id")).SetValue(QVariant());
    m_query.Open();
    EXPECT_TRUE(m_query.IsEmpty());

    // A new text needs its values anew.
    m_query.SetSQL(QStringLiteral("select Name from Product where Code = :Code"));
    EXPECT_FALSE(m_query.Active());
    // The new text's :Code starts unbound, though a parameter named code was bound before, so Open
    // throws.
    EXPECT_THROW(m_query.Open(), EDataError);
}

TEST_F(QueryTest, BadRequestsFailClearlyAndLeaveTheQueryUsable) {
    m_query.SetSQL(QStringLiteral("select * from Product where ProductID = :Id"));
    // Open checks the bindings before running anything, and a failed Open leaves the query closed.
    EXPECT_EQ(ErrorOf([&] { m_query.Open(); }),
              QStringLiteral("No value given for parameter 'Id'."));
    EXPECT_FALSE(m_query.Active());
    EXPECT_EQ(ErrorOf([&] { m_query.ParamByName(QStringLiteral("Other")); }),
              QStringLiteral("Parameter 'Other' not found."));

    m_query.SetSQL(QStringLiteral("select * from NoSuchTable"));
    // Only the table name is checked; the rest of the message depends on the database.
    EXPECT_TRUE(ErrorOf([&] { m_query.Open(); }).contains(QStringLiteral("NoSuchTable")));
    EXPECT_FALSE(m_query.Active());

    m_query.SetSQL(QStringLiteral("update Product set Price = Price where ProductID < 3"));
    // A statement with no rows cannot be opened, but ExecSQL runs it and returns the rows it
    // touched: IDs 1 and 2 are below 3.
    EXPECT_EQ(ErrorOf([&] { m_query.Open(); }),
              QStringLiteral("The query returned no result set."));
    EXPECT_EQ(m_query.ExecSQL(), 2);

    // On a closed query Next throws, while Eof, IsEmpty, RecNo 0 and an empty Bookmark report no
    // rows without throwing.
    EXPECT_EQ(ErrorOf([&] { m_query.Next(); }), QStringLiteral("The query is not open."));
    EXPECT_TRUE(m_query.Eof());
    EXPECT_TRUE(m_query.IsEmpty());
    EXPECT_EQ(m_query.RecNo(), 0);
    EXPECT_EQ(m_query.Bookmark(), QString());

    TQuery orphan;
    orphan.SetSQL(QStringLiteral("select 1"));
    EXPECT_EQ(ErrorOf([&] { orphan.Open(); }), QStringLiteral("The query has no connection."));

    // After all these failures the same query still opens normally.
    OpenProducts();
    EXPECT_EQ(m_query.RecordCount(), 5);
}

TEST_F(QueryTest, NavigationKeepsPositionAndEnds) {
    OpenProducts();
    // Right after Open the first row is current and Bof is already set; Prior there stays on row
    // 1.
    EXPECT_TRUE(m_query.Bof());
    EXPECT_FALSE(m_query.Eof());
    EXPECT_EQ(m_query.RecNo(), 1);
    m_query.Prior();
    EXPECT_TRUE(m_query.Bof());
    EXPECT_EQ(m_query.RecNo(), 1);

    struct Step {
        int moveBy;
        int moved;
        int recNo;
        bool bof;
        bool eof;
    };
    // Each step starts where the last one ended: +2 reaches 3; +10 stops at 5 after 2 moves and
    // sets Eof; +1 moves 0; -1 reaches 4 and clears Eof; -9 stops at 1 after 3 moves and sets Bof;
    // 0 moves nothing and keeps Bof.
    const Step steps[] = {
        {2, 2, 3, false, false},   {10, 2, 5, false, true},  {1, 0, 5, false, true},
        {-1, -1, 4, false, false}, {-9, -3, 1, true, false}, {0, 0, 1, true, false},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(m_query.MoveBy(s.moveBy), s.moved) << s.moveBy;
        EXPECT_EQ(m_query.RecNo(), s.recNo) << s.moveBy;
        EXPECT_EQ(m_query.Bof(), s.bof) << s.moveBy;
        EXPECT_EQ(m_query.Eof(), s.eof) << s.moveBy;
    }
    m_query.Last();
    EXPECT_TRUE(m_query.Eof());
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("ProductID")).AsInteger(), 5);
    m_query.SetRecNo(2);
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("ProductID")).AsInteger(), 2);
    // A row number outside 1 to 5 leaves the position where it was.
    m_query.SetRecNo(99);
    EXPECT_EQ(m_query.RecNo(), 2);

    int walked = 0;
    // Bof is set only when Prior is tried on row 1, so the loop counts rows 5 down to 1.
    for (m_query.Last(); !m_query.Bof(); m_query.Prior())
        ++walked;
    EXPECT_EQ(walked, 5);

    // An empty result still has its five columns; RecNo is 0, Bof and Eof both hold, fields read
    // as NULL and moves do nothing.
    m_query.SetSQL(QStringLiteral("select * from Product where 1 = 0"));
    m_query.Open();
    EXPECT_TRUE(m_query.IsEmpty());
    EXPECT_TRUE(m_query.Bof() && m_query.Eof());
    EXPECT_EQ(m_query.RecNo(), 0);
    EXPECT_EQ(m_query.FieldCount(), 5);
    EXPECT_TRUE(m_query.Field(0).IsNull());
    m_query.First();
    m_query.Next();
    EXPECT_EQ(m_query.MoveBy(3), 0);
    EXPECT_EQ(m_query.Bookmark(), QString());
}

TEST_F(QueryTest, KeyBookmarksFollowTheRowAcrossReloads) {
    // With key fields set, a bookmark follows the row's key values rather than its position.
    m_query.SetKeyFields({QStringLiteral("ProductID")});
    OpenProducts();
    m_query.SetRecNo(4);
    const QString bookmark = m_query.Bookmark();
    m_query.Next();
    const QString washer = m_query.Bookmark();

    // New rows before it move its position, not its identity.
    Exec("insert into Product values (0, 'Anchor', 'A', 1, NULL)");
    m_query.Close();
    OpenProducts();
    ASSERT_TRUE(m_query.BookmarkValid(bookmark));
    m_query.GotoBookmark(bookmark);
    // The new ID 0 sorts first, moving Гайка (ID 4) from row 4 to row 5, and the bookmark finds it
    // there.
    EXPECT_EQ(m_query.RecNo(), 5);
    EXPECT_EQ(m_query.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Гайка"));

    Exec("delete from Product where ProductID = 4");
    m_query.Close();
    OpenProducts();
    // Once its row is deleted the bookmark is invalid, and the failed GotoBookmark leaves the
    // query on row 1, where Open put it.
    EXPECT_FALSE(m_query.BookmarkValid(bookmark));
    EXPECT_EQ(ErrorOf([&] { m_query.GotoBookmark(bookmark); }),
              QStringLiteral("Record not found."));
    EXPECT_EQ(m_query.RecNo(), 1);
    EXPECT_TRUE(m_query.BookmarkValid(washer));
    EXPECT_FALSE(m_query.BookmarkValid(QString()));
    EXPECT_FALSE(m_query.BookmarkValid(QStringLiteral("garbage")));

    // Composite keys with separators and NULLs inside stay distinct.
    m_query.SetKeyFields({QStringLiteral("Code"), QStringLiteral("Price")});
    QStringList marks;
    for (m_query.First(); !m_query.Eof(); m_query.Next())
        marks << m_query.Bookmark();
    EXPECT_EQ(marks.size(), 5);
    // Row 3 has both keys NULL and rows 4 and 5 have a quote and a colon in Code, yet all five
    // bookmarks differ and each leads back to its own row.
    EXPECT_EQ(QSet<QString>(marks.begin(), marks.end()).size(), 5);
    for (int i = 0; i < marks.size(); ++i) {
        m_query.GotoBookmark(marks[i]);
        EXPECT_EQ(m_query.RecNo(), i + 1);
    }

    // An unknown key field makes Bookmark throw, while BookmarkValid returns false for an old
    // bookmark instead.
    m_query.SetKeyFields({QStringLiteral("Missing")});
    EXPECT_EQ(ErrorOf([&] { (void)m_query.Bookmark(); }),
              QStringLiteral("Field 'Missing' not found."));
    EXPECT_FALSE(m_query.BookmarkValid(marks[0]));
}

TEST_F(QueryTest, PositionBookmarksWithoutKeys) {
    OpenProducts();
    // Without key fields a bookmark holds a position: it returns to row 3 in the same result, but
    // is invalid once the result has only two rows.
    m_query.SetRecNo(3);
    const QString bookmark = m_query.Bookmark();
    m_query.First();
    m_query.GotoBookmark(bookmark);
    EXPECT_EQ(m_query.RecNo(), 3);
    m_query.Close();
    m_query.SetSQL(QStringLiteral("select * from Product where ProductID < 3"));
    m_query.Open();
    EXPECT_FALSE(m_query.BookmarkValid(bookmark));
}

TEST_F(QueryTest, LocateMatchesWithCaseAndPrefixOptions) {
    OpenProducts();
    struct Case {
        const char* names;
        QVariant values;
        TLocateOptions options;
        int recNo; // 0: not found
    };
    // Without options matching is exact and case-sensitive; loPartialKey matches a prefix, so
    // 'bolt' finds 'bolt m10' (row 2), but with case ignored 'BOLT' finds 'Bolt M8' (row 1) first.
    // Several fields are separated by ';', spaces allowed, and take a list of values. Values
    // convert to the column type: the text '3' finds ID 3, '2,25' finds Price 2.25, and an invalid
    // QVariant finds the NULL Code of row 3.
    const Case cases[] = {
        {"Name", QStringLiteral("bolt m10"), {}, 2},
        {"Name", QStringLiteral("BOLT M10"), {}, 0},
        {"Name", QStringLiteral("BOLT M10"), loCaseInsensitive, 2},
        {"Name", QStringLiteral("bolt"), {}, 0},
        {"Name", QStringLiteral("bolt"), loPartialKey, 2},
        {"Name", QStringLiteral("BOLT"), loPartialKey | loCaseInsensitive, 1},
        {"name", QStringLiteral("гАЙКА"), loCaseInsensitive, 4},
        {"Name;Code", QVariantList{QStringLiteral("bolt m8"), QStringLiteral("bk-1")},
         loCaseInsensitive, 1},
        {"Name; Code", QVariantList{QStringLiteral("Bolt M8"), QStringLiteral("BK-2")}, {}, 0},
        {"ProductID", 5, {}, 5},
        {"ProductID", QStringLiteral("3"), {}, 3},
        {"Price", QStringLiteral("2,25"), {}, 2},
        {"Code", QVariant(), {}, 3},
        {"Sold", QDateTime(QDate(2003, 2, 1), QTime(0, 0), Qt::UTC), {}, 2},
        {"Sold", QStringLiteral("01.02.2003 13:05:09"), {}, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from the last row, so a failed Locate shows up as RecNo staying at 5.
        m_query.Last();
        const bool found = m_query.Locate(QString::fromUtf8(c.names), c.values, c.options);
        EXPECT_EQ(found, c.recNo != 0) << c.names << " " << c.values.toString().toStdString();
        EXPECT_EQ(m_query.RecNo(), c.recNo != 0 ? c.recNo : 5) << c.names;
    }
    m_query.Last();
    // An unknown field and a count mismatch both throw, the second naming both counts, and neither
    // moves the query off row 5.
    EXPECT_EQ(ErrorOf([&] {
                  m_query.Locate(QStringLiteral("Name;Nope"), QVariantList{1, 2});
              }),
              QStringLiteral("Field 'Nope' not found."));
    EXPECT_TRUE(ErrorOf([&] {
                    m_query.Locate(QStringLiteral("Name;Code"), QStringLiteral("x"));
                }).contains(QStringLiteral("2 field(s) but 1 value(s)")));
    EXPECT_EQ(m_query.RecNo(), 5);
}

TEST_F(QueryTest, FilterFindsRowsWithoutHidingOthers) {
    OpenProducts();
    // The filter only drives FindFirst and FindNext and hides no rows, so RecordCount stays 5. '*'
    // ends a prefix pattern and matching is case-sensitive, so only 'bolt m10' matches until
    // foCaseInsensitive is set.
    m_query.SetFilter(QStringLiteral("[Name] = 'bolt*'"));
    EXPECT_TRUE(m_query.FindFirst());
    EXPECT_EQ(m_query.RecNo(), 2);
    EXPECT_FALSE(m_query.FindNext());
    EXPECT_EQ(m_query.RecNo(), 2);
    EXPECT_EQ(m_query.RecordCount(), 5);

    m_query.SetFilterOptions(foCaseInsensitive);
    EXPECT_TRUE(m_query.FindFirst());
    EXPECT_EQ(m_query.RecNo(), 1);
    EXPECT_TRUE(m_query.FindNext());
    EXPECT_EQ(m_query.RecNo(), 2);

    // Inside the filter a doubled quote stands for one, so with case ignored 'nt''4' matches NT'4,
    // and '4' written as text matches the integer ID.
    m_query.SetFilter(QStringLiteral("[Code] = 'nt''4' and [ProductID] = '4'"));
    EXPECT_TRUE(m_query.FindFirst());
    EXPECT_EQ(m_query.RecNo(), 4);

    // SetFilter rejects a malformed expression with a message giving a position and keeps the
    // previous filter.
    EXPECT_TRUE(ErrorOf([&] {
                    m_query.SetFilter(QStringLiteral("[Code] = 'NT'4'"));
                }).contains(QStringLiteral("position")));
    EXPECT_EQ(m_query.Filter(), QStringLiteral("[Code] = 'nt''4' and [ProductID] = '4'"));

    // An unknown field passes SetFilter and fails only at FindFirst, which leaves the position
    // where it was.
    m_query.SetFilter(QStringLiteral("[Colour] = 'red'"));
    EXPECT_EQ(ErrorOf([&] { m_query.FindFirst(); }),
              QStringLiteral("Filter expression: field 'Colour' not found."));
    EXPECT_EQ(m_query.RecNo(), 4);
}

TEST_F(QueryTest, DisabledControlsHoldViewSignalsButNotScrolls) {
    OpenProducts();
    // AfterScroll fires on every move even while controls are disabled; CurrentChanged and
    // DataChanged are held back.
    QSignalSpy scrolls(&m_query, &TQuery::AfterScroll);
    QSignalSpy moves(&m_query, &TQuery::CurrentChanged);
    QSignalSpy changes(&m_query, &TQuery::DataChanged);

    m_query.Next();
    EXPECT_EQ(scrolls.count(), 1);
    EXPECT_EQ(moves.count(), 1);

    // Disabling nests: after two calls, two EnableControls are needed before the view is told
    // anything.
    m_query.DisableControls();
    m_query.DisableControls();
    EXPECT_TRUE(m_query.ControlsDisabled());
    for (m_query.First(); !m_query.Eof(); m_query.Next()) {
    }
    m_query.Close();
    OpenProducts();
    // 1 from the earlier Next, 5 from walking the rows, and 1 more across the close and reopen.
    EXPECT_EQ(scrolls.count(), 1 + 5 + 1);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(changes.count(), 0);
    m_query.EnableControls();
    EXPECT_EQ(changes.count(), 0);
    m_query.EnableControls();
    EXPECT_FALSE(m_query.ControlsDisabled());
    // DataChanged fires once, when the second EnableControls ends the nesting; a further call
    // changes nothing.
    EXPECT_EQ(changes.count(), 1);
    m_query.EnableControls(); // one too many is harmless
    EXPECT_EQ(changes.count(), 1);

    QSignalSpy closes(&m_query, &TQuery::AfterClose);
    QSignalSpy opens(&m_query, &TQuery::AfterOpen);
    m_query.Close();
    OpenProducts();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(opens.count(), 1);
    // With controls enabled the close and the open each emit DataChanged, taking the count from 1
    // to 3.
    EXPECT_EQ(changes.count(), 3);
}

// ODBC drivers such as FreeTDS run one statement at a time per connection: a large result is read
// in the background, a second statement on the connection waits for the rest first, a new query
// cancels the read at once, and the connection serves the next statement after a close.
TEST_F(QueryTest, OdbcResultsAreReadInTheBackgroundOneStatementAtATime) {
    // Builds N = 1 to 3000: four copies of ten digits give 10000 combinations, a.d < 3 keeps 3000,
    // and the digits plus one number them.
    Exec("create table Big (N integer not null)");
    Exec("create table D (d integer not null)");
    Exec("insert into D values (0), (1), (2), (3), (4), (5), (6), (7), (8), (9)");
    Exec("insert into Big select a.d * 1000 + b.d * 100 + c.d * 10 + e.d + 1 "
         "from D a, D b, D c, D e where a.d < 3");
    // The worker reads a block each time a wait reports, so every step below meets a read in
    // progress whatever the machine's speed.
    struct THeld {
        THeld() { TResultReader::Hold(); }
        ~THeld() { TResultReader::Unhold(); }
    } held;
    // Each time the query waits for the reader, one more block is allowed, so every wait the test
    // causes can finish.
    QObject::connect(&m_query, &TQuery::ReadWaiting, &m_query,
                     [](int) { TResultReader::Allow(1); });
    const auto open = [&](const char* order) {
        m_query.Close();
        m_query.SetSQL(QStringLiteral("select N from Big order by N ") + QLatin1String(order));
        m_query.Open();
    };
    open("");
    // Only part of the result is in after Open: Reading is true and fewer than 3000 rows are
    // buffered.
    ASSERT_TRUE(m_query.Reading());
    EXPECT_LT(m_query.RowsRead(), 3000);
    TQuery other;
    other.SetConnection(&m_connection);
    other.SetSQL(QStringLiteral("select count(*) from Big"));
    // A second statement on the same connection makes the first read finish; afterwards all 3000
    // rows are there and the result is whole.
    other.Open();
    EXPECT_EQ(other.Field(0).AsInteger(), 3000);
    EXPECT_FALSE(m_query.Reading());
    EXPECT_EQ(m_query.RowsRead(), 3000);
    EXPECT_FALSE(m_query.Partial());

    // Whatever needs the whole result waits for it.
    struct TOperation {
        const char* Name;
        std::function<void()> Run;
        int N; // the row it leaves current
    };
    // Each operation needs every row, and N is the row it leaves current: Last ends on 3000, while
    // RecordCount stays on row 1.
    const std::vector<TOperation> operations = {
        {"RecordCount", [&] { EXPECT_EQ(m_query.RecordCount(), 3000); }, 1},
        {"Last", [&] { m_query.Last(); }, 3000},
        {"Locate", [&] { EXPECT_TRUE(m_query.Locate(QStringLiteral("N"), 2999)); }, 2999},
        {"Filter",
         [&] {
             m_query.SetFilter(QStringLiteral("[N] = '2998'"));
             EXPECT_TRUE(m_query.FindFirst());
         },
         2998},
    };
    for (const TOperation& operation : operations) {
        open("");
        ASSERT_TRUE(m_query.Reading()) << operation.Name;
        operation.Run();
        EXPECT_FALSE(m_query.Reading()) << operation.Name;
        EXPECT_EQ(m_query.Field(0).AsInteger(), operation.N) << operation.Name;
    }

    open("");
    ASSERT_TRUE(m_query.Reading());
    // Reopening during a read drops it; the descending result starts at 3000 and ends at 1, with
    // nothing left of the old one.
    open("desc");
    EXPECT_EQ(m_query.Field(0).AsInteger(), 3000);
    EXPECT_FALSE(m_query.Partial());
    EXPECT_EQ(m_query.RecordCount(), 3000);
    m_query.Last();
    EXPECT_EQ(m_query.Field(0).AsInteger(), 1);

    open("");
    ASSERT_TRUE(m_query.Reading());
    // Closing during a read frees the connection, so the other query can run again.
    m_query.Close();
    other.Close();
    other.Open();
    EXPECT_EQ(other.Field(0).AsInteger(), 3000);
}
