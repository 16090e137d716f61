/*
 * Stores the start values directly through each node's value() pointer. The statements do not
 * depend on each other, because none reads a value that another stored, so their order is free.
 * Nodes not named here keep what the tree's construction gave them.
 */
#include "app/core/App_tree_defaults.h"

#include "device/Dev_tarvos.h"

// Each change-over pair has its Off value below its On value: 400 and 1800 for rpm, 10 and 25 for
// the rail, 10 and 30 for the reducer, 30 and 80 for the pressure.
int setTreeDefaults(cDevTarvos& tree) {
    *tree.controller.softwareVer.value() = 1220000;
    *tree.calib.changeOver.petToGasOverlapTime.value() = 0;
    *tree.calib.changeOver.gasToPetOverlapTime.value() = 0;
    // Every correction 100 percent, row after row.
    unsigned char(*userMap)[6] = tree.calib.userMap.value();
    // The limits must match the node's 15 rows of 6 cells, 90 in all; a larger limit would write
    // past the map.
    for (int row = 0; row < 15; ++row) {
        for (int cell = 0; cell < 6; ++cell) userMap[row][cell] = 100;
    }
    *tree.display.currFuel.value() = 3;
    *tree.config.engine.displacement.value() = 1600;
    *tree.config.engine.nozzleDiameter.value() = 40;
    *tree.config.engine.cylCount.value() = 8;
    *tree.config.rpmSensor.coilCount.value() = 2;
    *tree.config.rpmSensor.type.value() = 1;
    *tree.config.lambdaSensor.type.value() = 1;
    *tree.calib.injOffset.value() = 0;
    *tree.calib.changeOver.rpmOn.value() = 1800;
    *tree.calib.changeOver.rpmOff.value() = 400;
    *tree.calib.changeOver.rpmCutOff.value() = 6000;
    *tree.calib.changeOver.railTempOff.value() = 10;
    *tree.calib.changeOver.railTempOn.value() = 25;
    *tree.calib.changeOver.reducerTempOff.value() = 10;
    *tree.calib.changeOver.reducerTempOn.value() = 30;
    *tree.calib.changeOver.pressOff.value() = 30;
    *tree.calib.changeOver.pressOn.value() = 80;
    *tree.calib.changeOver.petToGasDelay.value() = 30000;
    *tree.calib.changeOver.maxGasInjTime.value() = 0;
    *tree.config.pressSensor.sensorType.value() = 1;
    *tree.config.injector.type.value() = 1;
    *tree.config.gasLevelSensor.type.value() = 2;
    *tree.config.tempSensor.reducerSensorType.value() = 1;
    *tree.config.tempSensor.railSensorType.value() = 0;
    *tree.config.tpsSensor.connected.value() = 1;
    *tree.config.tpsSensor.min.value() = 0;
    *tree.config.tpsSensor.max.value() = 255;
    *tree.config.engine.pdMax.value() = 1000;
    *tree.config.engine.pgNom.value() = 100;
    *tree.calib.autoCalib.bMax.value() = 12000;
    *tree.calib.autoCalib.k.value() = 1000;
    *tree.calib.autoCalib.tau.value() = 0;
    *tree.calib.autoCalib.kB.value() = 0;
    *tree.controller.id.value() = 8;
    // No step can fail, so 0 is the only answer.
    return 0;
}
