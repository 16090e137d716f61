/*
 * Limits a shape to the plot area of its parent chart by setting a widget mask. The mask is worked
 * out again when the marker moves or changes size and, through an event filter, when the parent is
 * resized.
 */
#include "widgets/Wg_chart_marker.h"

#include <QEvent>
#include <QRegion>

#include "widgets/Wg_chart.h"

cChartMarker::cChartMarker(QWidget* parent) : cShape(parent) {
    if (parent) parent->installEventFilter(this);
}

void cChartMarker::clipToPlot() {
    const auto* chart = qobject_cast<const cChart*>(parentWidget());
    if (!chart) {
        clearMask();
        return;
    }
    // The mask is in the marker's own pixels: at x 90 with a plot starting at 100, it begins at
    // 10.
    const QRect inside = chart->plotRect().translated(-pos()) & rect();
    if (inside == rect()) {
        clearMask();
    } else if (inside.isEmpty()) {
        // An empty mask would show all of it: a pixel beside it shows nothing.
        setMask(QRegion(-1, -1, 1, 1));
    } else {
        setMask(inside);
    }
}

void cChartMarker::moveEvent(QMoveEvent* event) {
    cShape::moveEvent(event);
    clipToPlot();
}

void cChartMarker::resizeEvent(QResizeEvent* event) {
    cShape::resizeEvent(event);
    clipToPlot();
}

bool cChartMarker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) clipToPlot();
    return cShape::eventFilter(watched, event);
}
