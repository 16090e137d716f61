/*
 * Works out and stores a change of the injection system's rail. The rail, nozzle and firmware
 * version come out of the tree as a plain struct, and railOfChange and nozzleOfText turn a list
 * selection into codes. planRailChange combines these without touching the tree, and
 * storeRailChange writes the result. Reading and storing take the tree's lock separately, so the
 * tree can change in between.
 */
#include "gui/config/core/App_config_rail.h"

#include <cmath>
#include <string>

#include "app/core/App_asked_edits.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"
#include "framework/Bs_result.h"
#include "gui/config/core/App_config_view.h"
#include "platform/base/Msw_number_text.h"

namespace {

constexpr unsigned highestRailCode = 7;
constexpr unsigned noNozzleCode = 100;

}  // namespace

tInjectorCharacteristic injectorCharacteristic(unsigned railCode, int nozzle) {
    float curve[characteristicPoints] = {};
    cVelmora::defaultCurve(curve, railCode, nozzle, false, 0.0f);
    tInjectorCharacteristic points{};
    for (std::size_t i = 0; i < characteristicPoints; ++i) {
        points[i] = static_cast<short>(std::trunc(static_cast<double>(curve[i]) * 1000.0));
    }
    return points;
}

sStoredRail readStoredRail(cDevTarvos& tree) {
    sStoredRail stored;
    // A failed lock returns the defaults: rail code 0, no nozzle and version 0, which
    // planRailChange treats as firmware without a nozzle list.
    if (tree.lock() != errOk) return stored;
    stored.railCode = *tree.config.injector.type.constValue();
    stored.nozzleCode = *tree.config.engine.nozzleDiameter.constValue();
    stored.softwareVer = *tree.controller.softwareVer.constValue();
    tree.unlock();
    return stored;
}

std::optional<unsigned> railOfChange(const std::vector<unsigned>& railCodes, int selectedIndex, unsigned storedRail) {
    if (railCodes.empty()) return std::nullopt;
    if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < railCodes.size()) {
        return railCodes[static_cast<std::size_t>(selectedIndex)];
    }
    // An index past the end of the list gives nothing, even when the stored rail is a valid code.
    if (selectedIndex < 0 && storedRail <= highestRailCode) return storedRail;
    return std::nullopt;
}

std::optional<int> nozzleOfText(std::string_view text, std::string_view decimalSeparator) {
    double diameter = 0;
    if (!parseLocaleFloat(text, decimalSeparator, diameter)) return std::nullopt;
    // The condition below is negated so that NaN, which fails every comparison, is refused too.
    // The largest diameter is 155 tenths, as 100 + 155 just fills the byte.
    const double tenths = std::trunc(diameter * 10.0);
    // The nozzle code holds 100 plus the diameter in one byte.
    if (!(tenths >= 0 && tenths <= 255 - noNozzleCode)) return std::nullopt;
    return static_cast<int>(tenths);
}

sRailChange planRailChange(const sStoredRail& stored, unsigned railCode, std::optional<int> listNozzle) {
    sRailChange change;
    change.railCode = railCode;
    if (listNozzle) {
        change.nozzle = *listNozzle;
    } else {
        // Code 118 gives 18. The comparison comes first because the subtraction is unsigned and
        // would wrap for codes below 100.
        change.nozzle = stored.nozzleCode > noNozzleCode ? static_cast<int>(stored.nozzleCode - noNozzleCode) : 0;
    }
    change.nozzleListShown = stored.softwareVer >= config_firmware::nozzleList;
    // This also overrides a nozzle taken from the list, since that one was chosen for the previous
    // rail.
    if (change.nozzleListShown && railCode != stored.railCode) change.nozzle = 0;
    return change;
}

void storeRailChange(cDevTarvos& tree, const sRailChange& change) {
    // Computed before locking, so the tree is held only for the writes.
    const tInjectorCharacteristic points = injectorCharacteristic(change.railCode, change.nozzle);
    if (tree.lock() != errOk) return;
    cAskedLeaves asked(tree);
    cInjector& injector = tree.config.injector;
    *injector.type.value() = static_cast<unsigned char>(change.railCode);
    injector.type.setWriteRequest(1);
    *tree.config.engine.nozzleDiameter.value() = static_cast<unsigned char>(noNozzleCode + change.nozzle);
    tree.config.engine.nozzleDiameter.setWriteRequest(1);
    *tree.calib.autoCalib.tau.value() = 0;
    tree.calib.autoCalib.tau.setWriteRequest(1);
    std::copy(points.begin(), points.end(), injector.injCharacteristic.value());
    injector.injCharacteristic.setWriteRequest(1);
    asked.ask();
    tree.unlockAndNotify();
}
