#pragma once

#include "widgets/Wg_shape.h"

class QEvent;
class QMoveEvent;
class QResizeEvent;

// A shape marking a point on the chart it is placed on (the engine's
// operating point). Like the chart's own points it shows only within the
// plot area: it never covers the axes' labels, and a point beyond the axes'
// ranges is not shown.
class cChartMarker : public cShape {
    Q_OBJECT

public:
    explicit cChartMarker(QWidget* parent = nullptr);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The chart's resizing moves its plot area.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clipToPlot();
};
