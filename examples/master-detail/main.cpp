// Two linked reference books: the products that have documents above, the documents of the
// current product below. The detail's base query names a parameter after a column of the master
// (:ProductID); the master's data source feeds it whenever the current product changes.
#include "core/DigestError.h"
#include "dictionary/SimpleDigestR.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <memory>

namespace {

const QString Database = "Data Source=(embedded);Initial Catalog=AdventureWorks";

const QString ProductsSql = "select * from Production.Product where ProductID in "
                            "(select ProductID from Production.ProductDocument)";
const QString DocumentsSql = "select D.* from Production.Document D, Production.ProductDocument P "
                             "where D.DocumentID = P.DocumentID and P.ProductID = :ProductID";

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser; // --screenshot FILE: a picture for the documentation
    parser.addOption({"screenshot", "Save a picture of the window to the file and quit.", "file"});
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle("Products and their documents");
    auto* splitter = new QSplitter(Qt::Vertical, &window);
    auto* top = new QWidget(splitter);
    auto* bottom = new QWidget(splitter);
    window.setCentralWidget(splitter);

    std::unique_ptr<Digest::TSimpleDigestR> products;
    std::unique_ptr<Digest::TSimpleDigestR> documents;
    try {
        products =
            std::make_unique<Digest::TSimpleDigestR>(ProductsSql, "Production.Product", Database,
                                                     top, 0, "MasterProducts", Digest::ssDatabase);
        documents = std::make_unique<Digest::TSimpleDigestR>(
            DocumentsSql, "Production.Document", Database, bottom, 0, "ProductDocuments",
            Digest::ssDatabase);
        // The link: the detail reopens with the master's ProductID on every move.
        documents->SetMasterSource(products->GetDataSource());
        // Documents are only looked at here: no insert, delete or update buttons.
        documents->SetEditButtonsVisible(false);
        products->Reload(true);
        documents->Reload(true);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, window.windowTitle(), Digest::ErrorText(e));
        return 1;
    }

    window.resize(1000, 700);
    splitter->setSizes({420, 280});
    window.show();
    if (parser.isSet("screenshot"))
        QTimer::singleShot(500, &window, [&] {
            const bool saved = window.grab().save(parser.value("screenshot"));
            QApplication::exit(saved ? 0 : 1);
        });
    const int result = app.exec();
    // The detail follows the master's data source: it goes first.
    documents.reset();
    products.reset();
    return result;
}
