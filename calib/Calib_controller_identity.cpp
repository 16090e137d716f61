/*
 * Reads the controller's serial number and firmware version from the tree under its lock, and
 * compares them with a run's pair before that run may write.
 */
#include "calib/Calib_controller_identity.h"

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

std::optional<sControllerIdentity> controllerIdentityOf(cDevTarvos& tree) {
    if (tree.lock() != errOk) return std::nullopt;
    const sControllerIdentity id{*tree.controller.serialNo.constValue(), *tree.controller.softwareVer.constValue()};
    tree.unlock();
    if (id.firmware == 0) return std::nullopt;
    return id;
}

bool treeServesRunController(cDevTarvos& tree, const std::function<bool()>& lineReady,
                             const std::optional<sControllerIdentity>& controller) {
    // Testing controller first matters: two empty optionals would compare equal.
    return lineReady && lineReady() && controller && controllerIdentityOf(tree) == controller;
}
