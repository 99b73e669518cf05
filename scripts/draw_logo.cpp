// Draws assets/images/logo.png: a folder whose contents are sorted into
// lines of growing length, with a sparkle, on the gradient of the header's
// fallback tile.
//
// Build and run from the repository root:
//   g++ -std=c++20 -fPIC scripts/draw_logo.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_logo
//   QT_QPA_PLATFORM=offscreen /tmp/draw_logo assets/images/logo.png

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

constexpr int side = 256;

QPainterPath sparkle(QPointF centre, qreal radius)
{
    // A four-pointed star with concave sides.
    QPainterPath path;
    const qreal waist = radius * 0.18;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    return path;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("logo.png");

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // Tile: the header's gradient, corner to corner.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, side, side), 64, 64);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0.0, QColor(0x66, 0x7E, 0xEA));
    gradient.setColorAt(0.5, QColor(0x76, 0x4B, 0xA2));
    gradient.setColorAt(1.0, QColor(0xF0, 0x93, 0xFB));
    p.fillPath(tile, gradient);

    // A soft light from the top left.
    QRadialGradient glow(QPointF(40, 30), 200);
    glow.setColorAt(0.0, QColor(255, 255, 255, 70));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillPath(tile, glow);

    // Back of the folder, with its tab.
    QPainterPath back;
    back.addRoundedRect(QRectF(44, 70, 168, 128), 14, 14);
    back.addRoundedRect(QRectF(44, 58, 72, 34), 12, 12);
    back.setFillRule(Qt::WindingFill);
    p.fillPath(back.simplified(), QColor(255, 255, 255, 150));

    // Front of the folder.
    QPainterPath front;
    front.addRoundedRect(QRectF(44, 92, 168, 112), 14, 14);
    p.fillPath(front, QColor(255, 255, 255));

    // The sorted contents: three lines, shortest first, in the tile's colours.
    const QColor lineColours[] = {QColor(0x66, 0x7E, 0xEA), QColor(0x76, 0x4B, 0xA2), QColor(0xE0, 0x6F, 0xEF)};
    const qreal lineLengths[] = {52, 84, 116};
    for (int i = 0; i < 3; ++i) {
        QPainterPath line;
        line.addRoundedRect(QRectF(70, 116 + i * 26, lineLengths[i], 14), 7, 7);
        p.fillPath(line, lineColours[i]);
    }

    // Sparkles above the folder.
    p.fillPath(sparkle(QPointF(190, 50), 26), QColor(255, 255, 255));
    p.fillPath(sparkle(QPointF(222, 86), 12), QColor(255, 255, 255, 220));

    p.end();
    return image.save(target) ? 0 : 1;
}
