#pragma once

// How a failing check shows what the end hands to the close of the runs:
// the end's writes, and a controller left with a stopped calibration's
// settings.

#include <ostream>
#include <string>

#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"

inline void PrintTo(const sSettingsLeftAtExit& l, std::ostream* out) {
    static const char* const whys[] = {"lineLost", "otherController", "reflashed"};
    *out << "{serial " << l.controller.serialNo << ", firmware " << l.controller.firmware << ", "
         << whys[static_cast<int>(l.why)];
    if (l.firmwareNow != 0) *out << " to " << l.firmwareNow;
    for (const std::string& name : l.notWritten) *out << ", \"" << name << "\"";
    static const char* const kinds[] = {"settingsBefore", "result", "controllersRun"};
    *out << ", " << kinds[static_cast<int>(l.kind)] << "}";
}

inline void PrintTo(const sRunsAtExit::sWrites& w, std::ostream* out) {
    static const char* const kinds[] = {"settingsBefore", "result", "controllersRun"};
    *out << "{asker " << w.asker << ", serial " << w.controller.serialNo << ", firmware " << w.controller.firmware
         << ", " << kinds[static_cast<int>(w.kind)] << (w.resultNotWritten ? ", result not written" : "") << "}";
}
