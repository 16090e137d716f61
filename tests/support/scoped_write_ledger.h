#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/App_asked_edits.h"
#include "device/Dd_write_ledger.h"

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
