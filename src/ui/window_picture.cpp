/*
 * Draws the program's picture with QPainter on a transparent square image, in a 48-unit design
 * grid, and wraps it as a pixmap for widgets.
 */
#include "ui/window_picture.h"

#include <QPainter>
#include <QPainterPath>

QImage ProgramImage(int size) {
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter paint(&picture);
    paint.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are in 48ths of the side: for size 96 the scale is 2, so the case's corner
    // at (6,4) lands at (12,8).
    paint.scale(size / 48.0, size / 48.0);
    // The instrument: a rounded case with a display and two keys.
    paint.setPen(QPen(QColor(0x1f, 0x3a, 0x5f), 2));
    paint.setBrush(QColor(0x3b, 0x6e, 0xa8));
    paint.drawRoundedRect(QRectF(6, 4, 30, 40), 5, 5);
    paint.setBrush(QColor(0xd8, 0xf0, 0xd0));
    paint.drawRect(QRectF(11, 9, 20, 12));
    paint.setBrush(QColor(0xe8, 0xe8, 0xe8));
    paint.drawEllipse(QRectF(12, 28, 6, 6));
    paint.drawEllipse(QRectF(24, 28, 6, 6));
    // The new firmware arriving.
    QPainterPath arrow;
    // Traces a shaft down the right side and a downward head, closed back to the start.
    arrow.moveTo(36, 14);
    arrow.lineTo(44, 14);
    arrow.lineTo(44, 30);
    arrow.lineTo(47, 30);
    arrow.lineTo(40, 40);
    arrow.lineTo(33, 30);
    arrow.lineTo(36, 30);
    arrow.closeSubpath();
    paint.setPen(QPen(QColor(0x2e, 0x6b, 0x1e), 1.5));
    paint.setBrush(QColor(0x5c, 0xb8, 0x3c));
    paint.drawPath(arrow);
    paint.end();
    return picture;
}

QPixmap ProgramPicture(int size) {
    return QPixmap::fromImage(ProgramImage(size));
}
