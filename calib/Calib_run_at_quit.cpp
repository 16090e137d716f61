#include "calib/Calib_run_at_quit.h"

#include "device/Dev_tarvos.h"

void cRunsAtQuit::runStarts(cDevTarvos* tree) {
    refusal_ = nullptr;
    if (tree) {
        judge_.begin(*tree);
    } else {
        judge_ = {};
    }
}

std::optional<sControllerIdentity> cRunsAtQuit::runController() const {
    const std::shared_ptr<const sRunStart> start = judge_.start();
    if (!start) return std::nullopt;
    return start->controller;
}

void cRunsAtQuit::letGo() {
    if (!hold_.letGo()) return;
    // Held, the run took no sample: what it was measuring it measures again.
    if (run_.runGoesAtQuit()) run_.goOnAfterHold();
    if (refusal_ && run_.endRefusedRun(refusal_)) refusal_ = nullptr;
    run_.lookForController();
}

bool cRunsAtQuit::keepRefusal(const cElement* refused, bool blocked) {
    if (!hold_.held() && !blocked) return false;
    // The first refusal ends the run; those that follow are its stop's.
    if (!refusal_) refusal_ = refused;
    return true;
}

const cElement* cRunsAtQuit::takeRefusal() {
    const cElement* refused = refusal_;
    refusal_ = nullptr;
    return refused;
}

sRunsAtExit cRunsAtQuit::endAtExit(cDevTarvos* tree) {
    std::optional<sRunsAtExit::sWrites> running;
    if (run_.runGoesAtQuit()) running = finishRun(tree);
    sRunsAtExit out = cutOff_.endAtExit(tree, lineReady_, askers_);
    if (running) out.writes.insert(out.writes.begin(), *running);
    return out;
}

std::optional<sRunsAtExit::sWrites> cRunsAtQuit::finishRun(cDevTarvos* tree) {
    // The stop that ends the run puts back what a refused write changed.
    refusal_ = nullptr;
    const eRunAtQuit atQuit = run_.runAtQuit();
    const bool settingsBefore = atQuit == eRunAtQuit::settingsBefore;
    // A run that keeps its settings writes only its own end (its masks for
    // the fuel the controller runs on): said as settings of a stopped run.
    const eStopWrites kind = atQuit == eRunAtQuit::controllerStops ? eStopWrites::controllersRun
                             : atQuit == eRunAtQuit::result        ? eStopWrites::result
                                                                   : eStopWrites::settingsBefore;
    const void* asker = askers_.of(kind);
    const std::optional<sControllerIdentity> controller = runController();
    // What it left before its stop, to tell what of it went back.
    std::vector<const cElement*> owed;
    if (settingsBefore) {
        const sRunLeft left = judge_.left();
        owed = left.changed;
        owed.insert(owed.end(), left.unknown.begin(), left.unknown.end());
    }
    const auto stop = [this, tree, settingsBefore] {
        run_.stopAtQuit();
        // The question said Yes writes the settings from before the run
        // back: the masks as they were then, not those the stop leaves for
        // the fuel the controller runs on.
        if (settingsBefore) judge_.putBack(injectorMasksOf(*tree));
    };
    if (!tree || !controller || !endRunAtExit(*tree, lineReady_, controller, asker, stop)) {
        run_.cutOffAtQuit();
        return std::nullopt;
    }
    run_.stoppedAtQuit();
    return sRunsAtExit::sWrites{asker, *controller, kind, false, settingsBefore ? judge_.start() : nullptr,
                                std::move(owed)};
}
