#include "calib/Calib_run_interruption.h"

#include <algorithm>
#include <string>
#include <utility>

#include "device/Dd_dev_daemon.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"
#include "platform/base/Msw_translation.h"

namespace {

// A leaf's value bytes and write request before a write-back ran.
struct sLeafBefore {
    cElement* leaf;
    std::vector<unsigned char> image;
    int writeRequest;
};

std::vector<sLeafBefore> leavesBefore(cDevTarvos& tree) {
    cElementList leaves;
    tree.getLeaves(leaves);
    std::vector<sLeafBefore> before;
    before.reserve(leaves.size());
    for (cElement* leaf : leaves) {
        sLeafBefore b{leaf, std::vector<unsigned char>(leaf->getSize()), leaf->getWriteRequest()};
        if (!b.image.empty()) leaf->storeToImage(b.image.data());
        before.push_back(std::move(b));
    }
    return before;
}

bool changedSince(const sLeafBefore& b) {
    return b.leaf->getSize() == b.image.size() && !b.image.empty() && b.leaf->differsFromImage(b.image.data());
}

bool askedSince(const sLeafBefore& b) { return b.leaf->getWriteRequest() != 0 && b.writeRequest == 0; }

// Puts a leaf back as it was before the write-back, unasked.
void putBack(const sLeafBefore& b) {
    if (b.leaf->getSize() == b.image.size() && !b.image.empty()) b.leaf->loadFromImage(b.image.data());
    b.leaf->setWriteRequest(b.writeRequest);
}

// The names the line gives the nodes: their own (the tree's names are
// unique among what a stop writes), so that a list fits the line.
std::set<std::string> namesOf(const std::set<const cElement*>& leaves) {
    std::set<std::string> out;
    for (const cElement* leaf : leaves) out.insert(leaf->getName());
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

// The translated text with %1 (and %2) replaced.
std::string filled(const char* source, const std::string& first, const std::string& second = {}) {
    std::string text = i18n::gettext(source);
    const auto put = [&text](const char* mark, const std::string& with) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, 2, with);
    };
    put("%1", first);
    put("%2", second);
    return text;
}

}  // namespace

std::optional<sControllerIdentity> controllerIdentityOf(cDevTarvos& tree) {
    if (tree.lock() != errOk) return std::nullopt;
    const sControllerIdentity id{*tree.controller.serialNo.constValue(), *tree.controller.softwareVer.constValue()};
    tree.unlock();
    if (id.firmware == 0) return std::nullopt;
    return id;
}

std::vector<cElement*> calibrationNodes(cDevTarvos& tree) {
    auto& inj = tree.config.injector;
    return {&tree.controller.control,       &inj.enableMaskOnPet,          &inj.enableMaskOnGas,
            &tree.calib.autoCalib,           &inj.injCharacteristic,        &inj.type,
            &inj.typeOfAlgorithm,            &tree.config.engine.nozzleDiameter, &tree.config.engine.pgNom,
            &tree.calib.changeOver.pressOffTab, &tree.calib.userMap,     &tree.calib.coeffs};
}

void withdrawCalibrationWrites(cDevTarvos& tree, cDevDaemon* daemon) {
    if (tree.lock() != errOk) return;
    const std::vector<cElement*> nodes = calibrationNodes(tree);
    for (cElement* node : nodes) node->setWriteRequest(0);
    if (daemon) daemon->withdrawUnsentEdits(nodes);
    tree.unlock();
}

// ---------------------------------------------------------------- cPendingWriteBack

void cPendingWriteBack::arm(const sControllerIdentity& controller, std::function<void()> writeBack,
                            std::function<bool()> stillWorking) {
    drop();
    controller_ = controller;
    writeBack_ = std::move(writeBack);
    stillWorking_ = std::move(stillWorking);
    state_ = writeBack_ ? eState::waiting : eState::idle;
}

