#include "controller_emulator_tarvos.h"

#include <cmath>
#include <cstring>

#include "controller_emulator_engine.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_tree_memory.h"
#include "device/Dev_tarvos.h"
#include "device/Dev_velmora.h"

namespace {

// The running car's rail and nozzle (config.injector.type,
// config.engine.nozzleDiameter: 100 plus the diameter in 0.1 mm).
constexpr unsigned kRunningCarRail = 1;
constexpr unsigned char kRunningCarNozzleCode = 120;
constexpr int kNoNozzleCode = 100;
// config.injector.injCharacteristic comes with this firmware.
constexpr unsigned kCharacteristicFirmware = 1100043;
// config.pressSensor.sensorType "to manifold" and "to atmosphere" (a choice
// from this firmware on), and the pressure-off (0.01 bar) the configuration
// window stores with each.
constexpr unsigned kSensorChoiceFirmware = 1100000;
constexpr unsigned char kManifoldSensor = 1, kAtmosphereSensor = 2;
constexpr unsigned char kManifoldSensorPressOff = 30, kAtmosphereSensorPressOff = 5;
// display.status1 (statusOld below its firmware): bit 0, the temperature
// sensors' values are valid.
constexpr unsigned char kTemperaturesValid = 0x01;

}  // namespace

std::unique_ptr<cControllerEmulator> makeTarvosControllerEmulator(eMaVersion version, unsigned firmwareVersion,
                                                                  const std::function<void(cDevTarvos&)>& fill) {
    auto tree = std::make_unique<cDevTarvos>();
    // A controller runs no output test until one is asked for.
    *tree->diagn.tests.value() = 0xFF;
    if (fill) fill(*tree);
    auto emu = makeTreeControllerEmulator(std::move(tree), version, firmwareVersion);
    emu->attach<cControllerReactions>();
    return emu;
}

void fillRunningCar(cDevTarvos& t, unsigned firmwareVersion) {
    *t.controller.id.value() = 0x74;
    *t.controller.hardwareVer.value() = 5;
    *t.controller.bootloaderVer.value() = 2;
    *t.controller.serialNo.value() = 20240506;
    const char when[] = "2024-05-06 07:08";
    std::memcpy(t.controller.dateTime.value(), when, sizeof when);
    *t.controller.ecuStartupCnt.value() = 412;
    *t.controller.ecuUptime.value() = 36000;
    *t.controller.sciBaudrate.value() = 3;   // 9600: no speed change on connection
    *t.controller.buzzer.value() = 0x80;

    *t.config.engine.cylCount.value() = 4;
    *t.config.engine.displacement.value() = 1600;
    *t.config.engine.nozzleDiameter.value() = kRunningCarNozzleCode;
    *t.config.engine.pgNom.value() = 100;
    *t.config.engine.pdMax.value() = 1000;
    *t.config.rpmSensor.type.value() = 1;
    *t.config.rpmSensor.coilCount.value() = 2;
    *t.config.lambdaSensor.type.value() = 1;
    *t.config.tpsSensor.connected.value() = 1;
    *t.config.tpsSensor.max.value() = 255;
    *t.config.gasLevelSensor.type.value() = 2;
    // From the firmware that lets the sensor's reference be chosen, against
    // the atmosphere: the gas pressure then tells the calibrations the
    // manifold pressure (the reducer holds the gas a fixed step above it).
    // Older firmware measures against the manifold.
    const bool atmosphere = firmwareVersion >= kSensorChoiceFirmware;
    *t.config.pressSensor.sensorType.value() = atmosphere ? kAtmosphereSensor : kManifoldSensor;
    *t.config.tempSensor.reducerSensorType.value() = 1;
    *t.config.injector.type.value() = kRunningCarRail;
    // The rail's characteristic as the configuration window writes it;
    // firmware without one makes up the rail's offset with tau.
    float curve[cVelmora::curvePointCount] = {};
    cVelmora::defaultCurve(curve, kRunningCarRail, kRunningCarNozzleCode - kNoNozzleCode, false, 0.0f);
    for (unsigned i = 0; i < cVelmora::curvePointCount; ++i) {
        t.config.injector.injCharacteristic.value()[i] = static_cast<short>(std::trunc(curve[i] * 1000.0));
    }
    if (firmwareVersion < kCharacteristicFirmware) {
        *t.calib.autoCalib.tau.value() = static_cast<short>(std::lround(runningCarEngine().railOffsetMs * 1000.0));
    }
    *t.config.injector.enableMaskOnGas.value() = 0xFF;
    *t.config.injector.enableMaskOnPet.value() = 0x00;

    auto& co = t.calib.changeOver;
    *co.rpmOn.value() = 1800;
    *co.rpmOff.value() = 400;
    *co.rpmCutOff.value() = 6000;
    *co.railTempOn.value() = 25;
    *co.railTempOff.value() = 10;
    *co.reducerTempOn.value() = 30;
    *co.reducerTempOff.value() = 10;
    *co.pressOn.value() = 80;
    // The pressure-off the configuration window stores with the sensor.
    *co.pressOff.value() = atmosphere ? kAtmosphereSensorPressOff : kManifoldSensorPressOff;
    for (int row = 0; row < 15; ++row) {
        for (int cell = 0; cell < 6; ++cell) t.calib.userMap.value()[row][cell] = 100;
    }
    *t.calib.autoCalib.k.value() = firmwareVersion < 10900 ? 1280 : 1250;
    *t.calib.autoCalib.bMax.value() = 12000;

    *t.display.currFuel.value() = 2;
    *t.display.gasLevel.value() = 3;
    *t.display.status1.value() = kTemperaturesValid;
    *t.display.statusOld.value() = kTemperaturesValid;
}

sEngineSettings runningCarEngine() {
    sEngineSettings s;
    // The rail's table values, to the microsecond the characteristic holds.
    const int nozzle = kRunningCarNozzleCode - kNoNozzleCode;
    s.railOffsetMs = std::round(cVelmora::typeOffset(kRunningCarRail, nozzle) * 1000.0) / 1000.0;
    s.railKneeMs = std::round(cVelmora::typeKneeTime(kRunningCarRail, nozzle) * 1000.0) / 1000.0;
    return s;
}

std::unique_ptr<cControllerEmulator> makeRunningCarEmulator(eMaVersion version, unsigned firmwareVersion) {
    auto emu = makeTarvosControllerEmulator(version, firmwareVersion,
                                            [firmwareVersion](cDevTarvos& t) { fillRunningCar(t, firmwareVersion); });
    attachEngine(*emu, runningCarEngine());
    return emu;
}
