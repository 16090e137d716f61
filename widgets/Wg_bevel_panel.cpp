/*
 * Fills the panel with its flat colour, then draws the outer bevel at the edge and the inner one
 * directly inside it, both with the same width.
 */
#include "widgets/Wg_bevel_panel.h"

#include <algorithm>

#include <QPainter>

cBevelPanel::cBevelPanel(QWidget* parent) : QWidget(parent) {}

void cBevelPanel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void cBevelPanel::setOuterBevel(BevelStyle style, const QColor& color) {
    outerStyle_ = style;
    outerColor_ = color;
    update();
}

void cBevelPanel::setInnerBevel(BevelStyle style, const QColor& color) {
    innerStyle_ = style;
    innerColor_ = color;
    update();
}

void cBevelPanel::setBevelWidth(int pixels) {
    bevelWidth_ = std::max(pixels, 1);
    update();
}

// Halves each channel, rounding down: 255 becomes 127. The result is opaque whatever the alpha of
// the colour given.
QColor cBevelPanel::shadowOf(const QColor& color) {
    return QColor(color.red() / 2, color.green() / 2, color.blue() / 2);
}

QRect cBevelPanel::innerRect() const {
    int inset = 0;
    // An absent bevel takes no room. With both present and a width of 2, the inset is 4 on each
    // side.
    if (outerStyle_ != None) inset += bevelWidth_;
    if (innerStyle_ != None) inset += bevelWidth_;
    return rect().adjusted(inset, inset, -inset, -inset);
}

void cBevelPanel::drawBevel(QPainter& p, const QRect& r, BevelStyle style, const QColor& color) const {
    const QColor light = color;
    const QColor dark = shadowOf(color);
    const QColor topLeft = style == Raised ? light : dark;
    const QColor bottomRight = style == Raised ? dark : light;
    // Each pass draws one ring a pixel further in. The second pen comes last and so takes the
    // bottom left and top right corners, which both pairs of lines share.
    for (int i = 0; i < bevelWidth_; ++i) {
        const QRect e = r.adjusted(i, i, -i, -i);
        p.setPen(topLeft);
        p.drawLine(e.topLeft(), e.topRight());
        p.drawLine(e.topLeft(), e.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(e.bottomLeft(), e.bottomRight());
        p.drawLine(e.topRight(), e.bottomRight());
    }
}

void cBevelPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
    QRect r = rect();
    if (outerStyle_ != None) {
        drawBevel(p, r, outerStyle_, outerColor_);
        r.adjust(bevelWidth_, bevelWidth_, -bevelWidth_, -bevelWidth_);
    }
    if (innerStyle_ != None) drawBevel(p, r, innerStyle_, innerColor_);
}
