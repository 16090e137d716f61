/*
 * Tests the framing of the serial link in both directions. Payloads are built into frames and
 * taken apart again, either whole by parseFrame or byte by byte by receiveFrame from a scripted
 * line. Fixed frames pin the exact bytes, random ones the round trip, and broken ones the error
 * code, the untouched output buffer and the bytes left unread. The last test covers sending, where
 * old input has to be discarded before the request goes out.
 */
#include <random>

#include <gtest/gtest.h>

#include "comm/Cm.h"
#include "comm/Cm_link_hdlc.h"
#include "comm_test_util.h"

namespace {

Bytes build(const Bytes& payload) {
    cDataBuf frame;
    cHdlc::buildFrame(frame, toBuf(payload));
    return toBytes(frame);
}

// Receives one frame from a scripted line; the stack owns the line.
struct Receiver {
    // The line delivers the given bytes and then fails with the code in end, a timeout unless told
    // otherwise. Since hdlc owns the line, io stays valid only as long as this object.
    explicit Receiver(Bytes line, int end = errTimeout) : io(new ScriptedIo(std::move(line), end)) { hdlc.setLower(io); }
    int receive(Bytes& payload) {
        // The buffer starts with the caller's bytes, so a test can see whether a failed receive
        // left them alone.
        cDataBuf p = toBuf(payload);
        const int r = hdlc.receiveFrame(p);
        payload = toBytes(p);
        return r;
    }
    cHdlc hdlc;
    ScriptedIo* io;
};

}  // namespace

// A frame is a flag, the escaped payload, the check value high byte first, and a closing flag. The
// check value is taken before escaping: the payload with 0x7E in it has 0x825C, although the line
// carries 7D 5E in that place.
TEST(Hdlc, WorkedFramesByteForByte) {
    const struct {
        Bytes payload;
        unsigned short crc;
        Bytes frame;
    } cases[] = {
        {{0x12, 0x02, 0x05, 0x03, 0x00}, 0xB3EE, {0x7E, 0x12, 0x02, 0x05, 0x03, 0x00, 0xB3, 0xEE, 0x7E}},
        {{0x12, 0x00, 0x05, 0x03, 0x00}, 0x5E86, {0x7E, 0x12, 0x00, 0x05, 0x03, 0x00, 0x5E, 0x86, 0x7E}},
        {{0x11}, 0x5695, {0x7E, 0x11, 0x56, 0x95, 0x7E}},
        {{0x13, 0x00, 0x05, 0x03, 0x00, 0x7E, 0x29, 0x00, 0x00},
         0x825C,
         {0x7E, 0x13, 0x00, 0x05, 0x03, 0x00, 0x7D, 0x5E, 0x29, 0x00, 0x00, 0x82, 0x5C, 0x7E}},
        {{0x7D, 0x7E}, 0x81D2, {0x7E, 0x7D, 0x5D, 0x7D, 0x5E, 0x81, 0xD2, 0x7E}},
        // replies of the memory-access protocol
        {{0x13, 0x02, 0x05, 0x03, 0x00, 0x00, 0x12, 0x9D, 0xA0},
         0x03DC,
         {0x7E, 0x13, 0x02, 0x05, 0x03, 0x00, 0x00, 0x12, 0x9D, 0xA0, 0x03, 0xDC, 0x7E}},
        {{0x10, 0x02, 0x05, 0x17, 0x00, 0x03}, 0xA2C7, {0x7E, 0x10, 0x02, 0x05, 0x17, 0x00, 0x03, 0xA2, 0xC7, 0x7E}},
        {{0x66}, 0x58E5, {0x7E, 0x66, 0x58, 0xE5, 0x7E}},
        {{0x67}, 0x48C4, {0x7E, 0x67, 0x48, 0xC4, 0x7E}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.payload));
        // The function gets only the payload but counts the opening flag too: 0xB3EE is the CRC of
        // 7E 12 02 05 03 00.
        EXPECT_EQ(cHdlc::frameCrc(c.payload.data(), static_cast<unsigned>(c.payload.size())), c.crc);
        EXPECT_EQ(build(c.payload), c.frame);
        cDataBuf payload;
        ASSERT_EQ(cHdlc::parseFrame(payload, toBuf(c.frame)), errOk);
        EXPECT_EQ(toBytes(payload), c.payload);
        Receiver rx(c.frame);
        Bytes got;
        ASSERT_EQ(rx.receive(got), errOk);
        EXPECT_EQ(got, c.payload);
    }
}

// An escaped byte becomes 0x7D followed by the byte XOR 0x20, so 0x7D turns into 7D 5D and 0x7E
// into 7D 5E. The other 254 values, control characters included, pass unchanged.
TEST(Hdlc, EscapingTouchesOnlyFlagAndEscape) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    cDataBuf escaped;
    cHdlc::escape(escaped, toBuf(all));
    Bytes expected;
    for (int i = 0; i < 256; ++i) {
        if (i == 0x7D) {
            expected.insert(expected.end(), {0x7D, 0x5D});
        } else if (i == 0x7E) {
            expected.insert(expected.end(), {0x7D, 0x5E});
        } else {
            expected.push_back(static_cast<std::uint8_t>(i));
        }
    }
    EXPECT_EQ(toBytes(escaped), expected);
}