cPendingWriteBack::eOutcome cPendingWriteBack::onControllerRead(cDevTarvos& tree) {
    if (state_ != eState::waiting) return eOutcome::none;
    const std::optional<sControllerIdentity> now = controllerIdentityOf(tree);
    if (!now || !(*now == controller_)) return eOutcome::otherController;
    // The caller holds the tree's lock: the snapshot, the write-back and the
    // look at what it changed see one tree, which no read replaces meanwhile.
    const std::vector<sLeafBefore> before = leavesBefore(tree);
    writeBack_();
    // A stop whose later steps are over does not take them again: what they
    // wrote goes in as it was.
    if (!(stillWorking_ && stillWorking_())) {
        for (const auto& [leaf, image] : stepped_) {
            if (leaf->isPresent() && leaf->getSize() == image.size()) const_cast<cElement*>(leaf)->loadFromImage(image.data());
        }
    }
    unwritten_.clear();
    for (const sLeafBefore& b : before) {
        if (!b.leaf->isPresent()) continue;   // never written, so never waited for
        const bool changed = changedSince(b);
        if (!changed && !askedSince(b)) continue;
        // What the controller refused is not sent again, and a repeat does
        // not write again what the controller, just read, holds already.
        if (refusedLeaves_.count(b.leaf) != 0 || (ranBefore_ && !changed)) {
            putBack(b);
            continue;
        }
        // A request of its own: a phase that took the leaf before this point
        // (with its older value) reports it while the request still waits.
        if (b.leaf->getWriteRequest() == 0) b.leaf->setWriteRequest(1);
        unwritten_.insert(b.leaf);
    }
    ranBefore_ = true;
    refusedThisPass_ = false;
    state_ = eState::writing;
    const eOutcome settled = settleIfIn();
    return settled == eOutcome::none ? eOutcome::writing : settled;
}

cPendingWriteBack::eOutcome cPendingWriteBack::settleIfIn() {
    if (state_ != eState::writing || !unwritten_.empty()) return eOutcome::none;
    if (stillWorking_ && stillWorking_()) return eOutcome::none;
    const eOutcome outcome = wasRefused() ? eOutcome::refused : eOutcome::writtenBack;
    end();
    return outcome;
}

cPendingWriteBack::eOutcome cPendingWriteBack::onElementWritten(cDevTarvos& tree, const cElement* written) {
    if (state_ != eState::writing || !written) return eOutcome::none;
    if (tree.lock() != errOk) return eOutcome::none;
    cElementList leaves;
    const_cast<cElement*>(written)->getLeaves(leaves);
    for (cElement* leaf : leaves) {
        // Asked again since: the value that went out may be an older one.
        if (leaf->getWriteRequest() == 0) unwritten_.erase(leaf);
    }
    tree.unlock();
    return settleIfIn();
}

void cPendingWriteBack::onElementRefused(cDevTarvos& tree, const cElement* refused) {
    if (state_ != eState::writing || !refused) return;
    if (tree.lock() != errOk) return;
    refusedThisPass_ = true;
    refusedNames_.insert(refused->getName());
    cElementList leaves;
    const_cast<cElement*>(refused)->getLeaves(leaves);
    for (cElement* leaf : leaves) {
        if (unwritten_.erase(leaf) != 0) refusedLeaves_.insert(leaf);
    }
    tree.unlock();
}

cPendingWriteBack::eOutcome cPendingWriteBack::onRunStepped(cDevTarvos& tree, const std::function<void()>& step) {
    if (state_ != eState::writing) {
        if (step) step();
        return eOutcome::none;
    }
    if (tree.lock() != errOk) return eOutcome::none;
    // One hold of the lock: no read the daemon loads meanwhile counts as a
    // change of the stop's.
    const std::vector<sLeafBefore> before = leavesBefore(tree);
    if (step) step();
    for (const sLeafBefore& b : before) {
        if (!b.leaf->isPresent() || (!changedSince(b) && !askedSince(b))) continue;
        if (refusedLeaves_.count(b.leaf) != 0) {
            putBack(b);
            continue;
        }
        if (b.leaf->getWriteRequest() == 0) b.leaf->setWriteRequest(1);
        unwritten_.insert(b.leaf);
        std::vector<unsigned char> image(b.leaf->getSize());
        if (!image.empty()) b.leaf->storeToImage(image.data());
        const auto same = [&b](const auto& s) { return s.first == b.leaf; };
        stepped_.erase(std::remove_if(stepped_.begin(), stepped_.end(), same), stepped_.end());
        stepped_.emplace_back(b.leaf, std::move(image));
    }
    tree.unlock();
    return settleIfIn();
}

