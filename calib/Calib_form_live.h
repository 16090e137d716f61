#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class cDevTarvos;

// The calibration window's live strip: the live values across its top, the
// marker of the operating point in the correction map and the highlighted
// point of the multiplier chart, computed from one snapshot of the tree.
// (The switch imitation's lamps follow the console's rule, App_console_leds.)

// What the strip remembers from tick to tick, for the program's life: a
// disconnection leaves it as it is.
struct sCalibLiveHistory {
    int rpmHistory[3] = {0, 0, 0};   // the last three rpm samples
    int rpmHistoryIndex = 0;          // slot of the newest
    std::int32_t gasLedBlinkCount = 0;   // ticks in "waiting to change over"
    int highlightedPoint = -1;        // chart point drawn red, -1 for none
};

// The map cell of the operating point: the column of the rpm (1000s, at most
// 5) and the row of the petrol injection time (ms, at most 14).
struct sMapCell {
    int col = 0;
    int row = 0;
};
sMapCell operatingPointCell(unsigned rpm, unsigned petInjTimeUs);

// One refresh of the strip.
struct sCalibLiveStrip {
    std::string rpm;      // mean of the last three samples, "000"
    std::string petInj;   // ms, "0.00"
    std::string gasInj;   // ms times the calibration's factor, "0.00"
    std::string press;    // bar, "0.00"
    std::string lambda;   // probe volts, "0.00"
    std::string phase;    // smooth change-over phase, decimal
    sMapCell cell;
    // The chart point that goes back to blue and the one that turns red;
    // both -1 when the highlight stays where it is.
    int unhighlight = -1;
    int highlight = -1;
};

// Takes one rpm sample into the history and moves the highlight. factor
// multiplies the gas injection time (the running calibration's).
sCalibLiveStrip calibLiveStrip(const cDevTarvos& snapshot, double factor, sCalibLiveHistory& history,
                               std::string_view separator);

// The gas pressure shown, in bar, by firmware and pressure sensor type.
double shownGasPressure(unsigned firmware, unsigned sensorType, unsigned gasPress, unsigned map);

// Where the map marker goes so that its right and bottom edges lie on those
// of the grid cell (col + 1, row + 1); the grid's columns and rows are as
// wide and high as its header column and row.
struct sGridGeometry {
    int left = 0;
    int top = 0;
    int headerColumnWidth = 0;
    int headerRowHeight = 0;
    int lineWidth = 0;
};
struct sMarkerPlace {
    int left = 0;
    int top = 0;
};
sMarkerPlace mapMarkerPlace(const sMapCell& cell, const sGridGeometry& grid, int markerWidth, int markerHeight);
