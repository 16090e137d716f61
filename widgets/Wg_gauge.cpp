#include "widgets/Wg_gauge.h"

#include <algorithm>

#include <QPainter>

cGauge::cGauge(QWidget* parent) : QWidget(parent) {}

bool cGauge::setMinValue(int value) {
    if (value > maxValue_) return false;
    minValue_ = value;
    progress_ = std::clamp(progress_, minValue_, maxValue_);
    update();
    return true;
}

bool cGauge::setMaxValue(int value) {
    if (value < minValue_) return false;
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
    setProgress(static_cast<int>(std::clamp<long long>(static_cast<long long>(progress_) + delta,
                                                       minValue_, maxValue_)));
}

int cGauge::percentDone() const {
    const long long span = static_cast<long long>(maxValue_) - minValue_;
    if (span <= 0) return 0;
    return static_cast<int>((static_cast<long long>(progress_) - minValue_) * 100 / span);
}

void cGauge::setForeColor(const QColor& color) {
    foreColor_ = color;
    update();
}

void cGauge::setBackColor(const QColor& color) {
    backColor_ = color;
    update();
}

void cGauge::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void cGauge::setShowText(bool show) {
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
