#pragma once

#include <memory>
#include <optional>

class cDriveCalib;
class iDriveCalibView;

// The drive calibrations the window can run.
enum class eDriveCalibKind {
    unified,    // idle and drive combined: the window's mode 4
    obsolete,   // the first generation, below firmware 1100000
    behemoth,   // the current generation, from the petrol controller's values
};

// The calibration a start makes, by what the window and the controller
// offer: mode 4 on the chart page always the unified one; otherwise below
// firmware 1100000 the first generation, from it the current generation
// when the petrol controller is connected and the model allows that
// calibration, else none (the start does nothing).
std::optional<eDriveCalibKind> driveCalibKindFor(bool chartPage, int mode, unsigned firmware, bool petEcuConnected,
                                                 bool obdCalibFeature);

// A new calibration of a kind with the view as its owner, not yet started;
// null for a kind this program does not have.
std::unique_ptr<cDriveCalib> makeDriveCalib(eDriveCalibKind kind, iDriveCalibView& owner);
