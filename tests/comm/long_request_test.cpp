// Requests that take longer to leave a 9600 bit/s line than the reply's
// allowance (200 ms, about 192 bytes): the allowance counts from the moment
// the request's last byte has left, so the controller's acknowledgement is
// taken whatever the size, and a silent controller costs the allowance after
// that byte.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "comm/Cm.h"
#include "comm/Cm_ma_velmora.h"
#include "comm_test_util.h"
#include "paced_line.h"

using namespace std::chrono;
using Clock = steady_clock;

namespace {

const unsigned char kAddress[3] = {11, 9, 13};
// The allowance of a reply byte with the connection's settings.
constexpr auto kAllowance = milliseconds(200);

Bytes frameOf(const Bytes& payload) {
    cDataBuf frame;
    cHdlc::buildFrame(frame, toBuf(payload));
    return toBytes(frame);
}

// The controller's end of a paced line, reduced to what these tests need:
// it collects request frames and acknowledges each as a written block, or
// stays silent.
class FarEnd {
public:
    explicit FarEnd(bool answers) : answers_(answers) {
        started = line.start([this](std::uint8_t b, Clock::time_point at) { take(b, at); }) == 0;
    }

    // The frames as they arrived, and when the last one's closing flag did.
    std::vector<Bytes> frames() {
        std::lock_guard<std::mutex> g(m_);
        return frames_;
    }
    Clock::time_point lastFrameEnd() {
        std::lock_guard<std::mutex> g(m_);
        return lastFrameEnd_;
    }
    bool waitForBytes(std::size_t n, milliseconds within = milliseconds(5000)) {
        std::unique_lock<std::mutex> g(m_);
        return arrived_.wait_for(g, within, [&] { return bytes_ >= n; });
    }

    cPacedLine line;
    bool started = false;

private:
    void take(std::uint8_t b, Clock::time_point at) {
        std::lock_guard<std::mutex> g(m_);
        ++bytes_;
        if (b == kHdlcFlag && collecting_.size() > 1) {
            collecting_.push_back(b);
            frames_.push_back(collecting_);
            collecting_.clear();
            lastFrameEnd_ = at;
            if (answers_) line.send(frameOf({maWriteAck}));
        } else if (b == kHdlcFlag) {
            collecting_ = {b};
        } else if (!collecting_.empty()) {
            collecting_.push_back(b);
        }
        arrived_.notify_all();
    }

    const bool answers_;
    std::mutex m_;
    std::condition_variable arrived_;
    Bytes collecting_;
    std::vector<Bytes> frames_;
    std::size_t bytes_ = 0;
    Clock::time_point lastFrameEnd_{};
};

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
        FarEnd far(true);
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
        FarEnd far(false);
        ASSERT_TRUE(far.started);
        int opened = errSystem;
        auto ma = openMemAccessStack(far.line.portName(), true, opened);
        ASSERT_EQ(opened, errOk);

        const Bytes data = blockOf(size);
        EXPECT_EQ(ma->writeMemory(kAddress, data.data(), static_cast<unsigned>(size)), errBadReply);
        const auto returned = Clock::now();
        ASSERT_EQ(far.frames().size(), 1u) << "the whole request left";
        const auto afterLastByte = duration_cast<milliseconds>(returned - far.lastFrameEnd());
        // The line's and the port's clocks of the last byte differ by the far
        // end's wake-up, hence some room below; a loaded machine may add above.
        EXPECT_GE(afterLastByte, kAllowance - milliseconds(50));
        EXPECT_LT(afterLastByte, milliseconds(1500));
    }
}

TEST(LongRequest, AStopEndsTheWaitWhileTheRequestIsStillLeaving) {
    FarEnd far(false);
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
