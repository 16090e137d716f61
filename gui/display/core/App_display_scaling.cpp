/*
 * Turns the raw integers of a tree snapshot into the numbers and texts of one displayed sample.
 * shownSample does most of it, choosing the pressure calculation and the temperature flag by
 * firmware and handing newer controllers' pressures to manifoldPressure. The caller keeps the rpm
 * rings between samples, since the shown speeds are means over them; the other functions depend on
 * their arguments alone. The lambda, axis and status helpers stand apart from that path.
 */
#include "gui/display/core/App_display_scaling.h"

#include <algorithm>

#include "device/Dev_tarvos.h"
#include "platform/base/Msw_number_text.h"
#include "platform/base/Msw_translation.h"

namespace {

constexpr unsigned noProbe = 6;
constexpr unsigned manifoldPressureFirmware = 1100000;
// Below this firmware the temperature flag is bit 0 of statusOld.
constexpr unsigned status1Firmware = 1101336;
// A reading of 255 steps comes to 5 V.
constexpr double voltsPerStep = 0.0196078431372549;   // 1/51 V
constexpr double fullScaleBar = 3.0;
constexpr const char* degrees = "\u00B0C";

std::string integerText(int value) { return std::to_string(value); }

std::string temperatureText(int value) { return integerText(value) + degrees; }

}  // namespace

sSampleLambda sampleLambda(const cDevTarvos& s, bool obdHasLambda, float obdLambda) {
    sSampleLambda out;
    if (obdHasLambda) out = {obdLambda, true};
    // A configured probe takes precedence over the OBD value, which therefore counts only with
    // type 6. With neither source the result keeps its default state.
    if (*s.config.lambdaSensor.type.constValue() != noProbe) {
        out = {static_cast<float>(*s.display.lambda.constValue() * voltsPerStep), true};
    }
    return out;
}

float clampToAxis(float volts, double minimum, double maximum) {
    if (volts > maximum) return static_cast<float>(maximum);
    if (volts < minimum) return static_cast<float>(minimum);
    return volts;
}

std::array<bool, 8> statusCells(unsigned char bits) {
    std::array<bool, 8> cells{};
    // The highest bit goes to the first cell, so the cells read like a written binary number: 0x01
    // sets only cell 7.
    for (int i = 0; i < 8; ++i) cells[i] = (bits >> (7 - i)) & 1;
    return cells;
}

sManifoldPressure manifoldPressure(unsigned sensorType, unsigned gasPress, unsigned map,
                                   const std::string& separator) {
    const float m = static_cast<float>(map * 0.01);
    const float g = static_cast<float>(gasPress * 0.01);
    float a = 0;
    float r = 0;
    // With gasPress 100 and map 50, type 1 gives 1.5 bar absolute and 1.0 at the reducer; types 2
    // and 3 both give 2.0 and 1.5. An unlisted type leaves both at 0.
    switch (sensorType) {
    case 1:   // to manifold
        a = static_cast<float>(g + m);
        r = g;
        break;
    case 2:   // to atmosphere
        a = static_cast<float>(g + 1.0);
        r = static_cast<float>(g + 1.0 - m);
        break;
    case 3:   // the reading counts double
        a = static_cast<float>(2 * g);
        r = static_cast<float>(2 * g - m);
        break;
    default:
        break;
    }
    sManifoldPressure out;
    out.absolute = a;
    out.reducer = r;
    // In double from the float A and R: a float product can round up to the
    // next whole per cent (gasPress 3 with type 1 gives 1 instead of 0).
    out.percent1 = std::clamp(static_cast<int>(static_cast<double>(r) * 100 / fullScaleBar), 0, 100);
    // The second zone is a width, not an end point: 1.5 bar absolute is 50 per cent, less 33 for a
    // reducer pressure of 1.0, which leaves 17. The upper bound keeps both zones together within
    // 100. A negative reducer pressure gives a first zone of 0, though its text still shows the
    // sign.
    out.percent2 = std::clamp(static_cast<int>(static_cast<double>(a) * 100 / fullScaleBar) - out.percent1, 0,
                              100 - out.percent1);
    out.mapText = i18n::gettext("MAP= ") + formatFloatPattern(m, "0.0", separator);
    out.redPressText = i18n::gettext("red= ") + formatFloatPattern(r, "0.0", separator);
    return out;
}

