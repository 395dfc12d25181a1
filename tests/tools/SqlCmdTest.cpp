/*
 * Runs the sqlcmd-style shell as a child process and checks its exact output and exit codes, first
 * against the embedded server and then over TDS against a digest-server. Run is the common path:
 * it starts from the test's environment, points DIGEST_DATA_DIR at the fixture's temporary folder,
 * adds SQLCMDPASSWORD when a password is given and then each entry of m_environment, writes the
 * input to the shell and closes it. It returns the merged output and the exit code. SqlCmdOverTds
 * starts one server per suite in SetUpTestSuite, and every OverTds call depends on that server.
 * The last two tests call the option parser directly and drive a pseudo-terminal.
 */
#include "SqlCmdOptions.h"
#include "TdsServerProcess.h"
#include "data/ConnectionString.h"
#include "support/QtPrinters.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ExitCode stays -1 unless Run fills it in.
struct TRun {
    QString Output;
    int ExitCode = -1;
};

// Runs the shell on its own data folder, feeding Input to its standard input.
class SqlCmd : public ::testing::Test {
protected:
    TRun Run(const QStringList& arguments, const QByteArray& input = {},
             const QString& password = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // gtest builds a new fixture for each test, so each test gets its own empty data folder
        // and a table made in one test does not exist in another.
        environment.insert(QStringLiteral("DIGEST_DATA_DIR"), m_folder.path());
        // With an empty password nothing is added, and any SQLCMDPASSWORD in the inherited
        // environment stays in place.
        if (!password.isEmpty())
            environment.insert(QStringLiteral("SQLCMDPASSWORD"), password);
        // These entries are inserted last, so they override both the inherited values and the two
        // set above.
        for (const QString& name : m_environment.keys())
            environment.insert(name, m_environment.value(name));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(DIGEST_SQLCMD_PATH), arguments);
        process.write(input);
        // Closing the write channel gives the shell end of input, so it can run the last batch and
        // exit instead of waiting for more lines.
        process.closeWriteChannel();
        // This is an EXPECT, so after a 60-second timeout Run still returns whatever output
        // arrived.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {QString::fromUtf8(process.readAll()), process.exitCode()};
    }

    // For example, Embedded({"-W"}) gives "-S (embedded) -d Shell -W".
    QStringList Embedded(const QStringList& more) const {
        return QStringList{QStringLiteral("-S"), QStringLiteral("(embedded)"), QStringLiteral("-d"),
                           QStringLiteral("Shell")} +
               more;
    }

    QTemporaryDir m_folder;
    QProcessEnvironment m_environment; // for the shell, beside the test's own
};

} // namespace

TEST_F(SqlCmd, PrintsRowsAsSqlcmdDoes) {
    const TRun padded = Run(
        Embedded({QStringLiteral("-Q"), QStringLiteral("select 1 as a, N'Болт' as b, NULL as c")}));
    EXPECT_EQ(padded.ExitCode, 0);
    // The expected lines pad column a, an int, to 11 characters, column b to the 4 characters of
    // its longest value, and column c to 11. Values are separated by one space, and numbers and
    // NULL are right-aligned.
    EXPECT_TRUE(padded.Output.startsWith(QStringLiteral("a           b    c          \n")));
    EXPECT_TRUE(padded.Output.contains(QStringLiteral("\n----------- ")));
    EXPECT_TRUE(padded.Output.contains(QStringLiteral("          1 Болт        NULL\n")));
    EXPECT_TRUE(padded.Output.endsWith(QStringLiteral("\n(1 rows affected)\n")));

    // -h -1 drops the header, -s sets "|" as the separator, -W trims padding, and "set nocount on"
    // removes the count line, so the single row is the whole output.
    const TRun trimmed =
        Run(Embedded({QStringLiteral("-h"), QStringLiteral("-1"), QStringLiteral("-s"),
                      QStringLiteral("|"), QStringLiteral("-W"), QStringLiteral("-Q"),
                      QStringLiteral("set nocount on select 1 as a, N'Болт' as b, NULL as c")}));
    EXPECT_EQ(trimmed.Output, QStringLiteral("1|Болт|NULL\n"));
}

