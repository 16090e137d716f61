// The first generation's bins, its grid fit of k and bMax, the write-back
// and the point map.

#include <cmath>

#include "calib/Calib_drive_obsolete.h"
#include "calib/Calib_drive_view.h"
#include "calib/Calib_saturate.h"

namespace {

constexpr int binnedRpmAbove = 1000;
constexpr float fitSpreadMs = 2.0f;
// The model works on the times above 0.3 ms; a point must lie above it too.
constexpr double effectiveOffsetMs = 0.3;
constexpr float pointFloorMs = 0.3f;
constexpr float kLowest = 0.4f, kHighest = 2.0f;
constexpr float bMaxCoarseLow = 5.0f, bMaxLowest = 10.0f, bMaxHighest = 65.0f;
constexpr float kClampLow = 0.5f;
constexpr int refinePasses = 3;
constexpr int gridSteps = 10;
constexpr double gridDivisor = 11.0;   // so the upper bound itself is never tried
constexpr float noPairYet = 1000000.0f;
constexpr double mapSpanMs = 16.0;

// A value that cannot be converted lands on pixel 0.
int pixel(double v) { return saturatedTrunc<int>(v).value_or(0); }

}  // namespace

// Stores and draws the point, adds it to its bin and, once the bins are spread enough, refits k
// and bMax over all the bins and hands them to the owner. The coefficients must be positive
// because the model divides by a sum built from them.
void cObsoleteDriveCalib::addPoint(const sCDPoint& p) {
    if (!(p.gasTime > pointFloorMs) || !(p.petTime > pointFloorMs) || !(coefA > 0) || !(coefB > 0)) return;
    points.push_back(p);
    drawPoint(p.petTime, p.gasTime);
    // Points at 1000 rpm or less are kept and drawn but have no influence on the fit.
    if (p.rpm <= binnedRpmAbove) return;
    // A petrol time of exactly 15 ms would fall into a sixteenth bin.
    const int b = static_cast<int>(p.petTime);
    if (b < 0 || b >= binCountMax) return;
    binPetSum[b] += p.petTime;
    binGasSum[b] += p.gasTime;
    binPressSum[b] += p.press;
    binCount[b] += 1;

    // The spread is taken between bin means, not bin numbers: means of 2.9 and 4.1 ms lie in bins
    // 2 and 4 but are only 1.2 ms apart, so no fit is made.
    float hi = 0, lo = 100;
    for (int i = 0; i < binCountMax; ++i) {
        if (binCount[i] <= 0) continue;
        const float mean = binPetSum[i] / static_cast<float>(binCount[i]);
        if (mean > hi) hi = mean;
        if (mean < lo) lo = mean;
    }
    if (hi - lo < fitSpreadMs) return;

    float kLow = kLowest, kHigh = kHighest, bLow = bMaxCoarseLow, bHigh = bMaxHighest;
    // The coarse pass over the full range; it sets curK and curBMax, around which the refinement
    // is centred.
    fitGrid(kLow, kHigh, bLow, bHigh);
    for (int pass = 0; pass < refinePasses; ++pass) {
        // A sixth to each side narrows the range to a third per pass unless a limit cuts it
        // further: for k 1.6 wide, then about 0.53, 0.18 and 0.06.
        const float dK = static_cast<float>((static_cast<double>(kHigh) - kLow) / 6);
        const float dB = static_cast<float>((static_cast<double>(bHigh) - bLow) / 6);
        const float kDown = curK - dK, kUp = curK + dK;
        const float bDown = curBMax - dB, bUp = curBMax + dB;
        kLow = kDown > kLowest ? kDown : kLowest;
        kHigh = kUp < kHighest ? kUp : kHighest;
        // The coarse grid starts at 5, but from here on bMax is held to at least 10.
        bLow = bDown > bMaxLowest ? bDown : bMaxLowest;
        bHigh = bUp < bMaxHighest ? bUp : bMaxHighest;
        fitGrid(kLow, kHigh, bLow, bHigh);
    }
    // The search may go down to 0.4, yet no k below 0.5 is handed over.
    if (curK < kClampLow) curK = kClampLow;
    if (curK > kHighest) curK = kHighest;
    if (curBMax < bMaxLowest) curBMax = bMaxLowest;
    if (curBMax > bMaxHighest) curBMax = bMaxHighest;
    owner->SetK(curK);
    owner->SetBMax(curBMax);
}

