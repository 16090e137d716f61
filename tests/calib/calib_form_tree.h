#pragma once

// A tree as a controller of one firmware version presents it, for the
// calibration window's plain functions.

#include <string>
#include <vector>

#include "device/Dev_tarvos.h"
#include "framework/Ds_element.h"

inline void setFirmware(cDevTarvos& tree, unsigned firmware) {
    tree.setVersion(firmware);
    *tree.controller.softwareVer.value() = firmware;
}

// The paths of the present leaves below `branch` that carry a write request.
inline std::vector<std::string> writeRequested(cElement& branch) {
    cElementList leaves;
    branch.getLeaves(leaves);
    std::vector<std::string> paths;
    for (cElement* e : leaves) {
        if (e->getWriteRequest() != 0) paths.push_back(e->getPath());
    }
    return paths;
}

// Clears every request and the change event, as after a daemon's pass.
inline void settle(cDevTarvos& tree) {
    tree.setWriteRequest(0);
    tree.setReadRequest(0);
    tree.changeEvent()->isSet();
}
