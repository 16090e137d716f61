#include "platform/Msw_colors.h"

QColor colorFromWindowColor(int value) {
    if (value < 0 || value > 0xFFFFFF) return QColor();
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int windowColorFromColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}
