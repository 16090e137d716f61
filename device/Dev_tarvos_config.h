/*
 * Describes the controller's installation settings as a tree: cConfig holds one container per
 * subject, and each of those holds typed leaves. A leaf is given its name, its parent and the
 * window of firmware versions that have it. tarvosWindow(0) leaves both ends open, one number sets
 * the first version, and two numbers also set the last. The cContainer base is constructed before
 * the members, so the parent pointer they receive already refers to a constructed container.
 */
#pragma once

#include <string>

#include "device/Dev_tarvos_window.h"
#include "framework/Ds_array.h"
#include "framework/Ds_container.h"
#include "framework/Ds_variable.h"

// The installation set-up: engine, signals and sensors, gas injectors.
// Members are declared in the controller's order, which fixes every address.

class cEngine : public cContainer {
public:
    cEngine(const std::string& name, cContainer* parent);
    ~cEngine() override;

    cVariable<unsigned char> cylCount{"cylCount", this, tarvosWindow(0)};
    cVariable<unsigned short> displacement{"displacement", this, tarvosWindow(0)};
    cVariable<unsigned char> engineType{"engineType", this, tarvosWindow(0)};
    cVariable<unsigned char> nozzleDiameter{"nozzleDiameter", this, tarvosWindow(0)};
    cVariable<unsigned char> pipeDiam{"pipeDiam", this, tarvosWindow(1100000)};
    // This window ends at 1101400 and that of sensorEmulation starts at 1101401, so no firmware
    // has both leaves. The two bounds must be changed together.
    cVariable<unsigned char> pipeLen{"pipeLen", this, tarvosWindow(1100000, 1101400)};
    cVariable<unsigned char> sensorEmulation{"sensorEmulation", this, tarvosWindow(1101401)};
    cVariable<unsigned char> injType{"injType", this, tarvosWindow(0)};
    // One unsigned int up to 10803 gives way to the two unsigned shorts pdMax and pgNom from
    // 10900. The windows do not overlap, and a version between them, such as 10850, has none of
    // the three.
    cVariable<unsigned int> dummy{"dummy", this, tarvosWindow(0, 10803)};
    cVariable<unsigned short> pdMax{"pdMax", this, tarvosWindow(10900)};
    cVariable<unsigned short> pgNom{"pgNom", this, tarvosWindow(10900)};
};

class cRpmSensor : public cContainer {
public:
    cRpmSensor(const std::string& name, cContainer* parent);
    ~cRpmSensor() override;

    cVariable<unsigned char> type{"type", this, tarvosWindow(0)};
    cVariable<unsigned char> coilCount{"coilCount", this, tarvosWindow(0)};
};

class cLambdaSensor : public cContainer {
public:
    cLambdaSensor(const std::string& name, cContainer* parent);
    ~cLambdaSensor() override;

    cVariable<unsigned char> type{"type", this, tarvosWindow(0)};
};

class cTpsSensor : public cContainer {
public:
    cTpsSensor(const std::string& name, cContainer* parent);
    ~cTpsSensor() override;

    cVariable<unsigned char> min{"min", this, tarvosWindow(0)};
    cVariable<unsigned char> max{"max", this, tarvosWindow(0)};
    cVariable<unsigned char> connected{"connected", this, tarvosWindow(0)};
};

class cGasLevelSensor : public cContainer {
public:
    cGasLevelSensor(const std::string& name, cContainer* parent);
    ~cGasLevelSensor() override;

    cVariable<unsigned char> type{"type", this, tarvosWindow(0)};
    cVariable<unsigned char> min{"min", this, tarvosWindow(0)};
    cVariable<unsigned char> max{"max", this, tarvosWindow(0)};
    cVariable<unsigned char> calibStep{"calibStep", this, tarvosWindow(0)};
    // From here on the leaves arrive with later firmware. Version 1101336, for example, has
    // customMap and rawGasLevel but not liters, litersCntr or fuelTank, so a reader must check the
    // window before relying on a leaf.
    cArray<unsigned char[5], unsigned char> customMap{"customMap", this, tarvosWindow(1100000)};
    cVariable<unsigned char> rawGasLevel{"rawGasLevel", this, tarvosWindow(1101336)};
    cVariable<unsigned char> liters{"liters", this, tarvosWindow(1210000)};
    cVariable<unsigned char> litersCntr{"litersCntr", this, tarvosWindow(1210000)};
    cVariable<unsigned char> fuelTank{"fuelTank", this, tarvosWindow(1210009)};
};

