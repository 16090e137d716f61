/*
 * Converts the drive calibration's factors between floats and the raw integers in the live tree,
 * and copies a whole set of nodes out and back. Single factors pass through one reading and one
 * storing template, except k, whose scale depends on the firmware held in the same tree. Each
 * accessor takes the lock for itself, so two calls may see different states of the tree, while
 * save and restore cover all their nodes in one hold. When the lock fails, the factor readers
 * return 0 and the writers change nothing.
 */
#include "calib/Calib_drive_values.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "calib/Calib_saturate.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

namespace {

// From this firmware k is held in 1/1000, below it in 1/1024.
constexpr unsigned milliMultiplierFirmware = 10900;
// calib.userMap: rows of petrol injection time, columns of engine speed.
constexpr int mapRows = 15;
// 15 rows of 6 fill the 90 entries of sDriveCalibSaved::userMap exactly, so these constants and
// that array must change together.
constexpr int mapColumns = 6;

// Takes no lock itself: driveK and setDriveK call it while they hold the tree.
double kScale(const cDevTarvos& tree) {
    return *tree.controller.softwareVer.constValue() >= milliMultiplierFirmware ? 1000.0 : 1024.0;
}

double kFactorOfRaw(unsigned raw, double scale) { return scale == 1000.0 ? raw * 0.001 : raw / scale; }

template <typename Node>
float readFactor(cDevTarvos& tree, Node& node, double factor) {
    if (tree.lock() != errOk) return 0.0f;
    // Copies the value, so the product below can be made after the release.
    const auto raw = *node.value();
    tree.unlock();
    return static_cast<float>(raw * factor);
}

template <typename Node>
void storeProduct(cDevTarvos& tree, Node& node, float x, double scale) {
    using Raw = typename Node::ValueType;
    // Converted before the lock is taken, so a value that yields no raw neither touches the tree
    // nor notifies. A tau of -1.2345 ms becomes -1234.5 and is stored as -1234.
    const auto raw = saturatedTrunc<Raw>(static_cast<double>(x) * scale);
    if (!raw) return;
    if (tree.lock() != errOk) return;
    *node.value() = *raw;
    tree.unlockAndNotify();
}

}  // namespace

float driveK(cDevTarvos& tree) {
    if (tree.lock() != errOk) return 0.0f;
    const unsigned raw = *tree.calib.autoCalib.k.value();
    const double scale = kScale(tree);
    tree.unlock();
    return static_cast<float>(kFactorOfRaw(raw, scale));
}

void setDriveK(cDevTarvos& tree, float k) {
    // Must come first: the conversion below is dereferenced without a test, and not-a-number
    // yields no value. Unlike storeK, nothing here limits k to 0.1..3.0.
    if (std::isnan(k)) return;
    if (tree.lock() != errOk) return;
    // The scale goes with the tree's firmware, so it is read under the same hold.
    *tree.calib.autoCalib.k.value() = *saturatedTrunc<unsigned short>(static_cast<double>(k) * kScale(tree));
    tree.unlockAndNotify();
}

float driveKB(cDevTarvos& tree) { return readFactor(tree, tree.calib.autoCalib.kB, 0.0001); }

void setDriveKB(cDevTarvos& tree, float kB) { storeProduct(tree, tree.calib.autoCalib.kB, kB, 10000.0); }

void setDriveTau(cDevTarvos& tree, float tauMs) { storeProduct(tree, tree.calib.autoCalib.tau, tauMs, 1000.0); }

float driveBMax(cDevTarvos& tree) { return readFactor(tree, tree.calib.autoCalib.bMax, 0.001); }

void setDriveBMax(cDevTarvos& tree, float bMax) {
    if (!(bMax > 0.0f)) return;   // also not-a-number
    storeProduct(tree, tree.calib.autoCalib.bMax, bMax, 1000.0);
}

sDriveCalibSaved saveDriveCalibValues(cDevTarvos& tree) {
    sDriveCalibSaved s;
    if (tree.lock() != errOk) return s;
    s.k = *tree.calib.autoCalib.k.value();
    s.tau = *tree.calib.autoCalib.tau.value();
    s.kB = *tree.calib.autoCalib.kB.value();
    s.bMax = *tree.calib.autoCalib.bMax.value();
    std::copy_n(tree.calib.changeOver.pressOffTab.value(), s.pressOffTab.size(), s.pressOffTab.begin());
    std::copy_n(tree.config.injector.injCharacteristic.value(), s.injCharacteristic.size(), s.injCharacteristic.begin());
    s.typeOfAlgorithm = *tree.config.injector.typeOfAlgorithm.value();
    // The map is flattened row by row: row r starts at r * 6, so row 14 fills entries 84 to 89.
    for (int r = 0; r < mapRows; ++r) std::copy_n(tree.calib.userMap.value()[r], mapColumns, &s.userMap[r * mapColumns]);
    tree.unlock();
    return s;
}

void restoreDriveCalibValues(cDevTarvos& tree, const sDriveCalibSaved& s) {
    if (tree.lock() != errOk) return;
    auto& ac = tree.calib.autoCalib;
    *ac.k.value() = s.k;
    *ac.tau.value() = s.tau;
    *ac.kB.value() = s.kB;
    *ac.bMax.value() = s.bMax;
    std::copy(s.pressOffTab.begin(), s.pressOffTab.end(), tree.calib.changeOver.pressOffTab.value());
    std::copy(s.injCharacteristic.begin(), s.injCharacteristic.end(), tree.config.injector.injCharacteristic.value());
    *tree.config.injector.typeOfAlgorithm.value() = s.typeOfAlgorithm;
    for (int r = 0; r < mapRows; ++r) std::copy_n(&s.userMap[r * mapColumns], mapColumns, tree.calib.userMap.value()[r]);
    // Names the same eight nodes that are written above. A node added to the snapshot needs its
    // place in the save, in the copy back and in this list.
    for (cElement* node : std::initializer_list<cElement*>{
             &ac.k, &ac.tau, &ac.kB, &ac.bMax, &tree.calib.changeOver.pressOffTab,
             &tree.config.injector.injCharacteristic, &tree.config.injector.typeOfAlgorithm, &tree.calib.userMap}) {
        node->setWriteRequest(1);
    }
    tree.unlockAndNotify();
}

sLambdaAxis lambdaAxisFor(unsigned probeType) {
    static constexpr sLambdaAxis axes[] = {
        {1, 0},     // 0 - 1 V
        {5, 0},     // 0 - 5 V
        {1, 0},     // 1 - 0 V
        {5, 1},     // 5 - 0 V
        {1.6, 0.8}, // 0,8 - 1,6 V
        {5, 0},     // wide-band
        {5, 0},     // no probe
    };
    // Types above 6 share the last entry, so 9 gives the 0 to 5 axis. Each entry holds the maximum
    // first.
    return axes[std::min<unsigned>(probeType, 6)];
}
