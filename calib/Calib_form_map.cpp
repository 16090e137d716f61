/*
 * Applies the window's map edits straight to the live tree. Each edit follows one order: take the
 * lock or give up, open the asked edit, change the cells, set the write request, ask, then release
 * with the change event. A chart drag passes through snapChartPoint first, whose percent
 * storeChartPoint then writes.
 */
#include "calib/Calib_form_map.h"

#include <algorithm>

#include "calib/Calib_form_store.h"
#include "device/Dev_tarvos.h"

namespace {

constexpr unsigned unifiedFirmware = 1100000;
constexpr int mapColumns = 6;

// Runs under the tree's lock, and so does the edited callback. Cells outside the map are skipped,
// and a selection with bottom above top or right before left changes nothing.
template <typename Element>
void editCells(Element (*rows)[mapColumns], const sMapSelection& cells, long long highest,
               const std::function<long long(long long)>& edited) {
    for (int r = cells.top; r <= cells.bottom; ++r) {
        for (int c = cells.left; c <= cells.right; ++c) {
            if (r < 1 || r > 15 || c < 1 || c > mapColumns) continue;
            Element& cell = rows[r - 1][c - 1];
            // Clamped while still a long long: 270 becomes 255 in a byte map, where narrowing
            // first would leave 14.
            cell = static_cast<Element>(std::clamp<long long>(edited(cell), 0, highest));
        }
    }
}

}  // namespace

void editMapCells(cDevTarvos& tree, const sMapSelection& cells, const std::function<long long(long long)>& edited) {
    auto& calib = tree.calib;
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    if (*tree.controller.softwareVer.value() >= unifiedFirmware) {
        editCells(calib.userMap.value(), cells, 255, edited);
        calib.userMap.setWriteRequest(1);
    } else {
        editCells(calib.coeffs.value(), cells, 65535, edited);
        calib.setWriteRequest(1);
    }
    asked.ask();
    tree.unlockAndNotify();
}

void resetPsiMap(cDevTarvos& tree) {
    auto& psi = tree.calib.psiMap;
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    for (int r = 0; r < 14; ++r) std::fill_n(psi.value()[r], 11, static_cast<unsigned short>(1000));
    psi.setWriteRequest(1);
    asked.ask();
    tree.unlockAndNotify();
}

sChartPoint snapChartPoint(double axisValue) {
    // Far outside the scale only the clamp matters; this keeps the
    // conversion to an integer defined.
    if (!(axisValue > -1000.0)) axisValue = -1000.0;
    if (axisValue > 1000.0) axisValue = 1000.0;
    // 1.237 becomes 124.2, cut to 124. Factor and percent both come from this integer, so they
    // cannot disagree.
    const long long p = static_cast<long long>((axisValue + 0.005) * 100);
    return {std::clamp(p * 0.01, 0.10, 2.55), static_cast<int>(std::clamp<long long>(p, 10, 255))};
}

void storeChartPoint(cDevTarvos& tree, int point, int percent, bool lowRpm) {
    if (point < 0 || point > 14) return;
    auto& userMap = tree.calib.userMap;
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    unsigned char* row = userMap.value()[point];
    // The cast keeps the low eight bits only, so percent must already lie in 0..255, as
    // snapChartPoint gives it.
    const auto value = static_cast<unsigned char>(percent);
    if (lowRpm) {
        row[0] = value;
    } else {
        std::fill(row + 1, row + mapColumns, value);
    }
    userMap.setWriteRequest(1);
    asked.ask();
    tree.unlockAndNotify();
}
