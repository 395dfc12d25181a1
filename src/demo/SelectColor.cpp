#include "demo/SelectColor.h"

#include "demo/DemoFont.h"

#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace Digest {

using namespace Qt::StringLiterals;

namespace {

struct TNamedColor {
    QString Name;
    QRgb Rgb;
};

// The standard and extended colours of a colour box, in its order. The system colours (window
// parts such as "InactiveCaptionText") are left out: they name no colour of a product and some
// do not fit the Color column.
const TNamedColor NamedColors[] = {
    {u"Black"_s, 0x000000}, {u"Maroon"_s, 0x800000},     {u"Green"_s, 0x008000},
    {u"Olive"_s, 0x808000}, {u"Navy"_s, 0x000080},       {u"Purple"_s, 0x800080},
    {u"Teal"_s, 0x008080},  {u"Gray"_s, 0x808080},       {u"Silver"_s, 0xC0C0C0},
    {u"Red"_s, 0xFF0000},   {u"Lime"_s, 0x00FF00},       {u"Yellow"_s, 0xFFFF00},
    {u"Blue"_s, 0x0000FF},  {u"Fuchsia"_s, 0xFF00FF},    {u"Aqua"_s, 0x00FFFF},
    {u"White"_s, 0xFFFFFF}, {u"MoneyGreen"_s, 0xC0DCC0}, {u"SkyBlue"_s, 0xA6CAF0},
    {u"Cream"_s, 0xFFFBF0}, {u"MedGray"_s, 0xA0A0A4},
};

QIcon Swatch(QRgb rgb) {
    QPixmap pixmap(16, 12);
    pixmap.fill(QColor(rgb));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

} // namespace

TfmSelectColor::TfmSelectColor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(u"fmSelectColor"_s);
    setWindowTitle(u"Выбор цвета"_s);
    setFont(DemoFont(8));
    setFixedSize(177, 81);

    m_listColor = new QComboBox(this);
    m_listColor->setObjectName(u"listColor"_s);
    m_listColor->setGeometry(8, 8, 156, 22);
    for (const TNamedColor& color : NamedColors)
        m_listColor->addItem(Swatch(color.Rgb), color.Name);
    m_listColor->installEventFilter(this);

    m_panel1 = new QFrame(this);
    m_panel1->setObjectName(u"Panel1"_s);
    m_panel1->setFrameShape(QFrame::NoFrame);
    m_panel1->setGeometry(0, height() - 37, width(), 37);

    m_button1 = new QPushButton(u"OK"_s, m_panel1);
    m_button1->setObjectName(u"Button1"_s);
    m_button1->setGeometry(8, 6, 75, 25);
    m_button1->setDefault(true);
    connect(m_button1, &QPushButton::clicked, this, &QDialog::accept);

    m_button2 = new QPushButton(u"Cancel"_s, m_panel1);
    m_button2->setObjectName(u"Button2"_s);
    m_button2->setGeometry(89, 6, 75, 25);
    connect(m_button2, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfmSelectColor::SelectedColorName() const {
    return m_listColor->currentText();
}

QStringList TfmSelectColor::ColorNames() {
    QStringList names;
    for (const TNamedColor& color : NamedColors)
        names.append(color.Name);
    return names;
}

bool TfmSelectColor::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the list chooses as OK does.
    if (watched == m_listColor && event->type() == QEvent::MouseButtonDblClick) {
        m_button1->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Digest
