/*
 * Shows a grid of on and off cells as coloured rectangles. active_ holds one flag for each cell,
 * row by row, and its length must equal columns_ * rows_; setGrid() replaces all three together.
 * cellRect() alone decides where a cell lies: paintEvent() fills that rectangle and setActive()
 * repaints just the one that changed.
 */
#include "widgets/Wg_led_raster.h"

#include <algorithm>

#include <QPainter>

cLedRaster::cLedRaster(QWidget* parent) : QWidget(parent) {
    // The raster fills its whole rectangle: nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent, backgroundColor_.alpha() == 255);
}

void cLedRaster::setGrid(int columns, int rows) {
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    std::vector<bool> next(static_cast<size_t>(columns) * rows, false);
    // Copied by row and column because a new column count moves the indexes: the first cell of the
    // second row is 8 with eight columns but 4 with four.
    for (int r = 0; r < std::min(rows, rows_); ++r)
        for (int c = 0; c < std::min(columns, columns_); ++c)
            next[static_cast<size_t>(r) * columns + c] = active_[static_cast<size_t>(r) * columns_ + c];
    columns_ = columns;
    rows_ = rows;
    active_ = std::move(next);
    updateGeometry();
    update();
}

bool cLedRaster::isActive(int index) const {
    if (index < 0 || index >= cellCount()) return false;
    return active_[static_cast<size_t>(index)];
}

void cLedRaster::setActive(int index, bool active) {
    if (index < 0 || index >= cellCount()) return;
    if (active_[static_cast<size_t>(index)] == active) return;
    active_[static_cast<size_t>(index)] = active;
    update(cellRect(index));
}

// The setters repaint only when the picture changes.

void cLedRaster::setLowColor(const QColor& color) {
    if (color == lowColor_) return;
    lowColor_ = color;
    update();
}

void cLedRaster::setHighColor(const QColor& color) {
    if (color == highColor_) return;
    highColor_ = color;
    update();
}

void cLedRaster::setSpacing(int pixels) {
    pixels = std::max(pixels, 0);
    if (pixels == spacing_) return;
    spacing_ = pixels;
    update();
}

void cLedRaster::setBackgroundColor(const QColor& color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    setAttribute(Qt::WA_OpaquePaintEvent, color.alpha() == 255);
    update();
}

QRect cLedRaster::cellRect(int index) const {
    if (index < 0 || index >= cellCount()) return {};
    const int c = index % columns_;
    const int r = index / columns_;
    // Cells share the width and height evenly; spacing goes between and around them.
    const int w = width() - spacing_ * (columns_ + 1);
    const int h = height() - spacing_ * (rows_ + 1);
    // Each edge is computed from the total, not by adding up a rounded width, so the remainder is
    // spread over the cells. At a width of 100 with 8 columns and a spacing of 2, w is 82: the
    // cells are 10 or 11 wide and the last ends at 98.
    const int left = spacing_ + c * w / columns_ + c * spacing_;
    const int right = spacing_ + (c + 1) * w / columns_ + c * spacing_;
    const int top = spacing_ + r * h / rows_ + r * spacing_;
    const int bottom = spacing_ + (r + 1) * h / rows_ + r * spacing_;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QSize cLedRaster::sizeHint() const {
    return {columns_ * 14 + spacing_ * (columns_ + 1), rows_ * 10 + spacing_ * (rows_ + 1)};
}

void cLedRaster::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor_);
    for (int i = 0; i < cellCount(); ++i) {
        const QRect cell = cellRect(i);
        // When the spacing uses up the whole width or height, no cell has any area left to fill.
        if (cell.width() <= 0 || cell.height() <= 0) continue;
        p.fillRect(cell, active_[static_cast<size_t>(i)] ? highColor_ : lowColor_);
    }
}
