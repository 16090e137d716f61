// Replies over a line paced at 9600 bit/s. A read announces the length of
// its reply, so the port collects the reply's bytes as they are due (the
// wake-ups that saves are counted by bench-port-reply), and a reply that
// differs from the announcement (longer through escapes, shorter as a
// refusal, cut off) is read as before.

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "comm/Cm_ma_velmora.h"
#include "comm_test_util.h"
#include "paced_far_end.h"

using namespace std::chrono;
using Clock = steady_clock;

namespace {

const unsigned char kPacedReadAddress[3] = {11, 9, 13};
constexpr unsigned kLength = 300;

struct Outcome {
    int result = 1;
    Bytes value;
    Clock::time_point returned{};
};

// One read of kLength bytes on a thread of its own, as the device daemon
// makes it.
Outcome readOver(PacedFarEnd& far) {
    int opened = errSystem;
    auto ma = openMemAccessStack(far.line.portName(), true, opened);
    EXPECT_EQ(opened, errOk);
    Outcome out;
    out.value.assign(kLength, 0xEE);
    JobThread job([&] {
        out.result = ma->readMemory(kPacedReadAddress, out.value.data(), kLength);
        out.returned = Clock::now();
        return 0;
    });
    EXPECT_EQ(job.create(false), errOk);
    for (int waited = 0; !job.isFinished() && waited < 10000; waited += 5) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(job.isFinished());
    return out;
}

}  // namespace

TEST(PacedReply, AnAnnouncedReplyIsReadWholeWithOrWithoutEscapes) {
    // The escapes make the frame longer than announced: the bytes beyond the
    // announcement are waited for as any others. How few wake-ups a reply
    // takes depends on the machine's timing: bench-port-reply counts them.
    struct Case {
        const char* what;
        Bytes value;
    };
    for (const Case& c : {Case{"plain", plainReplyValue(kLength)}, Case{"escaped", escapedReplyValue(kLength)}}) {
        SCOPED_TRACE(c.what);
        const Bytes value = c.value;
        PacedFarEnd far([value](const Bytes& frame) { return readReplyTo(frame, value); });
        ASSERT_TRUE(far.started);
        const Outcome out = readOver(far);
        EXPECT_EQ(out.result, errOk);
        EXPECT_EQ(out.value, value);
        ASSERT_EQ(far.frames().size(), 1u);
    }
}

TEST(PacedReply, RepliesUnlikeTheAnnouncement) {
    struct Case {
        const char* what;
        PacedFarEnd::Reaction react;
        int expected;
        milliseconds atMost;   // after the reply's last byte could have come
    };
    const Case cases[] = {
        {"a refusal", [](const Bytes&) { return frameOf({maRefused}); }, errRefused, milliseconds(150)},
        {"password wanted", [](const Bytes&) { return frameOf({maPasswordRequired}); }, errPasswordRequired,
         milliseconds(150)},
        {"cut off after 100 bytes",
         [](const Bytes& frame) {
             Bytes reply = readReplyTo(frame, plainReplyValue(kLength));
             reply.resize(100);
             return reply;
         },
         errBadReply, milliseconds(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacedFarEnd far(c.react);
        ASSERT_TRUE(far.started);
        const Outcome out = readOver(far);
        EXPECT_EQ(out.result, c.expected);
        EXPECT_EQ(out.value, Bytes(kLength, 0xEE)) << "nothing of a failed read is kept";
        ASSERT_EQ(far.frames().size(), 1u);
        const Bytes sent = c.react(far.frames().front());
        const auto lastByteDue = far.lastFrameEnd() + far.line.byteTime() * sent.size();
        const auto after = duration_cast<milliseconds>(out.returned - lastByteDue);
        EXPECT_LT(after, c.atMost);
        if (c.expected == errBadReply) {
            EXPECT_GE(after, milliseconds(150)) << "the allowance after the last byte";
        }
    }
}

TEST(PacedReply, AStopEndsTheReadWhileTheReplyComes) {
    PacedFarEnd far([](const Bytes& frame) { return readReplyTo(frame, plainReplyValue(kLength)); });
    ASSERT_TRUE(far.started);
    int opened = errSystem;
    auto ma = openMemAccessStack(far.line.portName(), true, opened);
    ASSERT_EQ(opened, errOk);
    std::atomic<int> result{1};
    JobThread job([&] {
        Bytes value(kLength);
        result = ma->readMemory(kPacedReadAddress, value.data(), kLength);
        return 0;
    });
    ASSERT_EQ(job.create(false), errOk);
    for (int waited = 0; far.frames().empty() && waited < 5000; waited += 1) std::this_thread::sleep_for(milliseconds(1));
    ASSERT_EQ(far.frames().size(), 1u);
    std::this_thread::sleep_for(milliseconds(60));   // well into the 320 ms reply
    const auto t0 = Clock::now();
    EXPECT_EQ(job.stop(200, -1), errOk);
    EXPECT_LT(Clock::now() - t0, milliseconds(200));
    EXPECT_EQ(result, errBadReply);
}
