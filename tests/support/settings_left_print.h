#pragma once

// How a failing check shows what the end hands to the close of a controller
// left with a stopped calibration's settings.

#include <ostream>
#include <string>

#include "calib/Calib_run_interruption.h"

inline void PrintTo(const sSettingsLeftAtExit& l, std::ostream* out) {
    static const char* const whys[] = {"lineLost", "otherController", "reflashed"};
    *out << "{serial " << l.controller.serialNo << ", firmware " << l.controller.firmware << ", "
         << whys[static_cast<int>(l.why)];
    if (l.firmwareNow != 0) *out << " to " << l.firmwareNow;
    for (const std::string& name : l.notWritten) *out << ", \"" << name << "\"";
    *out << "}";
}