// Exact numbers go in and come out with every digit, at their column's scale.
TEST_F(SqlCmd, ShowsExactNumbersWithEveryDigit) {
    // The money value is its type's largest, the decimal(38, 10) value has 28 integer digits and
    // 10 fraction digits, and 12.5 is shown at smallmoney's scale as 12.5000. M / 3 is
    // 307445734561825.86023…, which is shown at scale 4 as .8602.
    const TRun run = Run(Embedded(
        {QStringLiteral("-h"), QStringLiteral("-1"), QStringLiteral("-s"), QStringLiteral("|"),
         QStringLiteral("-W"), QStringLiteral("-Q"),
         QStringLiteral("set nocount on create table P (M money, D decimal(38, 10), S "
                        "smallmoney) insert into P values (922337203685477.5807, "
                        "-1234567890123456789012345678.0123456789, 12.5) select M, D, S, M / 3 "
                        "from P")}));
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(run.Output, QStringLiteral("922337203685477.5807|-1234567890123456789012345678."
                                         "0123456789|12.5000|307445734561825.8602\n"));
}

TEST_F(SqlCmd, RunsScriptsWithGoAndCountsChanges) {
    QTemporaryDir scripts;
    const QString path = scripts.filePath(QStringLiteral("script.sql"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("create table T (Id int not null primary key, Name nvarchar(10) null)\n"
               "GO\n"
               "insert into T values (1, N'a')\n"
               "insert into T values (2, NULL)\n"
               "go\n"
               "select Name from T order by Id\n");
    file.close();
    // Batches are split at "GO" and at "go", and the last batch runs at end of file without one.
    // The create prints nothing and each of the two inserts prints a count.
    const TRun run = Run(Embedded({QStringLiteral("-W"), QStringLiteral("-i"), path}));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, QStringLiteral("(1 rows affected)\n(1 rows affected)\n"
                                         "Name\n----\na\nNULL\n\n(2 rows affected)\n"));
}

TEST_F(SqlCmd, ReportsErrorsAndStopsWithB) {
    const QByteArray input = "select * from Missing\nGO\nselect 2 as x\nGO\n";
    // The input has two batches, and the first refers to a missing table.
    const TRun goOn = Run(Embedded({QStringLiteral("-W")}), input);
    // Without -b the error is printed, the second batch still runs, and the exit code stays 0.
    EXPECT_EQ(goOn.ExitCode, 0);
    EXPECT_TRUE(goOn.Output.startsWith(
        QStringLiteral("Msg 208, Level 16, State 1, Line 1\nInvalid object name 'Missing'.\n")))
        << goOn.Output.toStdString();
    EXPECT_TRUE(goOn.Output.contains(QStringLiteral("x\n-\n2\n")));

    // With -b the first error ends the shell with exit code 1, before the second batch runs.
    const TRun stop = Run(Embedded({QStringLiteral("-W"), QStringLiteral("-b")}), input);
    EXPECT_EQ(stop.ExitCode, 1);
    EXPECT_FALSE(stop.Output.contains(QStringLiteral("x\n-\n2\n")));
}

TEST_F(SqlCmd, ShowsPrintedLinesAndGoesOnAfterAStatementError) {
    const TRun run = Run(Embedded(
        {QStringLiteral("-W"), QStringLiteral("-Q"),
         QStringLiteral("create table U (n int primary key) print 'hello' print N'Привет' "
                        "insert into U values (5) insert into U values (5) insert into U values "
                        "(6) print 'done'")}));
    // Within one batch the duplicate key gives Msg 2627, but the insert of 6 and the last print
    // still run.
    EXPECT_TRUE(run.Output.startsWith(
        QStringLiteral("hello\nПривет\n(1 rows affected)\nMsg 2627, Level 14, State 1, Line 1\n"
                       "Violation of PRIMARY KEY constraint ")))
        << run.Output.toStdString();
    EXPECT_TRUE(run.Output.endsWith(QStringLiteral("\n(1 rows affected)\ndone\n")))
        << run.Output.toStdString();
}

TEST_F(SqlCmd, RejectsBadCommandLinesAndUnreachableServers) {
    // The option -Z is unknown, and -Q is given with nothing after it. Both fail with exit code 1
    // before any connection is tried.
    const TRun unknown = Run({QStringLiteral("-Z")});
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_TRUE(unknown.Output.contains(QStringLiteral("'-Z': Unknown Option")));

    const TRun missing = Run({QStringLiteral("-Q")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Output.contains(QStringLiteral("Missing argument")));

    // Nothing listens on port 1 of this machine; the password never shows.
    const TRun refused =
        Run({QStringLiteral("-S"), QStringLiteral("127.0.0.1,1"), QStringLiteral("-U"),
             QStringLiteral("sa"), QStringLiteral("-P"), QStringLiteral("Secret#123"),
             QStringLiteral("-Q"), QStringLiteral("select 1")});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Output.startsWith(QStringLiteral("Sqlcmd: Error: ")));
    EXPECT_FALSE(refused.Output.contains(QStringLiteral("Secret#123")));
}

namespace {

// The shell over ODBC against digest-server, beside the same shell on the embedded server.
class SqlCmdOverTds : public SqlCmd {
protected:
    static void SetUpTestSuite() {
        // One server serves every test of the suite. Besides the fixture's own login it has the
        // login "short" with password "p".
        s_server = std::make_unique<Digest::Testing::TTdsServerProcess>();
        if (!s_server->Start({QStringLiteral("--login"), QStringLiteral("short:p")}))
            s_error = s_server->Error();
    }
    // Resetting the pointer runs the destructor, which stops the server if it is still running.
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override { ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString(); }

    TRun OverTds(const QString& login, const QString& password, const QStringList& more,
                 const QByteArray& input = {}) {
        return Run(QStringList{QStringLiteral("-S"),
                               QStringLiteral("127.0.0.1,%1").arg(s_server->Port()),
                               QStringLiteral("-U"), login} +
                       more,
                   input, password);
    }
    TRun OverTds(const QStringList& more, const QByteArray& input = {}) {
        // This overload uses the fixture's own login and password.
        return OverTds(s_server->Login(), s_server->Password(), more, input);
    }

    static inline std::unique_ptr<Digest::Testing::TTdsServerProcess> s_server;
    static inline QString s_error;
};

} // namespace

TEST_F(SqlCmdOverTds, PrintsTheSameAsOnTheEmbeddedServer) {
    const QByteArray script =
        "print 'start'\n"
        "create table typed (id int primary key, name nvarchar(10), code varchar(5),\n"
        "  price decimal(8,2), big decimal(30,5), at datetime, day date, t time, f float,\n"
        "  ok bit, raw varbinary(4), n bigint, fixed char(3))\n"
        "insert into typed values (1, N'Болт', 'ab', 1.5, 123456789012345678901234.5,\n"
        "  '2024-01-02T03:04:05.997', '2024-02-29', '10:11:12.345', 0.25, 1, 0x0a0b,\n"
        "  9000000000, 'xy')\n"
        "insert into typed (id) values (2)\n"
        "select * from typed order by id\n"
        "GO\n"
        "set nocount on\n"
        "select count(*) as n from typed\n"
        "set nocount off\n"
        "insert into typed (id) values (1)\n"
        "select name from typed where id = 1\n"
        "raiserror('told at class 10', 10, 1)\n"
        "update typed set name = N'x' where id > 0\n"
        "raiserror('class fourteen', 14, 1)\n"
        "select 1 as a, 'b' as b union all select 2, 'c'\n"
        "print 'end'\n"
        "GO\n"
        "select * from missing_table\n"
        "GO\n";
    // The embedded run uses the fixture's folder and the server uses its own data folder, so both
    // start without the table typed and the outputs must match exactly.
    const TRun embedded = Run(Embedded({}), script);
    const TRun odbc = OverTds({}, script);
    EXPECT_EQ(odbc.ExitCode, 0);
    EXPECT_EQ(odbc.Output, embedded.Output);
    // What both print: counts after selects too, messages in place, the error headers.
    for (const char* line :
         {"start\n(1 rows affected)\n(1 rows affected)\nid ", "\n(2 rows affected)\nn ",
          "\nMsg 2627, Level 14, State 1, Line 4\nViolation of PRIMARY KEY constraint ",
          "\ntold at class 10\n(2 rows affected)\nMsg 50000, Level 14, State 1, Line 8\n"
          "class fourteen\na ",
          "\n(2 rows affected)\nend\nMsg 208, Level 16, State 1, Line 1\n"
          "Invalid object name 'missing_table'.\n"})
        EXPECT_TRUE(odbc.Output.contains(QString::fromUtf8(line))) << line << "\nin:\n"
                                                                   << odbc.Output.toStdString();
}

TEST_F(SqlCmdOverTds, ReachesServersByAddressAndByFreeTdsName) {
    // The file defines a server named "Digest Box" on the server's port, and FREETDSCONF points
    // the shell at it.
    const QString conf = m_folder.filePath(QStringLiteral("freetds.conf"));
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[Digest Box]\nhost = 127.0.0.1\nport = %1\ntds version = 7.3\n")
                   .arg(s_server->Port())
                   .toUtf8());
    file.close();
    // Run adds m_environment after the inherited variables, so this setting wins.
    m_environment.insert(QStringLiteral("FREETDSCONF"), conf);
    const QString port = QString::number(s_server->Port());
    // Three forms of -S are tried: the FreeTDS name, "tcp:" with address and port, and a host name
    // with port. Each must give the same output.
    for (const QString& server :
         {QStringLiteral("Digest Box"), QStringLiteral("tcp:127.0.0.1,") + port,
          QStringLiteral("localhost,") + port}) {
        const TRun run =
            Run({QStringLiteral("-S"), server, QStringLiteral("-U"), s_server->Login(),
                 QStringLiteral("-W"), QStringLiteral("-Q"), QStringLiteral("select 7 as seven")},
                {}, s_server->Password());
        EXPECT_EQ(run.Output, QStringLiteral("seven\n-----\n7\n\n(1 rows affected)\n"))
            << server.toStdString();
    }
}

