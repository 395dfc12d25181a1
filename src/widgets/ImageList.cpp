/*
 * Builds, on first use, the program-wide list of action icons, each painted with QPainter on a
 * 16-unit grid and rendered at 16 and 32 pixels. Paint chooses the strokes for a glyph, Draw
 * scales them onto a transparent pixmap, and Glyph puts the two sizes into one icon. The
 * constructor first gives every index an empty glyph, then places the drawn ones where Layout
 * says. The single instance lives in a file-local pointer. Instance creates it only under a GUI
 * application object, and a post routine releases it when that object is destroyed.
 */
#include "widgets/ImageList.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <array>
#include <memory>
#include <stdexcept>
#include <utility>

namespace Digest {

namespace {

// Owns the one TdmSL. It is empty before the first Instance call and again after Free.
std::unique_ptr<TdmSL> g_instance;

// RGB colours shared by several glyphs below.
const QColor Ink(0x1f, 0x3a, 0x68);
const QColor Red(0xc6, 0x28, 0x28);
const QColor Green(0x2e, 0x7d, 0x32);
const QColor Wood(0x8d, 0x5a, 0x2b);
const QColor Paper(0xff, 0xff, 0xff);
const QColor Grey(0x75, 0x75, 0x75);
// The colours of marked rows, so the marking glyphs look like what they do.
const QColor MarkBackground(0xff, 0xff, 0xb9);
const QColor MarkFont(0x00, 0x00, 0xff);

// Every stroke below uses this pen shape, with round caps and round joins.
QPen Pen(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws a shaft from From to To and a head at To. The head is built from the line turned to run
// from the tip back along the shaft, cut to 4 units and swung 40 degrees each way, giving two
// barbs opening backwards. For a shaft pointing right, that reversed line has angle 180, so the
// barbs lie at 220 and 140 degrees.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color, qreal width = 2) {
    p.setPen(Pen(color, width));
    p.drawLine(from, to);
    const QLineF line(to, from);
    QLineF side1 = line;
    side1.setLength(4);
    side1.setAngle(line.angle() + 40);
    QLineF side2 = line;
    side2.setLength(4);
    side2.setAngle(line.angle() - 40);
    p.drawLine(side1);
    p.drawLine(side2);
}

// Draws a filled polygon outlined 0.8 units wide in a darker shade of its fill, from darker(130).
void Triangle(QPainter& p, std::initializer_list<QPointF> points, const QColor& color) {
    p.setPen(Pen(color.darker(130), 0.8));
    p.setBrush(color);
    p.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

// Draws three 11-by-3 bars at 4-unit steps. The half-unit offsets put the 1-unit outlines on pixel
// centres at 16 pixels.
void Rows(QPainter& p, const QColor& fill, const QColor& line) {
    p.setPen(Pen(line, 1));
    p.setBrush(fill);
    for (qreal top : {2.5, 6.5, 10.5})
        p.drawRect(QRectF(2.5, top, 11, 3));
}

// Draws a pencil running up and to the right from Tip. A 4.2-wide casing goes down first, then a
// 2.6-wide body over it, so 0.8 of casing shows on each side. A 1.6-wide point covers the first
// 1.2 units. Each stroke covers the one before, so the order matters.
void Pencil(QPainter& p, QPointF tip, qreal length) {
    const QPointF end = tip + QPointF(length, -length);
    p.setPen(Pen(QColor(0x5d, 0x40, 0x37), 4.2));
    p.drawLine(tip + QPointF(1.5, -1.5), end);
    p.setPen(Pen(QColor(0xff, 0xb3, 0x00), 2.6));
    p.drawLine(tip + QPointF(1.5, -1.5), end);
    p.setPen(Pen(QColor(0x42, 0x42, 0x42), 1.6));
    p.drawLine(tip, tip + QPointF(1.2, -1.2));
}

// Draws a gear centred at (8,8). Eight teeth are drawn at 45-degree turns, reaching in to 3.7. A
// disc of radius 5 covers their inner ends, and a hole of radius 2 is painted in the paper colour.
// save and restore undo the translation, the turns and the brush.
void Gear(QPainter& p) {
    p.save();
    p.translate(8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(Grey);
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-1.4, -7.2, 2.8, 3.5));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 5, 5);
    p.setBrush(Paper);
    p.drawEllipse(QPointF(0, 0), 2, 2);
    p.restore();
}

// Draws one glyph in 16-by-16 units, and Draw supplies the scaling. glNone paints nothing, which
// leaves a fully transparent image.
void Paint(QPainter& p, TdmSL::TGlyph glyph) {
    switch (glyph) {
    case TdmSL::glNone:
        break;
    case TdmSL::glDelete:
        p.setPen(Pen(Red, 2.6));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case TdmSL::glInsert:
        p.setPen(Pen(Green, 3));
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        break;
    case TdmSL::glClose:
        p.setPen(Pen(Wood, 1.4));
        p.setBrush(QColor(0xd7, 0xb8, 0x99));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        // The arrow starts inside the box and runs past its right edge at 9.5.
        Arrow(p, QPointF(6.5, 8), QPointF(14.5, 8), Red);
        break;
    case TdmSL::glCount:
        p.setPen(Pen(Ink, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(
            QPolygonF({QPointF(12.5, 4), QPointF(12.5, 2.5), QPointF(3.5, 2.5), QPointF(8.5, 8),
                       QPointF(3.5, 13.5), QPointF(12.5, 13.5), QPointF(12.5, 12)}));
        break;
    case TdmSL::glSort:
        // Draws a down arrow beside three bars that shorten from 6.5 to 4.5 to 2.5 units.
        Arrow(p, QPointF(3.5, 2), QPointF(3.5, 14), Ink, 1.6);
        p.setPen(Pen(Ink, 2));
        p.drawLine(QPointF(7.5, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(7.5, 8), QPointF(12, 8));
        p.drawLine(QPointF(7.5, 12.5), QPointF(10, 12.5));
        break;
    case TdmSL::glFind:
        p.setPen(Pen(Wood, 3));
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
        p.setPen(Pen(Ink, 1.8));
        p.setBrush(QColor(0xe3, 0xf2, 0xfd));
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        break;
    case TdmSL::glUnSelectAll:
        Rows(p, Paper, Grey);
        p.setPen(Pen(Red, 1.8));
        p.drawLine(QPointF(2, 14), QPointF(14, 2));
        break;
    case TdmSL::glSelectAll:
        // These are the colours of marked rows, the same pair glLocate uses for its box.
        Rows(p, MarkBackground, MarkFont);
        break;
    case TdmSL::glClear:
        p.setPen(Pen(QColor(0x88, 0x0e, 0x4f), 1));
        p.setBrush(QColor(0xf4, 0x8f, 0xb1));
        p.drawPolygon(QPolygonF({QPointF(6, 7), QPointF(10, 3), QPointF(15, 8), QPointF(11, 12)}));
        p.setBrush(Paper);
        p.drawPolygon(QPolygonF(
            {QPointF(2, 11), QPointF(6, 7), QPointF(11, 12), QPointF(8, 14.5), QPointF(5, 14.5)}));
        break;
    case TdmSL::glApply:
        p.setPen(Pen(Green, 2.8));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
        break;
    case TdmSL::glGroupUpdate:
        p.setPen(Pen(Grey, 1));
        p.setBrush(Paper);
        p.drawRect(QRectF(4.5, 1.5, 9, 9));
        p.drawRect(QRectF(2.5, 3.5, 9, 9));
        p.drawRect(QRectF(0.5, 5.5, 9, 9));
        Pencil(p, QPointF(4, 13), 10);
        break;
    case TdmSL::glUpdate:
        Pencil(p, QPointF(2, 14), 11.5);
        break;
    case TdmSL::glSaveFile:
        p.setPen(Pen(Ink, 1));
        p.setBrush(QColor(0x3f, 0x51, 0xb5));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setBrush(Paper);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(0xbd, 0xbd, 0xbd));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case TdmSL::glOpenFile:
        p.setPen(Pen(QColor(0x9e, 0x7b, 0x00), 1));
        p.setBrush(QColor(0xff, 0xd5, 0x4f));
        p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5),
                                 QPointF(13.5, 5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
        p.setBrush(QColor(0xff, 0xe0, 0x82));
        p.drawPolygon(QPolygonF(
            {QPointF(1.5, 13.5), QPointF(4, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5)}));
        break;
    case TdmSL::glLocate:
        p.setPen(Pen(MarkFont, 1));
        p.setBrush(MarkBackground);
        p.drawRect(QRectF(8.5, 5.5, 6, 5));
        Arrow(p, QPointF(1, 8), QPointF(7, 8), Green);
        break;
    case TdmSL::glSettings:
        Gear(p);
        break;
    case TdmSL::glClearField:
        p.setPen(Pen(Grey, 1));
        p.setBrush(Paper);
        p.drawRect(QRectF(0.5, 3.5, 15, 9));
        p.setPen(Pen(Red, 1.8));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    case TdmSL::glReverse:
        Arrow(p, QPointF(2, 5), QPointF(14, 5), Ink, 1.6);
        Arrow(p, QPointF(14, 11), QPointF(2, 11), Red, 1.6);
        break;
    case TdmSL::glSortMarker:
        // Draws an ink triangle pointing up above a grey one pointing down.
        Triangle(p, {QPointF(8, 1.5), QPointF(3, 7), QPointF(13, 7)}, Ink);
        Triangle(p, {QPointF(8, 14.5), QPointF(3, 9), QPointF(13, 9)}, Grey);
        break;
    case TdmSL::glArrowRight:
        Triangle(p, {QPointF(5, 2.5), QPointF(11.5, 8), QPointF(5, 13.5)}, Ink);
        break;
    case TdmSL::glArrowLeft:
        Triangle(p, {QPointF(11, 2.5), QPointF(4.5, 8), QPointF(11, 13.5)}, Ink);
        break;
    case TdmSL::glArrowsRight:
        Triangle(p, {QPointF(1.5, 2.5), QPointF(7.5, 8), QPointF(1.5, 13.5)}, Ink);
        Triangle(p, {QPointF(8, 2.5), QPointF(14.5, 8), QPointF(8, 13.5)}, Ink);
        break;
    case TdmSL::glArrowsLeft:
        Triangle(p, {QPointF(8, 2.5), QPointF(1.5, 8), QPointF(8, 13.5)}, Ink);
        Triangle(p, {QPointF(14.5, 2.5), QPointF(8.5, 8), QPointF(14.5, 13.5)}, Ink);
        break;
    case TdmSL::glArrowDown:
        Triangle(p, {QPointF(2.5, 5), QPointF(8, 11.5), QPointF(13.5, 5)}, Ink);
        break;
    case TdmSL::glArrowUp:
        Triangle(p, {QPointF(2.5, 11), QPointF(8, 4.5), QPointF(13.5, 11)}, Ink);
        break;
    }
}

// Renders a glyph as a square of Size pixels. The 16-unit drawing is scaled by Size/16, so 32
// gives a factor of 2. The pixmap starts transparent, so unpainted parts stay see-through.
QPixmap Draw(TdmSL::TGlyph glyph, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    Paint(painter, glyph);
    return pixmap;
}

// The glyph at each index of the shared list; the gaps stay empty.
constexpr std::array<std::pair<int, TdmSL::TGlyph>, 19> Layout = {{
    {TdmSL::imgDelete, TdmSL::glDelete},
    {TdmSL::imgInsert, TdmSL::glInsert},
    {TdmSL::imgClose, TdmSL::glClose},
    {TdmSL::imgCount, TdmSL::glCount},
    {TdmSL::imgSort, TdmSL::glSort},
    {TdmSL::imgFind, TdmSL::glFind},
    {TdmSL::imgUnSelectAll, TdmSL::glUnSelectAll},
    {TdmSL::imgSelectAll, TdmSL::glSelectAll},
    {TdmSL::imgClear, TdmSL::glClear},
    {TdmSL::imgApply, TdmSL::glApply},
    {TdmSL::imgGroupUpdate, TdmSL::glGroupUpdate},
    {TdmSL::imgUpdate, TdmSL::glUpdate},
    {TdmSL::imgSaveFile, TdmSL::glSaveFile},
    {TdmSL::imgOpenFile, TdmSL::glOpenFile},
    {TdmSL::imgLocate, TdmSL::glLocate},
    {TdmSL::imgSettings, TdmSL::glSettings},
    {TdmSL::imgClearField, TdmSL::glClearField},
    {TdmSL::imgReverse, TdmSL::glReverse},
    {TdmSL::imgSortMarker, TdmSL::glSortMarker},
}};

} // namespace

// Every one of the ImageCount (33) slots first gets an empty, transparent icon, so ImgList has no
// holes. Layout then replaces 19 of them, leaving 14 indices, such as 1 and 3, as blank icons. The
// arrow glyphs have no index and come only from Glyph.
TdmSL::TdmSL() {
    m_imgList.reserve(ImageCount);
    for (int i = 0; i < ImageCount; ++i)
        m_imgList << Glyph(glNone);
    for (const auto& [index, glyph] : Layout)
        m_imgList[index] = Glyph(glyph);
}

TdmSL::~TdmSL() = default;

// The list is created lazily. A QPixmap needs a QGuiApplication, so a missing or non-GUI
// application object is rejected with std::logic_error before anything is drawn.
TdmSL& TdmSL::Instance() {
    if (!g_instance) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            throw std::logic_error("The shared image list needs the application object");
        g_instance.reset(new TdmSL);
        // Pixmaps must go while the application object still exists.
        qAddPostRoutine(&TdmSL::Free);
    }
    return *g_instance;
}

// Qt runs this post routine while the application object is being destroyed. A later Instance call
// builds a new list if a GUI application exists again.
void TdmSL::Free() {
    g_instance.reset();
}

// Indices outside 0..32 give a null icon. Gap indices inside that range give the blank, non-null
// icon the constructor put there.
QIcon TdmSL::Image(int index) const {
    if (index < 0 || index >= m_imgList.size())
        return QIcon();
    return m_imgList.at(index);
}

// Holds two pixmaps, so QIcon can pick the 16- or 32-pixel image nearest the size asked for.
QIcon TdmSL::Glyph(TGlyph glyph) {
    QIcon icon;
    icon.addPixmap(Draw(glyph, 16));
    icon.addPixmap(Draw(glyph, 32));
    return icon;
}

} // namespace Digest
