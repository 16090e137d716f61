// A live tick as all it puts on the wire (the live read and the reads that
// come with it), set against what the wire has left beside the program's
// other traffic.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

#include "bench/support/live_tick_traffic.h"
#include "comm/Cm_ma_velmora.h"

namespace {

using TrafficClock = std::chrono::steady_clock;

const std::vector<std::uint8_t> kTrafficDisplay = {4, 0, 0};
const std::vector<std::uint8_t> kTrafficCompanion = {2, 9, 1};
const std::vector<std::vector<std::uint8_t>> kTickAddresses = {kTrafficDisplay, kTrafficCompanion};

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
    r.frame.assign(requestBytes, 0x55);
    r.sent.assign(replyBytes, 0x55);
    r.answered = replyBytes > 0;
    return r;
}

TEST(LiveTickTraffic, ATickIsItsLiveReadAndTheReadsThatComeWithIt) {
    const std::vector<std::uint8_t> other = {10, 0, 0};
    struct sCase {
        const char* name;
        std::vector<sEmulatorRequest> record;
        std::size_t ticks, tickReads, tickBytes, otherBytes;
        double allowed;   // ticks a second in the one measured second at 960 bytes a second
    };
    const sCase cases[] = {
        {"live reads alone: the whole wire",
         {trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(200, kTrafficDisplay, 10, 38)},
         2, 2, 96, 0, 20.0},
        // 48 bytes of live read and 2 x 20 of the reads with it: 88 a tick.
        {"the reads that come with each tick are part of it",
         {trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(110, kTrafficCompanion, 10, 10),
          trafficRead(120, kTrafficCompanion, 10, 10)},
         1, 3, 88, 0, 960.0 / 88},
        {"other requests and their replies take their share",
         {trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(110, kTrafficCompanion, 10, 10),
          trafficRead(150, other, 10, 470)},
         1, 2, 68, 480, 480.0 / 68},
        {"an unanswered read is wire time for nothing",
         {trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(110, kTrafficCompanion, 10, 0),
          trafficRead(150, kTrafficDisplay, 10, 0)},
         1, 1, 48, 20, 940.0 / 48},
        {"requests outside the measured time are left out",
         {trafficRead(0, other, 10, 470), trafficRead(100, kTrafficDisplay, 10, 38),
          trafficRead(1001, kTrafficCompanion, 10, 10)},
         1, 1, 48, 0, 20.0},
        {"other traffic beyond the wire leaves nothing",
         {trafficRead(100, kTrafficDisplay, 10, 38), trafficRead(150, other, 10, 1000)}, 1, 1, 48, 1010, 0.0},
        {"no live reads: no figure", {trafficRead(150, other, 10, 100)}, 0, 0, 0, 110, 0.0},
    };
    for (const sCase& c : cases) {
        const bench::sLiveTickTraffic t =
            bench::liveTickTraffic(c.record, trafficMs(1), trafficMs(1000), kTickAddresses);
        EXPECT_EQ(t.ticks, c.ticks) << c.name;
        EXPECT_EQ(t.tickReads, c.tickReads) << c.name;
        EXPECT_EQ(t.tickBytes, c.tickBytes) << c.name;
        EXPECT_EQ(t.otherBytes, c.otherBytes) << c.name;
        EXPECT_NEAR(bench::liveTickLimit(t, 1.0, 960.0).limit, c.allowed, 0.01) << c.name;
    }
}

// The bench reads a tick as the program makes it: the display branch and the
// four nodes the live view marks with it, each at an address of its own.
TEST(LiveTickTraffic, ATickReadsTheDisplayBranchAndTheNodesMarkedWithIt) {
    const auto addresses = bench::liveTickAddresses(1220000);
    ASSERT_EQ(addresses.size(), 5u);
    EXPECT_EQ(addresses.front(), bench::displayAddress(1220000));
    EXPECT_EQ(std::set<std::vector<std::uint8_t>>(addresses.begin(), addresses.end()).size(), addresses.size());
    for (const auto& a : addresses) EXPECT_EQ(a.size(), 3u);
}

}  // namespace
