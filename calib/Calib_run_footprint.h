#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "calib/Calib_run_interruption.h"

class cDevTarvos;

// What a calibration run may have left on the controller it began on: the
// nodes it writes (calibrationNodes) as the tree held them when it started,
// and as the tree held them after its last step while the tree still served
// that controller. A run whose controller holds all of them as before it
// leaves nothing there: cut off, it owes that controller no write-back, and
// nobody is told the controller keeps its settings. What the tree held
// after a step counts as on the controller, whether it went out yet or not,
// so a doubt says the run left something. Window thread; takes the tree's
// lock.
class cRunFootprint {
public:
    // The run starts on the controller the tree holds.
    void begin(cDevTarvos& tree);
    // The run took a step: when the daemon serves the tree and it was read
    // from controller (treeServesRunController), what the run's nodes hold
    // now is what it asked of that controller.
    void noteStep(cDevTarvos& tree, const std::function<bool()>& lineReady,
                  const std::optional<sControllerIdentity>& controller);
    // Whether the run may have left anything on its controller other than
    // what it held before: true unless both looks were taken and agree.
    bool leftSomething() const;

private:
    // The bytes of every present leaf of the run's nodes, one after the
    // other; the buffer is reused, as a look comes with every step.
    static void valuesOf(cDevTarvos& tree, std::vector<unsigned char>& values);

    std::vector<unsigned char> before_;
    std::vector<unsigned char> last_;
    bool begun_ = false;
    bool noted_ = false;
};
