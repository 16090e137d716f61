#include "device/Dd_write_ledger.h"

#include <algorithm>
#include <utility>

#include "framework/Ds_element.h"

namespace {

std::vector<unsigned char> rawValue(const cElement* leaf) {
    std::vector<unsigned char> bytes(leaf->getValueSize());
    if (!bytes.empty()) leaf->storeRaw(bytes.data());
    return bytes;
}

std::vector<cElement*> leavesOf(cElement* node) {
    cElementList leaves;
    if (node) node->getLeaves(leaves);
    return {leaves.begin(), leaves.end()};
}

}  // namespace

// ---- the asker ----

cWriteLedger::tTicket cWriteLedger::ask(const void* owner, const std::vector<cElement*>& nodes, std::string setting,
                                        std::string value, bool controllerAnswers) {
    std::vector<sLeafAsk> leaves;
    for (cElement* node : nodes) {
        for (cElement* leaf : leavesOf(node)) {
            // An absent leaf is asked for too: made between connections, it
            // is settled at once; a connected firmware without it says so.
            if (leaf->getValueSize() == 0) continue;
            const bool twice = std::any_of(leaves.begin(), leaves.end(), [leaf](const sLeafAsk& l) { return l.leaf == leaf; });
            if (!twice) leaves.push_back({leaf, rawValue(leaf)});
        }
    }
    if (leaves.empty()) return 0;

    const std::lock_guard<std::mutex> g(mutex_);
    // The newer value is the one to write: an older ask that no phase has
    // taken gives its leaf up.
    for (sEntry& e : open_) {
        std::erase_if(e.leaves, [&leaves](const sLeafAsk& old) {
            return old.state == eLeafState::waiting &&
                   std::any_of(leaves.begin(), leaves.end(), [&old](const sLeafAsk& l) { return l.leaf == old.leaf; });
        });
    }
    // An ask left with nothing of its own was replaced as a whole: its asker
    // hears of the newer one.
    std::erase_if(open_, [](const sEntry& e) { return e.leaves.empty(); });

    sEntry entry;
    entry.ask.ticket = nextTicket_++;
    entry.ask.owner = owner;
    entry.ask.setting = std::move(setting);
    entry.ask.value = std::move(value);
    entry.leaves = std::move(leaves);
    if (!controllerAnswers) {
        for (sLeafAsk& l : entry.leaves) settleLeaf(l, eLeafState::notWritten, eNotWrittenCause::noController);
    }
    const tTicket ticket = entry.ask.ticket;
    open_.push_back(std::move(entry));
    moveSettled();
    return ticket;
}

std::vector<sAskedWrite> cWriteLedger::takeSettled(const void* owner) {
    const std::lock_guard<std::mutex> g(mutex_);
    std::vector<sAskedWrite> out;
    std::erase_if(settled_, [&out, owner](sAskedWrite& a) {
        if (a.owner != owner) return false;
        out.push_back(std::move(a));
        return true;
    });
    return out;
}

bool cWriteLedger::hasUnsettled(const void* owner) {
    const std::lock_guard<std::mutex> g(mutex_);
    return std::any_of(open_.begin(), open_.end(), [owner](const sEntry& e) { return e.ask.owner == owner; });
}

void cWriteLedger::forget(const void* owner) {
    const std::lock_guard<std::mutex> g(mutex_);
    std::erase_if(open_, [owner](const sEntry& e) { return e.ask.owner == owner; });
    std::erase_if(settled_, [owner](const sAskedWrite& a) { return a.owner == owner; });
}

// ---- the device daemon ----

void cWriteLedger::settleLeaf(sLeafAsk& l, eLeafState to, eNotWrittenCause cause) {
    l.state = to;
    l.cause = to == eLeafState::notWritten ? cause : eNotWrittenCause::none;
}

void cWriteLedger::takenIntoPhase(cElement* node) {
    const std::vector<cElement*> leaves = leavesOf(node);
    const std::lock_guard<std::mutex> g(mutex_);
    if (open_.empty()) return;
    for (cElement* leaf : leaves) {
        const std::vector<unsigned char> now = rawValue(leaf);
        for (sEntry& e : open_) {
            for (sLeafAsk& l : e.leaves) {
                if (l.leaf != leaf || l.state != eLeafState::waiting) continue;
                // Another value than the one asked for goes out: not this ask's.
                if (now == l.value) {
                    l.state = eLeafState::taken;
                } else {
                    settleLeaf(l, eLeafState::notWritten, eNotWrittenCause::changedAgain);
                }
            }
        }
    }
}

