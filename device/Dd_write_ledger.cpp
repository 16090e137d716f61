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

bool contains(const std::vector<cElement*>& leaves, const cElement* leaf) {
    return std::find(leaves.begin(), leaves.end(), leaf) != leaves.end();
}

}  // namespace

// ---- the asker ----

std::vector<cWriteLedger::sLeafAsk> cWriteLedger::leafAsksOf(const std::vector<cElement*>& nodes) {
    std::vector<sLeafAsk> leaves;
    for (cElement* node : nodes) {
        for (cElement* leaf : leavesOf(node)) {
            // An absent leaf is asked for too: made between connections, it
            // is settled at once; a connected firmware without it says so.
            if (leaf->getValueSize() == 0) continue;
            const bool twice = std::any_of(leaves.begin(), leaves.end(), [leaf](const sLeafAsk& l) { return l.leaf == leaf; });
            if (twice) continue;
            sLeafAsk l;
            l.leaf = leaf;
            l.value = rawValue(leaf);
            leaves.push_back(std::move(l));
        }
    }
    return leaves;
}

void cWriteLedger::giveWay(const std::vector<sLeafAsk>& leaves, const std::string& setting, tTicket except) {
    const auto newer = [&leaves](const sLeafAsk& old) {
        return std::find_if(leaves.begin(), leaves.end(), [&old](const sLeafAsk& l) { return l.leaf == old.leaf; });
    };
    for (sEntry& e : open_) {
        if (e.ask.ticket == except) continue;
        const bool sameSetting = e.ask.setting == setting;
        std::erase_if(e.leaves, [&](sLeafAsk& old) {
            if (old.state != eLeafState::waiting) return false;
            const auto n = newer(old);
            if (n == leaves.end()) return false;
            // The same setting again: the newer value is the one to write.
            if (sameSetting) return true;
            // A command byte: the newer command replaced the older one,
            // which waits with its own value and is not written.
            if (isCommand_ && isCommand_(old.leaf)) return false;
            // Another setting of the same leaf: its change is in the newer
            // value, which the phase will take for both.
            old.value = n->value;
            return false;
        });
    }
    // An ask left with nothing of its own was replaced as a whole: its asker
    // hears of the newer one.
    std::erase_if(open_, [](const sEntry& e) { return e.leaves.empty(); });
}

cWriteLedger::tTicket cWriteLedger::ask(const void* owner, const std::vector<cElement*>& nodes, std::string setting,
                                        std::string value, bool controllerAnswers) {
    std::vector<sLeafAsk> leaves = leafAsksOf(nodes);
    if (leaves.empty()) return 0;

    const std::lock_guard<std::mutex> g(mutex_);
    giveWay(leaves, setting, 0);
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
    countOpen();
    return ticket;
}