sShownSample shownSample(const cDevTarvos& s, sRpmRings& rings, double calibFactor, const std::string& sep) {
    sShownSample out;
    const unsigned firmware = *s.controller.softwareVer.constValue();
    const auto& d = s.display;

    // The two rings share one position, which moves twice per sample. Two steps modulo 3 still
    // reach every slot: from 0, rpm goes to slots 1, 0, 2 and raw rpm to 2, 1, 0. After three
    // samples each mean covers the latest three readings, so neither step can be dropped alone.
    rings.pos = (rings.pos + 1) % 3;
    rings.rpm[rings.pos] = *d.rpm.constValue();
    rings.pos = (rings.pos + 1) % 3;
    rings.rawRpm[rings.pos] = *s.raw.rpm.constValue();
    const auto mean = [](const std::array<std::int32_t, 3>& ring) { return (ring[0] + ring[1] + ring[2]) / 3; };
    out.rpmText = formatFloatPattern(mean(rings.rpm), "000", sep);
    out.rawRpmText = formatFloatPattern(mean(rings.rawRpm), "000", sep);
    out.rpmPosition = *d.rpm.constValue() * 0.001;

    out.rawGasPressText = formatFloatPattern(*s.raw.gasPress.constValue() * 0.01, "0.00", sep);
    out.rawRailTempText = temperatureText(*s.raw.railTemp.constValue());

    out.tpsValue = *d.tps.constValue() * voltsPerStep;
    out.tpsText = formatFloatPattern(out.tpsValue, "0.00", sep);

    out.petInjText = formatFloatPattern(*d.petInjTime.constValue() * 0.001, "0.00", sep);
    // Only the gas time is scaled by calibFactor; the petrol time above is shown as read.
    out.gasInjText = formatFloatPattern(*d.gasInjTime.constValue() * calibFactor * 0.001, "0.00", sep);

    const unsigned sensorType = *s.config.pressSensor.sensorType.constValue();
    // Older firmware shows the gas pressure itself, without the manifold pressure: a reading of
    // 120 gives 1.2 bar, or 2.4 with sensor type 3.
    if (firmware < manifoldPressureFirmware) {
        double p = *d.gasPress.constValue() * 0.01;
        if (sensorType == 3) p *= 2;
        out.pressValue = p;
    } else {
        out.manifold = true;
        out.manifoldPressure = manifoldPressure(sensorType, *d.gasPress.constValue(), *d.map.constValue(), sep);
        out.pressValue = out.manifoldPressure.absolute;
    }
    out.pressText = formatFloatPattern(out.pressValue, "0.00", sep);

    out.ecuTempText = integerText(*d.ecuTemp.constValue());
    out.accuText = formatFloatPattern(*d.accuVoltage.constValue() * 0.1, "00.0", sep) + "V";

    out.temperaturesValid = firmware >= status1Firmware ? (*d.status1.constValue() & 1) != 0
                                                        : (*d.statusOld.constValue() & 1) != 0;
    // Without the flag the numeric temperatures keep their defaults, so a caller must check
    // temperaturesValid before using them.
    if (out.temperaturesValid) {
        out.railTemp = *d.railTemp.constValue();
        out.reducerTemp = *d.reducerTemp.constValue();
        out.railTempText = temperatureText(*d.railTemp.constValue());
        out.reducerTempText = temperatureText(*d.reducerTemp.constValue());
    } else {
        out.railTempText = out.reducerTempText = std::string("--- ") + degrees;
    }
    return out;
}