bool cWriteLedger::settleWaiting(const std::function<void(sLeafAsk&)>& rule) {
    const std::lock_guard<std::mutex> g(mutex_);
    if (open_.empty()) return false;
    for (sEntry& e : open_) {
        for (sLeafAsk& l : e.leaves) {
            if (l.state != eLeafState::waiting) continue;
            if (!l.leaf->isPresent()) {
                settleLeaf(l, eLeafState::notWritten, eNotWrittenCause::absent);
            } else {
                rule(l);
            }
        }
    }
    return moveSettled();
}

bool cWriteLedger::settleUntaken() {
    return settleWaiting([](sLeafAsk& l) {
        // A request below the phase's threshold waits for a later one.
        if (l.leaf->getWriteRequest() != 0) return;
        // The phase found no difference from what the controller holds.
        if (rawValue(l.leaf) == l.value) {
            settleLeaf(l, eLeafState::written, eNotWrittenCause::none);
        } else {
            settleLeaf(l, eLeafState::notWritten, eNotWrittenCause::changedAgain);
        }
    });
}

bool cWriteLedger::settleAfterInitialRead() {
    return settleWaiting([](sLeafAsk& l) {
        if (rawValue(l.leaf) != l.value) settleLeaf(l, eLeafState::notWritten, eNotWrittenCause::controllerRead);
    });
}

bool cWriteLedger::settleTaken(cElement* node, eLeafState to, eNotWrittenCause cause) {
    const std::vector<cElement*> leaves = leavesOf(node);
    bool any = false;
    for (sEntry& e : open_) {
        for (sLeafAsk& l : e.leaves) {
            if (l.state != eLeafState::taken) continue;
            if (std::find(leaves.begin(), leaves.end(), l.leaf) == leaves.end()) continue;
            settleLeaf(l, to, cause);
            any = true;
        }
    }
    return any && moveSettled();
}

bool cWriteLedger::written(cElement* node) {
    const std::lock_guard<std::mutex> g(mutex_);
    return settleTaken(node, eLeafState::written, eNotWrittenCause::none);
}

bool cWriteLedger::refused(cElement* node) {
    const std::lock_guard<std::mutex> g(mutex_);
    return settleTaken(node, eLeafState::refused, eNotWrittenCause::none);
}

bool cWriteLedger::notWritten(cElement* node, eNotWrittenCause cause) {
    const std::lock_guard<std::mutex> g(mutex_);
    return settleTaken(node, eLeafState::notWritten, cause);
}

bool cWriteLedger::abandonAll(eNotWrittenCause cause) {
    const std::lock_guard<std::mutex> g(mutex_);
    for (sEntry& e : open_) {
        for (sLeafAsk& l : e.leaves) {
            if (l.state == eLeafState::waiting || l.state == eLeafState::taken) {
                settleLeaf(l, eLeafState::notWritten, cause);
            }
        }
    }
    return moveSettled();
}

// An ask whose leaves are all settled: a refusal says the most, then a loss;
// written only when every leaf is in.
bool cWriteLedger::moveSettled() {
    bool moved = false;
    std::erase_if(open_, [this, &moved](sEntry& e) {
        const bool open = std::any_of(e.leaves.begin(), e.leaves.end(), [](const sLeafAsk& l) {
            return l.state == eLeafState::waiting || l.state == eLeafState::taken;
        });
        if (open) return false;
        const auto in = [&e](eLeafState s) {
            return std::find_if(e.leaves.begin(), e.leaves.end(), [s](const sLeafAsk& l) { return l.state == s; });
        };
        if (in(eLeafState::refused) != e.leaves.end()) {
            e.ask.outcome = eAskedOutcome::refused;
        } else if (const auto lost = in(eLeafState::notWritten); lost != e.leaves.end()) {
            e.ask.outcome = eAskedOutcome::notWritten;
            e.ask.cause = lost->cause;
        } else {
            e.ask.outcome = eAskedOutcome::written;
        }
        for (sLeafAsk& l : e.leaves) {
            e.ask.leaves.push_back(l.leaf);
            // A password among them is not kept once it is settled.
            std::fill(l.value.begin(), l.value.end(), 0);
        }
        settled_.push_back(std::move(e.ask));
        moved = true;
        return true;
    });
    return moved;
}
