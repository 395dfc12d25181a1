// The demonstration program: the sample products and their documents in two linked digests.
#include "browser/QtUserInterface.h"
#include "demo/MainDemo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char* argv[]) {
    using namespace Qt::StringLiterals;
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"digest-demo"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"The digest library's demonstration program."_s);
    parser.addHelpOption();
    const QCommandLineOption start(u"start"_s,
                                   u"Apply the connection and start the demonstration at once."_s);
    const QCommandLineOption server(
        u"server"_s, u"The server offered at start (default: DIGEST_DEMO_SERVER or (embedded))."_s,
        u"name"_s, Digest::DefaultServerName());
    parser.addOption(start);
    parser.addOption(server);
    parser.process(app);

    Digest::InstallQtUserInterface();
    Digest::TfmMainDemo form(parser.value(server));
    form.showMaximized();
    if (parser.isSet(start))
        QTimer::singleShot(0, &form, [&form] { form.StartDemonstration(); });
    return QApplication::exec();
}
