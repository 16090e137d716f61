#pragma once

// The point map of the drive calibration window is divided into six equal
// parts each way. Line i (1..6) of a side `extent` pixels long stands at
// i times extent / 6 in single precision, truncated: 40, 80, 120, 160, 200
// and 241 on a side of 241.
inline int driveChartDivision(int extent, int i) {
    const float step = static_cast<float>(extent) / 6.0f;
    return static_cast<int>(static_cast<float>(i) * step);
}

// Where an axis label of `size` pixels is centred on division i of a side
// that begins at `origin`: i times the step, less half the label (whole
// pixels), plus the origin, truncated.
inline int driveAxisLabelPlace(int extent, int i, int size, int origin) {
    const float step = static_cast<float>(extent) / 6.0f;
    return static_cast<int>(static_cast<float>(i) * step - static_cast<float>(size / 2) + static_cast<float>(origin));
}
