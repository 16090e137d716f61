/*
 * Draws a value as a horizontal bar whose columns take the colour of the region they fall in,
 * bright up to the value and dimmed beyond it. pixelOf() serves both setValue(), to find the
 * columns that changed, and paintEvent(), to end the lit part, so the two must go on sharing it.
 * Callers number the regions from 1, while regions_ counts from 0.
 */
#include "widgets/Wg_line_meter.h"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>

cLineMeter::cLineMeter(QWidget* parent) : QWidget(parent) {
    // The meter fills its whole rectangle: nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent, backgroundColor_.alpha() == 255);
}

// Each setter repaints only when the picture changes: a value equal to the
// one shown changes nothing.

void cLineMeter::setScaleMin(double value) {
    if (value == scaleMin_) return;
    scaleMin_ = value;
    update();
}

void cLineMeter::setScaleMax(double value) {
    if (value == scaleMax_) return;
    scaleMax_ = value;
    update();
}

void cLineMeter::setValue(double value) {
    const int before = pixelOf(value_);
    value_ = value;
    const int after = pixelOf(value_);
    // A change too small to move the end by a pixel is stored without a repaint.
    if (after == before) return;
    // Only the columns between the old and the new end of the lit part change.
    const QRect bar = barRect();
    update(QRect(std::min(before, after), bar.top(), std::abs(after - before), bar.height()));
}

// Gives null for a number out of range, which the region setters turn into doing nothing.
sLineMeterRegion* cLineMeter::regionRef(int number) {
    if (number < 1 || number > kRegionCount) return nullptr;
    return &regions_[number - 1];
}

sLineMeterRegion cLineMeter::region(int number) const {
    if (number < 1 || number > kRegionCount) return {};
    return regions_[number - 1];
}

void cLineMeter::setRegion(int number, double fromValue, double toValue) {
    sLineMeterRegion* r = regionRef(number);
    if (!r || (r->fromValue == fromValue && r->toValue == toValue)) return;
    r->fromValue = fromValue;
    r->toValue = toValue;
    update();
}

void cLineMeter::setRegionFrom(int number, double fromValue) {
    sLineMeterRegion* r = regionRef(number);
    if (!r || r->fromValue == fromValue) return;
    r->fromValue = fromValue;
    update();
}

void cLineMeter::setRegionTo(int number, double toValue) {
    sLineMeterRegion* r = regionRef(number);
    if (!r || r->toValue == toValue) return;
    r->toValue = toValue;
    update();
}

void cLineMeter::setRegionColor(int number, const QColor& color) {
    sLineMeterRegion* r = regionRef(number);
    if (!r || r->color == color) return;
    r->color = color;
    update();
}

void cLineMeter::setBackgroundColor(const QColor& color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    setAttribute(Qt::WA_OpaquePaintEvent, color.alpha() == 255);
    update();
}

QRect cLineMeter::barRect() const {
    const int margin = 2;
    return rect().adjusted(margin, margin, -margin, -margin);
}

int cLineMeter::pixelOf(double value) const {
    const QRect bar = barRect();
    const double span = scaleMax_ - scaleMin_;
    // Written as a negation so that a span that is not a number is caught too.
    if (!(span > 0.0) || std::isnan(value)) return bar.left();
    const double f = std::clamp((value - scaleMin_) / span, 0.0, 1.0);
    // The result may be one past the last column, so that a full value lights the whole bar. On a
    // scale of 0..10 with 100 columns from column 2, 5 gives 52: columns 2 to 51 are lit.
    return bar.left() + static_cast<int>(std::lround(f * bar.width()));
}

QColor cLineMeter::regionColorAt(double value) const {
    QColor found;
    for (const sLineMeterRegion& r : regions_) {
        // The upper end is excluded, so regions 0..50 and 50..80 share no value. Where regions
        // overlap the later one wins, as the loop runs on after a match.
        if (value >= r.fromValue && value < r.toValue) found = r.color;
    }
    return found;
}

QColor cLineMeter::dimmed(const QColor& color) {
    return QColor(color.red() / 4, color.green() / 4, color.blue() / 4);
}

void cLineMeter::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor_);
    const QRect bar = barRect();
    const double span = scaleMax_ - scaleMin_;
    if (bar.width() <= 0 || !(span > 0.0)) return;

    // Column by column, the columns to repaint only: each column stands for
    // the value at its centre.
    const int lit = pixelOf(value_);
    const QRect dirty = event->rect();
    const int from = std::max(bar.left(), dirty.left());
    // An exclusive end, like the one pixelOf() gives.
    const int to = std::min(bar.left() + bar.width(), dirty.left() + dirty.width());
    for (int x = from; x < to; ++x) {
        // With 100 columns for 0..10, the first column stands for 0.05.
        const double v = scaleMin_ + (x - bar.left() + 0.5) * span / bar.width();
        QColor c = regionColorAt(v);
        // Grey stands in for values that no region covers.
        if (!c.isValid()) c = QColor(64, 64, 64);
        if (x >= lit) c = dimmed(c);
        p.fillRect(QRect(x, bar.top(), 1, bar.height()), c);
    }
}