cPendingWriteBack::eOutcome cPendingWriteBack::onLineLost() {
    if (state_ != eState::writing) return eOutcome::none;
    if (refusedThisPass_) {
        // The daemon starts a new pass after a refused write: that is no
        // lost line, and the same write-back must not go out again and again.
        if (!repeatedAfterRefusal_) {
            repeatedAfterRefusal_ = true;
            unwritten_.clear();
            state_ = eState::waiting;
            return eOutcome::refusedRepeating;
        }
        unwrittenNames_ = namesOf(unwritten_);
        end();
        return eOutcome::refused;
    }
    unwritten_.clear();
    state_ = eState::waiting;
    return eOutcome::lostAgain;
}

void cPendingWriteBack::end() {
    state_ = eState::idle;
    writeBack_ = nullptr;
    stillWorking_ = nullptr;
    unwritten_.clear();
    refusedLeaves_.clear();
    stepped_.clear();
    refusedThisPass_ = false;
    repeatedAfterRefusal_ = false;
    ranBefore_ = false;
}

void cPendingWriteBack::drop() {
    end();
    refusedNames_.clear();
    unwrittenNames_.clear();
}

std::vector<std::string> cPendingWriteBack::refusedSettings() const {
    return {refusedNames_.begin(), refusedNames_.end()};
}

std::vector<std::string> cPendingWriteBack::unwrittenSettings() const {
    return {unwrittenNames_.begin(), unwrittenNames_.end()};
}

// ---------------------------------------------------------------- cRunCutOff

void cRunCutOff::say(const std::string& first, const std::string& second) {
    text_ = first;
    if (!second.empty()) text_ += "\n" + second;
}

void cRunCutOff::runCutOff(cDevTarvos* tree, sCutOffRun run) {
    using namespace run_interruption_text;
    if (tree) withdrawCalibrationWrites(*tree, gDevDaemon);
    const std::string lost = i18n::gettext(connectionLost);
    // A run that began before any controller was read, or whose stop writes
    // nothing, owes no controller anything.
    settled_ = false;
    if (!run.controller || !run.stopWouldWrite || !run.stop) {
        say(lost);
        return;
    }
    auto kept = std::make_unique<sKept>();
    kept->kind = run.kind;
    kept->gaveResult = std::move(run.gaveResult);
    kept->writeBack.arm(*run.controller, std::move(run.stop), std::move(run.stillWorking));
    kept_.push_back(std::move(kept));
    say(lost, i18n::gettext(waitingForController));
}

std::string cRunCutOff::outcomeText(const sKept& kept, cPendingWriteBack::eOutcome outcome) const {
    using namespace run_interruption_text;
    using eOutcome = cPendingWriteBack::eOutcome;
    const cPendingWriteBack& w = kept.writeBack;
    const std::string refused = joined(w.refusedSettings());
    const bool settings = kept.kind == eWriteBack::settingsBefore;
    switch (outcome) {
    case eOutcome::writing:
    case eOutcome::refusedRepeating:
        if (w.wasRefused()) return filled(settings ? refusedWritingBack : refusedWritingResult, refused);
        if (kept.kind == eWriteBack::controllersRun) return i18n::gettext(writingControllerStop);
        return i18n::gettext(settings ? writingBack : writingResult);
    case eOutcome::writtenBack:
        if (kept.kind == eWriteBack::controllersRun) {
            return i18n::gettext(kept.gaveResult && kept.gaveResult() ? controllerStoppedWithResult
                                                                       : controllerStopped);
        }
        return i18n::gettext(settings ? writtenBack : resultWritten);
    case eOutcome::refused: {
        // The names of what went unwritten would not fit the line: how many.
        const std::size_t unwritten = w.unwrittenSettings().size();
        if (unwritten == 1) return filled(refusedOneNotWritten, refused);
        if (unwritten > 1) return filled(refusedSomeNotWritten, refused, std::to_string(unwritten));
        return filled(settings ? refusedWrittenBack : refusedResultWritten, refused);
    }
    case eOutcome::lostAgain:
        return i18n::gettext(lostAgain);
    case eOutcome::otherController:
        return i18n::gettext(otherController);
    default:
        return {};
    }
}

