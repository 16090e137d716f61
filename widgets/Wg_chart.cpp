/*
 * Lays out and paints a chart whose series share one bottom axis and belong to a left or right
 * vertical one, and passes mouse activity on as signals. Data ranges, label values, text widths,
 * the plot rectangle and a prepared plot background are cached and filled on demand.
 * contentChanged drops nearly all of this and repaints everything, while seriesChanged keeps what
 * new data cannot alter. paintEvent settles plotRect first, because the axes, labels and titles
 * are placed from it.
 */
#include "widgets/Wg_chart.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace {

constexpr int kOuterMargin = 6;
constexpr int kTickLength = 4;

}  // namespace

cChart::cChart(QWidget* parent)
    : QWidget(parent), left_(*this, cChartAxis::Left), right_(*this, cChartAxis::Right), bottom_(*this, cChartAxis::Bottom) {
    right_.setVisible(false);
    right_.setGridVisible(false);
    setMouseTracking(true);
    noteOpaqueness();
}

// Qt does not clear an opaque widget before painting, so a translucent panel must not claim to be
// one. A gradient counts when both its colours are valid, the same test as in paintEvent: the two
// must stay alike.
void cChart::noteOpaqueness() {
    const bool gradient = gradientTop_.isValid() && gradientBottom_.isValid();
    const bool opaque =
        gradient ? gradientTop_.alpha() == 255 && gradientBottom_.alpha() == 255 : panelColor_.alpha() == 255;
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

cChart::~cChart() = default;

cChartSeries* cChart::addSeries(cChartSeries::Style style) {
    // The chart owns the series. Each is allocated singly, so the pointer returned survives later
    // growth of series_.
    series_.push_back(std::make_unique<cChartSeries>(*this, style));
    contentChanged();
    return series_.back().get();
}

cChartSeries* cChart::series(int index) const {
    if (index < 0 || index >= seriesCount()) return nullptr;
    return series_[static_cast<size_t>(index)].get();
}

void cChart::setPanelColor(const QColor& color) {
    panelColor_ = color;
    noteOpaqueness();
    contentChanged();
}

void cChart::setPanelGradient(const QColor& top, const QColor& bottom) {
    gradientTop_ = top;
    gradientBottom_ = bottom;
    noteOpaqueness();
    contentChanged();
}

void cChart::clearPanelGradient() {
    gradientTop_ = QColor();
    gradientBottom_ = QColor();
    noteOpaqueness();
    contentChanged();
}

// The panel alone decides opaqueness: paintEvent paints it under a translucent plot area too.
void cChart::setBackColor(const QColor& color) {
    backColor_ = color;
    contentChanged();
}

// The full reset, which also drops the transient lines. textWidths_ stays, as it depends on the
// font and not on the content.
void cChart::contentChanged() {
    transient_.clear();
    plotLayer_.clear();
    plot_.reset();
    for (auto& range : ranges_) range.reset();
    for (auto& values : axisValues_) values.reset();
    update();
}

void cChart::seriesChanged() {
    // Automatic vertical axes change their labels and so the plot area's
    // sides, and marks stand beyond it: then all of it is repainted.
    bool marks = false;
    for (const auto& s : series_) marks = marks || (s->isVisible() && s->marksVisible());
    if (left_.automatic() || right_.automatic() || marks) {
        contentChanged();
        return;
    }
    // From here on both vertical axes are fixed and no marks show, so their label values and the
    // kept background still hold. The ranges go before the overhangs are measured, so that no old
    // range enters them.
    transient_.clear();
    for (auto& range : ranges_) range.reset();
    axisValues_[cChartAxis::Bottom].reset();
    // An automatic bottom axis whose end labels grew longer needs wider
    // margins for them.
    if (bottom_.automatic() && plot_ &&
        (bottomLabelOverhang(false) != plotOverhang_[0] || bottomLabelOverhang(true) != plotOverhang_[1])) {
        contentChanged();
        return;
    }
    const QRect plot = plotRect();
    QRegion dirty(plot);
    // An automatic bottom axis moves its ticks below the plot, and its labels,
    // which may stand out beyond the plot's sides.
    if (bottom_.automatic() && bottom_.isVisible()) {
        const bool texts = bottom_.labelsVisible() || !bottom_.title().isEmpty();
        const int left = texts ? 0 : plot.left();
        const int right = texts ? width() - 1 : plot.right();
        dirty += QRect(QPoint(left, plot.bottom() + 1), QPoint(right, height() - 1));
    }
    update(dirty);
}

void cChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange ||
        event->type() == QEvent::StyleChange) {
        // The data is unaffected, so ranges_ stays. The text widths are cached by text alone and
        // would be wrong in a new font.
        plot_.reset();
        for (auto& values : axisValues_) values.reset();
        plotLayer_.clear();
        textWidths_.clear();
    }
    QWidget::changeEvent(event);
}

