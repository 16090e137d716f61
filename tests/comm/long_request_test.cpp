// Requests that take longer to leave a 9600 bit/s line than the reply's
// allowance (200 ms, about 192 bytes): the allowance counts from the moment
// the request's last byte has left, so the controller's acknowledgement is
// taken whatever the size, and a silent controller costs the allowance after
// that byte.

#include <atomic>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "comm/Cm_ma_velmora.h"
#include "comm_test_util.h"
#include "paced_far_end.h"

using namespace std::chrono;
using Clock = steady_clock;

namespace {

const unsigned char kAddress[3] = {11, 9, 13};
// The allowance of a reply byte with the connection's settings.
constexpr auto kAllowance = milliseconds(200);

// Acknowledges every request as a written block, or stays silent.
PacedFarEnd::Reaction acknowledges(bool answers) {
    return [answers](const Bytes&) { return answers ? frameOf({maWriteAck}) : Bytes{}; };
}

Bytes blockOf(std::size_t n) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7);   // flags and escapes among them
    return data;
}

Bytes writeRequestOf(const Bytes& data) {
    Bytes payload = {maWriteRequest, kMaVersionByteV1, kAddress[0], kAddress[1], kAddress[2]};
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

}  // namespace

TEST(LongRequest, EverySizeIsAcknowledged) {
    for (std::size_t size : {90u, 200u, 308u, 600u}) {
        SCOPED_TRACE(size);
        PacedFarEnd far(acknowledges(true));
        ASSERT_TRUE(far.started);
        int opened = errSystem;
        auto ma = openMemAccessStack(far.line.portName(), true, opened);
        ASSERT_EQ(opened, errOk);

        const Bytes data = blockOf(size);
        const Bytes frame = frameOf(writeRequestOf(data));
        const auto t0 = Clock::now();
        EXPECT_EQ(ma->writeMemory(kAddress, data.data(), static_cast<unsigned>(size)), errOk);
        // The request really spent its time on the line, beyond the allowance
        // for the larger ones.
        EXPECT_GE(Clock::now() - t0, far.line.byteTime() * frame.size());
        EXPECT_EQ(far.frames(), std::vector<Bytes>{frame});
    }
}

TEST(LongRequest, ASilentControllerCostsTheAllowanceAfterTheLastByte) {
    for (std::size_t size : {90u, 308u, 600u}) {
        SCOPED_TRACE(size);
        PacedFarEnd far(acknowledges(false));
        ASSERT_TRUE(far.started);
        int opened = errSystem;
        auto ma = openMemAccessStack(far.line.portName(), true, opened);
        ASSERT_EQ(opened, errOk);

        const Bytes data = blockOf(size);
        const Bytes frame = frameOf(writeRequestOf(data));
        const auto t0 = Clock::now();
        EXPECT_EQ(ma->writeMemory(kAddress, data.data(), static_cast<unsigned>(size)), errBadReply);
        const auto returned = Clock::now();
        ASSERT_EQ(far.frames(), std::vector<Bytes>{frame}) << "the whole request left";
        // The last byte cannot have left before the line carried the whole
        // frame from the call on: a moment no late wake-up of either end
        // moves. An allowance counted from the queueing would end after 90
        // bytes about 100 ms past it; a loaded machine may only add.
        const auto lastByteAtTheEarliest = t0 + far.line.byteTime() * frame.size();
        const auto afterLastByte = duration_cast<milliseconds>(returned - lastByteAtTheEarliest);
        EXPECT_GE(afterLastByte, kAllowance - milliseconds(1));
        EXPECT_LT(afterLastByte, milliseconds(1500));
    }
}

TEST(LongRequest, AStopEndsTheWaitWhileTheRequestIsStillLeaving) {
    PacedFarEnd far(acknowledges(false));
    ASSERT_TRUE(far.started);
    int opened = errSystem;
    auto ma = openMemAccessStack(far.line.portName(), true, opened);
    ASSERT_EQ(opened, errOk);

    const Bytes data = blockOf(600);   // about 630 ms on the line
    std::atomic<int> result{1};
    JobThread job([&] {
        result = ma->writeMemory(kAddress, data.data(), static_cast<unsigned>(data.size()));
        return 0;
    });
    ASSERT_EQ(job.create(false), errOk);
    ASSERT_TRUE(far.waitForBytes(50));
    const auto t0 = Clock::now();
    EXPECT_EQ(job.stop(200, -1), errOk);
    EXPECT_LT(Clock::now() - t0, milliseconds(200));
    EXPECT_EQ(result, errBadReply);
    EXPECT_TRUE(far.frames().empty()) << "stopped before the request was out";
}
