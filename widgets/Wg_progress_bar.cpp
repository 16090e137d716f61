/*
 * Maps an integer position within a range to a filled width and paints that width column by
 * column. The range setters and setPosition keep minValue_ <= position_ <= maxValue_, which
 * fillEnd relies on. paintEvent lays the background, then asks rampColorAt for the colour of each
 * filled column.
 */
#include "widgets/Wg_progress_bar.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

cProgressBar::cProgressBar(QWidget* parent) : QWidget(parent) {
    // The bar fills its whole rectangle: nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent, backgroundColor_.alpha() == 255);
}

bool cProgressBar::setMinValue(int value) {
    // Refusal keeps the bounds valid for std::clamp. To move from 0..100 to 200..300, raise the
    // maximum first.
    if (value > maxValue_) return false;
    if (value == minValue_) return true;
    minValue_ = value;
    position_ = std::clamp(position_, minValue_, maxValue_);
    update();
    return true;
}

bool cProgressBar::setMaxValue(int value) {
    if (value < minValue_) return false;
    if (value == maxValue_) return true;
    maxValue_ = value;
    position_ = std::clamp(position_, minValue_, maxValue_);
    update();
    return true;
}

void cProgressBar::setPosition(int value) {
    value = std::clamp(value, minValue_, maxValue_);
    if (value == position_) return;
    position_ = value;
    update();
}

// The setters repaint only when the picture changes.

void cProgressBar::setStartColor(const QColor& color) {
    if (color == startColor_) return;
    startColor_ = color;
    update();
}

void cProgressBar::setEndColor(const QColor& color) {
    if (color == endColor_) return;
    endColor_ = color;
    update();
}

void cProgressBar::setBackgroundColor(const QColor& color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    // The attribute must follow the alpha: a translucent background needs what lies behind it
    // painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, color.alpha() == 255);
    update();
}

void cProgressBar::setSmooth(bool smooth) {
    if (smooth == smooth_) return;
    smooth_ = smooth;
    update();
}

int cProgressBar::fillEnd() const {
    // Widened because the span of two ints, and the product below, can exceed an int. An empty
    // span gives no fill; position 33 of 0..100 on 200 pixels gives 66.
    const long long span = static_cast<long long>(maxValue_) - minValue_;
    if (span <= 0) return 0;
    return static_cast<int>((static_cast<long long>(position_) - minValue_) * width() / span);
}

QColor cProgressBar::rampColorAt(int x) const {
    // Dividing by width() - 1 gives the last column exactly the end colour. The ramp spans the
    // whole bar, so a column keeps its colour as the fill grows.
    const double f = width() > 1 ? std::clamp(static_cast<double>(x) / (width() - 1), 0.0, 1.0) : 0.0;
    auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    return QColor(mix(startColor_.red(), endColor_.red()), mix(startColor_.green(), endColor_.green()),
                  mix(startColor_.blue(), endColor_.blue()));
}

void cProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor_);
    const int end = fillEnd();
    // Blocks are as wide as two thirds of the height, one background column apart.
    const int block = std::max(3, height() * 2 / 3);
    for (int x = 0; x < end; ++x) {
        // At height 17 a block is 11 columns, so columns 11, 23 and so on stay background.
        if (!smooth_ && x % (block + 1) == block) continue;
        p.fillRect(QRect(x, 0, 1, height()), rampColorAt(x));
    }
}
