// The live reads against what the wire has left for them beside the
// program's other traffic.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/support/live_read_requests.h"
#include "comm/Cm_ma_velmora.h"

namespace {

using TrafficClock = std::chrono::steady_clock;

// Three parts, because trafficRead takes an address's first three bytes with at(), which throws on
// a shorter one.
const std::vector<std::uint8_t> kTrafficDisplay = {4, 0, 0};

// The cases give small millisecond offsets from one shared origin, so only the differences between
// them matter.
TrafficClock::time_point trafficMs(long long ms) {
    return TrafficClock::time_point(std::chrono::hours(1)) + std::chrono::milliseconds(ms);
}

// A read of `address` that came at `ms`, `requestBytes` on the wire one way and
// `replyBytes` (none: unanswered) the other.
sEmulatorRequest trafficRead(long long ms, const std::vector<std::uint8_t>& address, std::size_t requestBytes,
                             std::size_t replyBytes) {
    sEmulatorRequest r;
    r.receivedAt = trafficMs(ms);
    r.frameOk = true;
    r.payload = {maReadRequest, kMaVersionByteV1, address.at(0), address.at(1), address.at(2)};
    // The filler's value carries nothing; its length is what counts. A read of 10 bytes with a
    // reply of 38 takes 48 on the wire.
    r.frame.assign(requestBytes, 0x55);
    r.sent.assign(replyBytes, 0x55);
    r.answered = replyBytes > 0;
    return r;
}

TEST(LiveReadTraffic, LiveReadsAreSetAgainstTheWireLeftBesideTheOtherTraffic) {
    // Any address other than the display's will do: its requests and replies are booked under
    // otherBytes, not as live reads.
    const std::vector<std::uint8_t> other = {10, 0, 0};
    struct sCase {
        const char* name;
        std::vector<sEmulatorRequest> record;
        std::size_t reads, readBytes, otherBytes;
        // What the other traffic leaves of the wire, divided by the mean bytes of an answered live
        // read: with 480 other bytes, (960 - 480) / 48 = 10. An unanswered live read adds its 10
        // request bytes to the other traffic, so (960 - 10) / 48 gives 19.79.
        double allowed;   // live reads a second in the one measured second at 960 bytes a second
    };
    const sCase cases[] = {
        {"live reads alone: the whole wire",
         {trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(200, kTrafficDisplay, 10, 38)},
         2, 96, 0, 20.0},
        {"other requests and their replies take their share",
         {trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(150, other, 10, 470),
          trafficRead(200, kTrafficDisplay, 10, 38)},
         2, 96, 480, 10.0},
        {"an unanswered live read is wire time for nothing",
         {trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(150, kTrafficDisplay, 10, 0)}, 1, 48, 10, 19.79},
        {"requests outside the measured time are left out",
         {trafficRead(0, other, 10, 470), trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(1001, other, 10, 470)},
         1, 48, 0, 20.0},
        {"other traffic beyond the wire leaves nothing",
         {trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(150, other, 10, 1000)}, 1, 48, 1010, 0.0},
        {"no live reads: no figure", {trafficRead(150, other, 10, 100)}, 0, 0, 110, 0.0},
    };
    for (const sCase& c : cases) {
        // The measured time runs from 1 to 1000 ms, so the requests at 0 and 1001 fall just
        // outside it, one on each side.
        const bench::sLiveReadTraffic t =
            bench::liveReadTraffic(c.record, trafficMs(1), trafficMs(1000), kTrafficDisplay);
        EXPECT_EQ(t.reads, c.reads) << c.name;
        EXPECT_EQ(t.readBytes, c.readBytes) << c.name;
        EXPECT_EQ(t.otherBytes, c.otherBytes) << c.name;
        // The second is passed as 1.0 rather than taken from the two time points. The tolerance of
        // 0.01 covers expected values written to two decimals, such as 19.79 for 19.7917.
        EXPECT_NEAR(bench::liveReadLimit(t, 1.0, 960.0).limit, c.allowed, 0.01) << c.name;
    }
}

}  // namespace