TEST(Hdlc, RoundTripsOfRandomPayloads) {
    // The fixed seed gives the same payloads on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n = 0; n < 300; ++n) {
        // Lengths run from 1 to 80; zero is left out because an empty payload is rejected when
        // parsed.
        Bytes payload(1 + rng() % 80);
        for (auto& b : payload) {
            // plenty of flags and escapes
            const unsigned r = rng() % 6;
            b = r == 0 ? 0x7E : r == 1 ? 0x7D : static_cast<std::uint8_t>(rng());
        }
        const Bytes frame = build(payload);
        ASSERT_EQ(frame.front(), 0x7E);
        ASSERT_EQ(frame.back(), 0x7E);
        // A flag between the first and last byte would end the frame early for the receiver.
        for (std::size_t i = 1; i + 1 < frame.size(); ++i) ASSERT_NE(frame[i], 0x7E);
        cDataBuf back;
        ASSERT_EQ(cHdlc::parseFrame(back, toBuf(frame)), errOk);
        ASSERT_EQ(toBytes(back), payload);
        cDataBuf unescaped, escaped;
        cHdlc::escape(escaped, toBuf(payload));
        ASSERT_EQ(cHdlc::unescape(unescaped, escaped), errOk);
        ASSERT_EQ(toBytes(unescaped), payload);
    }
}

// Most rows break one thing in a good frame. The empty payload has its correct check value 0x390C,
// so it is refused for being empty. In the last row the three body bytes 7D 5E 41 shrink to two,
// 7E 41, so a length taken before unescaping would be too large.
TEST(Hdlc, ParseRejections) {
    const Bytes good = {0x7E, 0x12, 0x02, 0x05, 0x03, 0x00, 0xB3, 0xEE, 0x7E};
    const struct {
        const char* what;
        Bytes frame;
    } cases[] = {
        {"empty payload", {0x7E, 0x39, 0x0C, 0x7E}},
        {"short frame", {0x7E, 0x11, 0x56, 0x7E}},
        {"nothing", {}},
        {"no opening flag", {0x00, 0x12, 0x02, 0x05, 0x03, 0x00, 0xB3, 0xEE, 0x7E}},
        {"no closing flag", {0x7E, 0x12, 0x02, 0x05, 0x03, 0x00, 0xB3, 0xEE, 0x00}},
        {"stray flag inside", {0x7E, 0x12, 0x02, 0x7E, 0x03, 0x00, 0xB3, 0xEE, 0x7E}},
        {"bad escape", {0x7E, 0x12, 0x7D, 0x02, 0x05, 0x03, 0x00, 0xB3, 0xEE, 0x7E}},
        {"escape as last byte", {0x7E, 0x12, 0x02, 0x05, 0x03, 0x00, 0xB3, 0xEE, 0x7D, 0x7E}},
        {"swapped check bytes", {0x7E, 0x12, 0x02, 0x05, 0x03, 0x00, 0xEE, 0xB3, 0x7E}},
        {"one payload bit wrong", {0x7E, 0x12, 0x02, 0x05, 0x03, 0x01, 0xB3, 0xEE, 0x7E}},
        {"escaped body too short for a check value", {0x7E, 0x7D, 0x5E, 0x41, 0x7E}},
    };
    for (const auto& c : cases) {
        cDataBuf payload = toBuf({0xAA, 0xBB});
        EXPECT_EQ(cHdlc::parseFrame(payload, toBuf(c.frame)), errBadFrame) << c.what;
        EXPECT_EQ(toBytes(payload), (Bytes{0xAA, 0xBB})) << c.what << ": payload kept";
    }
    cDataBuf payload;
    // The unbroken frame parses, so the rows derived from it fail because of their change.
    EXPECT_EQ(cHdlc::parseFrame(payload, toBuf(good)), errOk);
}