TEST_F(SqlCmdOverTds, ShowsServerTextsWholeAndNeverThePassword) {
    // The login "short" has the password "p": the server's words that hold a "p" stay whole, a
    // text that is the password alone does not show it.
    const TRun run =
        OverTds(QStringLiteral("short"), QStringLiteral("p"),
                {QStringLiteral("-W"), QStringLiteral("-Q"),
                 QStringLiteral("create table dup (id int primary key) insert into dup values (1) "
                                "insert into dup values (1) raiserror('p', 16, 1)")});
    EXPECT_TRUE(run.Output.contains(QStringLiteral("Cannot insert duplicate key in object")))
        << run.Output.toStdString();
    // The last message's text equals the password, so it comes out as eight asterisks.
    EXPECT_TRUE(run.Output.endsWith(QStringLiteral("Msg 50000, Level 16, State 1, Line 1\n"
                                                   "********\n")))
        << run.Output.toStdString();
}

// A password need not be on the command line, where other users see it: SQLCMDPASSWORD gives it,
// else it is asked for; -P still wins, as in Microsoft's sqlcmd.
TEST(SqlCmdOptions, PasswordComesFromTheEnvironmentOrIsAskedFor) {
    // The lambda parses the arguments and completes the password from the environment value, where
    // nullptr means unset. Its prompt callback counts its calls and answers "Typed". The result is
    // "password/number of prompts", for example "FromEnv/0".
    const auto password = [](const QStringList& arguments, const char* environment) {
        Digest::TSqlCmdOptions options = Digest::TSqlCmdOptions::Parse(arguments);
        int asked = 0;
        options.CompletePassword(environment, [&] {
            ++asked;
            return QStringLiteral("Typed");
        });
        const Digest::TConnectionString text(options.ConnectionString());
        return text.Value(QStringLiteral("Password")) + QLatin1Char('/') + QString::number(asked);
    };
    const QStringList login{QStringLiteral("-S"), QStringLiteral("host"), QStringLiteral("-U"),
                            QStringLiteral("sa")};
    EXPECT_EQ(password(login, "FromEnv"), QStringLiteral("FromEnv/0"));
    EXPECT_EQ(password(login, nullptr), QStringLiteral("Typed/1"));
    EXPECT_EQ(
        password(login + QStringList{QStringLiteral("-P"), QStringLiteral("Given")}, "FromEnv"),
        QStringLiteral("Given/0"));
    // -P with an empty value sets an empty password, and no prompt follows.
    EXPECT_EQ(password(login + QStringList{QStringLiteral("-P"), QString()}, nullptr),
              QStringLiteral("/0"));
    // No login, a trusted one, or the embedded server: nothing to ask.
    EXPECT_EQ(password({QStringLiteral("-S"), QStringLiteral("host")}, nullptr),
              QStringLiteral("/0"));
    EXPECT_EQ(password(login + QStringList{QStringLiteral("-E")}, nullptr), QStringLiteral("/0"));
    EXPECT_EQ(password({QStringLiteral("-U"), QStringLiteral("sa")}, nullptr),
              QStringLiteral("/0"));
}

