/*
 * Keeps one series' points and paints them into its chart, as a line or as separate pointers, with
 * optional value marks. A setter that alters the picture stores the new state first and then
 * reports it through changed() or changedBeyondPlot(), depending on how far the change reaches.
 * Pixel positions are not stored: drawing, marks and hit testing each ask the axes through
 * calcXPos() and calcYPos(), so they agree as long as the axes' scales stay the same. The chart is
 * held by reference and must outlive the calls made here.
 */
#include "widgets/Wg_chart_series.h"

#include <algorithm>
#include <cstdlib>

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include "widgets/Wg_chart.h"
#include "widgets/Wg_chart_format.h"

namespace {

// A line has no pointers; a click this close to one of its points hits it.
constexpr int kLineHitRadius = 3;

}  // namespace

cChartSeries::cChartSeries(cChart& chart, Style style) : chart_(chart), style_(style) {}

void cChartSeries::changed() {
    chart_.seriesChanged();
}

void cChartSeries::changedBeyondPlot() {
    chart_.contentChanged();
}

// x is not compared with the points before it, so lastXValue() gives the x added last, which need
// not be the largest. The returned index holds until a point before it is deleted, as
// deletePoint() closes the gap.
int cChartSeries::addXY(double x, double y, const QString& label, const QColor& color) {
    points_.push_back({x, y, label, color});
    changed();
    return count() - 1;
}

void cChartSeries::deletePoint(int index) {
    if (!valid(index)) return;
    points_.erase(points_.begin() + index);
    changed();
}

void cChartSeries::clear() {
    points_.clear();
    changed();
}

// Replaces the points rather than adding to them, and reports once at the end instead of once for
// each point as addXY() would.
void cChartSeries::fillSampleValues(int count) {
    points_.clear();
    const cChartAxis& axis = verticalAxis();
    const double lo = axis.minimum();
    const double hi = axis.maximum();
    for (int i = 0; i < count; ++i) {
        // A gentle zig-zag across the middle half of the axis.
        const double f = 0.25 + 0.5 * ((i % 8) / 7.0);
        // i % 8 runs from 0 to 7, so eight points climb from a quarter to three quarters of the
        // range and the ninth drops back. On an axis from 0 to 100 the values are 25, about 32.1
        // and so on up to 75, then 25 again.
        points_.push_back({static_cast<double>(i), lo + (hi - lo) * f, QString(), QColor()});
    }
    changed();
}

double cChartSeries::xValue(int index) const {
    return valid(index) ? points_[static_cast<size_t>(index)].x : 0.0;
}

double cChartSeries::yValue(int index) const {
    return valid(index) ? points_[static_cast<size_t>(index)].y : 0.0;
}

void cChartSeries::setYValue(int index, double y) {
    if (!valid(index)) return;
    points_[static_cast<size_t>(index)].y = y;
    changed();
}

double cChartSeries::lastXValue() const {
    return points_.empty() ? 0.0 : points_.back().x;
}

QString cChartSeries::label(int index) const {
    return valid(index) ? points_[static_cast<size_t>(index)].label : QString();
}

// The series' colour is looked up here and not copied into the points, so a later setColor() also
// recolours the points that have no valid colour of their own.
QColor cChartSeries::pointColor(int index) const {
    if (!valid(index)) return color_;
    const QColor& c = points_[static_cast<size_t>(index)].color;
    return c.isValid() ? c : color_;
}

void cChartSeries::setPointColor(int index, const QColor& color) {
    if (!valid(index)) return;
    points_[static_cast<size_t>(index)].color = color;
    changed();
}

void cChartSeries::setColor(const QColor& color) {
    color_ = color;
    changed();
}

void cChartSeries::setPenWidth(int width) {
    penWidth_ = std::max(width, 1);
    changed();
}

void cChartSeries::setVisible(bool visible) {
    visible_ = visible;
    changedBeyondPlot();   // its marks, too
}

void cChartSeries::setTitle(const QString& title) {
    title_ = title;
}

void cChartSeries::setPointerStyle(Pointer style) {
    pointerStyle_ = style;
    changed();
}

void cChartSeries::setPointerSize(int halfWidth) {
    pointerSize_ = std::max(halfWidth, 1);
    changed();
}

void cChartSeries::setMarksVisible(bool visible) {
    marksVisible_ = visible;
    changedBeyondPlot();
}

void cChartSeries::setValueFormat(const QString& pattern) {
    valueFormat_ = pattern;
    changedBeyondPlot();
}

QString cChartSeries::markText(int index) const {
    return chartValueText(yValue(index), valueFormat_);
}

void cChartSeries::setCursor(std::optional<Qt::CursorShape> shape) {
    cursor_ = shape;
}

