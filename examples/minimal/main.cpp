// A window with one editable reference book: the products of the sample database.
#include "dictionary/SimpleDigestR.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser; // --screenshot FILE: a picture for the documentation
    parser.addOption({"screenshot", "Save a picture of the window to the file and quit.", "file"});
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle("Products");
    auto* place = new QWidget(&window);
    window.setCentralWidget(place);

    Digest::TSimpleDigestR products(
        "select * from Production.Product",                      // the base query
        "Production.Product",                                    // the table it edits
        "Data Source=(embedded);Initial Catalog=AdventureWorks", // where the table is
        place,                                                   // the widget it fills
        0, "Products", Digest::ssDatabase); // its settings, kept in the database
    products.Reload(true);

    window.resize(1000, 600);
    window.show();
    if (parser.isSet("screenshot"))
        QTimer::singleShot(500, &window, [&] {
            const bool saved = window.grab().save(parser.value("screenshot"));
            QApplication::exit(saved ? 0 : 1);
        });
    return app.exec();
}
