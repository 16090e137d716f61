/*
 * Keeps one list of the tree's calibration nodes and uses it both to match a given node and to
 * cancel pending writes, so a node added to the list reaches both.
 */
#include "calib/Calib_nodes.h"

#include <algorithm>

#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

namespace {

// Whether one of the nodes lies on the other's branch.
bool related(const cElement* a, const cElement* b) {
    // Starts at the node itself, so equal nodes are related; siblings are not, since neither walk
    // up meets the other.
    for (const cElement* n = a; n; n = n->getParent()) {
        if (n == b) return true;
    }
    for (const cElement* n = b; n; n = n->getParent()) {
        if (n == a) return true;
    }
    return false;
}

}  // namespace

// The pointers lead into the given tree, so they must not outlive it.
std::vector<cElement*> calibrationNodes(cDevTarvos& tree) {
    auto& inj = tree.config.injector;
    return {&tree.controller.control,       &inj.enableMaskOnPet,          &inj.enableMaskOnGas,
            &tree.calib.autoCalib,           &inj.injCharacteristic,        &inj.type,
            &inj.typeOfAlgorithm,            &tree.config.engine.nozzleDiameter, &tree.config.engine.pgNom,
            &tree.calib.changeOver.pressOffTab, &tree.calib.userMap,     &tree.calib.coeffs};
}

bool isCalibrationNode(cDevTarvos& tree, const cElement* node) {
    if (!node) return false;
    const std::vector<cElement*> nodes = calibrationNodes(tree);
    return std::any_of(nodes.begin(), nodes.end(), [node](const cElement* n) { return related(n, node); });
}

void withdrawCalibrationWrites(cDevTarvos& tree, cDevDaemon* daemon) {
    // If the lock is not obtained, nothing is withdrawn and the requests stand.
    if (tree.lock() != errOk) return;
    const std::vector<cElement*> nodes = calibrationNodes(tree);
    for (cElement* node : nodes) node->setWriteRequest(0);
    if (daemon) daemon->withdrawUnsentEdits(nodes);
    tree.unlock();
}
