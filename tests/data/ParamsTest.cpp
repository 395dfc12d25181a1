/*
 * Tests TParams, which rewrites named :parameters into ? placeholders. The first test runs texts
 * through Parse and checks the rewritten SQL, the distinct names in first-seen order, and which
 * name each ? stands for. The second checks lookup by name in any case, the difference between
 * bound and unbound, and that a new Parse starts with no values.
 */
#include "data/Params.h"

#include "data/DataError.h"

#include <gtest/gtest.h>

using namespace Digest;

TEST(Params, ColonsOutsideQuotesAndCommentsStartParameters) {
    // occurrences has one entry per ? in driverSql, left to right, holding the index into names of
    // the parameter it stands for.
    struct Case {
        const char* sql;
        const char* driverSql;
        std::vector<const char*> names;
        std::vector<int> occurrences;
    };
    // Names match without case, so :x, :Y and :X give names x and Y and occurrences 0, 1, 0. A
    // double colon becomes one literal colon and starts no name, so ':::a' gives ':?': the first
    // pair yields ':' and the third colon starts a.
    const Case cases[] = {
        {"select * from T where Id = :Id", "select * from T where Id = ?", {"Id"}, {0}},
        {"where a = :x and b = :Y or c = :X",
         "where a = ? and b = ? or c = ?",
         {"x", "Y"},
         {0, 1, 0}},
        {"select '10:30', N'a:b', \"c:d\", `e:f` from t where x=:p",
         "select '10:30', N'a:b', \"c:d\", `e:f` from t where x=?",
         {"p"},
         {0}},
        {"select 'it''s :no' + :yes", "select 'it''s :no' + ?", {"yes"}, {0}},
        {"select a::b, c :: d", "select a:b, c : d", {}, {}},
        {"select 1 -- :x\nwhere y = :y /* :z */",
         "select 1 -- :x\nwhere y = ? /* :z */",
         {"y"},
         {0}},
        {"x = : y and z = :_1a", "x = : y and z = ?", {"_1a"}, {0}},
        {"where Name = :Имя", "where Name = ?", {"Имя"}, {0}},
        {"select 'unterminated :x", "select 'unterminated :x", {}, {}},
        {"a=:p:q", "a=??", {"p", "q"}, {0, 1}},
        {":::a", ":?", {"a"}, {0}},
        // Only a quote of the opening kind closes a literal; brackets and nested comments too.
        {"select N'5\" :a', \"x'':b\", `'':c` + :d",
         "select N'5\" :a', \"x'':b\", `'':c` + ?",
         {"d"},
         {0}},
        {"select [a:b]]:c] from t where x=:p", "select [a:b]]:c] from t where x=?", {"p"}, {0}},
        {"/* a /* :b */ :c */ :d", "/* a /* :b */ :c */ ?", {"d"}, {0}},
    };
    for (const Case& c : cases) {
        TParams params;
        params.Parse(QString::fromUtf8(c.sql));
        EXPECT_EQ(params.DriverSQL(), QString::fromUtf8(c.driverSql)) << c.sql;
        ASSERT_EQ(params.Count(), int(c.names.size())) << c.sql;
        for (int i = 0; i < params.Count(); ++i)
            EXPECT_EQ(params.Item(i).Name(), QString::fromUtf8(c.names[size_t(i)])) << c.sql;
        EXPECT_EQ(params.Occurrences(), c.occurrences) << c.sql;
    }
}

TEST(Params, ValuesAreFoundByAnyCaseAndANewTextStartsWithout) {
    TParams params;
    params.Parse(QStringLiteral("select :Code, :Name"));
    EXPECT_FALSE(params.ParamByName(QStringLiteral("code")).Bound());
    params.ParamByName(QStringLiteral("CODE")).SetValue(7);
    // Binding NULL still counts as bound; Bound tracks whether SetValue was called, not whether
    // the value is valid.
    params.ParamByName(QStringLiteral("name")).SetValue(QVariant());
    EXPECT_TRUE(params.ParamByName(QStringLiteral("Name")).Bound());
    // FindParam reports a missing name with nullptr, while ParamByName throws EDataError quoting
    // the name as written.
    EXPECT_EQ(params.FindParam(QStringLiteral("missing")), nullptr);
    try {
        params.ParamByName(QStringLiteral("Missing"));
        ADD_FAILURE();
    } catch (const EDataError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parameter 'Missing' not found."));
    }

    // Parsing again replaces the list, so :code starts unbound even though a parameter of that
    // name was bound before; Clear also returns a parameter to unbound.
    params.Parse(QStringLiteral("select :code where 1 = :Other"));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_FALSE(params.Item(0).Bound());
    EXPECT_FALSE(params.Item(0).Value().isValid());
    params.Item(0).SetValue(7);
    params.Item(0).Clear();
    EXPECT_FALSE(params.Item(0).Bound());
}
