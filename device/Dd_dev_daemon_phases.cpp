// The device daemon's idle loop and its write and read phases.

#include <algorithm>
#include <iterator>
#include <utility>

#include "comm/Cm_ma_layer.h"
#include "device/Dd_dev_daemon.h"
#include "device/Dd_write_ledger.h"
#include "device/Dev_command_nodes.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ds_root.h"
#include "framework/Ipc_daemon_messages.h"

namespace {

// The collected nodes with their priorities, highest first, tree order kept
// within a priority.
template <typename Priority>
std::vector<std::pair<cElement*, int>> byPriority(const cElementList& nodes, Priority priorityOf) {
    std::vector<std::pair<cElement*, int>> sorted;
    sorted.reserve(nodes.size());
    for (cElement* n : nodes) sorted.emplace_back(n, priorityOf(n));
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

std::intptr_t nodeValue(const cElement* node) { return reinterpret_cast<std::intptr_t>(node); }

}  // namespace

void cDevDaemon::noteTraffic() { lastTraffic_ = std::chrono::steady_clock::now(); }

bool cDevDaemon::keepAliveDue() const { return msUntilKeepAlive() == 0; }

int cDevDaemon::msUntilKeepAlive() const {
    const auto left = lastTraffic_ + std::chrono::milliseconds(keepAliveIntervalMs) - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

int cDevDaemon::idleStep() {
    // The change event ends the wait at once, so it may last until the
    // keep-alive is due: a shorter one would only wake the thread for nothing.
    const int w = waitOrStop(tree_->changeEvent(), std::max(1, msUntilKeepAlive()));
    if (w == 0) return writeThenRead();
    if (w == 1) return errOk;   // stop: the loop ends
    if (w != errTimeout) return w;
    // The live view keeps the line busy; an idle line gets one ping per
    // interval, enough to notice a controller that went away.
    if (!keepAliveDue()) return errOk;
    const int r = protocol_->ping();
    noteTraffic();
    if (r != errOk && isStopRequested()) return errOk;
    return r;
}

int cDevDaemon::writeThenRead() {
    writePhaseBegins();
    const int r = writePending();
    writePhaseEnded(r);
    if (r != errOk) return r;
    const bool settings = settingsReadWanted_.exchange(false);
    if (settings) {
        if (tree_->lock() != errOk) return errSystem;
        markTreeForReading();
        tree_->unlock();
    }
    const int read = readPending(true);
    // A stop may have cut the read short: then nothing is said to be in.
    if (settings && read == errOk && !isStopRequested()) notify(dcSettingsRead, 0);
    return read;
}

void cDevDaemon::writePhaseBegins() {
    const std::lock_guard<std::mutex> g(phaseMutex_);
    ++writePhasesBegun_;
}

void cDevDaemon::writePhaseEnded(int result) {
    {
        const std::lock_guard<std::mutex> g(phaseMutex_);
        ++writePhasesEnded_;
        lastWritePhaseResult_ = result;
        notificationsWritten_ = notificationsTaken_;
    }
    phaseEnded_.notify_all();
}

namespace {
constexpr int flushPollMs = 50;

// Counts that wrap: a is b or later.
bool notBefore(unsigned a, unsigned b) { return static_cast<int>(a - b) >= 0; }
}  // namespace

template <typename Ended>
int cDevDaemon::waitForWritePhase(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                                  Ended ended) {
    while (!ended()) {
        // A thread that ends runs no more phases.
        if (ended_.load() || isTerminated()) return errBadArgument;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return errTimeout;
        // Wakes now and then to notice a thread that ended without a phase.
        phaseEnded_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(flushPollMs)));
    }
    return lastWritePhaseResult_;
}

int cDevDaemon::flushWrites(int timeoutMs) {
    if (!isReady()) return errBadArgument;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(phaseMutex_);
    // Phases run one after the other: the next one to begin, which collects
    // what the tree holds from now on, is the one to wait for.
    const unsigned awaited = writePhasesBegun_ + 1;
    lock.unlock();
    tree_->changeEvent()->set();
    lock.lock();
    return waitForWritePhase(lock, deadline, [&] { return notBefore(writePhasesEnded_, awaited); });
}

