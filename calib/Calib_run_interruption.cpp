#include "calib/Calib_run_interruption.h"

#include <initializer_list>
#include <utility>
#include <vector>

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

// The leaves the daemon will write for what ran since `before`: those given a
// request, and those changed without one (the daemon finds them by comparing
// with its image). Absent leaves are never written, so never waited for.
std::set<const cElement*> leavesToWrite(const std::vector<sLeafBefore>& before) {
    std::set<const cElement*> out;
    for (const sLeafBefore& b : before) {
        if (!b.leaf->isPresent() || b.leaf->getSize() != b.image.size() || b.image.empty()) continue;
        const bool asked = b.leaf->getWriteRequest() != 0 && b.writeRequest == 0;
        if (asked || b.leaf->differsFromImage(b.image.data())) out.insert(b.leaf);
    }
    return out;
}

}  // namespace

std::optional<sControllerIdentity> controllerIdentityOf(cDevTarvos& tree) {
    if (tree.lock() != errOk) return std::nullopt;
    const sControllerIdentity id{*tree.controller.serialNo.constValue(), *tree.controller.softwareVer.constValue()};
    tree.unlock();
    if (id.firmware == 0) return std::nullopt;
    return id;
}

void withdrawCalibrationWrites(cDevTarvos& tree) {
    if (tree.lock() != errOk) return;
    auto& inj = tree.config.injector;
    for (cElement* node : std::initializer_list<cElement*>{
             &tree.controller.control, &inj.enableMaskOnPet, &inj.enableMaskOnGas, &tree.calib.autoCalib,
             &inj.injCharacteristic, &inj.type, &inj.typeOfAlgorithm, &tree.config.engine.nozzleDiameter,
             &tree.config.engine.pgNom, &tree.calib.changeOver.pressOffTab, &tree.calib.userMap, &tree.calib.coeffs}) {
        node->setWriteRequest(0);
    }
    tree.unlock();
}

// ---------------------------------------------------------------- cPendingWriteBack

void cPendingWriteBack::arm(const sControllerIdentity& controller, std::function<void()> writeBack) {
    controller_ = controller;
    writeBack_ = std::move(writeBack);
    unwritten_.clear();
    state_ = writeBack_ ? eState::waiting : eState::idle;
}

cPendingWriteBack::eOutcome cPendingWriteBack::onControllerRead(cDevTarvos& tree) {
    if (state_ != eState::waiting) return eOutcome::none;
    const std::optional<sControllerIdentity> now = controllerIdentityOf(tree);
    if (!now || !(*now == controller_)) {
        drop();
        return eOutcome::otherController;
    }
    // The caller holds the tree's lock: the snapshot, the write-back and the
    // look at what it changed see one tree, which no read replaces meanwhile.
    const std::vector<sLeafBefore> before = leavesBefore(tree);
    writeBack_();
    unwritten_ = leavesToWrite(before);
    if (unwritten_.empty()) {
        drop();
        return eOutcome::writtenBack;
    }
    state_ = eState::writing;
    return eOutcome::writing;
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
    if (!unwritten_.empty()) return eOutcome::none;
    drop();
    return eOutcome::writtenBack;
}

cPendingWriteBack::eOutcome cPendingWriteBack::onLineLost() {
    if (state_ != eState::writing) return eOutcome::none;
    unwritten_.clear();
    state_ = eState::waiting;
    return eOutcome::lostAgain;
}

void cPendingWriteBack::drop() {
    state_ = eState::idle;
    writeBack_ = nullptr;
    unwritten_.clear();
}

// ---------------------------------------------------------------- cRunCutOff

void cRunCutOff::say(const char* first, const char* second) {
    text_ = first ? i18n::gettext(first) : std::string();
    if (second) text_ += "\n" + i18n::gettext(second);
}

void cRunCutOff::runCutOff(cDevTarvos* tree, const std::optional<sControllerIdentity>& controller,
                           bool stopWouldWrite, eWriteBack kind, std::function<void()> stop) {
    using namespace run_interruption_text;
    if (tree) withdrawCalibrationWrites(*tree);
    settled_ = false;
    kind_ = kind;
    // A run that began before any controller was read, or whose stop writes
    // nothing, owes no controller anything.
    if (!controller || !stopWouldWrite || !stop) {
        pending_.drop();
        say(connectionLost);
        return;
    }
    pending_.arm(*controller, std::move(stop));
    say(connectionLost, waitingForController);
}

bool cRunCutOff::lineLost() {
    using namespace run_interruption_text;
    if (pending_.onLineLost() == cPendingWriteBack::eOutcome::lostAgain) {
        say(connectionLost, lostAgain);
        return true;
    }
    // Written back or dropped before: "connected" would no longer be true.
    if (settled_ && !text_.empty()) {
        text_.clear();
        return true;
    }
    return false;
}

bool cRunCutOff::controllerRead(cDevTarvos* tree, const std::function<bool()>& lineReady) {
    using namespace run_interruption_text;
    if (!tree || !pending_.waitsForLine()) return false;
    if (tree->lock() != errOk) return false;
    // Under the tree's lock a ready daemon cannot begin another pass's
    // initial read: the identity is checked on the tree as read from the
    // controller on the line, and the writes wait for that pass. A daemon
    // that is not ready yet reports its own read later.
    if (!lineReady || !lineReady()) {
        tree->unlock();
        return false;
    }
    const cPendingWriteBack::eOutcome outcome = pending_.onControllerRead(*tree);
    tree->unlock();
    const bool result = kind_ == eWriteBack::result;
    switch (outcome) {
    case cPendingWriteBack::eOutcome::writing:
        say(connectionLost, result ? writingResult : writingBack);
        return true;
    case cPendingWriteBack::eOutcome::writtenBack:
        settled_ = true;
        say(connectionLost, result ? resultWritten : writtenBack);
        return true;
    case cPendingWriteBack::eOutcome::otherController:
        settled_ = true;
        say(connectionLost, otherController);
        return true;
    default:
        return false;
    }
}

bool cRunCutOff::elementWritten(cDevTarvos* tree, std::intptr_t element) {
    using namespace run_interruption_text;
    if (!tree) return false;
    if (pending_.onElementWritten(*tree, reinterpret_cast<const cElement*>(element)) !=
        cPendingWriteBack::eOutcome::writtenBack) {
        return false;
    }
    settled_ = true;
    say(connectionLost, kind_ == eWriteBack::result ? resultWritten : writtenBack);
    return true;
}

bool cRunCutOff::mayStart() {
    using namespace run_interruption_text;
    if (pending_.isArmed()) {
        say(connectionLost, startRefused);
        return false;
    }
    settled_ = false;
    text_.clear();
    return true;
}

void cRunCutOff::drop() { pending_.drop(); }
