#pragma once

#include <functional>
#include <memory>

#include "controller_emulator.h"
#include "controller_emulator_engine.h"

class cDevTarvos;

// An emulator serving the controller's own tree (cDevTarvos) at a firmware
// version, in a protocol version, with the common controller reactions
// attached (controller_emulator_reactions.h). fill, when given, sets the
// tree's values before the memory is laid out; every value then holds until
// a script or a reaction drives it.
std::unique_ptr<cControllerEmulator> makeTarvosControllerEmulator(
    eMaVersion version, unsigned firmwareVersion, const std::function<void(cDevTarvos&)>& fill = {});

// An installed controller as a workshop finds it: a four-cylinder engine of
// 1.6 l, the gas multiplier right for the emulated engine (1.25, in the
// firmware's own scale), pressure sensor against the atmosphere (against
// the manifold below firmware 1100000), the speed
// code of 9600 baud, gas enabled on every section, running on gas; rail 1
// with 2.0 mm nozzles and its default characteristic (tau -0.3 ms below
// the firmware that has one); the temperature
// sensors' values valid (bit 0 of display.status1, of statusOld below it).
void fillRunningCar(cDevTarvos& tree, unsigned firmwareVersion);

// The engine of that car (controller_emulator_engine.h): the plant's
// defaults with the rail's characteristic offset and knee.
sEngineSettings runningCarEngine();

// That controller on that engine, idling: enginePlant(*emu) changes where
// it runs.
std::unique_ptr<cControllerEmulator> makeRunningCarEmulator(eMaVersion version, unsigned firmwareVersion);