cWriteLedger::eAdded cWriteLedger::addTo(tTicket ticket, const std::vector<cElement*>& nodes, std::string setting,
                                         bool controllerAnswers) {
    std::vector<sLeafAsk> leaves = leafAsksOf(nodes);
    const std::lock_guard<std::mutex> g(mutex_);
    const auto open = std::find_if(open_.begin(), open_.end(), [ticket](const sEntry& e) { return e.ask.ticket == ticket; });
    if (open == open_.end()) {
        const auto done = std::find_if(settled_.begin(), settled_.end(), [ticket](const sAskedWrite& a) { return a.ticket == ticket; });
        if (done == settled_.end()) return eAdded::gone;
        const bool refused = done->outcome == eAskedOutcome::refused;
        // Settled at once while no controller answered, the rest of the
        // edit is not written either; refused already, it must not go out
        // alone. Either way it is part of what the asker hears of.
        if (!refused && (controllerAnswers || done->cause != eNotWrittenCause::noController)) return eAdded::gone;
        for (const sLeafAsk& l : leaves) {
            if (std::find(done->leaves.begin(), done->leaves.end(), l.leaf) == done->leaves.end()) done->leaves.push_back(l.leaf);
        }
        done->setting = std::move(setting);
        return refused ? eAdded::refused : eAdded::added;
    }
    // Refused in part already: what the edit changes now is taken back
    // before any phase sees it, and is part of the refused edit.
    if (std::any_of(open->leaves.begin(), open->leaves.end(), [](const sLeafAsk& l) { return l.state == eLeafState::refused; })) {
        open->ask.setting = std::move(setting);
        for (sLeafAsk& l : leaves) {
            settleLeaf(l, eLeafState::notWritten, eNotWrittenCause::none);
            open->leaves.push_back(std::move(l));
        }
        moveSettled();
        countOpen();
        return eAdded::refused;
    }
    if (leaves.empty()) return eAdded::added;
    giveWay(leaves, setting, ticket);
    // giveWay may have erased other entries: look the edit up again.
    sEntry& e = *std::find_if(open_.begin(), open_.end(), [ticket](const sEntry& x) { return x.ask.ticket == ticket; });
    e.ask.setting = std::move(setting);
    for (sLeafAsk& l : leaves) {
        if (!controllerAnswers) settleLeaf(l, eLeafState::notWritten, eNotWrittenCause::noController);
        // Changed again by the same edit before a phase took it: the newer value.
        const auto same = std::find_if(e.leaves.begin(), e.leaves.end(), [&l](const sLeafAsk& x) {
            return x.leaf == l.leaf && x.state == eLeafState::waiting;
        });
        if (same != e.leaves.end()) {
            *same = std::move(l);
        } else {
            e.leaves.push_back(std::move(l));
        }
    }
    moveSettled();
    countOpen();
    return eAdded::added;
}

std::vector<sAskedWrite> cWriteLedger::takeSettled(const void* owner) {
    const std::lock_guard<std::mutex> g(mutex_);
    std::vector<sAskedWrite> out;
    std::erase_if(settled_, [&out, owner](sAskedWrite& a) {
        if (a.owner != owner) return false;
        out.push_back(std::move(a));
        return true;
    });
    if (keepTakenForClose_) {
        for (const sAskedWrite& a : out) {
            if (a.outcome != eAskedOutcome::written && toldAtClose(a)) keptForClose_.push_back(a);
        }
    }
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
    std::erase_if(refusedAsks_, [owner](const auto& r) { return r.second == owner; });
    // The owner goes: another object may come to its address.
    std::erase(leftOutOfClose_, owner);
    countOpen();
}

const void* cWriteLedger::refusalAskedBy(const cElement* node) {
    std::vector<cElement*> leaves = leavesOf(const_cast<cElement*>(node));
    const std::lock_guard<std::mutex> g(mutex_);
    for (const auto& [leaf, owner] : refusedAsks_) {
        if (contains(leaves, leaf)) return owner;
    }
    return nullptr;
}

// ---- the device daemon ----

void cWriteLedger::settleLeaf(sLeafAsk& l, eLeafState to, eNotWrittenCause cause) {
    l.state = to;
    l.cause = to == eLeafState::notWritten ? cause : eNotWrittenCause::none;
}

void cWriteLedger::countOpen() { openCount_.store(open_.size(), std::memory_order_release); }

void cWriteLedger::takenIntoPhase(cElement* node, const tHeldImage& held) {
    if (!anyOpen()) return;
    const std::vector<cElement*> leaves = leavesOf(node);
    const std::lock_guard<std::mutex> g(mutex_);
    for (cElement* leaf : leaves) {
        const std::vector<unsigned char> now = rawValue(leaf);
        const unsigned char* image = held ? held(leaf) : nullptr;
        for (sEntry& e : open_) {
            for (sLeafAsk& l : e.leaves) {
                if (l.leaf != leaf || l.state != eLeafState::waiting) continue;
                // Another value than the one asked for goes out: not this ask's.
                if (now != l.value) {
                    settleLeaf(l, eLeafState::notWritten, eNotWrittenCause::changedAgain);
                    continue;
                }
                l.state = eLeafState::taken;
                if (image) {
                    l.heldImage.assign(image, image + leaf->getSize());
                    l.heldAlready = !leaf->differsFromImage(image);
                }
            }
        }
    }
}

