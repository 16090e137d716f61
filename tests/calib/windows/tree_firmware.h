#pragma once

#include "device/Dev_tarvos.h"

// Makes the tree look read from a controller with the given firmware.
inline void setFirmware(cDevTarvos& tree, unsigned firmware) {
    tree.setVersion(firmware);
    *tree.controller.softwareVer.value() = firmware;
}
