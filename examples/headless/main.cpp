// A batch job on a reference book, without any window: the non-visual digest TCommonDigest in a
// console program. It finds the products of one colour, marks them all, gives them one style in
// a single group update and prints them:
//
//   headless [--color Red] [--style U] [--connection "Data Source=(embedded);Initial Catalog=…"]
//
// It changes the sample database: the products found get the style given.
#include "core/CommonDigest.h"
#include "core/DigestDialogs.h"
#include "core/DigestError.h"
#include "core/SqlLiterals.h"
#include "core/UserInterface.h"
#include "data/Connection.h"
#include "data/Field.h"
#include "data/Query.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <cstdio>
#include <memory>

namespace {

// What the digest would show on the screen goes to the error stream; questions get "OK".
class TConsoleInterface : public Digest::TUserInterface {
public:
    Digest::TModalResult MessageBox(const QString& text, Digest::TDialogKind,
                                    Digest::TDialogButtons buttons) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return buttons.Contains(Digest::dbOK) ? Digest::mrOk : Digest::mrYes;
    }
    void DetailedMessage(const QString& text, const QString& details, Digest::TDialogKind,
                         Digest::TDialogButtons) override {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(text), qPrintable(details));
    }
    Digest::TInputResult InputBox(const QString&, const QString&, const QString& text) override {
        return {false, text};
    }
    std::unique_ptr<Digest::TProgressWindow> ShowProgress() override;
    Digest::TModalResult ExecModal(QObject*) override { return Digest::mrCancel; }
    void Beep() override {}
};

// A long marking walk reports its progress here; it is never interrupted.
class TNoProgress : public Digest::TProgressWindow {
public:
    void SetCaption(const QString&) override {}
    void SetAllCount(int value) override { m_all = value; }
    void SetProcCount(int value) override { m_done = value; }
    int AllCount() const override { return m_all; }
    int ProcCount() const override { return m_done; }
    bool Cancelled() const override { return false; }
    void ProcessMessages() override {}
    void Close() override {}

private:
    int m_all = -1;
    int m_done = 0;
};

std::unique_ptr<Digest::TProgressWindow> TConsoleInterface::ShowProgress() {
    return std::make_unique<TNoProgress>();
}

// The dialogs of a batch job: the program gives the values a user would type. The group update
// assigns Values to the fields of the group-update set, after each field's own check.
class TBatchDialogs : public Digest::TDigestDialogs {
public:
    QHash<QString, QString> Values;

    Digest::TDialogResult Run(Digest::TDigestDialogKind kind, Digest::TCommonDigest& digest,
                              const Digest::TArrayFields& fields,
                              const Digest::TOperationHooks& hooks) override {
        Digest::TDialogResult result;
        result.Fields = std::make_unique<Digest::TArrayFields>(fields);
        if (kind != Digest::ddGroupUpdate)
            return result; // nothing else runs unattended
        for (auto it = Values.cbegin(); it != Values.cend(); ++it) {
            Digest::TFieldInfo* field = result.Fields->FindField(it.key(), QString());
            if (!field)
                continue;
            field->SetValue(it.value());
            QString error;
            if (field->ProcCheck() &&
                !field->ProcCheck()(it.value(), result.Fields.get(), &digest, error)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(it.key()), qPrintable(error));
                return result;
            }
            if (!result.Text.isEmpty())
                result.Text += ", ";
            // Values go into the statement as literals: FieldToSQL quotes them.
            result.Text +=
                Digest::QuoteName(field->GetShortName()) + " = " + Digest::FieldToSQL(*field, "N");
        }
        result.Confirmed = !result.Text.isEmpty() &&
                           (!hooks.OnBefore || hooks.OnBefore(&digest, result.Fields.get()));
        return result;
    }

    QString FindCriteria(Digest::TCommonDigest&, const Digest::TArrayFields& fields) override {
        QString text;
        for (const auto& field : fields)
            if (!field->IsEmptyValue())
                text += (text.isEmpty() ? "" : " and ") +
                        Digest::QuoteQualifiedName(field->Name()) + " = " +
                        Digest::FieldToSQL(*field, "N");
        return text;
    }
};

void PrintRows(Digest::TCommonDigest& digest) {
    Digest::TQuery& rows = *digest.Query();
    for (rows.First(); !rows.Eof(); rows.Next())
        std::printf("%6s  %-32s %-8s %s\n", qPrintable(rows.FieldByName("ProductID").AsString()),
                    qPrintable(rows.FieldByName("Name").AsString()),
                    qPrintable(rows.FieldByName("Color").AsString()),
                    qPrintable(rows.FieldByName("Style").AsString()));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"color", "The colour of the products to change.", "colour", "Red"},
        {"style", "The style they get (U, M or W).", "style", "U"},
        {"connection", "The database.", "text",
         "Data Source=(embedded);Initial Catalog=AdventureWorks"},
    });
    parser.process(app);

    TConsoleInterface console;
    const Digest::TUserInterfaceInstaller installed(console);
    try {
        // Open: a connection, the digest's main query on it, and the digest over the table.
        Digest::TConnection connection;
        connection.SetConnectionString(parser.value("connection"));
        Digest::TQuery query;
        query.SetConnection(&connection);
        Digest::TCommonDigest digest(&query, "select * from Production.Product",
                                     "Production.Product");
        TBatchDialogs dialogs;
        digest.SetDialogs(&dialogs);

        // Find: the find set with a value is the criterion.
        Digest::TArrayFields criteria(digest.SLFields().FindFields());
        criteria.FindField("Color", QString())->SetValue(parser.value("color"));
        if (!digest.FindByFields(criteria)) {
            std::fprintf(stderr, "No product is %s.\n", qPrintable(parser.value("color")));
            return 1;
        }

        // Mark every row found; the marks are key values, kept across reloads.
        digest.SelectAll(false);
        std::printf("%d products marked\n", digest.GetSelectedCount());

        // Group update: Style joins the group-update set, and the batch dialog gives its value.
        Digest::TSLFields& sets = digest.SLFields();
        sets.UpdateGroupFields().Add(*sets.UpdateFields().FindField("Style", QString()));
        dialogs.Values.insert("Style", parser.value("style"));
        if (!digest.GroupUpdate())
            return 1;

        PrintRows(digest);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(Digest::ErrorText(e)));
        return 1;
    }
}
