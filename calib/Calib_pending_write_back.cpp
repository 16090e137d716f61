#include "calib/Calib_pending_write_back.h"

#include <algorithm>
#include <string>
#include <utility>

#include "calib/Calib_run_line_texts.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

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

}  // namespace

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
    if (!now || !(*now == controller_)) {
        // The settings belong to the firmware the run was made under.
        const bool reflashedHere = now && now->serialNo == controller_.serialNo;
        if (!reflashedHere) return eOutcome::otherController;
        reflashedTo_ = now->firmware;
        return eOutcome::reflashed;
    }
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
    lostOnTheWay_.clear();
    for (const sLeafBefore& b : before) {
        if (!b.leaf->isPresent()) continue;   // never written, so never waited for
        const bool changed = changedSince(b);
        if (!changed && !askedSince(b)) continue;
        // What the controller refused is not sent again, and what it holds
        // already (the tree as just read) is not written again: a stop asks
        // for every node it saved, the tables included.
        if (refusedLeaves_.count(b.leaf) != 0 || !changed) {
            putBack(b);
            continue;
        }
        // A request of its own: a phase that took the leaf before this point
        // (with its older value) reports it while the request still waits.
        if (b.leaf->getWriteRequest() == 0) b.leaf->setWriteRequest(1);
        unwritten_.insert(b.leaf);
    }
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
        if (leaf->getWriteRequest() == 0 && unwritten_.erase(leaf) != 0) wroteSome_ = true;
    }
    tree.unlock();
    return settleIfIn();
}

cPendingWriteBack::eOutcome cPendingWriteBack::onElementRefused(cDevTarvos& tree, const cElement* refused) {
    if (state_ != eState::writing || !refused) return eOutcome::none;
    if (tree.lock() != errOk) return eOutcome::none;
    cElementList leaves;
    const_cast<cElement*>(refused)->getLeaves(leaves);
    bool ours = false;
    for (cElement* leaf : leaves) {
        // Asked again since: an older value was refused, this one is still to go.
        if (leaf->getWriteRequest() != 0 || unwritten_.erase(leaf) == 0) continue;
        refusedLeaves_.insert(leaf);
        ours = true;
    }
    tree.unlock();
    if (!ours) return eOutcome::none;
    if (std::find(refused_.begin(), refused_.end(), refused) == refused_.end()) refused_.push_back(refused);
    return settleIfIn();
}

cPendingWriteBack::eOutcome cPendingWriteBack::onRunStepped(cDevTarvos& tree, const std::function<void()>& step) {
    if (state_ != eState::writing) {
        if (step) step();
        return eOutcome::none;
    }
    if (!step) return settleIfIn();
    if (tree.lock() != errOk) return eOutcome::none;
    // One hold of the lock: no read the daemon loads meanwhile counts as a
    // change of the stop's.
    const std::vector<sLeafBefore> before = leavesBefore(tree);
    step();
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
    lostOnTheWay_ = unwritten_;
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
}

std::vector<cElement*> cPendingWriteBack::writeUnwrittenAgain() {
    std::vector<cElement*> again;
    if (state_ != eState::writing) return again;
    for (const cElement* written : unwritten_) {
        auto* leaf = const_cast<cElement*>(written);
        if (leaf->getWriteRequest() == 0) leaf->setWriteRequest(1);
        again.push_back(leaf);
    }
    return again;
}

std::vector<std::string> cPendingWriteBack::settingsNotWritten() const {
    if (!wroteSome_) return {};
    const std::set<const cElement*>& open = state_ == eState::writing ? unwritten_ : lostOnTheWay_;
    std::vector<const cElement*> nodes(open.begin(), open.end());
    nodes.insert(nodes.end(), refused_.begin(), refused_.end());
    return settingNamesOf(nodes);
}

void cPendingWriteBack::drop() {
    end();
    lostOnTheWay_.clear();
    refused_.clear();
    wroteSome_ = false;
    reflashedTo_ = 0;
}

std::vector<std::string> cPendingWriteBack::refusedSettings() const { return settingNamesOf(refused_); }
