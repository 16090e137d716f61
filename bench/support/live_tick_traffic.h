#pragma once

// The emulator's records of the program's live ticks: each tick reads the
// display branch and, with it, the few other nodes the live view marks, by
// their addresses at the benchmark's firmware.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/core/App_direct_vis_daemon.h"
#include "controller_emulator.h"
#include "device/Dev_tarvos.h"
#include "framework/Dm_tree_map.h"
#include "live_read_requests.h"
#include "live_tick_limit.h"

namespace bench {

// The addresses one live tick reads at a firmware, as request bytes: those
// of the nodes the live daemon marks, the display branch first.
inline std::vector<std::vector<std::uint8_t>> liveTickAddresses(unsigned firmware) {
    cDevTarvos tree;
    tree.setVersion(firmware);
    cTreeMap map(&tree);
    map.build();
    tree.setReadRequest(0);
    cDirectVisDaemon::markLiveNodes(tree);
    cElementList marked;
    tree.collectReadRequests(marked);
    std::vector<std::vector<std::uint8_t>> addresses = {displayAddress(firmware)};
    for (const cElement* node : marked) {
        const std::vector<std::uint8_t> address = addressBytes(map, node);
        if (!address.empty() && std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            addresses.push_back(address);
        }
    }
    return addresses;
}

// The line's traffic in a stretch of time, as the emulator recorded it: the
// live ticks (one a live read) and the bytes of every answered read a tick
// makes (requests and replies), and the bytes of every other request and its
// reply. An unanswered read is wire time that gave no tick: other traffic.
struct sLiveTickTraffic {
    std::size_t ticks = 0;
    std::size_t tickReads = 0;
    std::size_t tickBytes = 0;
    std::size_t otherBytes = 0;
};

inline sLiveTickTraffic liveTickTraffic(const std::vector<sEmulatorRequest>& all,
                                        std::chrono::steady_clock::time_point from,
                                        std::chrono::steady_clock::time_point to,
                                        const std::vector<std::vector<std::uint8_t>>& tickAddresses) {
    sLiveTickTraffic t;
    const auto ofATick = [&](const sEmulatorRequest& r) {
        return r.answered && std::any_of(tickAddresses.begin(), tickAddresses.end(), [&](const auto& a) {
                   return readsAt(r, a.data(), a.size());
               });
    };
    for (const sEmulatorRequest& r : all) {
        if (r.receivedAt < from || r.receivedAt > to) continue;
        const std::size_t bytes = r.frame.size() + r.sent.size();
        if (!tickAddresses.empty() && isLiveRead(r, tickAddresses.front())) ++t.ticks;
        if (ofATick(r)) {
            ++t.tickReads;
            t.tickBytes += bytes;
        } else {
            t.otherBytes += bytes;
        }
    }
    return t;
}

// The ticks of that stretch against what the wire had left for them beside
// the other traffic (live_tick_limit.h).
inline sLiveTickLimit liveTickLimit(const sLiveTickTraffic& t, double seconds, double wireBytesPerSecond) {
    return liveTickLimit(t.ticks, t.tickBytes, t.otherBytes, seconds, wireBytesPerSecond);
}

}  // namespace bench
