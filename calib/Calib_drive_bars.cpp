/*
 * Turns the point count of each bin into the height and colour of its bar.
 */
#include "calib/Calib_drive_bars.h"

#include <algorithm>

#include "calib/Calib_drive_view.h"
#include "calib/Calib_saturate.h"

namespace {
constexpr float fullBarPoints = 20.0f;
}

void showDriveBinBars(iDriveCalibView& view, const float (&counts)[15]) {
    const sDriveBarFrame frame = view.barFrame();
    for (int i = 0; i < driveBarCount; ++i) {
        // Ten points give f = 0.5: v is 127, a pale green, and the bar takes half the combined
        // height. Counts above 20 change nothing more.
        const float f = static_cast<float>(std::min(counts[i], fullBarPoints) * 0.05);
        const int v = saturatedTrunc<int>((1.0 - f) * 255.0, 0, 255).value_or(255);
        const int colour = v | 255 << 8 | v << 16;
        const int height =
            saturatedTrunc<int>(static_cast<double>(frame.upperHeight + frame.lowerHeight) * f).value_or(0);
        view.setBar(i, colour, frame.lowerTop + frame.lowerHeight - height, height);
    }
}