int cDevDaemon::waitForNotifiedWrites(int timeoutMs) {
    if (!isReady()) return errBadArgument;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A notification's edits are in the tree before it counts: a phase that
    // took this many took them.
    const unsigned notified = tree_->notifications();
    std::unique_lock<std::mutex> lock(phaseMutex_);
    return waitForWritePhase(lock, deadline, [&] { return notBefore(notificationsWritten_, notified); });
}

void cDevDaemon::withdrawUnsentEdits(const std::vector<cElement*>& nodes) {
    std::vector<sWithdrawnEdit> edits;
    for (cElement* node : nodes) {
        if (!node) continue;
        cElementList leaves;
        node->getLeaves(leaves);
        for (cElement* leaf : leaves) {
            sWithdrawnEdit e{leaf, std::vector<unsigned char>(leaf->getSize())};
            if (e.value.empty()) continue;
            leaf->storeRaw(e.value.data());
            edits.push_back(std::move(e));
        }
    }
    const std::lock_guard<std::mutex> g(withdrawMutex_);
    withdrawn_.insert(withdrawn_.end(), std::make_move_iterator(edits.begin()), std::make_move_iterator(edits.end()));
}

void cDevDaemon::applyWithdrawnEdits() {
    std::vector<sWithdrawnEdit> edits;
    {
        const std::lock_guard<std::mutex> g(withdrawMutex_);
        edits.swap(withdrawn_);
    }
    for (const sWithdrawnEdit& e : edits) {
        cElement* leaf = e.leaf;
        const unsigned size = leaf->getSize();
        if (!leaf->isPresent() || leaf->getWriteRequest() != 0 || size != e.value.size()) continue;
        std::vector<unsigned char> now(size);
        leaf->storeRaw(now.data());
        if (now != e.value) continue;   // set again since it was withdrawn
        cDataMapChunk* chunk = map_->findChunk(leaf);
        if (!chunk || chunk->getSize() != size || !chunk->getData()) continue;
        if (leaf->differsFromImage(chunk->getData())) leaf->loadFromImage(chunk->getData());
    }
}

int cDevDaemon::writePending(int* written) {
    if (written) *written = 0;
    const int threshold = getWriteThreshold();

    std::vector<sWriteItem> list;
    if (tree_->lock() != errOk) return errSystem;
    // Every notification counted so far came with the lock released after
    // its edits: this phase takes them all.
    notificationsTaken_ = tree_->notifications();
    applyWithdrawnEdits();
    map_->markChanged();
    cElementList nodes;
    tree_->collectWriteRequests(nodes);
    for (const auto& [node, priority] : byPriority(nodes, [](cElement* n) { return n->getWriteRequest(); })) {
        if (priority < threshold) continue;   // waits for a later phase
        cDataMapChunk* chunk = map_->findChunk(node);
        if (!chunk) continue;
        // What the controller was last known to hold, should the write not
        // get through.
        sWriteItem item{chunk, {}};
        if (chunk->getData()) item.before.assign(chunk->getData(), chunk->getData() + chunk->getSize());
        list.push_back(std::move(item));
        // Before the image takes the value: the ledger notes what the
        // controller held, to put it back should the edit be refused in part.
        if (ledger_) {
            ledger_->takenIntoPhase(node, heldImage());
            ledger_->heldValues().taken(node);
        }
        chunk->storeElement();
        node->setWriteRequest(0);
        node->setReadRequest(0);   // a written node is not read back
    }
    // Asked values the phase found equal to the controller's are in; only
    // once the tree mirrors the controller (the idle loop), not while a pass
    // still sets up its image.
    const bool settled = ledger_ && ready_ && ledger_->settleUntaken();
    tree_->unlock();
    if (settled) notify(dcWriteOutcome, 0);
    if (list.empty()) return errOk;

    for (std::size_t i = 0; i < list.size(); ++i) {
        if (isStopRequested()) {
            // Stopped between transfers: this write and those after it never went out.
            giveUpWrites(list, i, false);
            break;
        }
        cElement* node = list[i].chunk->getElement();
        const int r = protocol_->writeChunk(list[i].chunk);
        noteTraffic();
        if (r == errOk) {
            if (written) ++*written;
            const bool outcome = ledger_ && ledger_->written(node);
            if (ledger_) ledger_->heldValues().written(node, heldImage());
            notify(dcElementWritten, nodeValue(node));
            if (outcome) notify(dcWriteOutcome, 0);
            addPutBacks(list);
            continue;
        }
        if (!protocol_->lastWriteRefused()) {
            // The line failed, or the stop cut the transfer short: this
            // write's answer never came back (or it never went out), and
            // those after it never went out. A request that went out may
            // have been taken. The pass starts again, and reads the
            // controller anew; a stopped one ends.
            giveUpWrites(list, i, protocol_->lastRequestSent());
            if (isStopRequested()) break;
            return r;
        }
        // The controller refused: the line works, and nothing else of the
        // phase is lost. A branch goes again leaf by leaf, so that only what
        // the controller will not take drops out.
        std::vector<sWriteItem> leaves = leafItemsOf(list[i]);
        if (leaves.size() > 1) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::make_move_iterator(leaves.begin()),
                        std::make_move_iterator(leaves.end()));
            continue;
        }
        refuseWrite(list[i]);
        addPutBacks(list);
    }
    notify(dcElementWritten, 0);
    return errOk;
}

