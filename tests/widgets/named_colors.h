#pragma once

#include <QColor>

// The window colours the widget tests name, as the form files give them.
inline const QColor kAqua(0, 255, 255);
inline const QColor kBlack(0, 0, 0);
inline const QColor kBlue(0, 0, 255);
inline const QColor kGray(128, 128, 128);
inline const QColor kLime(0, 255, 0);
inline const QColor kRed(255, 0, 0);
inline const QColor kYellow(255, 255, 0);
