#include "calib/Calib_run_end.h"

#include <string>

#include "app/core/App_asked_edits.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

bool endRunAtExit(cDevTarvos& tree, const std::function<bool()>& lineReady,
                  const std::optional<sControllerIdentity>& controller, const void* asker,
                  const std::function<void()>& stop) {
    if (tree.lock() != errOk) return false;
    // Under one hold of the lock: a daemon that serves the tree has read the
    // controller whose identity it holds, and cannot begin reading another
    // one into it meanwhile. A new pass whose report has not reached the
    // window yet leaves the run nothing to write.
    if (!treeServesRunController(tree, lineReady, controller)) {
        tree.unlock();
        return false;
    }
    {
        const cAskedEdit asked(asker, std::string(), std::string(), {}, eAskedAs::eachLeaf);
        askEndWrites(tree, stop);
    }
    tree.unlockAndNotify();
    return true;
}

void askEndWrites(cDevTarvos& tree, const std::function<void()>& writes) {
    cAskedLeaves changed(tree);
    if (writes) writes();
    changed.ask();
    // A mask or fuel switch the run marked on its last step and the stop
    // marked again with the same value is no change of the stop's, but it
    // is the run's write all the same. The edit asks a leaf once per value.
    cAskedEdit* edit = cAskedEdit::current();
    if (!edit) return;
    const cInjector& injector = tree.config.injector;
    std::vector<cElement*> own;
    for (const cElement* leaf :
         {static_cast<const cElement*>(&tree.controller.control), static_cast<const cElement*>(&injector.enableMaskOnPet),
          static_cast<const cElement*>(&injector.enableMaskOnGas)}) {
        if (leaf->isPresent() && leaf->getWriteRequest() != 0) own.push_back(const_cast<cElement*>(leaf));
    }
    edit->askFor(own, controllerAnswers());
}
