#include "controller_emulator_tarvos.h"

#include <cstring>

#include "controller_emulator_engine.h"
#include "controller_emulator_reactions.h"
#include "controller_emulator_tree_memory.h"
#include "device/Dev_tarvos.h"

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
    *t.config.engine.nozzleDiameter.value() = 120;
    *t.config.engine.pgNom.value() = 100;
    *t.config.engine.pdMax.value() = 1000;
    *t.config.rpmSensor.type.value() = 1;
    *t.config.rpmSensor.coilCount.value() = 2;
    *t.config.lambdaSensor.type.value() = 1;
    *t.config.tpsSensor.connected.value() = 1;
    *t.config.tpsSensor.max.value() = 255;
    *t.config.gasLevelSensor.type.value() = 2;
    *t.config.pressSensor.sensorType.value() = 1;
    *t.config.tempSensor.reducerSensorType.value() = 1;
    *t.config.injector.type.value() = 1;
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
    *co.pressOff.value() = 30;
    for (int row = 0; row < 15; ++row) {
        for (int cell = 0; cell < 6; ++cell) t.calib.userMap.value()[row][cell] = 100;
    }
    *t.calib.autoCalib.k.value() = firmwareVersion < 10900 ? 1280 : 1250;
    *t.calib.autoCalib.bMax.value() = 12000;

    *t.display.currFuel.value() = 2;
    *t.display.gasLevel.value() = 3;
}

std::unique_ptr<cControllerEmulator> makeRunningCarEmulator(eMaVersion version, unsigned firmwareVersion) {
    auto emu = makeTarvosControllerEmulator(version, firmwareVersion,
                                            [firmwareVersion](cDevTarvos& t) { fillRunningCar(t, firmwareVersion); });
    attachEngine(*emu);
    return emu;
}
