#include "calib/Calib_run_footprint.h"

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

void cRunFootprint::valuesOf(cDevTarvos& tree, std::vector<unsigned char>& values) {
    values.clear();
    for (cElement* node : calibrationNodes(tree)) {
        cElementList leaves;
        node->getLeaves(leaves);
        for (cElement* leaf : leaves) {
            // Absent leaves (another firmware's) take no room: the looks
            // compared are of one controller, and so of one firmware.
            if (!leaf->isPresent()) continue;
            const std::size_t at = values.size();
            values.resize(at + leaf->getSize());
            if (leaf->getSize() != 0) leaf->storeToImage(values.data() + at);
        }
    }
}

void cRunFootprint::begin(cDevTarvos& tree) {
    noted_ = false;
    begun_ = false;
    if (tree.lock() != errOk) return;
    valuesOf(tree, before_);
    tree.unlock();
    begun_ = true;
}

void cRunFootprint::noteStep(cDevTarvos& tree, const std::function<bool()>& lineReady,
                             const std::optional<sControllerIdentity>& controller) {
    if (!begun_ || tree.lock() != errOk) return;
    // Under one hold of the lock: a ready daemon cannot begin reading
    // another controller into the tree between the check and the look.
    if (treeServesRunController(tree, lineReady, controller)) {
        valuesOf(tree, last_);
        noted_ = true;
    }
    tree.unlock();
}

bool cRunFootprint::leftSomething() const { return !begun_ || !noted_ || last_ != before_; }
