/*
 * Gives the containers of the installation set-up their constructors and destructors. The name and
 * parent go to the cContainer base first; the members then build themselves from the initialisers
 * in the header, in declaration order, which is why the bodies here are empty.
 */
#include "device/Dev_tarvos_config.h"

cEngine::cEngine(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cEngine::~cEngine() = default;

cRpmSensor::cRpmSensor(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cRpmSensor::~cRpmSensor() = default;

cLambdaSensor::cLambdaSensor(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cLambdaSensor::~cLambdaSensor() = default;

cTpsSensor::cTpsSensor(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cTpsSensor::~cTpsSensor() = default;

cGasLevelSensor::cGasLevelSensor(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cGasLevelSensor::~cGasLevelSensor() = default;

cPressSensor::cPressSensor(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cPressSensor::~cPressSensor() = default;

cTempSensor::cTempSensor(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cTempSensor::~cTempSensor() = default;

cInjector::cInjector(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cInjector::~cInjector() = default;

// By the time this empty body runs, all eight branches and their leaves have been built.
cConfig::cConfig(const std::string& name, cContainer* parent) : cContainer(name, parent) {}
cConfig::~cConfig() = default;
