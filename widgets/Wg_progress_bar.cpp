#include "widgets/Wg_progress_bar.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

cProgressBar::cProgressBar(QWidget* parent) : QWidget(parent) {}

bool cProgressBar::setMinValue(int value) {
    if (value > maxValue_) return false;
    minValue_ = value;
    position_ = std::clamp(position_, minValue_, maxValue_);
    update();
    return true;
}

bool cProgressBar::setMaxValue(int value) {
    if (value < minValue_) return false;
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

void cProgressBar::setStartColor(const QColor& color) {
    startColor_ = color;
    update();
}

void cProgressBar::setEndColor(const QColor& color) {
    endColor_ = color;
    update();
}

void cProgressBar::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    update();
}

void cProgressBar::setSmooth(bool smooth) {
    smooth_ = smooth;
    update();
}

int cProgressBar::fillEnd() const {
    const long long span = static_cast<long long>(maxValue_) - minValue_;
    if (span <= 0) return 0;
    return static_cast<int>((static_cast<long long>(position_) - minValue_) * width() / span);
}

QColor cProgressBar::rampColorAt(int x) const {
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
        if (!smooth_ && x % (block + 1) == block) continue;
        p.fillRect(QRect(x, 0, 1, height()), rampColorAt(x));
    }
}