bool cRunCutOff::tell(std::size_t index, cPendingWriteBack::eOutcome outcome) {
    using eOutcome = cPendingWriteBack::eOutcome;
    if (outcome == eOutcome::none) return false;
    say(i18n::gettext(run_interruption_text::connectionLost), outcomeText(*kept_[index], outcome));
    settled_ = !kept_[index]->writeBack.isArmed();
    if (settled_) kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool cRunCutOff::anyWaiting() const {
    return std::any_of(kept_.begin(), kept_.end(), [](const auto& k) { return k->writeBack.waitsForLine(); });
}

bool cRunCutOff::lineLost() {
    using eOutcome = cPendingWriteBack::eOutcome;
    bool changed = false;
    for (std::size_t i = kept_.size(); i-- > 0;) {
        const eOutcome outcome = kept_[i]->writeBack.onLineLost();
        if (tell(i, outcome)) changed = true;
    }
    if (changed || text_.empty()) return changed;
    // The line tells of a cut-off run: "connected" is no longer true. Its
    // controller, or another run's, may still be owed its settings.
    if (anyWaiting()) {
        const std::string waiting = i18n::gettext(run_interruption_text::connectionLost) + "\n" +
                                    i18n::gettext(run_interruption_text::waitingForController);
        if (text_ == waiting) return false;
        settled_ = false;
        text_ = waiting;
        return true;
    }
    if (!settled_) return false;
    settled_ = false;
    text_.clear();
    return true;
}

bool cRunCutOff::controllerRead(cDevTarvos* tree, const std::function<bool()>& lineReady) {
    using eOutcome = cPendingWriteBack::eOutcome;
    if (!tree || !anyWaiting()) return false;
    if (tree->lock() != errOk) return false;
    // Under the tree's lock a ready daemon cannot begin another pass's
    // initial read: the identity is checked on the tree as read from the
    // controller on the line, and the writes wait for that pass. A daemon
    // that is not ready yet reports its own read later.
    if (!lineReady || !lineReady()) {
        tree->unlock();
        return false;
    }
    bool changed = false;
    bool someoneElses = false;
    // The newest first: an older run's stop puts back what came before.
    for (std::size_t i = kept_.size(); i-- > 0;) {
        const eOutcome outcome = kept_[i]->writeBack.onControllerRead(*tree);
        if (outcome == eOutcome::otherController) {
            someoneElses = true;
            continue;
        }
        if (tell(i, outcome)) changed = true;
    }
    tree->unlock();
    if (changed || !someoneElses) return changed;
    settled_ = false;
    say(i18n::gettext(run_interruption_text::connectionLost), i18n::gettext(run_interruption_text::otherController));
    return true;
}

bool cRunCutOff::elementWritten(cDevTarvos* tree, std::intptr_t element) {
    if (!tree) return false;
    bool changed = false;
    for (std::size_t i = kept_.size(); i-- > 0;) {
        const auto outcome = kept_[i]->writeBack.onElementWritten(*tree, reinterpret_cast<const cElement*>(element));
        if (tell(i, outcome)) changed = true;
    }
    return changed;
}

void cRunCutOff::elementRefused(cDevTarvos* tree, std::intptr_t element) {
    if (!tree) return;
    for (auto& kept : kept_) kept->writeBack.onElementRefused(*tree, reinterpret_cast<const cElement*>(element));
}

bool cRunCutOff::runStepped(cDevTarvos* tree, const std::function<void()>& step) {
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (!kept_[i]->writeBack.isWriting()) continue;
        if (!tree) break;
        return tell(i, kept_[i]->writeBack.onRunStepped(*tree, step));
    }
    if (step) step();
    return false;
}

bool cRunCutOff::mayStart(cDevTarvos* tree) {
    using namespace run_interruption_text;
    const std::optional<sControllerIdentity> now = tree ? controllerIdentityOf(*tree) : std::nullopt;
    const bool known = now.has_value();
    const sControllerIdentity connected = now.value_or(sControllerIdentity{});
    const bool refused = std::any_of(kept_.begin(), kept_.end(), [known, &connected](const auto& k) {
        return k->writeBack.isWriting() || !known || k->writeBack.controller() == connected;
    });
    if (refused) {
        say(i18n::gettext(connectionLost), i18n::gettext(startRefused));
        return false;
    }
    settled_ = false;
    text_.clear();
    return true;
}

void cRunCutOff::drop() { kept_.clear(); }

bool cRunCutOff::writeBackWaiting() const { return !kept_.empty(); }

std::vector<sControllerIdentity> cRunCutOff::controllersWaiting() const {
    std::vector<sControllerIdentity> out;
    for (const auto& k : kept_) {
        if (k->writeBack.waitsForLine()) out.push_back(k->writeBack.controller());
    }
    return out;
}
