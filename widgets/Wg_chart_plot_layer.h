#pragma once

#include <vector>

#include <QImage>
#include <QRect>

class QColor;

// The plot area's background as a chart shows it: its colour with the grid
// of the vertical axes, which change only with the chart's content, and the
// bottom axis's dotted grid lines, which move whenever the points roll on.
// The background is kept; at each repaint only the dots of the lines that
// moved are changed, and the chart copies the whole area in one go. Set
// through a painter, the few thousand dots of a rolling chart's grid cost
// more than that copy.
class cChartPlotLayer {
public:
    // True while the layer holds the background of this plot area.
    bool holds(const QRect& plot) const { return !base_.isNull() && plot_ == plot; }
    // Starts again for a plot area: returns its background, filled with the
    // colour, for the vertical axes' grid to be painted on in plot area
    // coordinates.
    QImage& restart(const QRect& plot, const QColor& color);
    // The background with a dotted line down each column (layer
    // coordinates): a dot on every third row from the second, as a dotted
    // one-pixel pen draws a line from the second row to the last but one.
    const QImage& withDottedColumns(const std::vector<int>& columns, QRgb color);
    void clear();

private:
    QRect plot_;
    QImage base_;
    QImage shown_;
    bool shownCurrent_ = false;
    std::vector<int> columns_;
    QRgb color_ = 0;
};