cWriteLedger::tHeldImage cDevDaemon::heldImage() {
    return [this](const cElement* leaf) -> const unsigned char* {
        // A command's byte in memory says nothing about whether it was given.
        if (device_ && isCommandNode(*device_, leaf)) return nullptr;
        const cDataMapChunk* chunk = map_->findChunk(leaf);
        if (!chunk || !chunk->getData() || chunk->getSize() != leaf->getSize()) return nullptr;
        return chunk->getData();
    };
}

void cDevDaemon::addPutBacks(std::vector<sWriteItem>& list) {
    if (!ledger_ || !ledger_->putBacksDue() || tree_->lock() != errOk) return;
    // An edit the controller refused in part goes back whole: what it took
    // of it is written again with what it held, at the end of this phase.
    bool settled = false;
    for (cWriteLedger::sPutBack& back : ledger_->takePutBacks(settled)) {
        cDataMapChunk* chunk = map_->findChunk(back.leaf);
        if (!chunk || !chunk->getData() || chunk->getSize() != back.image.size()) {
            if (ledger_->notWritten(back.leaf, eNotWrittenCause::absent)) settled = true;
            continue;
        }
        back.leaf->loadFromImage(back.image.data());
        ledger_->heldValues().taken(back.leaf);
        sWriteItem item{chunk, std::vector<unsigned char>(chunk->getData(), chunk->getData() + chunk->getSize())};
        chunk->storeElement();
        list.push_back(std::move(item));
    }
    tree_->unlock();
    if (settled) notify(dcWriteOutcome, 0);
}

std::vector<cDevDaemon::sWriteItem> cDevDaemon::leafItemsOf(const sWriteItem& item) {
    std::vector<sWriteItem> out;
    const unsigned char* slice = item.chunk->getData();
    if (!slice || item.before.size() != item.chunk->getSize()) return out;
    cElementList leaves;
    item.chunk->getElement()->getLeaves(leaves);
    for (cElement* leaf : leaves) {
        cDataMapChunk* chunk = map_->findChunk(leaf);
        if (!chunk || !chunk->getData() || chunk == item.chunk) continue;
        const std::ptrdiff_t offset = chunk->getData() - slice;
        if (offset < 0 || static_cast<std::size_t>(offset) + chunk->getSize() > item.before.size()) continue;
        const auto from = item.before.begin() + offset;
        out.push_back({chunk, std::vector<unsigned char>(from, from + chunk->getSize())});
    }
    return out;
}

void cDevDaemon::restoreUnsent(const sWriteItem& item) {
    unsigned char* slice = item.chunk->getData();
    if (!slice || item.before.size() != item.chunk->getSize()) return;
    cElementList leaves;
    item.chunk->getElement()->getLeaves(leaves);
    // A leaf changed or asked for again since the phase took it keeps its
    // new value, which the next phase writes; the others show what the
    // controller holds.
    std::vector<std::pair<cElement*, cDataMapChunk*>> unchanged;
    for (cElement* leaf : leaves) {
        cDataMapChunk* chunk = map_->findChunk(leaf);
        if (!chunk || !chunk->getData()) continue;
        if (leaf->getWriteRequest() == 0 && !leaf->differsFromImage(chunk->getData())) unchanged.emplace_back(leaf, chunk);
    }
    std::copy(item.before.begin(), item.before.end(), slice);
    for (const auto& [leaf, chunk] : unchanged) leaf->loadFromImage(chunk->getData());
}

