#include "emulator_tick_pump.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "comm/Cm_ma_velmora.h"
#include "controller_emulator.h"
#include "controller_emulator_traffic.h"
#include "framework/Ds_element.h"
#include "framework/Ds_root.h"
#include "tree_probe.h"

namespace {

// The bytes of a node in the last read that covered it and whose reply
// reached the line whole (a reply a fault withheld or spoilt never reached
// the tree), or false.
bool lastReadOf(const std::vector<sEmulatorRequest>& requests, const std::string& path,
                std::vector<std::uint8_t>& out, cCoveredNodes& nodes) {
    for (auto r = requests.rbegin(); r != requests.rend(); ++r) {
        if (r->reply.size() <= kMaHeaderSize || r->reply[0] != maReadReply || !r->nodes || !replySent(*r)) continue;
        for (const sCoveredNode& n : *r->nodes) {
            if (n.path != path) continue;
            out.assign(r->reply.begin() + kMaHeaderSize, r->reply.end());
            nodes = r->nodes;
            return true;
        }
    }
    return false;
}

}  // namespace

cEmulatorTickPump::cEmulatorTickPump(cControllerEmulator& emu, cRoot& live, std::vector<std::string> livePaths)
    : emu_(emu), live_(live), paths_(std::move(livePaths)) {
    emu_.setLiveTickMs(0);
}

bool cEmulatorTickPump::tick(int timeoutMs) {
    emu_.tickLive(1);
    return read(timeoutMs);
}

bool cEmulatorTickPump::run(unsigned ticks, int timeoutMs) {
    for (unsigned i = 0; i < ticks; ++i) {
        if (!tick(timeoutMs)) return false;
    }
    return true;
}

bool cEmulatorTickPump::runUntil(const std::function<bool()>& done, unsigned maxTicks, int timeoutMs) {
    for (unsigned i = 0; i < maxTicks; ++i) {
        if (!tick(timeoutMs)) return false;
        if (done()) return true;
    }
    return false;
}

bool cEmulatorTickPump::read(int timeoutMs) {
    const std::size_t since = emu_.requestCount();
    live_.lock();
    for (const std::string& path : paths_) {
        if (cElement* node = findPresentNode(live_, path)) node->setReadRequest(1);
    }
    live_.unlockAndNotify();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!readArrived(since)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (afterTick_) afterTick_();
    return true;
}

// Each live node was read after `since`, and the live tree holds what the
// controller answered, leaf by leaf. A leaf with a write pending keeps the
// window's value (the daemon does not load over it), so it is not compared.
bool cEmulatorTickPump::readArrived(std::size_t since) {
    const std::vector<sEmulatorRequest> requests = emu_.requestsSince(since);
    live_.lock();
    bool arrived = true;
    for (const std::string& path : paths_) {
        cElement* node = findPresentNode(live_, path);
        if (!node || !node->isPresent()) continue;
        std::vector<std::uint8_t> answered;
        cCoveredNodes nodes;
        if (!lastReadOf(requests, path, answered, nodes)) {
            arrived = false;
            break;
        }
        cElementList leaves;
        node->getLeaves(leaves);
        for (cElement* leaf : leaves) {
            if (!leaf->isPresent() || leaf->getWriteRequest() > 0) continue;
            std::vector<std::uint8_t> held(leaf->getSize());
            leaf->storeToImage(held.data());
            const std::string leafPath = leaf->getPath();
            for (const sCoveredNode& n : *nodes) {
                if (n.path != leafPath) continue;
                if (n.offset + n.size > answered.size() || n.size != held.size() ||
                    !std::equal(held.begin(), held.end(), answered.begin() + n.offset)) {
                    arrived = false;
                }
                break;
            }
            if (!arrived) break;
        }
        if (!arrived) break;
    }
    live_.unlock();
    return arrived;
}
