#include "widgets/Wg_angular_meter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "widgets/Wg_chart_format.h"

namespace {

constexpr double kStartAngle = 225.0;  // scale start, lower left
constexpr double kSweep = 270.0;       // clockwise to the lower right

}  // namespace

cAngularMeter::cAngularMeter(QWidget* parent) : QWidget(parent) {}

void cAngularMeter::setText(const QString& text) {
    text_ = text;
    update();
}

void cAngularMeter::setMaxValue(double value) {
    maxValue_ = value;
    update();
}

void cAngularMeter::setPosition(double value) {
    position_ = value;
    update();
}

void cAngularMeter::setPercent1(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent + percent2_ > 100) percent = 100 - percent2_;
    percent1_ = percent;
    update();
}

void cAngularMeter::setPercent2(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent + percent1_ > 100) percent = 100 - percent1_;
    percent2_ = percent;
    update();
}

void cAngularMeter::setZones(int percent1, int percent2) {
    percent1_ = std::clamp(percent1, 0, 100);
    percent2_ = std::clamp(percent2, 0, 100 - percent1_);
    update();
}

void cAngularMeter::setColorZone1(const QColor& color) {
    zoneColors_[0] = color;
    update();
}

void cAngularMeter::setColorZone2(const QColor& color) {
    zoneColors_[1] = color;
    update();
}

void cAngularMeter::setColorZone3(const QColor& color) {
    zoneColors_[2] = color;
    update();
}

void cAngularMeter::setTicks(int ticks) {
    ticks_ = std::max(ticks, 1);
    update();
}

void cAngularMeter::setScaleDecimals(int decimals) {
    scaleDecimals_ = std::clamp(decimals, 0, 6);
    update();
}

void cAngularMeter::setNeedleColor(const QColor& color) {
    needleColor_ = color;
    update();
}

void cAngularMeter::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void cAngularMeter::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    update();
}

double cAngularMeter::angleOfFraction(double fraction) {
    return kStartAngle - kSweep * fraction;
}

double cAngularMeter::fractionOf(double value) const {
    if (!(maxValue_ > 0.0) || std::isnan(value)) return 0.0;
    return std::clamp(value / maxValue_, 0.0, 1.0);
}

QPointF cAngularMeter::dialCentre() const {
    // The arc leaves the bottom quarter open; the centre sits a little low so
    // that the dial fills the widget.
    return {width() / 2.0, height() * 0.54};
}

double cAngularMeter::outerRadius() const {
    return std::max(4.0, std::min(width() / 2.0, height() * 0.54) - 4.0);
}

double cAngularMeter::bandWidth() const {
    return std::max(3.0, outerRadius() * 0.14);
}

QPointF cAngularMeter::arcPoint(double fraction, double radius) const {
    const double a = angleOfFraction(fraction) * M_PI / 180.0;
    const QPointF c = dialCentre();
    return {c.x() + radius * std::cos(a), c.y() - radius * std::sin(a)};
}

QPointF cAngularMeter::zonePoint(double fraction) const {
    return arcPoint(fraction, outerRadius() - bandWidth() / 2.0);
}

QString cAngularMeter::scaleLabel(int tick) const {
    // "0", "0.0", "0.00", ... with the user's decimal separator.
    QString pattern = QStringLiteral("0");
    if (scaleDecimals_ > 0) pattern += QLatin1Char('.') + QString(scaleDecimals_, QLatin1Char('0'));
    return chartValueText(maxValue_ * tick / ticks_, pattern);
}

int cAngularMeter::zoneAt(double fraction) const {
    const double percent = fraction * 100.0;
    if (percent < percent1_) return 1;
    if (percent < percent1_ + percent2_) return 2;
    return 3;
}

void cAngularMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), backgroundColor_);

    const QPointF c = dialCentre();
    const double r = outerRadius();
    const double band = bandWidth();
    const double mid = r - band / 2.0;
    const QRectF arcRect(c.x() - mid, c.y() - mid, 2 * mid, 2 * mid);

    // The three zones as one thick arc each; Qt angles are in 1/16 degree.
    const double bounds[4] = {0.0, percent1_ / 100.0, (percent1_ + percent2_) / 100.0, 1.0};
    for (int z = 0; z < 3; ++z) {
        const double from = bounds[z];
        const double to = bounds[z + 1];
        if (to <= from) continue;
        QPen pen(zoneColors_[z], band, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        const int start = static_cast<int>(std::lround(angleOfFraction(from) * 16));
        const int span = -static_cast<int>(std::lround((to - from) * kSweep * 16));
        p.drawArc(arcRect, start, span);
    }

    // Ticks inside the band, labels inside the ticks.
    p.setPen(QPen(textColor_, 1));
    QFont f = font();
    p.setFont(f);
    const double tickOuter = r - band - 1;
    const double tickInner = tickOuter - std::max(3.0, r * 0.08);
    for (int i = 0; i <= ticks_; ++i) {
        const double fr = static_cast<double>(i) / ticks_;
        p.drawLine(arcPoint(fr, tickOuter), arcPoint(fr, tickInner));
        const QString label = scaleLabel(i);
        const QPointF at = arcPoint(fr, tickInner - p.fontMetrics().height() * 0.9);
        const QRectF box(at.x() - 30, at.y() - 10, 60, 20);
        p.drawText(box, Qt::AlignCenter, label);
    }

    if (!text_.isEmpty()) {
        const QRectF box(c.x() - r, c.y() + r * 0.25, 2 * r, p.fontMetrics().height() + 4);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text_);
    }

    // The needle from the hub to the band.
    const double fr = fractionOf(position_);
    p.setPen(QPen(needleColor_, std::max(3.0, r * 0.03), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, arcPoint(fr, r - 1));
    p.setBrush(needleColor_);
    p.drawEllipse(c, std::max(3.0, r * 0.05), std::max(3.0, r * 0.05));
}