void cDevDaemon::refuseWrite(const sWriteItem& item) {
    cElement* node = item.chunk->getElement();
    if (tree_->lock() == errOk) {
        restoreUnsent(item);
        tree_->unlock();
    }
    const bool outcome = ledger_ && ledger_->refused(node);
    if (ledger_) ledger_->heldValues().notSent(node);
    notify(dcElementRefused, nodeValue(node));
    if (outcome) notify(dcWriteOutcome, 0);
}

void cDevDaemon::giveUpWrites(const std::vector<sWriteItem>& list, std::size_t from, bool firstWentOut) {
    if (tree_->lock() == errOk) {
        for (std::size_t i = from; i < list.size(); ++i) restoreUnsent(list[i]);
        tree_->unlock();
    }
    if (!ledger_) return;
    bool outcome = false;
    for (std::size_t i = from; i < list.size(); ++i) {
        // Only the write that went out may have reached the controller.
        const eNotWrittenCause cause =
            i == from && firstWentOut ? eNotWrittenCause::answerLost : eNotWrittenCause::lineLost;
        cElement* node = list[i].chunk->getElement();
        if (ledger_->notWritten(node, cause)) outcome = true;
        if (cause == eNotWrittenCause::answerLost) {
            ledger_->heldValues().answerLost(node);
        } else {
            ledger_->heldValues().notSent(node);
        }
    }
    if (outcome) notify(dcWriteOutcome, 0);
}

int cDevDaemon::readPending(bool keepUnsentEdits) {
    const int threshold = getReadThreshold();

    std::vector<sReadItem> list;
    if (tree_->lock() != errOk) return errSystem;
    // An edit made after the write phase collected its requests differs from
    // the controller's image but has no request yet: the read's answer would
    // replace it as if nobody had touched it. Marked now, it is kept and goes
    // out with the next write phase.
    if (keepUnsentEdits) {
        applyWithdrawnEdits();
        map_->markChanged();
    }
    cElementList nodes;
    tree_->collectReadRequests(nodes);
    for (const auto& [node, priority] : byPriority(nodes, [](cElement* n) { return n->getReadRequest(); })) {
        if (priority < threshold) continue;
        cDataMapChunk* chunk = map_->findChunk(node);
        if (!chunk) continue;
        sReadItem item{chunk, {}};
        if (node->getSize() == chunk->getSize()) {
            item.valueAtCollection.resize(chunk->getSize());
            node->storeToImage(item.valueAtCollection.data());
        }
        node->setReadRequest(0);   // its write request stays
        list.push_back(std::move(item));
    }
    tree_->unlock();
    if (list.empty()) {
        ++idleCount_;
        return errOk;
    }

    for (const sReadItem& item : list) {
        if (isStopRequested()) break;
        const int r = protocol_->readChunk(item.chunk);
        noteTraffic();
        if (r != errOk) {
            if (isStopRequested()) break;
            return r;
        }
        if (tree_->lock() != errOk) return errSystem;
        loadReadChunk(item);
        // The idle loop's reads are of the controller identified; the
        // initial read's are taken whole once the pass knows which it is.
        if (ledger_ && ready_) ledger_->heldValues().read(item.chunk->getElement(), heldImage());
        tree_->unlock();
        notify(dcElementRead, nodeValue(item.chunk->getElement()));
    }
    notify(dcElementRead, 0);
    return errOk;
}

void cDevDaemon::loadReadChunk(const sReadItem& item) {
    cElement* node = item.chunk->getElement();
    const std::vector<unsigned char>& before = item.valueAtCollection;
    if (before.empty() || node->getSize() != before.size()) return;   // laid out for another version

    cElementList leaves;
    node->getLeaves(leaves);
    const unsigned char* slice = item.chunk->getData();
    unsigned offset = 0;
    for (cElement* leaf : leaves) {
        const unsigned size = leaf->getSize();
        if (offset + size > before.size()) break;
        const bool editedMeanwhile = leaf->getWriteRequest() != 0 || leaf->differsFromImage(before.data() + offset);
        if (!editedMeanwhile) leaf->loadFromImage(slice + offset);
        offset += size;
    }
}
