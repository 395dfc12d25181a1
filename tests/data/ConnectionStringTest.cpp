/*
 * Checks how TConnectionString parses key=value text and how SelectDriver maps it to a driver
 * kind. It also checks how passwords are kept out of display strings, error messages and server
 * text passed to Scrub. Malformed text raises EDataError whose message names the fault, and the
 * checks match by substring, so the wording around the fault may vary. TConnection must keep its
 * previous string when a new one is refused, and must fail Open without showing the password.
 */
#include "data/ConnectionString.h"

#include "data/Connection.h"
#include "data/DataError.h"
#include "odbc/OdbcConnectInfo.h"

#include <gtest/gtest.h>

using namespace Digest;

TEST(ConnectionString, SelectsTheDriverFromProviderAndDataSource) {
    struct Case {
        const char* text;
        TDriverKind kind;
    };
    // A Data Source of "(embedded)" in any case picks the embedded server. The SQLOLEDB and
    // MSOLEDBSQL providers pick SQL Server over ODBC. MSDASQL, or no provider at all, treats the
    // source as an ODBC DSN or driver string.
    const Case cases[] = {
        {"Data Source=(embedded);Initial Catalog=AdventureWorks", TDriverKind::Embedded},
        {"data source=(EMBEDDED)", TDriverKind::Embedded},
        {"Provider=SQLOLEDB.1;Data Source=srv;Initial Catalog=db;User ID=sa;Password=x",
         TDriverKind::OdbcSqlServer},
        {"Provider=MSOLEDBSQL;Server=srv", TDriverKind::OdbcSqlServer},
        {"Provider=MSDASQL.1;Data Source=MyDsn", TDriverKind::OdbcDsn},
        {"Provider=MSDASQL.1;Extended Properties=\"Driver=x.so;Database=/tmp/a b.db\"",
         TDriverKind::OdbcDsn},
        {"Data Source=MyDsn", TDriverKind::OdbcDsn},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(SelectDriver(TConnectionString(text)), c.kind) << c.text;
    }
}

