/*
 * Keeps a painted plot background and a second picture of it with dotted columns on top. The
 * caller paints into the image restart returns before asking for the columns; later calls then
 * touch just the dots that change.
 */
#include "widgets/Wg_chart_plot_layer.h"

#include <QColor>

QImage& cChartPlotLayer::restart(const QRect& plot, const QColor& color) {
    plot_ = plot;
    base_ = QImage(plot.size(), QImage::Format_RGB32);
    base_.fill(color);
    shown_ = QImage();
    shownCurrent_ = false;
    columns_.clear();
    return base_;
}

void cChartPlotLayer::clear() {
    base_ = QImage();
    shown_ = QImage();
    shownCurrent_ = false;
    columns_.clear();
}

const QImage& cChartPlotLayer::withDottedColumns(const std::vector<int>& columns, QRgb color) {
    color |= 0xff000000u;
    if (!shownCurrent_) {
        // The background was painted since: the dots go on a fresh copy.
        shown_ = base_.copy();
        columns_.clear();
        shownCurrent_ = true;
    }
    if (columns == columns_ && color == color_) return shown_;
    // Row by row, so that the changes go through memory in order.
    const int width = shown_.width();
    // Dots stand on every third row from 1 and spare the last row: height 10 gives rows 1, 4 and
    // 7.
    for (int y = 1; y <= shown_.height() - 2; y += 3) {
        auto* row = reinterpret_cast<QRgb*>(shown_.scanLine(y));
        const auto* background = reinterpret_cast<const QRgb*>(base_.constScanLine(y));
        // Old dots are erased before new ones are set, so a column in both lists stays dotted.
        for (int column : columns_) {
            if (column >= 0 && column < width) row[column] = background[column];
        }
        for (int column : columns) {
            if (column >= 0 && column < width) row[column] = color;
        }
    }
    columns_ = columns;
    color_ = color;
    return shown_;
}
