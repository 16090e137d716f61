#include "widgets/Wg_angular_meter.h"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/Wg_chart_format.h"

namespace {

constexpr double kStartAngle = 225.0;  // scale start, lower left
constexpr double kSweep = 270.0;       // clockwise to the lower right

}  // namespace

cAngularMeter::cAngularMeter(QWidget* parent) : QWidget(parent) {
    // The dial fills its whole rectangle: nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent, backgroundColor_.alpha() == 255);
}

// Each setter repaints only when the picture changes: a value equal to the
// one shown changes nothing.

void cAngularMeter::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void cAngularMeter::setMaxValue(double value) {
    if (value == maxValue_) return;
    maxValue_ = value;
    update();
}

void cAngularMeter::setPosition(double value) {
    const double before = fractionOf(position_);
    position_ = value;
    const double after = fractionOf(position_);
    // Values beyond the scale's ends, and any with the same needle, look alike.
    if (after == before) return;
    // Only the needle moves: what lay under it before and lies under it now.
    update(needleRegion(before) | needleRegion(after));
}

void cAngularMeter::setPercent1(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent + percent2_ > 100) percent = 100 - percent2_;
    if (percent == percent1_) return;
    percent1_ = percent;
    update();
}

void cAngularMeter::setPercent2(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent + percent1_ > 100) percent = 100 - percent1_;
    if (percent == percent2_) return;
    percent2_ = percent;
    update();
}

void cAngularMeter::setZones(int percent1, int percent2) {
    percent1 = std::clamp(percent1, 0, 100);
    percent2 = std::clamp(percent2, 0, 100 - percent1);
    if (percent1 == percent1_ && percent2 == percent2_) return;
    percent1_ = percent1;
    percent2_ = percent2;
    update();
}

void cAngularMeter::setColor(QColor& member, const QColor& color) {
    if (color == member) return;
    member = color;
    update();
}

void cAngularMeter::setColorZone1(const QColor& color) { setColor(zoneColors_[0], color); }

void cAngularMeter::setColorZone2(const QColor& color) { setColor(zoneColors_[1], color); }

void cAngularMeter::setColorZone3(const QColor& color) { setColor(zoneColors_[2], color); }

void cAngularMeter::setTicks(int ticks) {
    ticks = std::max(ticks, 1);
    if (ticks == ticks_) return;
    ticks_ = ticks;
    update();
}

void cAngularMeter::setScaleDecimals(int decimals) {
    decimals = std::clamp(decimals, 0, 6);
    if (decimals == scaleDecimals_) return;
    scaleDecimals_ = decimals;
    update();
}

void cAngularMeter::setNeedleColor(const QColor& color) { setColor(needleColor_, color); }

void cAngularMeter::setTextColor(const QColor& color) { setColor(textColor_, color); }

void cAngularMeter::setBackgroundColor(const QColor& color) {
    setAttribute(Qt::WA_OpaquePaintEvent, color.alpha() == 255);
    setColor(backgroundColor_, color);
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

double cAngularMeter::needleWidth() const { return std::max(3.0, outerRadius() * 0.03); }

double cAngularMeter::hubRadius() const { return std::max(3.0, outerRadius() * 0.05); }

QRegion cAngularMeter::needleRegion(double fraction) const {
    // The needle's line with its round caps and the hub, and a pixel around
    // them for the antialiasing.
    const QPointF c = dialCentre();
    const QPointF tip = arcPoint(fraction, outerRadius() - 1);
    const double line = needleWidth() / 2.0 + 2.0;
    const double hub = hubRadius() + 2.0;
    const QRectF needle = QRectF(c, tip).normalized().adjusted(-line, -line, line, line);
    const QRectF centre(c.x() - hub, c.y() - hub, 2 * hub, 2 * hub);
    return QRegion(needle.toAlignedRect()) | QRegion(centre.toAlignedRect());
}

int cAngularMeter::zoneAt(double fraction) const {
    const double percent = fraction * 100.0;
    if (percent < percent1_) return 1;
    if (percent < percent1_ + percent2_) return 2;
    return 3;
}

void cAngularMeter::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Texts are laid out only where the dial is repainted (a moving needle
    // repaints little of it).
    const QRectF dirty = event->rect();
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
        const QPointF at = arcPoint(fr, tickInner - p.fontMetrics().height() * 0.9);
        const QRectF box(at.x() - 30, at.y() - 10, 60, 20);
        if (box.intersects(dirty)) p.drawText(box, Qt::AlignCenter, scaleLabel(i));
    }

    if (!text_.isEmpty()) {
        const QRectF box(c.x() - r, c.y() + r * 0.25, 2 * r, p.fontMetrics().height() + 4);
        if (box.intersects(dirty)) p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text_);
    }

    // The needle from the hub to the band.
    const double fr = fractionOf(position_);
    p.setPen(QPen(needleColor_, needleWidth(), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, arcPoint(fr, r - 1));
    p.setBrush(needleColor_);
    p.drawEllipse(c, hubRadius(), hubRadius());
}
