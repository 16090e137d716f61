/*
 * Paints a two-tone line or box with the palette's Dark and Light colours, the style deciding
 * which of the two is drawn first.
 */
#include "widgets/Wg_bevel.h"

#include <QPainter>

cBevel::cBevel(QWidget* parent) : QWidget(parent) {
    // Clicks go through to the widget below, so a bevel laid over other controls does not block
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void cBevel::setShape(Shape shape) {
    shape_ = shape;
    update();
}

void cBevel::setStyle(Style style) {
    style_ = style;
    update();
}

void cBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    // A lowered bevel is dark on its upper left edges and light on the lower right.
    const QColor first = style_ == Lowered ? dark : light;
    const QColor second = style_ == Lowered ? light : dark;
    const int r = width() - 1;
    const int b = height() - 1;
    switch (shape_) {
    case Box:
        p.setPen(first);
        p.drawLine(0, 0, r, 0);
        p.drawLine(0, 0, 0, b);
        p.setPen(second);
        p.drawLine(0, b, r, b);
        p.drawLine(r, 0, r, b);
        break;
    case Frame:
        // Two nested outlines make an etched frame.
        p.setPen(first);
        // A one pixel pen makes drawRect cover one pixel more than the size given. In a widget 50
        // wide this outline takes columns 0 to 48 and the next one 1 to 49, so both fit.
        p.drawRect(0, 0, r - 1, b - 1);
        p.setPen(second);
        p.drawRect(1, 1, r - 1, b - 1);
        break;
    case TopLine:
        p.setPen(first);
        p.drawLine(0, 0, r, 0);
        p.setPen(second);
        p.drawLine(0, 1, r, 1);
        break;
    case BottomLine:
        p.setPen(first);
        p.drawLine(0, b - 1, r, b - 1);
        p.setPen(second);
        p.drawLine(0, b, r, b);
        break;
    case LeftLine:
        p.setPen(first);
        p.drawLine(0, 0, 0, b);
        p.setPen(second);
        p.drawLine(1, 0, 1, b);
        break;
    case RightLine:
        p.setPen(first);
        p.drawLine(r - 1, 0, r - 1, b);
        p.setPen(second);
        p.drawLine(r, 0, r, b);
        break;
    case Spacer:
        // Takes up room in a layout but paints nothing.
        break;
    }
}