void cChart::repaintChart() {
    contentChanged();
}

// The line lasts until the next contentChanged or seriesChanged, so it must be drawn again after
// new data. It is kept as an axis value and becomes a pixel at painting.
void cChart::drawTransientVerticalLine(double xValue, const QColor& color, int width) {
    transient_.push_back({xValue, color, std::max(width, 1)});
    update();
}

// An empty result is cached as well. On false, lo and hi are just the defaults of a fresh
// sDataRange.
bool cChart::dataRange(const cChartAxis& axis, double& lo, double& hi) const {
    std::optional<sDataRange>& cached = ranges_[static_cast<int>(axis.kind())];
    if (!cached) {
        sDataRange range;
        range.any = collectDataRange(axis, range.lo, range.hi);
        cached = range;
    }
    lo = cached->lo;
    hi = cached->hi;
    return cached->any;
}

// The reference points into the cache, which contentChanged, changeEvent, a recomputing plotRect
// and, for the bottom axis, seriesChanged empty: do not hold it across them.
const std::vector<double>& cChart::axisValues(const cChartAxis& axis) const {
    std::optional<std::vector<double>>& cached = axisValues_[static_cast<int>(axis.kind())];
    if (!cached) cached = axis.labelValues();
    return *cached;
}

bool cChart::collectDataRange(const cChartAxis& axis, double& lo, double& hi) const {
    bool any = false;
    for (const auto& s : series_) {
        if (!s->isVisible()) continue;
        const bool horizontal = axis.kind() == cChartAxis::Bottom;
        if (!horizontal && &s->verticalAxis() != &axis) continue;
        for (int i = 0; i < s->count(); ++i) {
            const double v = horizontal ? s->xValue(i) : s->yValue(i);
            // A NaN taken first would stay, since comparisons with it are false. Skipping it, 3,
            // NaN, 1 gives the range 1 to 3.
            if (std::isnan(v)) continue;
            if (!any) {
                lo = hi = v;
                any = true;
            } else {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    return any;
}

// With a font height of 16 and a widget 300 high, top is 6 + 8 = 14. Bottom labels and a title
// need 6 + 4 + 18 + 18 = 46 below the plot, so bottom is 299 - 46 = 253.
void cChart::verticalExtent(int& top, int& bottom) const {
    const int fh = fontMetrics().height();
    // Room for half a label above the top one.
    top = kOuterMargin + fh / 2;
    int below = kOuterMargin;
    if (bottom_.isVisible()) {
        below += kTickLength;
        if (bottom_.labelsVisible()) below += fh + 2;
        if (!bottom_.title().isEmpty()) below += fh + 2;
    }
    // The lowest label of a vertical axis needs half its height below the plot, even where the
    // bottom axis is hidden.
    below = std::max(below, kOuterMargin + fh / 2);
    bottom = height() - 1 - below;
}

// plotRect calls this before the plot rectangle exists, so the height is passed in and the cached
// axisValues are not used. A font height of 16 and a widest label of 20 give 6 + 4 + 20 + 3 = 33,
// or 51 with a title.
int cChart::sideMargin(const cChartAxis& axis, int plotHeight) const {
    if (!axis.isVisible()) return kOuterMargin + 4;
    int margin = kOuterMargin + kTickLength;
    if (axis.labelsVisible()) {
        int widest = 0;
        for (double v : axis.labelValuesFor(plotHeight))
            widest = std::max(widest, textWidth(axis.labelText(v)));
        margin += widest + 3;
    }
    if (!axis.title().isEmpty()) margin += fontMetrics().height() + 2;
    return margin;
}

int cChart::bottomLabelOverhang(bool right) const {
    if (!bottom_.isVisible() || !bottom_.labelsVisible()) return 0;
    // A label's box runs from half its width left of its tick to the rest
    // right of it (see labelPlaceAt).
    const int w = bottom_.labelRoom(right ? bottom_.maximum() : bottom_.minimum()) + 4;
    // The halves add up to w even when it is odd: 35 gives 17 on the left and 18 on the right.
    return right ? w - w / 2 : w / 2;
}

int cChart::widestLabel(const cChartAxis& axis) const {
    int widest = 0;
    for (double v : axisValues(axis)) widest = std::max(widest, textWidth(axis.labelText(v)));
    return widest;
}

cChart::sTextPlace cChart::labelPlaceAt(const cChartAxis& axis, const QRect& plot, int at, int textWidth) const {
    const int fh = fontMetrics().height();
    const int top = at - fh / 2;
    switch (axis.kind()) {
    case cChartAxis::Left:
        // With the plot's left side at 33 the tick covers 29 to 33, the text box ends at 25 and
        // the second rectangle at 28, directly beside the tick.
        return {QRect(0, top, plot.left() - kTickLength - 3, fh), Qt::AlignRight | Qt::AlignVCenter,
                QRect(0, top, plot.left() - kTickLength, fh)};
    case cChartAxis::Right: {
        const int tickEnd = plot.right() + kTickLength + 1;
        return {QRect(tickEnd + 2, top, width(), fh), Qt::AlignLeft | Qt::AlignVCenter,
                QRect(tickEnd, top, width() - tickEnd, fh)};
    }
    case cChartAxis::Bottom:
        break;
    }
    const int w = textWidth + 4;
    const QRect rect(at - w / 2, plot.bottom() + kTickLength + 1, w, fh);
    return {rect, Qt::AlignCenter, rect};
}

cChart::sTextPlace cChart::labelPlace(const cChartAxis& axis, double value) const {
    return labelPlaceAt(axis, plotRect(), axis.calcPosValue(value), textWidth(axis.labelText(value)));
}

// Must match the sums in sideMargin. With a font height of 16, a widest label of 20 and the plot's
// left side at 51, the left title starts at 51 - 4 - 23 - 2 - 16 = 6, which is kOuterMargin.
QRect cChart::titleRectFor(const cChartAxis& axis, const QRect& plot, int widestLabel) const {
    const int fh = fontMetrics().height();
    const int labelRoom = axis.labelsVisible() ? widestLabel + 3 : 0;
    switch (axis.kind()) {
    case cChartAxis::Left:
        return QRect(plot.left() - kTickLength - labelRoom - 2 - fh, plot.top(), fh, plot.height());
    case cChartAxis::Right:
        return QRect(plot.right() + kTickLength + labelRoom + 2, plot.top(), fh, plot.height());
    case cChartAxis::Bottom:
        break;
    }
    const int y = plot.bottom() + kTickLength + (axis.labelsVisible() ? fh + 2 : 0);
    return QRect(plot.left(), y, plot.width(), fh);
}

QRect cChart::titleRect(const cChartAxis& axis) const {
    return titleRectFor(axis, plotRect(), axis.labelsVisible() ? widestLabel(axis) : 0);
}

// Computed anew after a reset or a resize. The vertical extent comes first, because the side
// margins depend on which labels fit that height. plot_ and plotFor_ are set last, so nothing
// called on the way may ask for plotRect, or it would recurse without end.
QRect cChart::plotRect() const {
    if (plot_ && plotFor_ == size()) return *plot_;
    // The axes' values depend on the plot area's size too.
    for (auto& values : axisValues_) values.reset();
    int top = 0;
    int bottom = 0;
    verticalExtent(top, bottom);
    const int plotHeight = std::max(bottom - top, 0);
    // The bottom axis's end labels stand centred on the plot's sides: the
    // margins keep them inside the chart.
    plotOverhang_[0] = bottomLabelOverhang(false);
    plotOverhang_[1] = bottomLabelOverhang(true);
    const int left = std::max(sideMargin(left_, plotHeight), plotOverhang_[0]);
    const int right = width() - 1 - std::max(sideMargin(right_, plotHeight), plotOverhang_[1]);
    // In a chart smaller than its margins the plot shrinks to one pixel instead of turning inside
    // out.
    plot_ = QRect(QPoint(left, top), QPoint(std::max(right, left), std::max(bottom, top)));
    plotFor_ = size();
    return *plot_;
}

void cChart::drawGrid(QPainter& p, const cChartAxis& axis, const QRect& plot) const {
    if (!axis.isVisible() || !axis.gridVisible()) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(axis.gridColor(), 1, Qt::DotLine));
    for (double v : axisValues(axis)) {
        const int at = axis.calcPosValue(v);
        if (axis.isVertical()) p.drawLine(plot.left() + 1, at, plot.right() - 1, at);
        else p.drawLine(at, plot.top() + 1, at, plot.bottom() - 1);
    }
}

void cChart::paintPlotBackground(QPainter& p, const QRect& plot) const {
    // Grid lines stand inside the plot area and the ticks outside it, so
    // drawing all grids before the ticks paints what axis after axis would.
    const bool kept = backColor_.alpha() == 255 && devicePixelRatioF() == 1.0;
    // A translucent back colour has to blend with the panel at each painting, and the layer is
    // laid out in widget pixels, which match the screen's at a ratio of 1. Other cases draw
    // directly.
    if (!kept) {
        p.fillRect(plot, backColor_);
        drawGrid(p, left_, plot);
        drawGrid(p, right_, plot);
        drawGrid(p, bottom_, plot);
        return;
    }
    if (!plotLayer_.holds(plot)) {
        QPainter background(&plotLayer_.restart(plot, backColor_));
        // The grids are drawn in widget coordinates: the shift puts the plot's top left corner at
        // the image's origin.
        background.translate(-plot.topLeft());
        drawGrid(background, left_, plot);
        drawGrid(background, right_, plot);
    }
    // The bottom grid as the dotted pen draws it, unless its colour is
    // translucent: then the painter blends it.
    const bool dots = bottom_.isVisible() && bottom_.gridVisible() && bottom_.gridColor().alpha() == 255;
    // Columns count from the plot's left side: a value at x 133 with the plot at 33 is column 100.
    // They are added at each painting, so a moving bottom axis leaves the kept layer untouched.
    std::vector<int> columns;
    if (dots) {
        for (double v : axisValues(bottom_)) columns.push_back(bottom_.calcPosValue(v) - plot.left());
    }
    p.drawImage(plot.topLeft(), plotLayer_.withDottedColumns(columns, bottom_.gridColor().rgb()));
    if (!dots) drawGrid(p, bottom_, plot);
}

int cChart::textWidth(const QString& text) const {
    if (const auto known = textWidths_.constFind(text); known != textWidths_.cend()) return *known;
    // A rolling axis names new values without end: keep the cache small.
    if (textWidths_.size() >= 256) textWidths_.clear();
    const int width = fontMetrics().horizontalAdvance(text);
    textWidths_.insert(text, width);
    return width;
}

void cChart::drawAxis(QPainter& p, const cChartAxis& axis, const QRect& plot, const QRect& dirty) const {
    if (!axis.isVisible()) return;
    // paintEvent has settled plotRect by now, so asking for it again during the loop does not
    // empty the cache this refers to.
    const std::vector<double>& values = axisValues(axis);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The axis's labels and title stand beside the plot, on its side: they
    // are made only when that side is to be repainted.
    QRect textSide;
    switch (axis.kind()) {
    case cChartAxis::Left:
        textSide = QRect(0, 0, plot.left(), height());
        break;
    case cChartAxis::Right:
        textSide = QRect(QPoint(plot.right() + 1, 0), QPoint(width() - 1, height() - 1));
        break;
    case cChartAxis::Bottom:
        textSide = QRect(QPoint(0, plot.bottom() + 1), QPoint(width() - 1, height() - 1));
        break;
    }
    const bool texts = textSide.intersects(dirty);
    const bool labels = texts && axis.labelsVisible();

    p.setPen(axis.lineColor());
    int widest = 0;
    for (double v : values) {
        const int at = axis.calcPosValue(v);
        p.setPen(axis.lineColor());
        switch (axis.kind()) {
        case cChartAxis::Left:
            p.drawLine(plot.left() - kTickLength, at, plot.left(), at);
            break;
        case cChartAxis::Right:
            p.drawLine(plot.right(), at, plot.right() + kTickLength, at);
            break;
        case cChartAxis::Bottom:
            p.drawLine(at, plot.bottom(), at, plot.bottom() + kTickLength);
            break;
        }
        if (!labels) continue;
        const QString text = axis.labelText(v);
        const int w = textWidth(text);
        widest = std::max(widest, w);
        const sTextPlace place = labelPlaceAt(axis, plot, at, w);
        p.setPen(axis.labelColor());
        p.drawText(place.rect, static_cast<int>(place.alignment), text);
    }

    if (!texts || axis.title().isEmpty()) return;
    p.setPen(axis.titleColor());
    const QRect title = titleRectFor(axis, plot, widest);
    if (axis.kind() == cChartAxis::Bottom) {
        p.drawText(title, Qt::AlignCenter, axis.title());
        return;
    }
    // Vertical titles read upwards on the left, downwards on the right.
    p.save();
    // After the turn by -90 degrees x runs up the screen and y to the right, so the text box swaps
    // width and height. On the right x runs down and y to the left, hence the start at the title's
    // right side.
    if (axis.kind() == cChartAxis::Left) {
        p.translate(title.left(), title.bottom());
        p.rotate(-90);
    } else {
        p.translate(title.right() + 1, title.top());
        p.rotate(90);
    }
    p.drawText(QRect(0, 0, title.height(), title.width()), Qt::AlignCenter, axis.title());
    p.restore();
}

void cChart::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect dirty = event->rect();
    const QRect plot = plotRect();
    // The panel around the plot area; an opaque plot area covers the rest.
    p.save();
    if (backColor_.alpha() == 255) p.setClipRegion(QRegion(rect()) - plot, Qt::IntersectClip);
    if (gradientTop_.isValid() && gradientBottom_.isValid()) {
        QLinearGradient g(QPointF(0, 0), QPointF(0, height()));
        g.setColorAt(0.0, gradientTop_);
        g.setColorAt(1.0, gradientBottom_);
        p.fillRect(rect(), g);
    } else {
        p.fillRect(rect(), panelColor_);
    }
    p.restore();

    paintPlotBackground(p, plot);
    drawAxis(p, left_, plot, dirty);
    drawAxis(p, right_, plot, dirty);
    drawAxis(p, bottom_, plot, dirty);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0, 0, 0));
    p.setBrush(Qt::NoBrush);
    // The pen adds a pixel to the size given, so one is taken off to put the frame on the plot's
    // outermost pixels.
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    // Series go over the frame, so that values at an axis's end stay visible.
    p.save();
    p.setClipRect(plot);
    for (const auto& s : series_) s->draw(p);
    p.restore();
    // A second round without the clip, since marks may stand beyond the plot. It also puts them
    // above the drawing of every series.
    for (const auto& s : series_) s->drawMarks(p);

    p.setRenderHint(QPainter::Antialiasing, false);
    for (const sTransientLine& line : transient_) {
        const int x = bottom_.calcPosValue(line.xValue);
        p.setPen(QPen(line.color, line.width));
        p.drawLine(x, plot.top(), x, plot.bottom());
    }
}

// The base class is not called, so the event stays accepted and does not go on to the parent
// widget.
void cChart::mousePressEvent(QMouseEvent* event) {
    Q_EMIT mousePressed(event->position().toPoint(), event->button());
}

void cChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The pointer takes the cursor of a series whose point it is over.
    std::optional<Qt::CursorShape> shape;
    for (const auto& s : series_) {
        // There is no break at a hit: where points overlap, the last series wins, which is also
        // the one drawn last.
        if (s->cursor() && s->clicked(pos) >= 0) shape = s->cursor();
    }
    // unsetCursor also removes a cursor set on the chart from outside, at the next move that hits
    // no such point.
    if (shape) setCursor(*shape);
    else unsetCursor();
    Q_EMIT mouseMoved(pos);
}

// Qt sends the release to the widget that got the press, so the position can lie outside the
// chart.
void cChart::mouseReleaseEvent(QMouseEvent* event) {
    Q_EMIT mouseReleased(event->position().toPoint(), event->button());
}
