/*
 * Computes pixel positions for the marker band, the petrol bar and the cycle stripes.
 * positionsInUse supplies the stripe count and the outer pictures, which railGeometry takes as its
 * layout.
 */
#include "gui/diag/core/App_diag_layout.h"

#include <algorithm>

int markerSize(int bandHeight) {
    const int q = bandHeight / 5;
    if (q <= 0) return 0;
    // trunc(q * 0.6) with the double just below 0.6, in exact integers.
    return (6 * q - 1) / 10;
}

sCylinderLayout positionsInUse(unsigned cylCount) {
    struct sRow {
        int stripes;
        const char* positions;   // 1-based position digits
    };
    // Indexed by cylinder count, so the row order matters. Digits must rise within a row, since
    // the first and last read become the span's ends.
    static constexpr sRow rows[] = {
        {0, ""},      {2, "12"},     {3, "234"},     {3, "123"},      {4, "1234"},
        {5, "12356"}, {6, "123567"}, {7, "234678"},  {8, "12345678"},
    };
    const sRow& row = rows[std::min(cylCount, 8u)];
    sCylinderLayout out;
    out.stripes = row.stripes;
    for (const char* p = row.positions; *p; ++p) {
        const int index = *p - '1';
        out.inUse[index] = true;
        if (out.first < 0) out.first = index;
        out.last = index;
    }
    return out;
}

sRailGeometry railGeometry(const std::array<sSpan, 8>& pictures, const sRailGeometry& before,
                           const sCylinderLayout& layout) {
    // Starting from the previous geometry keeps the widths when no position is in use.
    sRailGeometry out = before;
    out.petrolBar.left = pictures[0].left + pictures[0].width / 2;
    out.band.left = pictures[0].left - 10;
    if (layout.first < 0 || layout.last < 0) return out;
    const sSpan& first = pictures[layout.first];
    const sSpan& last = pictures[layout.last];
    out.petrolBar.left = first.left + first.width / 2;
    out.band.left = first.left - 10;
    // Widths are measured from the left edges just set. With 40-pixel pictures at 100 and 400, the
    // bar gets left 120 and width 300, the band left 90 and width 360.
    out.petrolBar.width = last.left + last.width / 2 - out.petrolBar.left;
    out.band.width = last.left + last.width + 10 - out.band.left;
    return out;
}

std::vector<sStripe> stripes(int top, int height, int n) {
    n = std::clamp(n, 0, 8);
    std::vector<sStripe> out;
    // Leaves before the division below, which needs n above 0.
    if (n == 0) return out;
    const float step = static_cast<float>(height) / static_cast<float>(n);
    auto topOf = [&](int i) { return static_cast<int>(static_cast<double>(top) + i * static_cast<double>(step)); };
    for (int i = 0; i < n; ++i) {
        const int stripeTop = topOf(i);
        // Taking the bottom from the next stripe's top leaves no gap or overlap after truncation.
        // Top 10, height 50 and n = 4 give tops 10, 22, 35, 47 and heights 12, 13, 12, 13.
        const int bottom = i < 7 ? topOf(i + 1) : top + height;
        out.push_back({stripeTop, bottom - stripeTop});
    }
    return out;
}
