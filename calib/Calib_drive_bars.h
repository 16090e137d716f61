#pragma once

class iDriveCalibView;

// The fifteen bars of the OBD page by the number of points in each bin: a
// bar is full and pure green at 20 points, white and empty at none, and
// stands on the bottom edge of the lower background.
void showDriveBinBars(iDriveCalibView& view, const float (&counts)[15]);
