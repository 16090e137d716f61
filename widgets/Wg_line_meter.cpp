#include "widgets/Wg_line_meter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

cLineMeter::cLineMeter(QWidget* parent) : QWidget(parent) {}

void cLineMeter::setScaleMin(double value) {
    scaleMin_ = value;
    update();
}

void cLineMeter::setScaleMax(double value) {
    scaleMax_ = value;
    update();
}

void cLineMeter::setValue(double value) {
    value_ = value;
    update();
}

sLineMeterRegion* cLineMeter::regionRef(int number) {
    if (number < 1 || number > kRegionCount) return nullptr;
    return &regions_[number - 1];
}

sLineMeterRegion cLineMeter::region(int number) const {
    if (number < 1 || number > kRegionCount) return {};
    return regions_[number - 1];
}

void cLineMeter::setRegion(int number, double fromValue, double toValue) {
    if (sLineMeterRegion* r = regionRef(number)) {
        r->fromValue = fromValue;
        r->toValue = toValue;
        update();
    }
}

void cLineMeter::setRegionFrom(int number, double fromValue) {
    if (sLineMeterRegion* r = regionRef(number)) {
        r->fromValue = fromValue;
        update();
    }
}

void cLineMeter::setRegionTo(int number, double toValue) {
    if (sLineMeterRegion* r = regionRef(number)) {
        r->toValue = toValue;
        update();
    }
}

void cLineMeter::setRegionColor(int number, const QColor& color) {
    if (sLineMeterRegion* r = regionRef(number)) {
        r->color = color;
        update();
    }
}

void cLineMeter::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    update();
}

QRect cLineMeter::barRect() const {
    const int margin = 2;
    return rect().adjusted(margin, margin, -margin, -margin);
}

int cLineMeter::pixelOf(double value) const {
    const QRect bar = barRect();
    const double span = scaleMax_ - scaleMin_;
    if (!(span > 0.0) || std::isnan(value)) return bar.left();
    const double f = std::clamp((value - scaleMin_) / span, 0.0, 1.0);
    return bar.left() + static_cast<int>(std::lround(f * bar.width()));
}

QColor cLineMeter::regionColorAt(double value) const {
    QColor found;
    for (const sLineMeterRegion& r : regions_) {
        if (value >= r.fromValue && value < r.toValue) found = r.color;
    }
    return found;
}

QColor cLineMeter::dimmed(const QColor& color) {
    return QColor(color.red() / 4, color.green() / 4, color.blue() / 4);
}

void cLineMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor_);
    const QRect bar = barRect();
    const double span = scaleMax_ - scaleMin_;
    if (bar.width() <= 0 || !(span > 0.0)) return;

    // Column by column: each column stands for the value at its centre.
    const int lit = pixelOf(value_);
    for (int x = bar.left(); x < bar.left() + bar.width(); ++x) {
        const double v = scaleMin_ + (x - bar.left() + 0.5) * span / bar.width();
        QColor c = regionColorAt(v);
        if (!c.isValid()) c = QColor(64, 64, 64);
        if (x >= lit) c = dimmed(c);
        p.fillRect(QRect(x, bar.top(), 1, bar.height()), c);
    }
}