class cPressSensor : public cContainer {
public:
    cPressSensor(const std::string& name, cContainer* parent);
    ~cPressSensor() override;

    cVariable<unsigned char> sensorType{"sensorType", this, tarvosWindow(0)};
};

class cTempSensor : public cContainer {
public:
    cTempSensor(const std::string& name, cContainer* parent);
    ~cTempSensor() override;

    cVariable<unsigned char> reducerSensorType{"reducerSensorType", this, tarvosWindow(0)};
    cVariable<unsigned char> railSensorType{"railSensorType", this, tarvosWindow(0)};
};

class cInjector : public cContainer {
public:
    cInjector(const std::string& name, cContainer* parent);
    ~cInjector() override;

    cVariable<unsigned char> type{"type", this, tarvosWindow(0)};
    // Sits second in the order although it came with 1101332, later than the leaves that follow
    // it. Position follows the controller's layout, not the age of a leaf, so a new leaf cannot
    // simply be appended.
    cVariable<unsigned char> rev{"rev", this, tarvosWindow(1101332)};
    cVariable<unsigned short> openingTime{"openingTime", this, tarvosWindow(0)};
    cVariable<unsigned short> closingTime{"closingTime", this, tarvosWindow(0)};
    cVariable<unsigned short> securityDelayToPetrol{"securityDelayToPetrol", this, tarvosWindow(0)};
    cVariable<unsigned short> maxCurrentTime{"maxCurrentTime", this, tarvosWindow(0)};
    cVariable<unsigned char> typeOfAlgorithm{"typeOfAlgorithm", this, tarvosWindow(0)};
    cVariable<unsigned char> sustainCurrentPercentage{"sustainCurrentPercentage", this, tarvosWindow(0)};
    // This leaf and impedance end at 11000, and the next three start at 1100000. A short and a
    // byte thus give way to three single bytes, and no version has leaves from both groups.
    cVariable<unsigned short> sustainCurrentVal{"sustainCurrentVal", this, tarvosWindow(0, 11000)};
    cVariable<unsigned char> impedance{"impedance", this, tarvosWindow(0, 11000)};
    cVariable<unsigned char> enableMaskOnPet{"enableMaskOnPet", this, tarvosWindow(1100000)};
    cVariable<unsigned char> enableMaskOnGas{"enableMaskOnGas", this, tarvosWindow(1100000)};
    cVariable<unsigned char> fuelType{"fuelType", this, tarvosWindow(1100000)};
    // The elements are signed, so a point can be negative; a short holds -32768 to 32767, and a
    // larger value must be limited before it is stored.
    cArray<short[41], short> injCharacteristic{"injCharacteristic", this, tarvosWindow(1100043)};
    cArray<signed char[8], signed char> timeCompensation{"timeCompensation", this, tarvosWindow(1100000)};
};

class cConfig : public cContainer {
public:
    cConfig(const std::string& name, cContainer* parent);
    ~cConfig() override;

    // The branches are built from top to bottom, each with all its leaves before the next one
    // starts: the leaves of engine come first and those of injector last. Moving a branch
    // therefore moves the addresses of everything between its old and new place. Destruction runs
    // the other way, and the cContainer base goes last.
    cEngine engine{"engine", this};
    cRpmSensor rpmSensor{"rpmSensor", this};
    cLambdaSensor lambdaSensor{"lambdaSensor", this};
    cTpsSensor tpsSensor{"tpsSensor", this};
    cGasLevelSensor gasLevelSensor{"gasLevelSensor", this};
    cPressSensor pressSensor{"pressSensor", this};
    cTempSensor tempSensor{"tempSensor", this};
    cInjector injector{"injector", this};
};
