#pragma once

// The emulator's records of the program's live reads: reads of the display
// branch, by its address at the benchmark's firmware.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "controller_emulator.h"
#include "device/Dev_tarvos.h"
#include "framework/Dm_tree_map.h"
#include "live_read_limit.h"
#include "tree_probe.h"

namespace bench {

// The display branch's address at a firmware, as request bytes.
inline std::vector<std::uint8_t> displayAddress(unsigned firmware) {
    cDevTarvos tree;
    tree.setVersion(firmware);
    cTreeMap map(&tree);
    map.build();
    std::istringstream text(addressText(map, &tree.display));
    std::vector<std::uint8_t> address;
    unsigned part;
    char dot;
    while (text >> part) {
        address.push_back(static_cast<std::uint8_t>(part));
        text >> dot;
    }
    return address;
}

// A well-formed read request of the node at the address.
inline bool readsAt(const sEmulatorRequest& r, const std::uint8_t* address, std::size_t length) {
    constexpr unsigned char readRequest = 0x12;
    return r.frameOk && r.payload.size() == 5 && r.payload[0] == readRequest &&
           std::equal(address, address + length, r.payload.begin() + 2);
}

// A read of the display branch that the controller answered.
inline bool isLiveRead(const sEmulatorRequest& r, const std::vector<std::uint8_t>& display) {
    return r.answered && readsAt(r, display.data(), display.size());
}

// The line's traffic in a stretch of time, as the emulator recorded it: the
// live reads and their bytes (request and reply), and the bytes of every
// other request and its reply.
struct sLiveReadTraffic {
    std::size_t reads = 0;
    std::size_t readBytes = 0;
    std::size_t otherBytes = 0;
};

inline sLiveReadTraffic liveReadTraffic(const std::vector<sEmulatorRequest>& all,
                                        std::chrono::steady_clock::time_point from,
                                        std::chrono::steady_clock::time_point to,
                                        const std::vector<std::uint8_t>& display) {
    sLiveReadTraffic t;
    for (const sEmulatorRequest& r : all) {
        if (r.receivedAt < from || r.receivedAt > to) continue;
        const std::size_t bytes = r.frame.size() + r.sent.size();
        if (isLiveRead(r, display)) {
            ++t.reads;
            t.readBytes += bytes;
        } else {
            t.otherBytes += bytes;
        }
    }
    return t;
}

// The live reads of that stretch against what the wire had left for them
// beside the other traffic (live_read_limit.h).
inline sLiveReadLimit liveReadLimit(const sLiveReadTraffic& t, double seconds, double wireBytesPerSecond) {
    return liveReadLimit(t.reads, t.readBytes, t.otherBytes, seconds, wireBytesPerSecond);
}

}  // namespace bench
