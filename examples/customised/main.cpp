// A reference book fitted to its table, one customisation of each kind:
//  - field procedures: Class is chosen from a list, ListPrice is checked before it is sent;
//  - a hook: the program asks before a product is added;
//  - an own button on the tool bar, next to the standard ones;
//  - data dictionary names: the Name column and the table are shown under readable names.
#include "core/DigestError.h"
#include "core/UserInterface.h"
#include "data/Field.h"
#include "data/Query.h"
#include "dialogs/FieldProcedures.h"
#include "dictionary/DataVoc.h"
#include "dictionary/SimpleDigestR.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

const QString Database = "Data Source=(embedded);Initial Catalog=AdventureWorks";

// A check procedure: false refuses the value, and the dialog shows ErrorText beside the field.
bool CheckPrice(const QString& value, Digest::TArrayFields*, Digest::TCommonDigest*,
                QString& errorText) {
    bool isNumber = false;
    const double price = QString(value).replace(',', '.').toDouble(&isNumber);
    if (isNumber && price >= 0 && price < 100000)
        return true;
    errorText = "A list price is a number from 0 to 99999.99.";
    return false;
}

// A before hook of the insert: false leaves the dialog as the user filled it.
bool ConfirmInsert(Digest::TCommonDigest*, Digest::TArrayFields* fields) {
    const QString name = fields->FieldByName("Name")->Value();
    return Digest::CurrentUserInterface().MessageBox(
               "Add the product \"" + name + "\"?", Digest::dkConfirmation,
               {Digest::dbOK, Digest::dbCancel}) == Digest::mrOk;
}

// The insert and update dialogs: Class from a list (the empty first line means no value), a
// checked ListPrice. The grid: a wide Name column, unless the user has set it already.
void CustomiseFields(Digest::TSimpleDigestR& digest) {
    Digest::TSLFields& sets = digest.SLFields();
    if (!digest.SettingsLoaded())
        sets.DisplayFields().FieldByName("Name")->SetSize(digest.GetTitleWidth(QString(22, 'n')));
    for (Digest::TArrayFields* fields : {&sets.InsertFields(), &sets.UpdateFields()}) {
        if (Digest::TFieldInfo* field = fields->FieldByName("Class")) {
            field->SetFieldType(Digest::ftSLList);
            field->SetListValues("\r\nH\r\nM\r\nL");
            field->SetProcInput(Digest::ListValueInput);
        }
        if (Digest::TFieldInfo* field = fields->FieldByName("ListPrice"))
            field->SetProcCheck(CheckPrice);
    }
}

// A readable name in the database's data dictionary (type 0: a field, 1: a table), unless it
// has one. Values go to the server as parameters.
void NameInDictionary(const QString& ident, const QString& name, int type) {
    Digest::TDataVoc& dictionary = Digest::GetDataVoc(Database); // creates DATAVOC if needed
    if (dictionary.Lookup(ident, type == 1) != ident)
        return;
    Digest::TQuery insert;
    insert.SetConnection(&dictionary.Connection());
    insert.SetSQL("insert into DATAVOC (IDNTF, NMATR, TYPEATTR) values (:Ident, :Name, :Type)");
    insert.ParamByName("Ident").SetValue(ident);
    insert.ParamByName("Name").SetValue(name);
    insert.ParamByName("Type").SetValue(type);
    insert.ExecSQL();
    dictionary.Refresh();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser; // --screenshot FILE: a picture for the documentation
    parser.addOption({"screenshot", "Save a picture of the window to the file and quit.", "file"});
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle("Products, customised");
    auto* place = new QWidget(&window);
    window.setCentralWidget(place);

    // The button lives on the digest's tool bar; it goes back to the window with the digest.
    auto* priceButton = new QToolButton(&window);
    priceButton->setIcon(window.style()->standardIcon(QStyle::SP_MessageBoxInformation));
    priceButton->setToolTip("The price of the current product");

    std::unique_ptr<Digest::TSimpleDigestR> products;
    try {
        NameInDictionary("Name", "Product name", 0);
        NameInDictionary("Production.Product", "Products", 1);
        products = std::make_unique<Digest::TSimpleDigestR>(
            "select * from Production.Product", "Production.Product", Database, place, 0,
            "CustomisedProducts", Digest::ssDatabase);
        CustomiseFields(*products);
        products->Hooks().InsertHooks.OnBefore = ConfirmInsert;
        products->AddButton(priceButton, true);
        QObject::connect(priceButton, &QToolButton::clicked, &window, [&] {
            QMessageBox::information(&window, window.windowTitle(),
                                     products->FieldByName("Name").AsString() + ": " +
                                         products->FieldByName("ListPrice").AsString());
        });
        products->ApplyFields(); // the field sets as changed above
        products->Reload(true);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, window.windowTitle(), Digest::ErrorText(e));
        return 1;
    }

    window.resize(1000, 600);
    window.show();
    if (parser.isSet("screenshot"))
        QTimer::singleShot(500, &window, [&] {
            const bool saved = window.grab().save(parser.value("screenshot"));
            QApplication::exit(saved ? 0 : 1);
        });
    return app.exec();
}
