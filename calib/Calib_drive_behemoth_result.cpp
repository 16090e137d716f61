// The current generation's result: the offset search with the fit of k and
// kB over the bins, and the write-back.

#include <array>

#include "calib/Calib_drive_behemoth.h"
#include "calib/Calib_drive_view.h"
#include "framework/Bs_result.h"

namespace {

constexpr float kBLimit = 0.06f;
constexpr unsigned char userMapUnity = 100;
constexpr int mapRows = 15, mapColumns = 6;

}  // namespace

// Least-squares fit of y = k * x * (1 + kB * x) through the bin means, x being the mean petBase
// and y the mean gasNorm less the trial offset. Each filled bin counts once, however many samples
// it holds. lowestBin and highestBin are bin numbers from 1, as stop() passes them; first and last
// are indexes from 0.
void cBehemothDriveCalib::fitBins(float& kOut, float& kBOut, float offset, float lowestBin, float highestBin) const {
    kOut = 0;
    kBOut = 0;
    float sxx = 0, sx3 = 0, sx4 = 0, sxy = 0, sx2y = 0;
    int n = 0, first = -1, last = -1;
    for (int b = 0; b < binCountMax; ++b) {
        if (!(binCounts[b] > 0)) continue;
        if (first < 0) first = b;
        last = b;
        ++n;
        const double x = static_cast<float>(bins[b].petBase / binCounts[b]);
        const float mean = static_cast<float>(bins[b].gasNorm / binCounts[b]);
        const double y = static_cast<float>(mean - static_cast<double>(offset));
        sxx = static_cast<float>(sxx + x * x);
        sx3 = static_cast<float>(sx3 + x * x * x);
        sx4 = static_cast<float>(sx4 + x * x * x * x);
        sxy = static_cast<float>(sxy + x * y);
        sx2y = static_cast<float>(sx2y + x * x * y);
    }
    // The quadratic form only when the filled bins are spread and dense enough.
    const bool quadratic = highestBin - lowestBin >= 2 && highestBin > 3 && first >= 0 && last >= 0 && n > 0 &&
                           (last - first + 1) * 0.5 < n;
    // The straight line through the origin, with kB 0. When sxx is 0 there is nothing to divide by
    // and k becomes 1.
    auto line = [&] {
        kBOut = 0;
        kOut = sxx != 0 ? static_cast<float>(static_cast<double>(sxy) / sxx) : 1.0f;
    };
    // Filled bins 2 and 4 give 3 * 0.5 = 1.5 < 2, so the curve is tried; bins 2 and 5 alone give 4
    // * 0.5 = 2, which is not below 2, so the line is used.
    if (!quadratic) {
        line();
        return;
    }
    // Solves the normal equations sxy = k * sxx + k * kB * sx3 and sx2y = k * sx3 + k * kB * sx4
    // for k; kB then follows from the first.
    const float d = static_cast<float>(static_cast<double>(sx3) * sx3 - static_cast<double>(sxx) * sx4);
    kOut = d != 0 ? static_cast<float>((static_cast<double>(sx2y) * sx3 - static_cast<double>(sxy) * sx4) / d) : 1.0f;
    const double kSx3 = static_cast<double>(kOut) * sx3;
    if (kSx3 != 0) kBOut = static_cast<float>((sxy - static_cast<double>(kOut) * sxx) / kSx3);
    // Negated so that a not-a-number kB also ends in the straight line.
    if (!(kBOut >= 0)) {
        line();
    } else if (kBOut > kBLimit) {
        // k was solved together with the larger kB, so it is solved again from the first equation
        // with kB held at the limit.
        kBOut = kBLimit;
        const double denominator = sxx + static_cast<double>(kBOut) * sx3;
        kOut = denominator != 0 ? static_cast<float>(sxy / denominator) : 1.0f;
    }
}

bool cBehemothDriveCalib::stopWritesNow() {
    // Same sum and threshold as the early return in stop(); the two must change together.
    float total = 0.0f;
    for (float count : binCounts) total += count;
    return total >= minFitPoints;
}

void cBehemothDriveCalib::stop() {
    float lowest = 20.0f, highest = 0.0f, total = 0.0f;
    for (int b = 0; b < binCountMax; ++b) {
        if (binCounts[b] > 0) {
            if (b + 1 < lowest) lowest = static_cast<float>(b + 1);
            if (b + 1 > highest) highest = static_cast<float>(b + 1);
        }
        total += binCounts[b];
    }
    // Too few points for a fit: the controller keeps what it has, the map too.
    if (!(total >= minFitPoints)) return;

    std::array<float, trialCount> ks{}, kBs{}, errors{};
    for (int j = 0; j < trialCount; ++j) {
        const float offset = static_cast<float>(2 * j * 0.005 - 1);
        fitBins(ks[j], kBs[j], offset, lowest, highest);
        float e = 0;
        for (int b = 0; b < binCountMax; ++b) {
            if (!(binCounts[b] > 0)) continue;
            const double x = static_cast<float>(bins[b].petBase / binCounts[b]);
            const float mean = static_cast<float>(bins[b].gasNorm / binCounts[b]);
            const float y = static_cast<float>(mean - static_cast<double>(offset));
            const float m = static_cast<float>((kBs[j] * x + 1) * (ks[j] * x));
            const double diff = static_cast<double>(m) - y;
            e = static_cast<float>(e + diff * diff);
        }
        errors[j] = e;
    }
    int winner = 0;
    for (int j = 1; j < trialCount; ++j) {
        // Strictly less, so of equal errors the lowest offset wins.
        if (errors[j] < errors[winner]) winner = j;
    }
    k = ks[winner];
    kB = kBs[winner];
    // Half the winning offset.
    tau = static_cast<float>(winner * 0.005 - 0.5);

    // Handed over before the tree is locked: a missing tree or a failed lock skips only the map
    // reset.
    owner->SetK(k);
    owner->SetKB(kB);
    owner->SetTau(tau);
    cDevTarvos* tree = in_.tree;
    if (!tree || tree->lock() != errOk) return;
    for (int r = 0; r < mapRows; ++r) {
        for (int c = 0; c < mapColumns; ++c) tree->calib.userMap.value()[r][c] = userMapUnity;
    }
    tree->calib.userMap.setWriteRequest(1);
    tree->unlockAndNotify();
}