TEST(ConnectionString, MalformedStringsNameTheirFault) {
    struct Case {
        const char* text;
        const char* message; // a part of the error text
    };
    // Each case fails for one reason: an opened quote never closed, an unknown provider, no data
    // source, a part without '=', an empty key, or text after a closing quote.
    const Case cases[] = {
        {"Provider=MSDASQL;Extended Properties=\"Driver=x", "unterminated quote"},
        {"Data Source='(embedded)", "unterminated quote"},
        {"Provider=Foo.1;Data Source=x", "unknown provider 'Foo.1'"},
        {"Provider=MSDASQL.1;Data Source=", "data source is empty"},
        {"Provider=SQLOLEDB.1;Initial Catalog=db", "data source is empty"},
        {"Data Source", "not of the form key=value"},
        {"=x", "without a key"},
        {"Data Source=\"a\" b", "unexpected text"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        try {
            SelectDriver(TConnectionString(text));
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EDataError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}

// Text after a password key may be the password (an unquoted ';' in it), so no error shows any of
// it: the secrets here are made of letters no message uses, and none of them may appear.
TEST(ConnectionString, ErrorsShowNoPartOfAPassword) {
    struct Case {
        const char* text;
        const char* secret;
    };
    // Each secret holds Cyrillic letters, and only characters above 0x7f are checked. ASCII that a
    // message uses itself, such as ';', '=' or key names, therefore cannot give a false hit.
    const Case cases[] = {
        {"Data Source=x;Password=Тр0уб4;3кстра", "Тр0уб4;3кстра"},
        {"Data Source=x;Password = {аб;вг}", "{аб;вг}"},
        {"Data Source=x;PWD='абв", "'абв"},
        {"Data Source=x;pwd=\"аб\"вг;Server=y", "\"аб\"вг"},
        {"Data Source=x; pAsSwOrD =аб;вг;Server=y", "аб;вг"},
        {"Data Source=x;Pwd=аб;вг=\"де", "аб;вг=\"де"},
        {"Data Source=x;PASSWORD=аб;;=вг", "аб;;=вг"},
        {"Data Source=x;Password=аб;вг=д;ежз", "аб;вг=д;ежз"},
        {"Data Source=x;Password=аб;Provider=вг", "аб;Provider=вг"},
        {"Provider=SQLOLEDB.1;Data Source=h;PWD=аб;Connect Timeout=вг", "аб;Connect Timeout=вг"},
        {"Provider=SQLOLEDB.1;PWD=аб;Data Source=h,вг", "аб;Data Source=h,вг"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QString message;
        try {
            TOdbcConnectInfo::FromAdo(TConnectionString(text));
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EDataError& e) {
            message = e.Message();
        }
        for (const QChar ch : QString::fromUtf8(c.secret)) {
            if (ch.unicode() > 0x7f) {
                EXPECT_FALSE(message.contains(ch)) << c.text << " -> " << message.toStdString();
            }
        }
    }
    // The fault is still found: by its position, and by the password key it follows.
    try {
        // Worked position: "Data Source=x;" is 14 characters and "Password=Тр0уб4" is 15 more, so
        // ';' is the 30th and the stray "3кстра" starts at character 31, counted from 1. The
        // message names only the key, not the value.
        TConnectionString(QStringLiteral("Data Source=x;Password=Тр0уб4;3кстра"));
    } catch (const EDataError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Connection string: the text at character 31 (after "
                                              "the value of 'Password') is not of the form "
                                              "key=value."));
    }
}

TEST(ConnectionString, ValuesRoundTripAndPasswordsStayHidden) {
    const TConnectionString cs(QStringLiteral(
        "Provider=SQLOLEDB.1;Password='p;w''d';User ID=sa;Extended Properties=\"a=b;c\""));
    // Keys are found without regard to case, and the single-quoted value has its doubled quote
    // undone.
    EXPECT_EQ(cs.Value(QStringLiteral("password")), QStringLiteral("p;w'd"));
    EXPECT_EQ(cs.Value(QStringLiteral("extended properties")), QStringLiteral("a=b;c"));
    // Rebuilding from ToString gives the same items, so the output quoting keeps ';' and quotes
    // inside values intact.
    EXPECT_EQ(TConnectionString(cs.ToString()).Items(), cs.Items());
    EXPECT_FALSE(cs.ToDisplayString().contains(QStringLiteral("p;w'd")));
    EXPECT_TRUE(cs.ToDisplayString().contains(QStringLiteral("User ID=sa")));
    // Scrub puts eight asterisks in place of the password, whatever its length.
    EXPECT_EQ(cs.Scrub(QStringLiteral("login with p;w'd failed")),
              QStringLiteral("login with ******** failed"));
}

TEST(ConnectionString, PasswordsInsideAnOdbcStringStayHiddenToo) {
    const TConnectionString cs(QStringLiteral(
        "Provider=MSDASQL.1;Extended Properties=\"DSN=x;UID=u;PWD={se;cr}}et};Password=p2\""));
    const QString display = cs.ToDisplayString();
    // The Extended Properties value is parsed as an ODBC string too: PWD and Password there are
    // both masked, while the outer keys and UID stay as written.
    EXPECT_EQ(display, QStringLiteral("Provider=MSDASQL.1;Extended "
                                      "Properties=\"DSN=x;UID=u;PWD=********;Password=********\""));
    // The braced PWD is masked both with its braces and as the text between them, and the second
    // password p2 is masked as well.
    EXPECT_EQ(cs.Scrub(QStringLiteral("bad login {se;cr}}et} / se;cr}}et / p2 for u")),
              QStringLiteral("bad login ******** / ******** / ******** for u"));
}

TEST(ConnectionString, EachPasswordIsMaskedOnceWhateverItHolds) {
    // A password that is part of the mask, or of another password, must not be found again in
    // what was already replaced (the text grew eightfold with each such password).
    const struct {
        const char* connection;
        const char* text;
        const char* scrubbed;
    } cases[] = {
        {"Data Source=x;PWD=*", "a*b", "a********b"},
        {"Data Source=x;PWD=a;Extended Properties=\"PWD=*\"", "a*b", "****************b"},
        {"Data Source=x;PWD=ab;Extended Properties=\"PWD=b\"", "ab+b", "********+********"},
        {"Data Source=x;PWD=\x01;Extended Properties=\"PWD=*;Password=**\"", "\x01**\x01",
         "************************"},
    };
    for (const auto& c : cases) {
        // In the second case "a" and "*" are both passwords: masking the 'a' in "a*b" must not
        // rescan its asterisks, so the '*' is masked once, giving two masks and then 'b'. In the
        // last case "**" is taken as one password rather than two of "*", so three masks come out.
        const TConnectionString cs(QString::fromUtf8(c.connection));
        EXPECT_EQ(cs.Scrub(QString::fromUtf8(c.text)), QString::fromUtf8(c.scrubbed))
            << c.connection;
    }
    // Many passwords that are each a run of the mask's own character.
    QString many = QStringLiteral("Data Source=x;Extended Properties=\"");
    // Builds forty PWD keys inside one Extended Properties value, the n-th a run of n asterisks.
    for (int n = 1; n <= 40; ++n)
        many += QStringLiteral("PWD=%1;").arg(QString(n, u'*'));
    const TConnectionString cs(many + u'"');
    EXPECT_EQ(cs.Scrub(QString(80, u'*')), QString(16, u'*')); // two masks of the longest
}

TEST(ConnectionString, OnlyWholeOccurrencesOfAPasswordAreMasked) {
    // A server's text that holds the password inside a word keeps the word.
    const TConnectionString cs(QStringLiteral("Data Source=x;User ID=u;PWD=p"));
    // Here "p" stands between '.' and '_', both taken as part of a word, so the table name keeps
    // it.
    EXPECT_EQ(cs.Scrub(QStringLiteral("Cannot insert duplicate key in object 'dbo.p_1'.")),
              QStringLiteral("Cannot insert duplicate key in object 'dbo.p_1'."));
    // Where "p" stands between '=' and ';', in quotes or in parentheses it counts as whole and is
    // masked.
    EXPECT_EQ(cs.Scrub(QStringLiteral("string UID=u;PWD=p;TDS_Version=7.3, 'p' (p)")),
              QStringLiteral("string UID=u;PWD=********;TDS_Version=7.3, '********' (********)"));
    // A password with signs at its ends is masked wherever it stands.
    const TConnectionString signs(QStringLiteral("Data Source=x;PWD=\"#a1!\""));
    // With signs at both ends, the password matches even with letters touching it.
    EXPECT_EQ(signs.Scrub(QStringLiteral("x#a1!y")), QStringLiteral("x********y"));
    const TConnectionString mixed(QStringLiteral("Data Source=x;PWD=\"a1!\""));
    // Only an end that is a letter or digit needs a boundary. "ba1!" is kept because 'b' touches
    // the leading 'a', while "a1!y" is masked because only its sign end touches 'y'.
    EXPECT_EQ(mixed.Scrub(QStringLiteral("ba1! a1!y")), QStringLiteral("ba1! ********y"));
}

TEST(Connection, MalformedStringIsRefusedAndTheOldOneKept) {
    TConnection connection;
    connection.SetConnectionString(QStringLiteral("Data Source=(embedded);PWD=secret"));
    EXPECT_THROW(connection.SetConnectionString(QStringLiteral("Data Source='x")), EDataError);
    // The refused string leaves the earlier one in place, password included.
    EXPECT_EQ(connection.ConnectionString(), QStringLiteral("Data Source=(embedded);PWD=secret"));
    // DisplayConnectionString drops the top-level PWD key entirely rather than masking it.
    EXPECT_EQ(connection.DisplayConnectionString(), QStringLiteral("Data Source=(embedded)"));
}

TEST(Connection, OpenFailuresNeverShowThePassword) {
    // The cases fail at different stages: an unknown provider, an empty data source, and a driver
    // path that does not exist. That path itself holds the password text, given plain or in
    // braces.
    const QString cases[] = {
        QStringLiteral("Provider=Unknown;Data Source=x;PWD=secret"),
        QStringLiteral("Provider=MSDASQL.1;Data Source=;PWD=secret"),
        QStringLiteral("Provider=MSDASQL.1;PWD=secret;Extended Properties=\"Driver=/nonexistent/"
                       "secret.so;PWD=secret\""),
        QStringLiteral("Provider=MSDASQL.1;Extended Properties=\"Driver=/nonexistent/"
                       "secret.so;PWD={secret}\""),
    };
    for (const QString& text : cases) {
        TConnection connection;
        connection.SetConnectionString(text);
        try {
            connection.Open();
            ADD_FAILURE() << "opened " << text.toStdString();
        } catch (const EDataError& e) {
            EXPECT_FALSE(e.Message().contains(QStringLiteral("secret"))) << e.what();
            // An empty message would pass the check above trivially, so the message must still say
            // something.
            EXPECT_FALSE(e.Message().isEmpty());
        }
        // After a failed Open the connection reports that it is not connected.
        EXPECT_FALSE(connection.Connected());
    }
}
