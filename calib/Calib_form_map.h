#pragma once

#include <functional>

class cDevTarvos;

// The correction map of the calibration window: cell edits from the grid,
// the reset of the pressure correction map and the drag of a chart point.

// A block of grid cells: rows 1..15 (injection time), columns 1..6 (rpm).
struct sMapSelection {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;
};

// Gives every selected cell of the firmware's map the value edited(old),
// kept within the element's range: calib.userMap (0..255) with a write
// request on it from firmware 1100000, calib.coeffs (0..65535) below with a
// write request on the whole calib branch, which an old controller needs.
void editMapCells(cDevTarvos& tree, const sMapSelection& cells, const std::function<long long(long long)>& edited);

// Every factor of calib.psiMap back to 1.000, with a write request.
void resetPsiMap(cDevTarvos& tree);

// A chart point dragged to a value of the vertical axis: the factor on the
// hundredths grid, within 0.10..2.55, and the user-map percent it stands for.
struct sChartPoint {
    double factor = 1.0;
    int percent = 100;
};
sChartPoint snapChartPoint(double axisValue);

// Stores a dragged point (0..14, one injection-time row) into calib.userMap:
// column 0 for the low rpm range, columns 1 to 5 otherwise. Only the user
// map gets a write request: the rest of the branch holds values the
// controller measures, which a stale copy must not overwrite.
void storeChartPoint(cDevTarvos& tree, int point, int percent, bool lowRpm);