// Tries 10 by 10 pairs of k and bMax and leaves the one with the smallest error in curK and
// curBMax. The bin sums are only read, so it can be repeated with narrower bounds.
void cObsoleteDriveCalib::fitGrid(float kLow, float kHigh, float bMaxLow, float bMaxHigh) {
    // The bins' model terms, once per grid.
    struct sBin {
        float n, m, o, t;
    };
    sBin bins[binCountMax];
    int used = 0;
    const float s = pgNomBar + pdMaxBar;
    for (int i = 0; i < binCountMax; ++i) {
        if (binCount[i] <= 0) continue;
        const float n = static_cast<float>(binCount[i]);
        sBin& b = bins[used++];
        b.n = n;
        b.m = static_cast<float>(static_cast<double>(binPetSum[i]) / n - effectiveOffsetMs);
        b.o = static_cast<float>(static_cast<double>(binGasSum[i]) / n - effectiveOffsetMs);
        // Takes the place of coefA, but with the bin's own mean pressure: at exactly pgNomBar the
        // two are equal. The fallback 0.6 matches the one in start().
        b.t = s > 0 ? static_cast<float>((static_cast<double>(binPressSum[i]) / n + 0.2) / s) : 0.6f;
    }
    float best = noPairYet;
    for (int i = 0; i < gridSteps; ++i) {
        const float k = static_cast<float>(kLow + i * (static_cast<double>(kHigh) - kLow) / gridDivisor);
        for (int j = 0; j < gridSteps; ++j) {
            const float bMax = static_cast<float>(bMaxLow + j * (static_cast<double>(bMaxHigh) - bMaxLow) / gridDivisor);
            float e = 0;
            for (int u = 0; u < used; ++u) {
                const sBin& b = bins[u];
                // With k 1, b.m 4, bMax 20, coefB 0.3 and b.t 0.7 the modelled gas time is 4 /
                // (0.06 + 0.7), about 5.26 ms above the offset.
                const double g = static_cast<double>(k) * b.m / (static_cast<double>(b.m) / bMax * coefB + b.t);
                const double d = b.o - g;
                // Weighted by the bin's point count, so a well-filled bin pulls harder than a
                // sparse one.
                e = static_cast<float>(e + b.n * d * d);
            }
            // Of equal errors the first wins: the lowest K, then the lowest
            // bMax. With no pair below the start the values stay.
            if (e < best) {
                best = e;
                curK = k;
                curBMax = bMax;
            }
        }
    }
}

void cObsoleteDriveCalib::drawCurve(float bMax, int colour) {
    if (!owner->debugView() || !(bMax > 0) || !(coefA > 0) || !(coefB > 0)) return;
    const sDriveChartSize size = owner->chartSize();
    const double w = size.width, h = size.height;
    double y0 = 0;
    for (int i = 1; i <= 15; ++i) {
        // The fitted model at nominal pressure, one point per millisecond, joined by straight
        // segments from the origin. 16 ms fill the chart each way, so 320 pixels of width give 20
        // per millisecond; heights are subtracted because y grows downwards.
        const double y = static_cast<float>(i * static_cast<double>(curK) / (i * static_cast<double>(coefB) / bMax + coefA));
        owner->drawLine(eDriveBitmap::chart, pixel((i - 1) * w / mapSpanMs), pixel(h - y0 * h / mapSpanMs),
                        pixel(i * w / mapSpanMs), pixel(h - y * h / mapSpanMs), colour, 2);
        y0 = y;
    }
}

void cObsoleteDriveCalib::drawBins() {
    if (!owner->debugView()) return;
    const sDriveChartSize size = owner->chartSize();
    for (int i = 0; i < binCountMax; ++i) {
        if (binCount[i] <= 0) continue;
        const double n = binCount[i];
        const int x = pixel(binPetSum[i] / n * size.width / mapSpanMs);
        const int y = pixel(size.height - binGasSum[i] / n * size.height / mapSpanMs);
        // The larger square must come first: the grey one then covers its middle and leaves an
        // aqua frame.
        owner->fillRect(eDriveBitmap::chart, x - 5, y - 5, x + 5, y + 5, drive_colour::aqua);
        owner->fillRect(eDriveBitmap::chart, x - 3, y - 3, x + 3, y + 3, drive_colour::grey);
    }
}

void cObsoleteDriveCalib::drawPoint(float petrolMs, float gasMs) {
    if (!owner->debugView()) return;
    const sDriveChartSize size = owner->chartSize();
    const int x = pixel(static_cast<double>(petrolMs) * size.width / mapSpanMs);
    const int y = pixel(size.height - static_cast<double>(gasMs) * size.height / mapSpanMs);
    // Drawn on the grid bitmap rather than the chart, so the dot survives each redraw that starts
    // from copyGridToChart().
    owner->fillRect(eDriveBitmap::grid, x - 2, y - 2, x + 2, y + 2, drive_colour::lime);
    owner->showGridRect(x - 2, y - 2, x + 2, y + 2);
}
