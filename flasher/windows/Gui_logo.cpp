/*
 * Paints a chip and an arrow below it into a pixmap of the requested size. The chip's place and
 * size follow from that size, while pin lengths, corner radius and the arrow are fixed pixel
 * counts, so a very small picture would cut the arrow off.
 */
#include "flasher/windows/Gui_logo.h"

#include <QLinearGradient>
#include <QPainter>

namespace pyrelle {

QPixmap logoPicture(const QSize& size) {
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, size.height());
    ground.setColorAt(0.0, QColor(24, 52, 96));
    ground.setColorAt(1.0, QColor(8, 20, 40));
    p.fillRect(picture.rect(), ground);

    // A chip with its pins, in the upper part.
    const int w = size.width() * 3 / 5;
    // The chip is a square sized from the width alone: 111 x 268 gives a side of 66 at left 22,
    // top 53.
    const QRect chip((size.width() - w) / 2, size.height() / 5, w, w);
    p.setPen(QPen(QColor(200, 210, 220), 2));
    const int pins = 5;
    for (int i = 0; i < pins; ++i) {
        // Five pins split a side into six equal gaps: with left 22 and width 66 they stand at 33,
        // 44, 55, 66 and 77.
        const int x = chip.left() + (i + 1) * chip.width() / (pins + 1);
        const int y = chip.top() + (i + 1) * chip.height() / (pins + 1);
        p.drawLine(x, chip.top() - 8, x, chip.top());
        p.drawLine(x, chip.bottom(), x, chip.bottom() + 8);
        p.drawLine(chip.left() - 8, y, chip.left(), y);
        p.drawLine(chip.right(), y, chip.right() + 8, y);
    }
    p.setBrush(QColor(40, 44, 52));
    p.drawRoundedRect(chip, 4, 4);
    p.setBrush(QColor(240, 180, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(chip.center(), chip.width() / 6, chip.width() / 6);

    // An arrow below it.
    const int cx = size.width() / 2;
    // QRect's bottom is top + height - 1, here 118, so the arrow runs from 148 to its tip at 196.
    const int top = chip.bottom() + 30;
    QPolygon arrow;
    arrow << QPoint(cx - 6, top) << QPoint(cx + 6, top) << QPoint(cx + 6, top + 30) << QPoint(cx + 16, top + 30)
          << QPoint(cx, top + 48) << QPoint(cx - 16, top + 30) << QPoint(cx - 6, top + 30);
    p.setBrush(QColor(240, 180, 40));
    p.drawPolygon(arrow);
    return picture;
}

}  // namespace pyrelle
