// The key generator: its batch, its procedure under concurrent callers, and how digests attach
// it and the date procedures to their fields.
#include "core/KeyGenerator.h"

#include "DigestFixture.h"
#include "core/DefaultProcedures.h"
#include "data/Field.h"
#include "support/QtPrinters.h"

#include <set>
#include <thread>

using namespace Digest;
using namespace Digest::Testing;
using namespace Qt::StringLiterals;

namespace {

using KeyGenerator = DigestFixture;

// A table whose integer key has no identity, as the link tables of the sample have.
const QString SheetTable = u"create table Production.Sheet (SheetID int not null primary key, "
                           u"Title nvarchar(50) not null, Issued datetime null, Due date null, "
                           u"Starts time null)"_s;

// The counter name goes into a single-quoted literal placed right after the procedure name, with
// its quotes doubled ("O'Brien" becomes 'O''Brien'). The batch then selects the procedure's return
// value.
TEST_F(KeyGenerator, BatchNamesTheCounterInsideItsLiteral) {
    EXPECT_EQ(KeyGeneratorBatch(u"ProductID"_s, u"Gen_CDVOC"_s),
              u"declare @Value int exec @Value = Gen_CDVOC'ProductID' select @Value"_s);
    EXPECT_EQ(KeyGeneratorBatch(u"O'Brien"_s, u"Gen_CDVOC"_s),
              u"declare @Value int exec @Value = Gen_CDVOC'O''Brien' select @Value"_s);
}

// Building the digest attaches GenerateKeyValue to an integer primary key that has no identity,
// marks the key as automatic and hidden, and raises no warning about ProcInput.
TEST_F(KeyGenerator, IntegerKeyWithoutIdentityTakesNumbersSharedByItsName) {
    Exec(SheetTable);
    Exec(u"create table Production.Leaf (sheetid int not null primary key, Note nvarchar(20))"_s);
    TCommonDigest& sheets = MakeDigest(u"select * from Production.Sheet"_s, u"Production.Sheet"_s);
    TFieldInfo* key = sheets.SLFields().InsertFields().FieldByName(u"SheetID"_s);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ProcInput(), &GenerateKeyValue);
    EXPECT_EQ(key->ProcMode(), modeAuto);
    EXPECT_FALSE(key->Visible());
    for (const QString& warning : sheets.Warnings())
        EXPECT_FALSE(warning.contains(u"ProcInput"_s)) << warning.toStdString();

    // GenerateKeyValue works on the digest's active field, so that field is set first. Each call
    // puts the next number in value and leaves display untouched.
    sheets.SetActiveField(key);
    QVariant display(u"shown"_s);
    QVariant value;
    ASSERT_TRUE(GenerateKeyValue(display, value, &sheets));
    EXPECT_EQ(value.toLongLong(), 1);
    EXPECT_EQ(display.toString(), u"shown"_s);
    ASSERT_TRUE(GenerateKeyValue(display, value, &sheets));
    EXPECT_EQ(value.toLongLong(), 2);

    // Another table with a key of the same name, spelt otherwise, counts on.
    TQuery leafQuery;
    leafQuery.SetConnection(&m_connection);
    // This is a second digest on its own query that shares the fixture's connection, so both
    // digests reach the same generator table.
    TCommonDigest leaves(&leafQuery, u"select * from Production.Leaf"_s, u"Production.Leaf"_s);
    leaves.SetActiveField(leaves.SLFields().InsertFields().FieldByName(u"sheetid"_s));
    ASSERT_TRUE(GenerateKeyValue(display, value, &leaves));
    // The counter row is stored under the upper-cased name "SHEETID", which is why "SheetID" and
    // "sheetid" share one sequence and the third call yields 3.
    EXPECT_EQ(value.toLongLong(), 3);
    EXPECT_EQ(Scalar(u"select CDValue from Generator where NMValue = 'SHEETID'"_s), u"3"_s);
}

// Two threads each open their own connection and call the generator 1000 times. All 2000 results
// must be distinct and run exactly from 1 to 2000, so no number is ever handed out twice under
// interleaving.
TEST_F(KeyGenerator, TwoConnectionsCallingAtOnceNeverShareANumber) {
    MakeDigest(u"select * from Production.Product"_s, u"Production.Product"_s);
    const QString connectionString = m_connection.ConnectionString();
    constexpr int Calls = 1000;
    std::vector<qint64> numbers[2];
    std::string failures[2];
    // Exceptions are caught inside each thread and kept as text, because an exception escaping a
    // std::thread function terminates the program.
    auto work = [&](int index) {
        try {
            TConnection connection;
            connection.SetConnectionString(connectionString);
            TQuery query;
            query.SetConnection(&connection);
            for (int i = 0; i < Calls; ++i)
                numbers[index].push_back(RunKeyGenerator(query, u"Shared"_s, u"Gen_CDVOC"_s));
        } catch (const std::exception& e) {
            failures[index] = e.what();
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    std::set<qint64> all;
    for (const auto& list : numbers)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), size_t(2 * Calls));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 2 * Calls);
}