TEST(Hdlc, ReceiveRejectionsAndWhatTheyLeaveOnTheLine) {
    const Bytes frame11 = {0x7E, 0x11, 0x56, 0x95, 0x7E};
    // Without a flag the receiver gives up after 258 bytes. In the companion row the flag is byte
    // 258, just in time, and the frame behind it is still received.
    Bytes noise258(258, 0x55);
    Bytes noise257ThenFlags(257, 0x55);
    noise257ThenFlags.push_back(0x7E);  // closing flag of the broken frame
    for (auto b : frame11) noise257ThenFlags.push_back(b);

    // After noise, the first flag counts as the end of a broken frame, and the next byte has to be
    // a flag that opens a new one. For 55 7E 11 56 95 7E the receiver skips 55, takes 7E as that
    // end and stops at 11, which leaves three bytes unread.
    const struct {
        const char* what;
        Bytes line;
        int result;
        Bytes payload;       // on success
        std::size_t leftOver;  // bytes still unread afterwards
    } cases[] = {
        {"two flags: empty frame", {0x7E, 0x7E, 0x11, 0x56, 0x95, 0x7E}, errBadFrame, {}, 4},
        {"258 bytes of noise", noise258, errBadFrame, {}, 0},
        {"257 bytes of noise, then a closing and an opening flag", noise257ThenFlags, errOk, {0x11}, 0},
        {"middle of a frame, then the next frame", {0x03, 0x00, 0x7E, 0x7E, 0x11, 0x56, 0x95, 0x7E}, errOk, {0x11}, 0},
        {"noise then a frame without its own closing flag before it",
         {0x55, 0x7E, 0x11, 0x56, 0x95, 0x7E},
         errBadFrame,
         {},
         3},
        {"swapped check bytes", {0x7E, 0x11, 0x95, 0x56, 0x7E}, errBadFrame, {}, 0},
        {"bad escape", {0x7E, 0x11, 0x7D, 0x11, 0x56, 0x95, 0x7E}, errBadFrame, {}, 0},
        {"empty payload", {0x7E, 0x39, 0x0C, 0x7E}, errBadFrame, {}, 0},
        {"bytes after the frame stay for the next call", {0x7E, 0x11, 0x56, 0x95, 0x7E, 0x7E, 0x66}, errOk, {0x11}, 2},
        {"silence", {}, errTimeout, {}, 0},
        {"cut off", {0x7E, 0x11, 0x56}, errTimeout, {}, 0},
        {"flag then silence after noise", {0x55, 0x7E}, errTimeout, {}, 0},
    };
    for (const auto& c : cases) {
        Receiver rx(c.line);
        Bytes payload = {0xAA};
        EXPECT_EQ(rx.receive(payload), c.result) << c.what;
        EXPECT_EQ(payload, c.result == errOk ? c.payload : Bytes{0xAA}) << c.what;
        EXPECT_EQ(rx.io->left(), c.leftOver) << c.what;
    }
}

TEST(Hdlc, ReceiveReadsOneBytePerCallAndPassesReadErrors) {
    Receiver rx({0x7E, 0x11, 0x56, 0x95, 0x7E});
    Bytes payload;
    ASSERT_EQ(rx.receive(payload), errOk);
    // Five reads for a five-byte frame: nothing is read ahead, so bytes of a following frame stay
    // on the line.
    EXPECT_EQ(rx.io->reads, 5);

    // The line's own error code has to come through unchanged, both inside a frame and while still
    // looking for a flag.
    for (int failure : {errSystem, errTimeout, errNotOpen}) {
        Receiver broken({0x7E, 0x11}, failure);
        EXPECT_EQ(broken.receive(payload), failure);
        Receiver hunting({0x55, 0x56}, failure);
        EXPECT_EQ(hunting.receive(payload), failure);
    }
}

// The bound counts every byte read, the opening flag included, so reading stops with 101 of the
// scripted bytes still waiting.
TEST(Hdlc, AFrameThatNeverClosesIsCutOffAtTheBound) {
    Bytes line = {0x7E};
    line.insert(line.end(), kHdlcMaxFrameBytes + 100, 0x41);
    Receiver rx(line);
    Bytes payload = {0xAA};
    EXPECT_EQ(rx.receive(payload), errBadFrame);
    EXPECT_EQ(payload, Bytes{0xAA});
    EXPECT_EQ(rx.io->reads, static_cast<int>(kHdlcMaxFrameBytes));

    // a frame just inside the bound is still accepted
    Bytes big(kHdlcMaxFrameBytes / 2 - 10, 0x7E);  // every byte escaped: twice as long on the line
    // The escaped payload takes 20 bytes less than the bound. Two flags and a check value of at
    // most four escaped bytes still fit.
    Receiver ok(build(big));
    Bytes got;
    EXPECT_EQ(ok.receive(got), errOk);
    EXPECT_EQ(got, big);
}

TEST(Hdlc, SendWritesTheWholeFrameOnceAfterDiscardingStaleInput) {
    cHdlc hdlc;
    // With no lower layer set, sending and receiving both report a bad argument.
    EXPECT_EQ(hdlc.sendFrame(toBuf({0x11})), errBadArgument);
    cDataBuf payload;
    EXPECT_EQ(hdlc.receiveFrame(payload), errBadArgument);

    // The line already holds a complete 0x66 reply. If it were not discarded before the write, the
    // next receive would take it for the answer to the new request.
    auto* io = new ScriptedIo({0x7E, 0x66, 0x58, 0xE5, 0x7E});
    io->discardClearsLine = true;
    hdlc.setLower(io);
    ASSERT_EQ(hdlc.sendFrame(toBuf({0x12, 0x02, 0x05, 0x03, 0x00})), errOk);
    EXPECT_EQ(io->discards, 1);
    // The frame must go out in a single write, not piece by piece.
    ASSERT_EQ(io->written.size(), 1u);
    EXPECT_EQ(io->written[0], (Bytes{0x7E, 0x12, 0x02, 0x05, 0x03, 0x00, 0xB3, 0xEE, 0x7E}));
    EXPECT_EQ(io->left(), 0u) << "the stale reply is gone";

    for (int failure : {errSystem, errTimeout, errNotOpen}) {
        io->writeResult = failure;
        EXPECT_EQ(hdlc.sendFrame(toBuf({0x11})), failure);
    }
}
