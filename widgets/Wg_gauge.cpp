/*
 * Draws a whole-number progress as a bar growing from the left, with the percentage in the middle.
 * The setters keep minValue_ <= progress_ <= maxValue_, on which percentDone() and fillEnd() rely
 * to stay within 0 to 100 and within the width. Both are computed at each paint, so the bar
 * follows a resize.
 */
#include "widgets/Wg_gauge.h"

#include <algorithm>

#include <QPainter>

cGauge::cGauge(QWidget* parent) : QWidget(parent) {
    // The gauge fills its whole rectangle: nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent, backColor_.alpha() == 255);
}

// The order of calls matters when a range moves: from 0..100 to 200..300, a minimum of 200 is
// refused until the maximum has been raised.
bool cGauge::setMinValue(int value) {
    if (value > maxValue_) return false;
    if (value == minValue_) return true;
    minValue_ = value;
    progress_ = std::clamp(progress_, minValue_, maxValue_);
    update();
    return true;
}

bool cGauge::setMaxValue(int value) {
    if (value < minValue_) return false;
    if (value == maxValue_) return true;
    maxValue_ = value;
    progress_ = std::clamp(progress_, minValue_, maxValue_);
    update();
    return true;
}

void cGauge::setProgress(int value) {
    value = std::clamp(value, minValue_, maxValue_);
    if (value == progress_) return;
    progress_ = value;
    update();
}

void cGauge::addProgress(int delta) {
    // Added in 64 bits, so a large delta ends at a limit instead of overflowing.
    setProgress(static_cast<int>(std::clamp<long long>(static_cast<long long>(progress_) + delta,
                                                       minValue_, maxValue_)));
}

int cGauge::percentDone() const {
    const long long span = static_cast<long long>(maxValue_) - minValue_;
    if (span <= 0) return 0;
    // Multiplied before dividing to keep the fraction: 1 in a range of 0..3 gives 100 / 3 = 33.
    return static_cast<int>((static_cast<long long>(progress_) - minValue_) * 100 / span);
}

// The setters repaint only when the picture changes.

void cGauge::setForeColor(const QColor& color) {
    if (color == foreColor_) return;
    foreColor_ = color;
    update();
}

void cGauge::setBackColor(const QColor& color) {
    if (color == backColor_) return;
    backColor_ = color;
    // Qt does not paint what lies behind an opaque widget, so a translucent colour has to switch
    // this off.
    setAttribute(Qt::WA_OpaquePaintEvent, color.alpha() == 255);
    update();
}

void cGauge::setTextColor(const QColor& color) {
    if (color == textColor_) return;
    textColor_ = color;
    update();
}

void cGauge::setShowText(bool show) {
    if (show == showText_) return;
    showText_ = show;
    update();
}

int cGauge::fillEnd() const {
    const long long span = static_cast<long long>(maxValue_) - minValue_;
    if (span <= 0) return 0;
    return static_cast<int>((static_cast<long long>(progress_) - minValue_) * width() / span);
}

void cGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backColor_);
    p.fillRect(QRect(0, 0, fillEnd(), height()), foreColor_);
    if (showText_) {
        p.setPen(textColor_);
        p.drawText(rect(), Qt::AlignCenter, QString::number(percentDone()) + QLatin1Char('%'));
    }
}
