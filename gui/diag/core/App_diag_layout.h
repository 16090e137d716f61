#pragma once

#include <array>
#include <vector>

// The geometry rules of the diagnostics window, on plain numbers (pixels of
// the window as rescaled), so that they can be checked without a window.

// A control's horizontal extent.
struct sSpan {
    int left = 0;
    int width = 0;
    bool operator==(const sSpan&) const = default;
};

// Side of the square timing markers for a marker band of this height: a fifth
// of the height (whole pixels) times 0.6, truncated, where the factor is the
// double nearest 0.6, which lies just below it: so a fifth that is a multiple
// of 5 loses one pixel (25 gives 14, 30 gives 17).
int markerSize(int bandHeight);

// The injector positions in use for a configured cylinder count (above 8
// counts as 8), with the engine-cycle stripe count and the first and last
// picture (0-based) the petrol rail bar and the marker band span; first and
// last are -1 for 0 cylinders.
struct sCylinderLayout {
    int stripes = 0;
    std::array<bool, 8> inUse{};
    int first = -1;
    int last = -1;
};
sCylinderLayout positionsInUse(unsigned cylCount);

// The petrol rail bar and the marker band laid over the pictures of the
// positions in use. Both start at the first picture (the bar at its centre,
// the band 10 pixels to its left) and end at the last (the bar at its centre,
// the band 10 pixels beyond its right edge). Without positions in use both
// move their left edges to picture 1 and keep their widths.
struct sRailGeometry {
    sSpan petrolBar;
    sSpan band;
    bool operator==(const sRailGeometry&) const = default;
};
sRailGeometry railGeometry(const std::array<sSpan, 8>& pictures, const sRailGeometry& before,
                           const sCylinderLayout& layout);

// The engine-cycle stripes across the band, n of at most 8: the step is the
// band's height divided by n in single precision; stripe i starts at
// top + i * step formed in double precision and truncated, and ends where
// the next begins (stripe 7 at the band's bottom). So a step that float
// rounds down can leave the last of fewer than 8 stripes a pixel short.
struct sStripe {
    int top = 0;
    int height = 0;
    bool operator==(const sStripe&) const = default;
};
std::vector<sStripe> stripes(int top, int height, int n);
