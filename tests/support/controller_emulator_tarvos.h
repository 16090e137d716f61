#pragma once

#include <functional>
#include <memory>

#include "controller_emulator.h"

class cDevTarvos;

// An emulator serving the controller's own tree (cDevTarvos) at a firmware
// version, in a protocol version. fill, when given, sets the tree's values
// before the memory is laid out; every value then holds until a script or a
// reaction drives it.
std::unique_ptr<cControllerEmulator> makeTarvosControllerEmulator(
    eMaVersion version, unsigned firmwareVersion, const std::function<void(cDevTarvos&)>& fill = {});
