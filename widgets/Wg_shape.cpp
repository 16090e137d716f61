/*
 * Paints one figure from stored brush, pen and kind settings. figureRect gives the outer bounds,
 * and paintEvent shrinks them by half the pen width before drawing, so the outline never passes
 * them.
 */
#include "widgets/Wg_shape.h"

#include <algorithm>

#include <QPainter>

// Only the figure is painted: what lies under a circle's or a rounded
// rectangle's corners stays visible.
cShape::cShape(QWidget* parent) : QWidget(parent) {}

// The setters repaint only when the picture changes.

void cShape::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    update();
}

void cShape::setBrushColor(const QColor& color) {
    if (color == brushColor_) return;
    brushColor_ = color;
    update();
}

void cShape::setBrushStyle(Qt::BrushStyle style) {
    if (style == brushStyle_) return;
    brushStyle_ = style;
    update();
}

void cShape::setPenColor(const QColor& color) {
    if (color == penColor_) return;
    penColor_ = color;
    update();
}

void cShape::setPenWidth(int width) {
    // Limited before the comparison, so a negative width on a shape already at 0 causes no
    // repaint.
    width = std::max(width, 0);
    if (width == penWidth_) return;
    penWidth_ = width;
    update();
}

void cShape::setPenStyle(Qt::PenStyle style) {
    if (style == penStyle_) return;
    penStyle_ = style;
    update();
}

QRect cShape::figureRect() const {
    if (kind_ != Circle) return rect();
    // The spare space is halved: 65 by 40 gives a side of 40 at x = 12, y = 0.
    const int side = std::min(width(), height());
    return QRect((width() - side) / 2, (height() - side) / 2, side, side);
}

void cShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Width 0 must be caught here, since Qt draws a zero-width pen as a one-pixel line.
    const bool outline = penStyle_ != Qt::NoPen && penWidth_ > 0;
    const int pw = outline ? penWidth_ : 0;
    p.setRenderHint(QPainter::Antialiasing, true);
    if (outline) {
        QPen pen(penColor_, pw, penStyle_);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(QBrush(brushColor_, brushStyle_));

    // The pen is drawn inside the bounds, like the outline of the figure.
    const QRectF outer = figureRect();
    const QRectF r = outer.adjusted(pw / 2.0, pw / 2.0, -pw / 2.0, -pw / 2.0);
    switch (kind_) {
    case Rectangle:
        p.drawRect(r);
        break;
    case RoundRect: {
        // Taken from the outer bounds, so the radius doesn't change with the pen width: 100 by 40
        // gives 10.
        const double radius = std::min(outer.width(), outer.height()) / 4.0;
        p.drawRoundedRect(r, radius, radius);
        break;
    }
    case Circle:
        p.drawEllipse(r);
        break;
    }
}
