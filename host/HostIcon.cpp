/*
 * Builds the program icon in code by painting one vector drawing onto transparent pixmaps at
 * several square sizes and gathering them into one QIcon, from which the platform picks the size
 * closest to each place it shows the icon.
 */
#include "HostIcon.h"

#include <QPainter>
#include <QPolygonF>
#include <QPixmap>

namespace kv {

namespace {

// The drawing of packaging/korvane-host.svg, on its 64-unit square.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing coordinates are in 64 units, and scaling by size/64 maps them onto the pixmap. For
    // size 16 the factor is 0.25, so the 60-unit square becomes 15 pixels.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0x99));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

    const QColor edge(0x7a, 0x4f, 0x0a);
    p.setPen(QPen(edge, 2));
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.drawPolygon(QPolygonF({{14, 26}, {32, 16}, {50, 26}, {50, 46}, {32, 56}, {14, 46}}));
    p.drawPolyline(QPolygonF({{14, 26}, {32, 36}, {50, 26}}));
    p.drawLine(QPointF(32, 36), QPointF(32, 56));

    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(22, 21), QPointF(40, 31));
    return pixmap;
}

} // namespace

QIcon hostIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(drawIcon(size));
    return icon;
}

} // namespace kv
