#pragma once

#include <functional>
#include <memory>

#include "controller_emulator.h"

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
// firmware's own scale), pressure sensor against the manifold, the speed
// code of 9600 baud, gas enabled on every section, running on gas.
void fillRunningCar(cDevTarvos& tree, unsigned firmwareVersion);

// That controller on an idling engine (controller_emulator_engine.h):
// enginePlant(*emu) changes where it runs.
std::unique_ptr<cControllerEmulator> makeRunningCarEmulator(eMaVersion version, unsigned firmwareVersion);
