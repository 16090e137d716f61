#include "gui/display/core/App_display_meters.h"

#include <algorithm>

#include "device/Dev_tarvos.h"

namespace {

// Firmware from which the pressure meters follow the manifold pressure.
constexpr unsigned manifoldPressureFirmware = 1100000;
constexpr unsigned noCutOff = 65535;

// Probe types 0-6: "0 - 1V", "0 - 5V", "1 - 0V", "5 - 0V", "0,8 - 1,6V",
// "wide-band", "no probe". Every maximum is at least 1 V and every minimum
// at most 1 V, so setting the maximum before the minimum never meets the
// chart's refusal of an inverted range.
constexpr sLambdaAxisRange lambdaAxisTable[] = {
    {1.0f, 0.0f}, {5.0f, 0.0f}, {1.0f, 0.0f}, {5.0f, 1.0f}, {1.6f, 0.8f}, {5.0f, 0.0f}, {5.0f, 0.0f},
};

}  // namespace

sLambdaAxisRange lambdaAxisRange(unsigned probeType) {
    constexpr unsigned rows = sizeof lambdaAxisTable / sizeof lambdaAxisTable[0];
    return lambdaAxisTable[std::min(probeType, rows - 1)];
}

sDisplayMeterSetup displayMeterSetup(const cDevTarvos& s, const cVelmora::sState& capabilities) {
    sDisplayMeterSetup out;
    const unsigned firmware = *s.controller.softwareVer.constValue();
    const auto& changeOver = s.calib.changeOver;

    out.tpsMin = *s.config.tpsSensor.min.constValue() / 51.0;
    out.tpsMax = *s.config.tpsSensor.max.constValue() / 51.0;
    out.pressureLabelsVisible = firmware > manifoldPressureFirmware;
    out.railTempOn = *changeOver.railTempOn.constValue();
    out.reducerTempOn = *changeOver.reducerTempOn.constValue();

    // Halves round up (truncation of the value plus 0.5).
    const int p = std::clamp(static_cast<int>(*changeOver.reducerTempOn.constValue() * 100 / 120.0 + 0.5), 0, 100);
    out.reducerTempPercent1 = p;
    out.reducerTempPercent2 = 100 - p;

    if (firmware < manifoldPressureFirmware) {
        const unsigned pressOn = *changeOver.pressOn.constValue();
        out.pressScaleMax = 2.5;
        out.pressZonesSet = true;
        out.pressOn = pressOn * 0.01;
        // The whole per cent of 3 bar, in integers: in floating point
        // trunc(P / 3 * 100) falls one short for some thresholds (21 gives 6).
        out.pressPercent1 = static_cast<int>(pressOn / 3);
        out.pressPercent2 = 0;
    } else {
        out.pressScaleMax = 3.0;
    }

    // Per cent of the meter's 8000 rpm.
    const unsigned rpmOn = *changeOver.rpmOn.constValue();
    const unsigned rpmCutOff = *changeOver.rpmCutOff.constValue();
    const int on = static_cast<int>(rpmOn * 100 * 0.000125);
    const int cut = rpmCutOff == noCutOff ? 100 : static_cast<int>(rpmCutOff * 100 * 0.000125);
    out.rpmPercent1 = std::clamp(on, 0, 100);
    out.rpmPercent2 = std::clamp(cut - on, 0, 100 - out.rpmPercent1);

    const sLambdaAxisRange range = lambdaAxisRange(*s.config.lambdaSensor.type.constValue());
    out.lambdaMax = range.maximum;
    out.lambdaMin = range.minimum;

    out.tpsVisible = capabilities.feature(VELMORA_FEATURE_TPS);
    out.rpmVisible = capabilities.feature(VELMORA_FEATURE_RPM);
    out.railTempVisible = capabilities.feature(VELMORA_FEATURE_GAS_TEMP_SENSOR);
    out.lambdaVisible = capabilities.feature(VELMORA_FEATURE_LAMBDA);
    return out;
}
