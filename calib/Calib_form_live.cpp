/*
 * Turns a snapshot of the controller's readings into the texts, map cell and highlight changes for
 * one live update of the calibration window. calibLiveStrip reads the snapshot without locking and
 * builds on the cell and pressure helpers. What must survive between updates, the last three
 * engine speeds and the highlighted row, lives in the caller's history, so the same object has to
 * be passed each time. mapMarkerPlace separately turns a cell into a position on the grid.
 */
#include "calib/Calib_form_live.h"

#include <algorithm>

#include "calib/Calib_form_numbers.h"
#include "device/Dev_tarvos.h"

namespace {

constexpr unsigned unifiedFirmware = 1100000;

}  // namespace

sMapCell operatingPointCell(unsigned rpm, unsigned petInjTimeUs) {
    // 3500 rpm and 2400 us give column 3 and row 2. Higher readings stay in the last column, 5, or
    // the last row, 14.
    return {static_cast<int>(std::min(rpm / 1000u, 5u)), static_cast<int>(std::min(petInjTimeUs / 1000u, 14u))};
}

double shownGasPressure(unsigned firmware, unsigned sensorType, unsigned gasPress, unsigned map) {
    if (firmware >= unifiedFirmware) {
        const float gas = static_cast<float>(gasPress);
        const float manifold = static_cast<float>(map);
        // For a gas reading of 150 and a manifold reading of 100, types 1 and 2 both give 2.5 and
        // type 3 gives 3.0; another type shows 0. Below this firmware the manifold reading is not
        // used.
        switch (sensorType) {
        case 1: return gas * 0.01 + manifold * 0.01;   // referenced to the manifold
        case 2: return gas * 0.01 + 1.0;               // referenced to the atmosphere
        case 3: return 2 * gas * 0.01;
        default: return 0.0;
        }
    }
    return sensorType == 3 ? 2 * gasPress * 0.01 : gasPress * 0.01;
}

sCalibLiveStrip calibLiveStrip(const cDevTarvos& snapshot, double factor, sCalibLiveHistory& history,
                               std::string_view separator) {
    const auto& display = snapshot.display;
    const unsigned firmware = *snapshot.controller.softwareVer.constValue();
    const unsigned rpm = *display.rpm.constValue();
    const unsigned petInj = *display.petInjTime.constValue();
    sCalibLiveStrip strip;

    // The index moves round three slots and overwrites the oldest speed, so the shown value is the
    // mean of the last three updates. The starting entries count until they are replaced.
    history.rpmHistoryIndex = (history.rpmHistoryIndex + 1) % 3;
    history.rpmHistory[history.rpmHistoryIndex] = static_cast<int>(rpm);
    const int mean = (history.rpmHistory[0] + history.rpmHistory[1] + history.rpmHistory[2]) / 3;
    strip.rpm = formatNumber(mean, "000", separator);

    strip.petInj = formatNumber(petInj * 0.001, "0.00", separator);
    strip.gasInj = formatNumber(*display.gasInjTime.constValue() * factor * 0.001, "0.00", separator);
    // Raw 51 shows as 1.00 and raw 255 as 5.00.
    strip.lambda = formatNumber(*display.lambda.constValue() / 51.0, "0.00", separator);
    strip.press = formatNumber(shownGasPressure(firmware, *snapshot.config.pressSensor.sensorType.constValue(),
                                                *display.gasPress.constValue(), *display.map.constValue()),
                               "0.00", separator);

    strip.cell = operatingPointCell(rpm, petInj);
    // Only the row is compared, so a change of engine speed alone moves the cell but not the
    // highlight. Going from row 2 to row 4 sets unhighlight to 2 and highlight to 4.
    if (strip.cell.row != history.highlightedPoint) {
        strip.unhighlight = history.highlightedPoint;
        strip.highlight = strip.cell.row;
        history.highlightedPoint = strip.cell.row;
    }

    strip.phase = std::to_string(*display.ezPhase.constValue());
    return strip;
}

sMarkerPlace mapMarkerPlace(const sMapCell& cell, const sGridGeometry& grid, int markerWidth, int markerHeight) {
    return {(cell.col + 1) * (grid.headerColumnWidth + grid.lineWidth) + grid.left + grid.headerColumnWidth - markerWidth,
            (cell.row + 1) * (grid.headerRowHeight + grid.lineWidth) + grid.top + grid.headerRowHeight - markerHeight};
}
