// Whose turn the line waited for: the bursts of both sides as the paced
// line reports them, and the turns they make.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/support/line_turns.h"

namespace {

using bench::LineClock;
using bench::sLineBurst;
using bench::sLineTurn;
using std::chrono::milliseconds;

// Whole milliseconds from an arbitrary origin, and one millisecond a byte, so
// that the cases read as times on the line.
const LineClock::time_point kLineOrigin = LineClock::time_point(std::chrono::hours(1));
constexpr LineClock::duration kMsByte = milliseconds(1);

LineClock::time_point lineMs(long long ms) { return kLineOrigin + milliseconds(ms); }

long long msOfLine(LineClock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

// The program's bytes from `begin`, back to back.
sLineBurst programBurst(long long begin, std::size_t bytes) {
    return {true, lineMs(begin), lineMs(begin + static_cast<long long>(bytes)), bytes};
}

// The far end's bytes queued at `begin`, the last one with the program at `end`.
sLineBurst farEndBurst(long long begin, long long end, std::size_t bytes) {
    return {false, lineMs(begin), lineMs(end), bytes};
}

struct sExpectedTurn {
    bool farEnd;
    long long atMs;
    long long lengthMs;
};

std::string turnsText(const std::vector<sLineTurn>& turns) {
    std::string text;
    for (const sLineTurn& t : turns) {
        text += std::string(t.farEnd ? "far end " : "program ") + std::to_string(msOfLine(t.length)) + " ms at " +
                std::to_string(msOfLine(t.at - kLineOrigin)) + "; ";
    }
    return text;
}

struct sTurnsCase {
    const char* name;
    std::vector<sLineBurst> bursts;
    std::vector<sExpectedTurn> turns;
};

TEST(LineTurns, EachSideIsBookedForWhatItKeptTheLineWaiting) {
    const std::vector<sTurnsCase> cases = {
        {"request and reply in turn",
         {programBurst(0, 10), farEndBurst(11, 41, 30), programBurst(45, 10), farEndBurst(56, 86, 30)},
         {{true, 41, 1}, {false, 45, 4}, {true, 86, 1}}},
        {"the far end saw the request late (its time taken from the last look that found nothing)",
         {programBurst(0, 10), farEndBurst(260, 290, 30), programBurst(293, 10)},
         {{true, 290, 250}, {false, 293, 3}}},
        {"the far end stalled in the middle of its reply",
         {programBurst(0, 10), farEndBurst(11, 290, 30), programBurst(295, 10)},
         {{true, 290, 250}, {false, 295, 5}}},
        {"the program gave up and asked again: one wait, less the wire time of the second request",
         {programBurst(0, 10), programBurst(210, 10), farEndBurst(260, 290, 30), farEndBurst(290, 320, 30),
          programBurst(322, 10)},
         {{true, 320, 240}, {false, 322, 2}}},
        {"a request written while the reply was still coming is no turn of the program's",
         {programBurst(0, 10), farEndBurst(11, 290, 30), programBurst(12, 10)},
         {{true, 290, 250}, {false, 12, 0}}},
        {"the far end's next wait counts from the end of that reply, not again from inside it",
         {programBurst(0, 10), farEndBurst(11, 290, 30), programBurst(12, 10), farEndBurst(300, 330, 30)},
         {{true, 290, 250}, {false, 12, 0}, {true, 330, 10}}},
        {"bytes of the far end's before any request are nobody's turn",
         {farEndBurst(0, 5, 5), programBurst(10, 10), farEndBurst(21, 51, 30)},
         {{true, 51, 1}}},
        {"a request never answered leaves no turn", {programBurst(0, 10)}, {}},
        {"bursts reported out of order are taken in the wire's order",
         {farEndBurst(11, 41, 30), programBurst(45, 10), programBurst(0, 10)},
         {{true, 41, 1}, {false, 45, 4}}},
    };
    for (const sTurnsCase& c : cases) {
        const std::vector<sLineTurn> turns = bench::lineTurns(c.bursts, kMsByte);
        ASSERT_EQ(turns.size(), c.turns.size()) << c.name << ": " << turnsText(turns);
        for (std::size_t i = 0; i < turns.size(); ++i) {
            EXPECT_EQ(turns[i].farEnd, c.turns[i].farEnd) << c.name << ", turn " << i << ": " << turnsText(turns);
            EXPECT_EQ(msOfLine(turns[i].at - kLineOrigin), c.turns[i].atMs) << c.name << ", turn " << i;
            EXPECT_EQ(msOfLine(turns[i].length), c.turns[i].lengthMs) << c.name << ", turn " << i;
        }
    }
}

TEST(LineTurns, BytesReadLongAfterTheLastLookCountFromThatLook) {
    const milliseconds look(1), slack(1);
    struct sCase {
        const char* name;
        long long emptyAt, seen, replyEnd, wrote;
    };
    const sCase cases[] = {
        {"read at once", 100, 100, 50, 100},
        {"read within a look", 100, 101, 50, 101},
        {"read at the edge of the slack", 100, 102, 50, 102},
        {"read after the far end stood still", 100, 350, 50, 100},
        {"read late, after a reply the far end finished meanwhile: an answer to it", 100, 350, 200, 200},
        {"read late, before the reply's end was noted: from the last look", 100, 350, 360, 100},
        {"read in time: the reply's end does not matter", 100, 101, 300, 101},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(bench::programWroteAt(lineMs(c.emptyAt), lineMs(c.seen), lineMs(c.replyEnd), look, slack),
                  lineMs(c.wrote))
            << c.name;
    }
}

TEST(LineTurns, TheLogJoinsTheProgramsBytesThatFollowOnTheWire) {
    bench::cLineLog log(kMsByte, milliseconds(1), milliseconds(1));
    log.programBytes(4, lineMs(0), lineMs(0));     // on the wire 0..4
    log.programBytes(6, lineMs(1), lineMs(2));     // written while those were going: behind them, 4..10
    log.programBytes(10, lineMs(9), lineMs(300));  // seen late: from the last look, and still behind, 10..20
    log.programBytes(5, lineMs(40), lineMs(40));   // after a pause: a burst of its own
    log.programBytes(0, lineMs(50), lineMs(50));   // nothing read: nothing to log
    const auto& bursts = log.bursts();
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_TRUE(bursts[0].fromProgram);
    EXPECT_EQ(bursts[0].begin, lineMs(0));
    EXPECT_EQ(bursts[0].end, lineMs(20));
    EXPECT_EQ(bursts[0].bytes, 20u);
    EXPECT_EQ(bursts[1].begin, lineMs(40));
    EXPECT_EQ(bursts[1].end, lineMs(45));
    EXPECT_EQ(bursts[1].bytes, 5u);
}

TEST(LineTurns, TheLogKeepsAReplyWholeHoweverLateItsBytesWentOut) {
    bench::cLineLog log(kMsByte, milliseconds(1), milliseconds(1));
    log.programBytes(3, lineMs(0), lineMs(0));
    // Queued together at 10: due 11, 12, 13, 14; the last two went out only
    // after the far end stood still until 300.
    log.farEndByte(lineMs(11), lineMs(11));
    log.farEndByte(lineMs(12), lineMs(12));
    log.farEndByte(lineMs(13), lineMs(300));
    log.farEndByte(lineMs(14), lineMs(300));
    log.programBytes(2, lineMs(350), lineMs(350));
    // Queued after a pause on the line: another burst.
    log.farEndByte(lineMs(400), lineMs(400));
    const auto& bursts = log.bursts();
    ASSERT_EQ(bursts.size(), 4u);
    EXPECT_FALSE(bursts[1].fromProgram);
    EXPECT_EQ(bursts[1].begin, lineMs(10));
    EXPECT_EQ(bursts[1].end, lineMs(300));
    EXPECT_EQ(bursts[1].bytes, 4u);
    EXPECT_FALSE(bursts[3].fromProgram);
    EXPECT_EQ(bursts[3].begin, lineMs(399));
    EXPECT_EQ(bursts[3].bytes, 1u);
    const auto turns = bench::lineTurns(bursts, kMsByte);
    ASSERT_EQ(turns.size(), 3u) << turnsText(turns);
    // From the request's end (3) to the reply's (300), less its four bytes:
    // the far end's, stall and all; the program answered 50 ms after it.
    EXPECT_TRUE(turns[0].farEnd);
    EXPECT_EQ(msOfLine(turns[0].length), 293);
    EXPECT_FALSE(turns[1].farEnd);
    EXPECT_EQ(msOfLine(turns[1].length), 50);
}

TEST(LineTurns, AnAnswerReadLateStillComesAfterTheReplyItAnswers) {
    bench::cLineLog log(kMsByte, milliseconds(1), milliseconds(1));
    log.programBytes(3, lineMs(0), lineMs(0));
    for (long long due = 11; due <= 14; ++due) log.farEndByte(lineMs(due), lineMs(due));
    // The far end last looked at 5, before its reply went out, and read the
    // answer only at 300: the answer cannot have come before the reply.
    log.programBytes(2, lineMs(5), lineMs(300));
    const auto turns = bench::lineTurns(log.bursts(), kMsByte);
    ASSERT_EQ(turns.size(), 2u) << turnsText(turns);
    EXPECT_TRUE(turns[0].farEnd);
    EXPECT_EQ(msOfLine(turns[0].length), 14 - 3 - 4);
    EXPECT_FALSE(turns[1].farEnd);
    EXPECT_EQ(msOfLine(turns[1].at - kLineOrigin), 14);
    EXPECT_EQ(msOfLine(turns[1].length), 0);
}

}  // namespace
