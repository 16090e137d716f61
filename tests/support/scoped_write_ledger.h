#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/App_asked_edits.h"
#include "device/Dd_write_ledger.h"
#include "framework/Ds_element.h"

// What a device daemon records of the controller on the line, as if it went
// through a pass of its own: the tree just read from it; a write of node the
// controller acknowledged; one whose answer never came; one that never went
// out (or was refused). The daemon's image is the tree's own bytes.
namespace scoped_ledger_detail {
inline void withImages(cElement& node, const std::function<void(const cHeldValues::tHeldImage&)>& use) {
    std::map<const cElement*, std::vector<unsigned char>> images;
    cElementList leaves;
    node.getLeaves(leaves);
    for (cElement* leaf : leaves) {
        std::vector<unsigned char>& bytes = images[leaf];
        bytes.assign(leaf->getSize(), 0);
        if (!bytes.empty()) leaf->storeToImage(bytes.data());
    }
    use([&images](const cElement* leaf) -> const unsigned char* {
        const auto at = images.find(leaf);
        return at == images.end() || at->second.empty() ? nullptr : at->second.data();
    });
}
}  // namespace scoped_ledger_detail

inline void daemonReadController(cWriteLedger& ledger, cElement& tree) {
    scoped_ledger_detail::withImages(tree, [&](const cHeldValues::tHeldImage& held) {
        ledger.heldValues().initialReadDone(held);
    });
}
inline void daemonWrote(cWriteLedger& ledger, cElement& node) {
    ledger.heldValues().taken(&node);
    scoped_ledger_detail::withImages(node, [&](const cHeldValues::tHeldImage& held) {
        ledger.heldValues().written(&node, held);
    });
}
inline void daemonLostTheAnswer(cWriteLedger& ledger, cElement& node) {
    ledger.heldValues().taken(&node);
    ledger.heldValues().answerLost(&node);
}
inline void daemonDidNotSend(cWriteLedger& ledger, cElement& node) {
    ledger.heldValues().taken(&node);
    ledger.heldValues().notSent(&node);
}

// The program's record of asked writes for one test: a ledger of its own in
// gWriteLedger while it lives, the one before back when it goes.
class cScopedWriteLedger {
public:
    cScopedWriteLedger() : saved_(gWriteLedger) { gWriteLedger = &ledger; }
    ~cScopedWriteLedger() { gWriteLedger = saved_; }
    cScopedWriteLedger(const cScopedWriteLedger&) = delete;
    cScopedWriteLedger& operator=(const cScopedWriteLedger&) = delete;

    // owner asked for node as it holds it now, a write phase took it and
    // the controller refused it, as the device daemon reports before it
    // tells the windows.
    void askedAndRefused(const void* owner, cElement& node) {
        ledger.ask(owner, {&node}, "asked", "");
        ledger.takenIntoPhase(&node);
        ledger.refused(&node);
    }

    // What the device daemon records of the controller on the line (see
    // the functions below).
    void controllerRead(cElement& tree) { daemonReadController(ledger, tree); }
    void controllerTook(cElement& node) { daemonWrote(ledger, node); }
    void answerLost(cElement& node) { daemonLostTheAnswer(ledger, node); }
    void notSent(cElement& node) { daemonDidNotSend(ledger, node); }

    // The settings the program's close would name now, each once, sorted.
    std::vector<std::string> settingsNotTaken() {
        std::vector<std::string> names;
        for (const sAskedWrite& a : ledger.notTakenForClose()) {
            if (std::find(names.begin(), names.end(), a.setting) == names.end()) names.push_back(a.setting);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    // The program's own kind of ledger, command bytes and all.
    std::unique_ptr<cWriteLedger> owned_ = makeLiveWriteLedger();

public:
    cWriteLedger& ledger = *owned_;

private:
    cWriteLedger* saved_;
};
