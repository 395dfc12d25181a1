#include "browser/SimpleDigest.h"
#include "dialogs/MaskEdit.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Digest::TMaskEdit editor;
    editor.SetEditMask(QStringLiteral("!99.99.9999;1;_"));
    return editor.Text().isEmpty() ? 1 : 0;
}
