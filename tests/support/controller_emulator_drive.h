#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where the emulated engine runs, tick by tick: a list of segments, each
// taking the engine from where the last one left it.
struct sDriveSegment {
    enum eKind {
        Idle,    // at `rpm`, the manifold at the engine's idle pressure, at once
        Point,   // at `rpm` and `mapBar`, at once
        Ramp,    // a straight line to `rpm` and `mapBar` over `ticks`
        Hold,    // where it is
        Stall,   // engine off: 0 rpm, the manifold at the atmosphere
    };
    eKind kind = Hold;
    double rpm = 0;
    double mapBar = 0;    // manifold absolute pressure
    long long ticks = 0;  // how long the segment lasts; 0 for the last one: for ever
};

struct sDriveScript {
    std::vector<sDriveSegment> segments;
    bool repeat = false;  // start again after the last segment
};

// The text form the hand tool reads from a file, one segment a line, words
// separated by blanks, "#" to the end of a line a comment:
//
//     idle RPM [TICKS]
//     point RPM MAP_BAR [TICKS]
//     ramp RPM MAP_BAR TICKS
//     hold TICKS
//     stall [TICKS]
//     repeat                      (last line: run the script over and over)
//
// False with the line and the reason on anything else.
bool parseDriveScript(std::string_view text, sDriveScript& out, std::string& error);

// The operating point t ticks into a script, from a standing start point.
struct sOperatingPoint {
    double rpm = 0;
    double mapBar = 1.0;
};
sOperatingPoint drivePointAt(const sDriveScript& script, long long t, double idleMapBar, sOperatingPoint start);
