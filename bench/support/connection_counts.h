#pragma once

// What the emulator's record says of the program's hold on the line: how
// often it left the live view to identify the controller again, and how
// often it lost the connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "comm/Cm_ma_velmora.h"
#include "controller_emulator.h"
#include "live_read_requests.h"

namespace bench {

// A read of the identification node: the program's identification, but also
// the initial read's read of the same node, in the same bytes.
inline bool readsIdentification(const sEmulatorRequest& r) {
    return readsAt(r, kMaSoftwareVerAddress, sizeof kMaSoftwareVerAddress);
}

// A request in the other protocol version: the program tries it after its
// identifications went unanswered, as a new connection.
inline bool isOtherVersion(const sEmulatorRequest& r) {
    return r.frameOk && r.payload.size() >= 2 && r.payload[1] != kMaVersionByteV1;
}

struct sConnectionCounts {
    std::size_t reidentifications = 0;   // live views that gave way to an identification
    std::size_t identifyAttempts = 0;    // the identification reads each began with
    std::size_t lostConnections = 0;     // new connections after failed identifications
    std::vector<std::size_t> reidentified;   // each re-identification's first request
};

// Counted over the record from its start, so that the connection's own
// identification is known as such; only what comes at or after `from`
// counts. An identification reads the controller again: the initial read
// reads the identification node once more and the live branch once, in
// whatever order, before the live view begins. So the live view counts as
// begun (again) only at the second live read after the last read of the
// identification node, and a read of that node counts as a re-identification
// only when it ends a live view: every read of it in between belongs to the
// same identification.
inline sConnectionCounts countConnections(const std::vector<sEmulatorRequest>& all,
                                          std::chrono::steady_clock::time_point from,
                                          const std::vector<std::uint8_t>& display) {
    constexpr std::size_t kLiveReadsOfALiveView = 2;
    sConnectionCounts c;
    bool live = false;               // the live view has begun
    std::size_t liveReads = 0;       // live reads since the last read of the identification node
    bool beginning = false;          // in the identification reads a re-identification began with
    bool inOtherVersion = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const sEmulatorRequest& r = all[i];
        const bool measured = r.receivedAt >= from;
        if (readsIdentification(r)) {
            liveReads = 0;
            if (live && measured) {
                ++c.reidentifications;
                c.reidentified.push_back(i);
                beginning = true;
            }
            live = false;
            if (beginning) ++c.identifyAttempts;
        } else {
            beginning = false;
            if (isLiveRead(r, display) && ++liveReads >= kLiveReadsOfALiveView) live = true;
        }
        const bool other = isOtherVersion(r);
        if (measured && other && !inOtherVersion) ++c.lostConnections;
        inOtherVersion = other;
    }
    return c;
}

}  // namespace bench