// Chosen anew at each call, so after setVerticalAxis() drawing, hit testing and yValueAt() all use
// the same new side.
cChartAxis& cChartSeries::verticalAxis() const {
    return onRightAxis_ ? chart_.rightAxis() : chart_.leftAxis();
}

void cChartSeries::setVerticalAxis(bool right) {
    onRightAxis_ = right;
    changedBeyondPlot();
}

cChartAxis& cChartSeries::horizontalAxis() const {
    return chart_.bottomAxis();
}

int cChartSeries::calcXPos(int index) const {
    return horizontalAxis().calcPosValue(xValue(index));
}

int cChartSeries::calcYPos(int index) const {
    return verticalAxis().calcPosValue(yValue(index));
}

// The area hit is a square: both distances must be within reach. With a pointer size of 4, a point
// at (50, 50) is hit from (46, 46) to (54, 54). Counting down meets the point painted on top
// first. A line is hit near its points, not along the segments between them.
int cChartSeries::clicked(const QPoint& pos) const {
    if (!visible_) return -1;
    const int reach = style_ == Points ? pointerSize_ : kLineHitRadius;
    for (int i = count() - 1; i >= 0; --i) {
        if (std::abs(pos.x() - calcXPos(i)) <= reach && std::abs(pos.y() - calcYPos(i)) <= reach) return i;
    }
    return -1;
}

double cChartSeries::yValueAt(int pixelY) const {
    return verticalAxis().calcPosPoint(pixelY);
}

// Leaves the painter's pen, brush and antialiasing hint changed; a caller that needs its own must
// save and restore them.
void cChartSeries::draw(QPainter& p) const {
    if (!visible_ || points_.empty()) return;
    if (style_ == Points) {
        p.setRenderHint(QPainter::Antialiasing, true);
        const int s = pointerSize_;
        for (int i = 0; i < count(); ++i) {
            const QColor c = pointColor(i);
            p.setPen(QPen(c.darker(160), 1));
            p.setBrush(c);
            // The box spans the same distance from the point as clicked() accepts, so a change to
            // one needs the same change to the other.
            const QRectF box(calcXPos(i) - s, calcYPos(i) - s, 2 * s, 2 * s);
            if (pointerStyle_ == Circle) p.drawEllipse(box);
            else p.drawRect(box);
        }
        return;
    }
    // Lines are drawn without smoothing so that they land on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon line;
    line.reserve(count());
    for (int i = 0; i < count(); ++i) line << QPoint(calcXPos(i), calcYPos(i));
    // A single point has no segment, so it goes on to the drawPoint() call below at this width
    // too.
    if (penWidth_ == 2 && line.size() > 1) {
        drawTwoPixelLine(p, line);
        return;
    }
    p.setPen(QPen(color_, penWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (line.size() == 1) p.drawPoint(line.first());
    else p.drawPolyline(line);
}

void cChartSeries::drawTwoPixelLine(QPainter& p, const QPolygon& line) const {
    // A round join or cap two pixels wide covers the two-by-two pixels around
    // its point; between the points the line is its segments without caps.
    // Drawn so, a trace looks as the stroked outline does (a pixel may differ
    // along an edge) at a third of the cost, which counts for a trace that
    // rolls on with every live sample.
    QVector<QLine> segments;
    // draw() calls this with two points or more, so there is at least one segment. Points a, b and
    // c give the segments a-b and b-c and three joints.
    segments.reserve(line.size() - 1);
    QVector<QRect> joints;
    joints.reserve(line.size());
    for (int i = 0; i < line.size(); ++i) {
        if (i > 0) segments.append(QLine(line[i - 1], line[i]));
        // The point's own pixel is the lower right one of the four: (10, 20) covers columns 9 and
        // 10 and rows 19 and 20.
        joints.append(QRect(line[i].x() - 1, line[i].y() - 1, 2, 2));
    }
    p.setPen(QPen(color_, 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    p.drawLines(segments);
    // Without a pen each joint fills exactly two by two pixels; an outline would make it larger.
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRects(joints);
    p.setBrush(Qt::NoBrush);
}

void cChartSeries::drawMarks(QPainter& p) const {
    if (!visible_ || !marksVisible_) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    // The text is measured in the painter's present font, so the caller must set the font before
    // this call.
    const QFontMetrics fm = p.fontMetrics();
    const int gap = (style_ == Points ? pointerSize_ : 0) + 4;
    for (int i = 0; i < count(); ++i) {
        const QString text = markText(i);
        const int w = fm.horizontalAdvance(text) + 6;
        const int h = fm.height() + 2;
        const QRect box(calcXPos(i) - w / 2, calcYPos(i) - gap - h, w, h);
        p.setPen(QColor(0, 0, 0));
        p.setBrush(QColor(255, 255, 225));
        // An outline one pixel wide reaches one column and one row past the rectangle given, so
        // the rectangle is reduced to keep it inside the box.
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawText(box, Qt::AlignCenter, text);
    }
}
