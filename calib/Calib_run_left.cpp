/*
 * Saves the bytes of the calibration nodes when a run begins and later sorts each leaf into
 * changed, unknown or as before, by comparing them with what the write ledger recorded. begin must
 * come first: it fills the snapshot and starts the ledger's watch, and without a snapshot left can
 * only answer notJudged. The put-back uses the same snapshot, loading its bytes into the tree and
 * raising write requests.
 */
#include "calib/Calib_run_left.h"

#include <algorithm>

#include "app/core/App_asked_edits.h"
#include "calib/Calib_nodes.h"
#include "device/Dev_command_nodes.h"
#include "device/Dev_tarvos.h"
#include "framework/Bs_result.h"

namespace {

cHeldValues::tControllerKey keyOf(const sControllerIdentity& c) { return cHeldValues::keyOf(c.serialNo, c.firmware); }

enum class eLeafLeft { asBefore, changed, unknown };

// With before = {5}, a settled {5} gives asBefore and a settled {7} gives changed. In doubt, sent
// {5} with no earlier value gives asBefore, while sent {7}, or sent {5} over an earlier {7}, gives
// unknown.
eLeafLeft leafLeft(const std::vector<unsigned char>& before, const std::optional<cHeldValues::sHeld>& held) {
    if (!held) return eLeafLeft::asBefore;
    if (!held->unknown) return held->value == before ? eLeafLeft::asBefore : eLeafLeft::changed;
    // What it held before the doubt (nothing seen: as at the start), or what
    // was sent without an answer: only when both are the start's is it sure.
    const std::vector<unsigned char>& was = held->value.empty() ? before : held->value;
    const bool sure = !held->sent.empty() && held->sent == before && was == before;
    return sure ? eLeafLeft::asBefore : eLeafLeft::unknown;
}

}  // namespace

sRunLeft runLeftOf(const sRunStart& start, cWriteLedger* ledger) {
    sRunLeft left;
    if (!ledger) {
        left.notJudged = true;
        return left;
    }
    cHeldValues& held = ledger->heldValues();
    const cHeldValues::tControllerKey key = keyOf(start.controller);
    for (const auto& [leaf, before] : start.values) {
        switch (leafLeft(before, held.heldBy(key, leaf))) {
        case eLeafLeft::changed: left.changed.push_back(leaf); break;
        case eLeafLeft::unknown: left.unknown.push_back(leaf); break;
        case eLeafLeft::asBefore: break;
        }
    }
    return left;
}

std::vector<std::string> settingNamesOfLeaves(const std::vector<const cElement*>& leaves) {
    std::vector<std::string> names;
    for (const cElement* leaf : leaves) {
        std::string name = settingNameOf(leaf);
        // Searching the list itself keeps the order of first appearance: A, B, A gives A, B.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

void cRunLeftJudge::begin(cDevTarvos& tree) {
    // Dropped before the lock is tried, so a begin that fails leaves no earlier run's start to be
    // judged against.
    start_.reset();
    if (tree.lock() != errOk) return;
    const unsigned firmware = *tree.controller.softwareVer.constValue();
    // Firmware 0 counts as no controller read: start_ stays null and leftSomething answers true.
    if (firmware == 0) {
        tree.unlock();
        return;
    }
    auto start = std::make_shared<sRunStart>();
    start->controller = {*tree.controller.serialNo.constValue(), firmware};
    const std::vector<cElement*> nodes = calibrationNodes(tree);
    for (cElement* node : nodes) {
        cElementList leaves;
        node->getLeaves(leaves);
        for (cElement* leaf : leaves) {
            // Absent leaves (another firmware's) are never written; a
            // command's byte says nothing the controller keeps.
            if (!leaf->isPresent() || leaf->getSize() == 0 || isCommandNode(tree, leaf)) continue;
            std::vector<unsigned char> bytes(leaf->getSize());
            leaf->storeToImage(bytes.data());
            start->values.emplace_back(leaf, std::move(bytes));
        }
    }
    // Watched from the start on: what the controller takes of them from now
    // is what the run and its stop did.
    if (gWriteLedger) gWriteLedger->heldValues().watch(nodes);
    // Held until the watch is set, so nobody taking the tree's lock can change a value between
    // snapshot and watch.
    tree.unlock();
    start_ = std::move(start);
}

sRunLeft cRunLeftJudge::left() const {
    if (!start_) {
        sRunLeft left;
        left.notJudged = true;
        return left;
    }
    return runLeftOf(*start_, gWriteLedger);
}

void putStartValuesBack(const sRunStart& start, const std::vector<cElement*>& leaves) {
    for (cElement* leaf : leaves) {
        const auto at = std::find_if(start.values.begin(), start.values.end(),
                                     [leaf](const auto& v) { return v.first == leaf; });
        // loadFromImage gets a bare pointer without a length, so the saved bytes must match the
        // leaf's present size. Leaves not in the snapshot, such as commands, get no write request.
        if (at == start.values.end() || at->second.size() != leaf->getSize()) continue;
        leaf->loadFromImage(at->second.data());
        leaf->setWriteRequest(1);
    }
}

std::vector<cElement*> injectorMasksOf(cDevTarvos& tree) {
    return {&tree.config.injector.enableMaskOnPet, &tree.config.injector.enableMaskOnGas};
}
