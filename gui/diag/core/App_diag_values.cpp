/*
 * Turns the controller's raw live values into display texts in two steps. diagLiveValues copies
 * the raw numbers out of a tree, and diagLiveTexts formats that copy without needing the tree
 * again. The rpm mean is passed in separately because it depends on earlier samples, whose slots
 * the caller keeps for addRpmSample. Firmware limits decide which raw fields count.
 */
#include "gui/diag/core/App_diag_values.h"

#include "device/Dev_tarvos.h"
#include "platform/base/Msw_number_text.h"

namespace {

constexpr unsigned firstMapFirmware = 1100000;
constexpr unsigned firstStatus1Firmware = 1101336;

// The pattern has no decimals, so the separator given here does not show.
std::string twoDigits(unsigned n) { return formatFloatPattern(n, "00", "."); }

}  // namespace

const char* const noTemperatureText = "--- °C";

sDiagLiveValues diagLiveValues(const cDevTarvos& tree) {
    sDiagLiveValues v;
    v.firmware = *tree.controller.softwareVer.constValue();
    v.rpm = *tree.display.rpm.constValue();
    v.petInjTime = *tree.display.petInjTime.constValue();
    v.gasInjTime = *tree.display.gasInjTime.constValue();
    v.lambda = *tree.display.lambda.constValue();
    v.gasPress = *tree.display.gasPress.constValue();
    v.map = *tree.display.map.constValue();
    v.sensorType = *tree.config.pressSensor.sensorType.constValue();
    v.status1 = *tree.display.status1.constValue();
    v.statusOld = *tree.display.statusOld.constValue();
    v.railTemp = *tree.display.railTemp.constValue();
    v.reducerTemp = *tree.display.reducerTemp.constValue();
    v.ecuTemp = *tree.display.ecuTemp.constValue();
    v.vccVoltage = *tree.display.vccVoltage.constValue();
    v.startupCount = *tree.controller.ecuStartupCnt.constValue();
    v.uptime = *tree.controller.ecuUptime.constValue();
    v.petInjStatus = *tree.display.petInjStatus.constValue();
    for (std::size_t i = 0; i < 8; ++i) {
        v.positionPetTimes[i] = tree.diagn2.petInjTime.constValue()[i];
        v.positionGasTimes[i] = tree.diagn2.gasInjTime.constValue()[i];
    }
    v.gasLevel = *tree.display.gasLevel.constValue();
    v.currFuel = *tree.display.currFuel.constValue();
    return v;
}

int addRpmSample(int (&history)[3], int& index, unsigned short rpm) {
    // The index moves before the write, so it names the newest slot afterwards. With zeroed slots
    // and index 0, a first sample of 900 goes to slot 1 and the mean is 300.
    index = (index + 1) % 3;
    history[index] = rpm;
    return (history[0] + history[1] + history[2]) / 3;
}

double pressureBar(unsigned firmware, unsigned char gasPress, unsigned char map, unsigned char sensorType) {
    const double p = gasPress * 0.01;
    // Older firmware leaves map out of the sum, whatever the sensor code.
    if (firmware < firstMapFirmware) return sensorType == 3 ? 2 * p : p;
    // With gasPress 150 and map 40, code 1 gives 1.9 bar, code 2 gives 2.5 and code 3 gives 3.0.
    switch (sensorType) {
    case 1: return p + map * 0.01;
    case 2: return p + 1.00;
    case 3: return 2 * p;
    default: return 0;
    }
}

bool temperatureSensorFlag(unsigned firmware, unsigned char status1, unsigned short statusOld) {
    return ((firmware >= firstStatus1Firmware ? status1 : statusOld) & 1) != 0;
}

std::string temperatureText(int degrees) { return std::to_string(degrees) + "°C"; }

std::string voltageText(unsigned tenths, std::string_view separator) {
    return formatFloatPattern(tenths * 0.1, "0.0", separator) + "V";
}

std::string millisecondsText(unsigned microseconds, std::string_view separator) {
    return formatFloatPattern(microseconds * 0.001, "0.00", separator);
}

std::string uptimeText(unsigned minutes) {
    // 10565 minutes are 7 days with 485 left over, that is 8 hours and 5 minutes: "07 / 08:05".
    const unsigned days = minutes / 1440;
    const unsigned rest = minutes % 1440;
    return twoDigits(days) + " / " + twoDigits(rest / 60) + ":" + twoDigits(rest % 60);
}

sDiagLiveTexts diagLiveTexts(const sDiagLiveValues& v, int rpmMean, std::string_view separator) {
    sDiagLiveTexts t;
    t.rpm = formatFloatPattern(rpmMean, "000", separator);
    t.petInj = millisecondsText(v.petInjTime, separator);
    t.gasInj = millisecondsText(v.gasInjTime, separator);
    // The divisor is a double so that the fraction survives: a raw 255 gives 5.00, a raw 23 gives
    // 0.45.
    t.lambda = formatFloatPattern(v.lambda / 51.0, "0.00", separator);
    t.pressure = formatFloatPattern(pressureBar(v.firmware, v.gasPress, v.map, v.sensorType), "0.00", separator);
    // One flag decides both gas temperatures; the controller's own temperature below does not
    // depend on it.
    if (temperatureSensorFlag(v.firmware, v.status1, v.statusOld)) {
        t.railTemp = temperatureText(v.railTemp);
        t.reducerTemp = temperatureText(v.reducerTemp);
    } else {
        t.railTemp = t.reducerTemp = noTemperatureText;
    }
    t.out5V = voltageText(v.vccVoltage, separator);
    t.ecuTemp = temperatureText(v.ecuTemp);
    t.startupCount = std::to_string(v.startupCount);
    t.uptime = uptimeText(v.uptime);
    t.positionTimes = v.firmware >= firstPositionTimesFirmware;
    // On older firmware the sixteen position texts stay empty, so a caller must test positionTimes
    // before using them.
    if (t.positionTimes) {
        for (std::size_t i = 0; i < 8; ++i) {
            t.positionPet[i] = millisecondsText(v.positionPetTimes[i], separator);
            t.positionGas[i] = millisecondsText(v.positionGasTimes[i], separator);
        }
    }
    return t;
}
