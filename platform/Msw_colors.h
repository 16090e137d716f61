#pragma once

#include <QColor>

// Window colour values: a decimal number with red in the low byte, green in
// the middle and blue in the high byte (0x00BBGGRR), as the windows' settings
// give them (64 dark red, 16384 dark green, 255 red, 65280 lime).

// The Qt colour of a window colour value; invalid for a value outside
// 0..0xFFFFFF (a system colour).
QColor colorFromWindowColor(int value);
// The window colour value of an opaque Qt colour (alpha is ignored).
int windowColorFromColor(const QColor& color);

// The luminance of a colour as the web's accessibility guidelines define it
// (0 black .. 1 white), and the contrast of two colours, 1 (the same) to 21
// (black and white): 4.5 is the least for text, 3 for large text.
double relativeLuminance(const QColor& colour);
double contrastRatio(const QColor& a, const QColor& b);
