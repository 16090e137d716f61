/*
 * Converts window colour numbers to and from QColor and measures luminance and contrast, keeping
 * no state.
 */
#include "platform/Msw_colors.h"

#include <algorithm>
#include <cmath>

QColor colorFromWindowColor(int value) {
    if (value < 0 || value > 0xFFFFFF) return QColor();
    // 16384 is 0x004000, which gives red 0, green 64 and blue 0.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int windowColorFromColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    auto channel = [](int value) {
        const double v = value / 255.0;
        // Turns the gamma-coded channel into linear light, which the weights below need.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Black and white give 1.05 / 0.05 = 21; argument order does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
