/*
 * Reads one snapshot of the tree in a single pass and turns raw controller values into texts, list
 * indexes and flags. The firmware number is taken first because it decides the scales, the layout
 * of the overlaps and the map, and which blocks are filled. A block the firmware lacks keeps the
 * defaults of sCalibFormLoad, so its flag has to be tested before its texts are used. Nothing here
 * locks or changes the tree.
 */
#include "calib/Calib_form_load.h"

#include "calib/Calib_form_numbers.h"
#include "device/Dev_tarvos.h"

namespace {

constexpr unsigned milliMultiplierFirmware = 10900;   // k in 1/1000 from here, 1/1024 below
constexpr unsigned unifiedFirmware = 1100000;
constexpr unsigned pressOffTableFirmware = 1100043;
constexpr unsigned smoothChangeOverFirmware = 1101341;
constexpr unsigned phaseNumberFirmware = 1101352;
constexpr unsigned rpmCutOffInactive = 65535;
constexpr unsigned atmosphereSensor = 2;

// Copies a leaf's single value out of the snapshot. Array leaves are indexed through constValue()
// instead, since dereferencing it reaches only their first element or row.
template <typename Node>
auto raw(const Node& node) {
    return *node.constValue();
}

}  // namespace

double chartFactor(unsigned percent) {
    const double y = percent / 100.0;
    // The half hundredth absorbs the binary error before the cut to an integer: 29 gives 0.295 *
    // 100 = 29.5, cut to 29, hence 0.29. Without it 0.29 * 100 falls just below 29 and would be
    // cut to 28.
    return static_cast<long long>((y + 0.005) * 100) * 0.01;
}

sCalibFormLoad calibFormLoad(const cDevTarvos& snapshot, bool chartFromLowColumn, std::string_view separator) {
    const auto& calib = snapshot.calib;
    const auto& co = calib.changeOver;
    sCalibFormLoad v;
    const unsigned fw = raw(snapshot.controller.softwareVer);
    v.firmware = fw;
    auto whole = [](long long n) { return std::to_string(n); };

    v.tau = formatNumber(raw(calib.autoCalib.tau) * 0.001, "0.00", separator);
    // A multiplier of 1.5 is stored as 1500 or as 1536 depending on the firmware.
    const double kScale = fw >= milliMultiplierFirmware ? 1000.0 : 1024.0;
    v.k = formatNumber(raw(calib.autoCalib.k) / kScale, "0.00", separator);

    v.rpmOff = whole(raw(co.rpmOff));
    v.rpmOn = whole(raw(co.rpmOn));
    // The text is filled in either case; with this flag set it merely reads "65535".
    v.rpmCutOffInactive = raw(co.rpmCutOff) == rpmCutOffInactive;
    v.rpmCutOff = whole(raw(co.rpmCutOff));
    v.railTempOff = whole(raw(co.railTempOff));
    v.railTempOn = whole(raw(co.railTempOn));
    v.reducerTempOff = whole(raw(co.reducerTempOff));
    v.reducerTempOn = whole(raw(co.reducerTempOn));
    v.pressOff = formatNumber(raw(co.pressOff) * 0.01, "0.00", separator);
    v.pressOn = formatNumber(raw(co.pressOn) * 0.01, "0.00", separator);
    v.petToGasDelay = formatNumber(raw(co.petToGasDelay) * 0.001, "0.0", separator);
    v.overlappingPhaseTime = formatNumber(raw(co.overlappingPhaseTime) * 0.001, "0.0", separator);
    v.maxGasInjTime = formatNumber(raw(co.maxGasInjTime) * 0.001, "0", separator);

    // Type 5 is binary 101: off at a low gas level, event index 0, delay index 1.
    const unsigned type = raw(co.typeOfChangeOver);
    v.offWhenGasLevelLow = (type & 0x01) != 0;
    v.onEventIndex = (type & 0x02) != 0 ? 1 : 0;
    v.offDelayIndex = (type & 0x04) != 0 ? 1 : 0;

    if (fw >= unifiedFirmware) {
        v.overlapLowest = -128, v.overlapHighest = 127;
        v.overlapOff = whole(raw(co.gasToPetOverlapTime));
        v.overlapOn = whole(raw(co.petToGasOverlapTime));
    } else {
        // One byte, each nibble an overlap plus 7.
        const int packed = raw(co.overlappingTime);
        // 0x9C holds 9 and 12, which gives 2 for off and 5 for on.
        v.overlapOff = whole((packed >> 4) - 7);
        v.overlapOn = whole((packed & 0x0F) - 7);
    }

    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 6; ++c) {
            // Row 2, column 3 lands at 2 * 6 + 3 = 15.
            v.mapCells[r * 6 + c] = fw >= unifiedFirmware ? unsigned(calib.userMap.constValue()[r][c])
                                                          : unsigned(calib.coeffs.constValue()[r][c]);
        }
        v.chart[r] = chartFactor(calib.userMap.constValue()[r][chartFromLowColumn ? 0 : 1]);
    }

    v.smoothChangeOver = fw >= smoothChangeOverFirmware;
    if (v.smoothChangeOver) {
        const auto& adv = calib.advanced;
        const unsigned mode = raw(adv.mode);
        v.modeIndex = mode <= 3 ? static_cast<int>(mode) : -1;
        v.temperature = whole(raw(adv.temperature));
        v.phaseOneCycles = whole(raw(adv.phaseOneCycles));
        v.phaseTwoCycles = whole(raw(adv.phaseTwoCycles));
        v.period = whole(raw(adv.period));
        v.intensity = whole(raw(adv.intensity));
    }

    v.pressOffTable = fw >= pressOffTableFirmware;
    if (v.pressOffTable) {
        for (int i = 0; i < 15; ++i) v.pressOffTab[i] = whole(co.pressOffTab.constValue()[i]);
    }

    // The limits in the 10000s are exclusive, so firmware 10600 itself does not show these; those
    // from 1100000 up are inclusive.
    v.overlapAndEventShown = fw > 10600;
    v.pressureEnabled = !(fw >= unifiedFirmware && raw(snapshot.config.pressSensor.sensorType) == atmosphereSensor);
    v.phasePeriodShown = fw >= unifiedFirmware && raw(snapshot.controller.hardwareVer) >= 3;
    v.memoShown = fw > 10606;
    v.offDelayShown = fw > 10803;
    v.heatingLevelShown = fw >= smoothChangeOverFirmware;
    v.phaseNumberShown = fw >= phaseNumberFirmware;
    return v;
}