bool cWriteLedger::settleWaiting(const std::function<void(sLeafAsk&)>& rule) {
    if (!anyOpen()) return false;
    const std::lock_guard<std::mutex> g(mutex_);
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
    markPutBacks();
    return moveSettled();
}

bool cWriteLedger::settleUntaken() {
    return settleWaiting([](sLeafAsk& l) {
        // A request below the phase's threshold waits for a later one.
        if (l.leaf->getWriteRequest() != 0) return;
        // The phase found no difference from what the controller holds.
        if (rawValue(l.leaf) == l.value) {
            settleLeaf(l, eLeafState::written, eNotWrittenCause::none);
            l.heldAlready = true;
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
            if (!contains(leaves, l.leaf)) continue;
            if (l.putBack == ePutBack::sent) {
                l.putBack = to == eLeafState::written ? ePutBack::done : ePutBack::failed;
                if (to != eLeafState::written) l.cause = to == eLeafState::refused ? eNotWrittenCause::none : cause;
                any = true;
                continue;
            }
            if (l.state != eLeafState::taken) continue;
            // The controller held the value already: lost or not, it has it.
            const eLeafState state = to == eLeafState::notWritten && l.heldAlready ? eLeafState::written : to;
            settleLeaf(l, state, cause);
            any = true;
        }
    }
    if (!any) return false;
    markPutBacks();
    return moveSettled();
}

bool cWriteLedger::written(cElement* node) {
    if (!anyOpen()) return false;
    const std::lock_guard<std::mutex> g(mutex_);
    return settleTaken(node, eLeafState::written, eNotWrittenCause::none);
}

bool cWriteLedger::refused(cElement* node) {
    const std::vector<cElement*> leaves = leavesOf(node);
    const std::lock_guard<std::mutex> g(mutex_);
    // Who asked for this refused write: remembered until the leaf's next refusal.
    std::erase_if(refusedAsks_, [&leaves](const auto& r) { return contains(leaves, r.first); });
    for (const sEntry& e : open_) {
        for (const sLeafAsk& l : e.leaves) {
            if (l.state == eLeafState::taken && contains(leaves, l.leaf)) refusedAsks_.emplace_back(l.leaf, e.ask.owner);
        }
    }
    if (open_.empty()) return false;
    return settleTaken(node, eLeafState::refused, eNotWrittenCause::none);
}

bool cWriteLedger::notWritten(cElement* node, eNotWrittenCause cause) {
    if (!anyOpen()) return false;
    const std::lock_guard<std::mutex> g(mutex_);
    return settleTaken(node, eLeafState::notWritten, cause);
}

bool cWriteLedger::abandonAll(eNotWrittenCause cause, const tHeldImage& held) {
    if (!anyOpen()) return false;
    const std::lock_guard<std::mutex> g(mutex_);
    for (sEntry& e : open_) {
        for (sLeafAsk& l : e.leaves) {
            if (l.state == eLeafState::taken) {
                settleLeaf(l, l.heldAlready ? eLeafState::written : eLeafState::notWritten, cause);
            } else if (l.state == eLeafState::waiting) {
                // Never sent: whether the controller has it already is known
                // only while the tree still holds the asked value.
                const unsigned char* image = held && l.leaf->isPresent() ? held(l.leaf) : nullptr;
                const bool has = image && rawValue(l.leaf) == l.value && !l.leaf->differsFromImage(image);
                settleLeaf(l, has ? eLeafState::written : eLeafState::notWritten, cause);
            }
        }
    }
    // Nothing goes back over a line that is gone.
    markPutBacks();
    for (sEntry& e : open_) {
        for (sLeafAsk& l : e.leaves) {
            if (l.putBack == ePutBack::due || l.putBack == ePutBack::sent) {
                l.putBack = ePutBack::failed;
                l.cause = cause;
            }
        }
    }
    putBacksDue_.store(false, std::memory_order_release);
    return moveSettled();
}

void cWriteLedger::markPutBacks() {
    bool due = false;
    for (sEntry& e : open_) {
        const bool refusedInPart = std::any_of(e.leaves.begin(), e.leaves.end(),
                                               [](const sLeafAsk& l) { return l.state == eLeafState::refused; });
        if (!refusedInPart) continue;
        for (sLeafAsk& l : e.leaves) {
            // Only what the controller took from this ask goes back.
            if (l.state != eLeafState::written || l.putBack != ePutBack::none || l.heldAlready || l.heldImage.empty()) {
                continue;
            }
            l.putBack = ePutBack::due;
            due = true;
        }
    }
    if (due) putBacksDue_.store(true, std::memory_order_release);
}

std::vector<cWriteLedger::sPutBack> cWriteLedger::takePutBacks(bool& settled) {
    std::vector<sPutBack> out;
    settled = false;
    if (!putBacksDue()) return out;
    const std::lock_guard<std::mutex> g(mutex_);
    putBacksDue_.store(false, std::memory_order_release);
    for (sEntry& e : open_) {
        // A leaf the edit changed in several holds is asked for more than
        // once: it goes back once, to what the controller held before the
        // edit's first write of it, and only while the tree holds the
        // edit's last value of it.
        std::vector<cElement*> done;
        for (const sLeafAsk& due : e.leaves) {
            if (due.putBack != ePutBack::due || std::find(done.begin(), done.end(), due.leaf) != done.end()) continue;
            done.push_back(due.leaf);
            std::vector<sLeafAsk*> asks;
            for (sLeafAsk& l : e.leaves) {
                if (l.leaf == due.leaf) asks.push_back(&l);
            }
            const bool onItsWay = std::any_of(asks.begin(), asks.end(), [](const sLeafAsk* l) {
                return l->state == eLeafState::taken || l->putBack == ePutBack::sent;
            });
            if (onItsWay) {
                putBacksDue_.store(true, std::memory_order_release);   // once that write is in
                continue;
            }
            const auto first = std::find_if(asks.begin(), asks.end(), [](const sLeafAsk* l) { return !l->heldImage.empty(); });
            // The edit's last value of it that went out or waits to (a part
            // taken back, or lost, never did).
            const auto last = std::find_if(asks.rbegin(), asks.rend(), [](const sLeafAsk* l) {
                return l->state != eLeafState::notWritten && l->state != eLeafState::refused;
            });
            const bool changedSince = last == asks.rend() || due.leaf->getWriteRequest() != 0 ||
                                      rawValue(due.leaf) != (*last)->value || !due.leaf->isPresent();
            // Changed or asked for again since, the newer value goes and is
            // no longer this edit's to put back; the controller may hold
            // what it held already.
            const bool goesBack = first != asks.end() && !changedSince && due.leaf->differsFromImage((*first)->heldImage.data());
            for (sLeafAsk* l : asks) {
                if (l->putBack == ePutBack::due) l->putBack = goesBack ? ePutBack::sent : ePutBack::done;
            }
            if (goesBack) out.push_back({due.leaf, (*first)->heldImage});
        }
    }
    settled = moveSettled();
    return out;
}

// An ask whose leaves are all settled, and put back where they must be: a
// refusal says the most, then a loss; written only when every leaf is in.
bool cWriteLedger::moveSettled() {
    bool moved = false;
    std::erase_if(open_, [this, &moved](sEntry& e) {
        const bool open = std::any_of(e.leaves.begin(), e.leaves.end(), [](const sLeafAsk& l) {
            return l.state == eLeafState::waiting || l.state == eLeafState::taken || l.putBack == ePutBack::due ||
                   l.putBack == ePutBack::sent;
        });
        if (open) return false;
        const auto in = [&e](eLeafState s) {
            return std::find_if(e.leaves.begin(), e.leaves.end(), [s](const sLeafAsk& l) { return l.state == s; });
        };
        if (in(eLeafState::refused) != e.leaves.end()) {
            e.ask.outcome = eAskedOutcome::refused;
            for (const sLeafAsk& l : e.leaves) {
                if (l.putBack == ePutBack::failed) e.ask.notPutBack.push_back(l.leaf);
            }
        } else if (const auto lost = in(eLeafState::notWritten); lost != e.leaves.end()) {
            e.ask.outcome = eAskedOutcome::notWritten;
            // A write whose answer was lost says the most: the controller
            // may hold it.
            const bool unknown = std::any_of(e.leaves.begin(), e.leaves.end(), [](const sLeafAsk& l) {
                return l.state == eLeafState::notWritten && l.cause == eNotWrittenCause::answerLost;
            });
            e.ask.cause = unknown ? eNotWrittenCause::answerLost : lost->cause;
            e.ask.partly = std::any_of(e.leaves.begin(), e.leaves.end(), [](const sLeafAsk& l) {
                return l.state == eLeafState::written && !l.heldAlready;
            });
        } else {
            e.ask.outcome = eAskedOutcome::written;
        }
        const bool writtenForClose = e.ask.outcome == eAskedOutcome::written && toldAtClose(e.ask);
        for (sLeafAsk& l : e.leaves) {
            e.ask.leaves.push_back(l.leaf);
            if (writtenForClose) {
                tTicket& last = lastWritten_[l.leaf];
                last = std::max(last, e.ask.ticket);
            }
            // A password among them is not kept once it is settled.
            std::fill(l.value.begin(), l.value.end(), 0);
            std::fill(l.heldImage.begin(), l.heldImage.end(), 0);
        }
        settled_.push_back(std::move(e.ask));
        moved = true;
        return true;
    });
    countOpen();
    return moved;
}

// ---- the program's close ----

bool cWriteLedger::toldAtClose(const sAskedWrite& ask) const {
    return !ask.leftOutOfClose &&
           std::find(leftOutOfClose_.begin(), leftOutOfClose_.end(), ask.owner) == leftOutOfClose_.end();
}

void cWriteLedger::leaveOutOfClose(const void* owner) {
    const std::lock_guard<std::mutex> g(mutex_);
    if (std::find(leftOutOfClose_.begin(), leftOutOfClose_.end(), owner) == leftOutOfClose_.end()) {
        leftOutOfClose_.push_back(owner);
    }
}

void cWriteLedger::leaveOutOfClose(tTicket ticket) {
    const std::lock_guard<std::mutex> g(mutex_);
    for (sEntry& e : open_) {
        if (e.ask.ticket == ticket) e.ask.leftOutOfClose = true;
    }
    for (sAskedWrite& a : settled_) {
        if (a.ticket == ticket) a.leftOutOfClose = true;
    }
}

void cWriteLedger::keepTakenForClose(bool keep) {
    const std::lock_guard<std::mutex> g(mutex_);
    keepTakenForClose_ = keep;
    if (!keep) keptForClose_.clear();
}

std::vector<cWriteLedger::tTicket> cWriteLedger::openTickets() {
    const std::lock_guard<std::mutex> g(mutex_);
    std::vector<tTicket> out;
    for (const sEntry& e : open_) {
        if (toldAtClose(e.ask)) out.push_back(e.ask.ticket);
    }
    return out;
}

sAskedWrite cWriteLedger::closeViewOf(const sEntry& e) {
    sAskedWrite a = e.ask;
    for (const sLeafAsk& l : e.leaves) {
        if (std::find(a.leaves.begin(), a.leaves.end(), l.leaf) == a.leaves.end()) a.leaves.push_back(l.leaf);
    }
    const auto any = [&e](const std::function<bool(const sLeafAsk&)>& is) {
        return std::any_of(e.leaves.begin(), e.leaves.end(), is);
    };
    a.partly = any([](const sLeafAsk& l) { return l.state == eLeafState::written && !l.heldAlready; });
    if (any([](const sLeafAsk& l) { return l.state == eLeafState::refused; })) {
        // What it took of the rest was still to go back.
        a.outcome = eAskedOutcome::refused;
        for (const sLeafAsk& l : e.leaves) {
            if (l.putBack != ePutBack::none && l.putBack != ePutBack::done) a.notPutBack.push_back(l.leaf);
        }
        a.partly = false;
    } else if (any([](const sLeafAsk& l) { return l.state == eLeafState::taken || l.putBack == ePutBack::sent; })) {
        // A phase took it: its write may be on the wire, or in the
        // controller, with no answer heard.
        a.outcome = eAskedOutcome::notWritten;
        a.cause = eNotWrittenCause::answerLost;
    }
    return a;
}

bool cWriteLedger::retiredByLaterWrite(const sAskedWrite& ask) const {
    if (ask.leaves.empty()) return false;
    return std::all_of(ask.leaves.begin(), ask.leaves.end(), [this, &ask](const cElement* leaf) {
        const auto w = lastWritten_.find(leaf);
        return w != lastWritten_.end() && w->second > ask.ticket;
    });
}

std::vector<sAskedWrite> cWriteLedger::notTakenForClose() {
    const std::lock_guard<std::mutex> g(mutex_);
    std::vector<sAskedWrite> all = std::move(keptForClose_);
    keptForClose_.clear();
    for (const sAskedWrite& a : settled_) {
        if (a.outcome != eAskedOutcome::written && toldAtClose(a)) all.push_back(a);
    }
    for (const sEntry& e : open_) {
        if (toldAtClose(e.ask)) all.push_back(closeViewOf(e));
    }
    std::stable_sort(all.begin(), all.end(), [](const sAskedWrite& x, const sAskedWrite& y) { return x.ticket < y.ticket; });
    const auto sameSetting = [](const sAskedWrite& x, const sAskedWrite& y) {
        if (x.setting != y.setting || x.leaves.size() != y.leaves.size()) return false;
        return std::is_permutation(x.leaves.begin(), x.leaves.end(), y.leaves.begin());
    };
    std::vector<sAskedWrite> out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool askedAgain =
            std::any_of(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end(),
                        [&](const sAskedWrite& later) { return sameSetting(all[i], later); });
        if (!askedAgain && !retiredByLaterWrite(all[i])) out.push_back(std::move(all[i]));
    }
    return out;
}

std::vector<sAskedWrite> cWriteLedger::asksOf(const void* owner) {
    const std::lock_guard<std::mutex> g(mutex_);
    std::vector<sAskedWrite> out;
    for (const sAskedWrite& a : settled_) {
        if (a.owner == owner) out.push_back(a);
    }
    for (const sEntry& e : open_) {
        if (e.ask.owner == owner) out.push_back(closeViewOf(e));
    }
    std::stable_sort(out.begin(), out.end(), [](const sAskedWrite& x, const sAskedWrite& y) { return x.ticket < y.ticket; });
    return out;
}

std::optional<sAskedWrite> cWriteLedger::lastAskOf(const cElement* leaf) {
    const std::lock_guard<std::mutex> g(mutex_);
    std::optional<sAskedWrite> last;
    const auto consider = [&last, leaf](const sAskedWrite& a) {
        const bool asksLeaf = std::find(a.leaves.begin(), a.leaves.end(), leaf) != a.leaves.end();
        if (asksLeaf && (!last || a.ticket > last->ticket)) last = a;
    };
    for (const sAskedWrite& a : settled_) consider(a);
    for (const sEntry& e : open_) consider(closeViewOf(e));
    return last;
}