// When the Generator table and the Gen_CDVOC procedure already exist, they are used unchanged: any
// other name gets the procedure's 77. For SheetID the procedure returns -1, which GenerateKeyValue
// refuses by returning false while still passing the -1 through value.
TEST_F(KeyGenerator, ExistingProcedureIsLeftAloneAndMinusOneRefuses) {
    Exec(u"create table Generator (NMValue varchar(20) not null, CDValue int null)"_s);
    Exec(u"create procedure Gen_CDVOC (@NMValue varchar(20)) as begin if @NMValue = 'SheetID' "
         u"return -1 return 77 end"_s);
    Exec(SheetTable);
    TCommonDigest& d = MakeDigest(u"select * from Production.Sheet"_s, u"Production.Sheet"_s);
    EXPECT_EQ(ExecKeyGenerator(u"Other"_s, d.GetConnectionString(), u"Gen_CDVOC"_s), 77);
    d.SetActiveField(d.SLFields().InsertFields().FieldByName(u"SheetID"_s));
    QVariant display;
    QVariant value;
    EXPECT_FALSE(GenerateKeyValue(display, value, &d));
    EXPECT_EQ(value.toLongLong(), -1);
}

// A call to a procedure the server lacks surfaces as a std::exception from ExecKeyGenerator.
TEST_F(KeyGenerator, ServerErrorsReachTheCaller) {
    TCommonDigest& d = MakeDigest(u"select * from Production.Product"_s, u"Production.Product"_s);
    EXPECT_THROW(ExecKeyGenerator(u"ProductID"_s, d.GetConnectionString(), u"NoSuchProc"_s),
                 std::exception);
}

// Entry and check procedures that only say who they are.
bool SingleInput(QVariant&, QVariant&, TCommonDigest*) {
    return true;
}
bool RangeInput(QVariant&, QVariant&, TCommonDigest*) {
    return true;
}
bool SingleCheck(const QString&, TArrayFields*, TCommonDigest*, QString&) {
    return true;
}
bool RangeCheck(const QString&, TArrayFields*, TCommonDigest*, QString&) {
    return true;
}

// Gives each of the three date and time types the range pair for deRange entry and the single pair
// otherwise. Every other type gets an empty pair, so the tests can tell which pair landed on which
// field.
class TMarkedProcedures : public TDefaultProcedures {
public:
    TDateProcedures DateProcedures(ftSL type, TDateEntry entry) const override {
        if (type != ftSLDateTime && type != ftSLDate && type != ftSLTime)
            return {};
        return entry == deRange ? TDateProcedures{RangeInput, RangeCheck}
                                : TDateProcedures{SingleInput, SingleCheck};
    }
};

TEST_F(KeyGenerator, DateFieldsGetTheInstalledProceduresPerSet) {
    Exec(SheetTable);
    {
        // Without the dialogs library the date fields keep no procedure.
        TCommonDigest& plain =
            MakeDigest(u"select * from Production.Sheet"_s, u"Production.Sheet"_s);
        EXPECT_EQ(plain.SLFields().InsertFields().FieldByName(u"Issued"_s)->ProcInput(), nullptr);
    }
    // Digests built after the installer exists take their date procedures from procedures. The
    // digest built above does not.
    TMarkedProcedures procedures;
    TDefaultProceduresInstaller installer(procedures);
    TCommonDigest& d = MakeDigest(u"select * from Production.Sheet"_s, u"Production.Sheet"_s);
    TSLFields& sets = d.SLFields();
    // Insert and update fields get the single-value pair, the find field gets the range pair, and
    // display fields get none. The find field may be stored under the table-qualified name, so
    // both spellings are tried.
    for (const QString& name : {u"Issued"_s, u"Due"_s, u"Starts"_s}) {
        for (TArrayFields* set : {&sets.InsertFields(), &sets.UpdateFields()}) {
            const TFieldInfo* field = set->FieldByName(name);
            ASSERT_NE(field, nullptr) << name.toStdString();
            EXPECT_EQ(field->ProcInput(), &SingleInput) << name.toStdString();
            EXPECT_EQ(field->ProcCheck(), &SingleCheck) << name.toStdString();
        }
        const TFieldInfo* found = sets.FindFields().FieldByName(u"Production.Sheet."_s + name);
        if (!found)
            found = sets.FindFields().FieldByName(name);
        ASSERT_NE(found, nullptr) << name.toStdString();
        EXPECT_EQ(found->ProcInput(), &RangeInput);
        EXPECT_EQ(found->ProcCheck(), &RangeCheck);
        EXPECT_EQ(sets.DisplayFields().FieldByName(name)->ProcInput(), nullptr);
    }
    EXPECT_EQ(sets.InsertFields().FieldByName(u"Title"_s)->ProcInput(), nullptr);

    // Sets filled later (saved settings, the program) get them from AssignDateProcs.
    sets.LocateFields().Assign(sets.DisplayFields());
    sets.UpdateGroupFields().Assign(sets.DisplayFields());
    // AssignDateProcs chooses the pair per set: LocateFields gets the range pair and
    // UpdateGroupFields the single-value pair.
    d.AssignDateProcs();
    EXPECT_EQ(sets.LocateFields().FieldByName(u"Due"_s)->ProcInput(), &RangeInput);
    EXPECT_EQ(sets.UpdateGroupFields().FieldByName(u"Due"_s)->ProcCheck(), &SingleCheck);
}

} // namespace
