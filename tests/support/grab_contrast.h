#pragma once

// How readable a control is as its window draws it: contrast ratios of
// colours (1: the same, 21: black on white; 4.5 is the least for text) and
// of what a grab of the window shows where a control lies.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/Msw_colors.h"

namespace grab_contrast {

using ::contrastRatio;
inline double contrastRatio(QRgb a, QRgb b) { return ::contrastRatio(QColor(a), QColor(b)); }

// The window drawn now, in its own pixels.
inline QImage grabOf(QWidget* window) {
    QImage image = window->grab().toImage();
    image.setDevicePixelRatio(1);
    return image;
}

// Where a control lies in a grab of one of its ancestors.
inline QRect areaIn(const QImage& image, QWidget* ancestor, QWidget* control) {
    const QRect area(control->mapTo(ancestor, QPoint(0, 0)), control->size());
    return area.intersected(image.rect());
}

// The colour most pixels of an area have: the background behind a text.
inline QRgb dominantColour(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    if (counts.empty()) return 0;
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

// The contrast of the pixel of an area that stands out most from its
// background: the text's contrast where a control draws a text on a plain
// background (1 where nothing stands out, the text is not to be seen).
inline double strongestContrast(const QImage& image, const QRect& area) {
    const QRgb background = dominantColour(image, area);
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, contrastRatio(image.pixel(x, y), background));
    }
    return best;
}

// The same for a control as its window draws it.
inline double drawnContrast(QWidget* window, QWidget* control) {
    const QImage image = grabOf(window);
    return strongestContrast(image, areaIn(image, window, control));
}

}  // namespace grab_contrast
