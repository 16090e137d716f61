#pragma once

#include <functional>
#include <optional>

class cDevTarvos;

// Which controller a calibration run was made on: its serial number and
// firmware version as the tree held them when the run began. The version is
// the controller's whole number, release part included: 1.22.00rc1 and
// 1.22.00 are two firmwares (firmwareVersionName names it).
struct sControllerIdentity {
    unsigned serialNo = 0;
    unsigned firmware = 0;
    bool operator==(const sControllerIdentity&) const = default;
};

// The identity of the controller the tree was last read from; empty while the
// tree holds no firmware version (nothing read yet) or cannot be locked.
std::optional<sControllerIdentity> controllerIdentityOf(cDevTarvos& tree);

// Whether a run begun on controller may still write to what the tree holds:
// the device daemon serves the tree (lineReady) and the tree was read from
// that controller. Asked with the tree's lock held, so that the daemon
// cannot begin reading another controller into it until the writes are in.
bool treeServesRunController(cDevTarvos& tree, const std::function<bool()>& lineReady,
                             const std::optional<sControllerIdentity>& controller);
