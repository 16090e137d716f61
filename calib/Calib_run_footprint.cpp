#include "calib/Calib_run_footprint.h"

#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

std::vector<std::vector<unsigned char>> cRunFootprint::valuesOf(cDevTarvos& tree) {
    std::vector<std::vector<unsigned char>> values;
    for (cElement* node : calibrationNodes(tree)) {
        cElementList leaves;
        node->getLeaves(leaves);
        for (cElement* leaf : leaves) {
            // Absent leaves (another firmware's) keep their place as empty.
            std::vector<unsigned char> bytes(leaf->isPresent() ? leaf->getSize() : 0);
            if (!bytes.empty()) leaf->storeToImage(bytes.data());
            values.push_back(std::move(bytes));
        }
    }
    return values;
}

void cRunFootprint::begin(cDevTarvos& tree) {
    last_.clear();
    begun_ = false;
    if (tree.lock() != errOk) return;
    before_ = valuesOf(tree);
    tree.unlock();
    begun_ = true;
}

void cRunFootprint::noteStep(cDevTarvos& tree, const std::function<bool()>& lineReady,
                             const std::optional<sControllerIdentity>& controller) {
    if (!begun_ || tree.lock() != errOk) return;
    // Under one hold of the lock: a ready daemon cannot begin reading
    // another controller into the tree between the check and the look.
    if (treeServesRunController(tree, lineReady, controller)) last_ = valuesOf(tree);
    tree.unlock();
}

bool cRunFootprint::leftSomething() const { return !begun_ || last_.empty() || last_ != before_; }