// On a terminal, -U without -P asks for the password and does not show what is typed.
TEST(SqlCmdTerminal, AsksForThePasswordWithoutEcho) {
    int terminal = -1;
    // forkpty gives the child a pseudo-terminal as its standard input and output, so the shell
    // sees a terminal.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Removing this variable from the child's environment means only the prompt can supply the
        // password.
        unsetenv("SQLCMDPASSWORD");
        // Nothing listens on port 1 of this machine.
        execl(DIGEST_SQLCMD_PATH, DIGEST_SQLCMD_PATH, "-S", "127.0.0.1,1", "-U", "sa", "-Q",
              "select 1", static_cast<char*>(nullptr));
        // This line runs only if execl failed.
        _exit(127);
    }
    QByteArray screen;
    QElapsedTimer clock;
    clock.start();
    bool typed = false;
    // The loop polls every 200 ms for up to 60 seconds. It answers the prompt once, and it ends
    // early when reading reports that the child has closed the terminal.
    while (clock.elapsed() < 60000) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 200) > 0) {
            char buffer[512];
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                break; // the program ended and closed the terminal
            screen.append(buffer, n);
        }
        if (!typed && screen.contains("Password: ")) {
            typed = true;
            // The password is eight characters plus a newline, 9 bytes in all.
            ASSERT_EQ(write(terminal, "Secr3tPw\n", 9), 9);
        }
    }
    close(terminal);
    int status = 0;
    // This reaps the child so it does not remain a zombie.
    waitpid(child, &status, 0);
    EXPECT_TRUE(typed) << screen.toStdString();
    EXPECT_FALSE(screen.contains("Secr3tPw")) << screen.toStdString();
    // Port 1 refuses the connection, so the run must end with the shell's error line after the
    // password was taken.
    EXPECT_TRUE(screen.contains("Sqlcmd: Error: ")) << screen.toStdString();
}
