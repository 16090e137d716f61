/*
 * Converts between values and pixels along one chart axis and chooses the values that get labels.
 * Conversions combine the range, which an automatic axis asks the chart for, with the plot area's
 * edges from pixelSpan. labelValuesFor takes its length in pixels as an argument instead of asking
 * for the plot area, so it can serve while that area, which depends on label widths, is still
 * being worked out.
 */
#include "widgets/Wg_chart_axis.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>

#include "widgets/Wg_chart.h"
#include "widgets/Wg_chart_format.h"

cChartAxis::cChartAxis(cChart& chart, Kind kind) : chart_(chart), kind_(kind) {}

double cChartAxis::minimum() const {
    double lo = 0.0;
    double hi = 0.0;
    if (automatic_ && chart_.dataRange(*this, lo, hi)) return lo;
    return minimum_;
}

double cChartAxis::maximum() const {
    double lo = 0.0;
    double hi = 0.0;
    if (automatic_ && chart_.dataRange(*this, lo, hi)) return hi;
    return maximum_;
}

// Checked against the stored minimum_, even while an automatic axis reports its points' range.
// Moving a fixed 0..100 to 200..300 therefore needs the maximum first, or setMinMax.
bool cChartAxis::setMaximum(double value) {
    if (std::isnan(value) || value < minimum_) return false;
    maximum_ = value;
    changed();
    return true;
}

bool cChartAxis::setMinimum(double value) {
    if (std::isnan(value) || value > maximum_) return false;
    minimum_ = value;
    changed();
    return true;
}

bool cChartAxis::setMinMax(double minimum, double maximum) {
    if (std::isnan(minimum) || std::isnan(maximum) || minimum > maximum) return false;
    minimum_ = minimum;
    maximum_ = maximum;
    changed();
    return true;
}

void cChartAxis::setAutomatic(bool automatic) {
    automatic_ = automatic;
    changed();
}

void cChartAxis::setIncrement(double step) {
    increment_ = std::isnan(step) || step < 0.0 ? 0.0 : step;
    changed();
}

void cChartAxis::setTitle(const QString& title) {
    title_ = title;
    changed();
}

void cChartAxis::setLabelFormat(const QString& pattern) {
    labelFormat_ = pattern;
    changed();
}

void cChartAxis::setVisible(bool visible) {
    visible_ = visible;
    changed();
}

void cChartAxis::setLabelsVisible(bool visible) {
    labelsVisible_ = visible;
    changed();
}

void cChartAxis::setGridVisible(bool visible) {
    gridVisible_ = visible;
    changed();
}

void cChartAxis::setLabelColor(const QColor& color) {
    labelColor_ = color;
    changed();
}

void cChartAxis::setTitleColor(const QColor& color) {
    titleColor_ = color;
    changed();
}

void cChartAxis::setLineColor(const QColor& color) {
    lineColor_ = color;
    changed();
}

void cChartAxis::setGridColor(const QColor& color) {
    gridColor_ = color;
    changed();
}

// The chart keeps its plot area and label values once worked out; a setter that skipped this would
// leave them out of date.
void cChartAxis::changed() {
    chart_.contentChanged();
}

// QRect's right() and bottom() are the last pixels inside: a plot 200 wide from 50 spans 50 to
// 249. For vertical axes start lies below end, so the conversions need no separate case.
void cChartAxis::pixelSpan(int& start, int& end) const {
    const QRect plot = chart_.plotRect();
    if (isVertical()) {
        start = plot.bottom();
        end = plot.top();
    } else {
        start = plot.left();
        end = plot.right();
    }
}

int cChartAxis::calcPosValue(double value) const {
    int start = 0;
    int end = 0;
    pixelSpan(start, end);
    const double lo = minimum();
    const double range = maximum() - lo;
    if (!(range > 0.0) || std::isnan(value)) return start;
    // With range 0..100, start 200 and end 0, value 25 gives 200 + 25 * -200 / 100 = 150.
    const double pos = start + (value - lo) * (end - start) / range;
    // Far outside the range the pixel saturates instead of overflowing.
    return static_cast<int>(std::lround(std::clamp(pos, -1.0e9, 1.0e9)));
}

double cChartAxis::calcPosPoint(int pixel) const {
    int start = 0;
    int end = 0;
    pixelSpan(start, end);
    const double lo = minimum();
    const double range = maximum() - lo;
    if (end == start) return lo;
    return lo + static_cast<double>(pixel - start) * range / (end - start);
}

std::vector<double> cChartAxis::labelValues() const {
    int start = 0;
    int end = 0;
    pixelSpan(start, end);
    return labelValuesFor(std::abs(end - start));
}

std::vector<double> cChartAxis::labelValuesFor(int spanPixels) const {
    const double lo = minimum();
    const double hi = maximum();
    const double range = hi - lo;
    if (!std::isfinite(range) || range < 0.0) return {};
    if (range == 0.0) return {lo};

    // Labels need room: a line of text apart upwards, their own width sideways.
    const QFontMetrics fm = chart_.fontMetrics();
    double room = fm.height() * 1.5;
    if (!isVertical()) room = std::max(labelRoom(lo), labelRoom(hi)) + 12.0;
    const double maxLabels = std::max(1.0, spanPixels / room);

    double step = increment_;
    if (!(step > 0.0)) {
        // 1, 2 or 5 times a power of ten.
        const double rough = range / maxLabels;
        // For range 100 and room for 8 labels, rough is 12.5 and power 10; 20 is the first
        // candidate not below rough, which gives six labels from 0 to 100.
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        step = power;
        for (double m : {1.0, 2.0, 5.0, 10.0}) {
            step = m * power;
            if (step >= rough) break;
        }
    }
    // A fixed increment may crowd the labels: 5 over a range of 100 with room for 8 doubles to 10,
    // then to 20.
    for (int guard = 0; guard < 64 && range / step > maxLabels; ++guard) step *= 2.0;

    std::vector<double> values;
    const double eps = step * 1e-9;
    // Labels are whole multiples of the step, not offsets from lo: lo 7 with step 5 starts at 10.
    // The allowance keeps a label at lo when the division lands just above a whole number.
    const double first = std::ceil(lo / step - 1e-9);
    for (int i = 0; i < 1000; ++i) {
        const double v = (first + i) * step;
        if (v > hi + eps) break;
        values.push_back(std::fabs(v) < eps ? 0.0 : v);
    }
    return values;
}

int cChartAxis::labelRoom(double value) const {
    // Measured with every digit a zero: an axis that follows rolling points
    // names new values at every repaint, and so measures each shape of its
    // labels once.
    QString text = labelText(value);
    for (QChar& c : text) {
        if (c.isDigit()) c = QLatin1Char('0');
    }
    return chart_.textWidth(text);
}

QString cChartAxis::labelText(double value) const {
    return chartValueText(value, labelFormat_);
}
