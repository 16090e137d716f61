#pragma once

#include <QColor>

#include "calib/Calib_form_live.h"

// The colours of the calibration window's live strip and chart.
inline const QColor calibRed(255, 0, 0);
inline const QColor calibLime(0, 255, 0);
inline const QColor calibDarkRed(64, 0, 0);
inline const QColor calibDarkGreen(0, 64, 0);
inline const QColor calibBlue(0, 0, 255);

inline QColor lampColour(eLamp lamp) {
    switch (lamp) {
    case eLamp::Red: return calibRed;
    case eLamp::Lime: return calibLime;
    case eLamp::DarkRed: return calibDarkRed;
    case eLamp::DarkGreen: return calibDarkGreen;
    }
    return calibDarkRed;
}

// A lamp's state from its colour; a colour of no lamp state reads as dark red.
inline eLamp lampOf(const QColor& colour) {
    if (colour == calibRed) return eLamp::Red;
    if (colour == calibLime) return eLamp::Lime;
    if (colour == calibDarkGreen) return eLamp::DarkGreen;
    return eLamp::DarkRed;
}
