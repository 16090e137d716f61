// The memory-access protocol end to end: port, framing and protocol over a
// pseudo-terminal against the controller emulator.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "comm/Cm_ma_velmora_mib_rs_v1.h"
#include "comm_test_util.h"
#include "controller_emulator.h"
#include "framework/Mt_thread.h"
#include "elapsed_ms.h"
#include "paced_far_end.h"

using namespace std::chrono;

namespace {

// The three numbers go out as three bytes after the version byte: node 5.23.0 appears on the line
// as 05 17 00.
const cMibAddress kByteNode = {5, 23, 0};
const cMibAddress kWordNode = {3, 1, 0};
const cMibAddress kBlockNode = {11, 9, 13};

// An emulated controller and the stack the main window would build for it.
class OverPty : public ::testing::Test {
protected:
    // The version the controller speaks and the version the stack speaks are separate parameters,
    // so a test can pair them wrongly on purpose. Each call makes a new emulator, so memory, lock,
    // pending faults and request record start afresh.
    void startController(eMaVersion version, unsigned firmware, bool stackV1) {
        auto memory = std::make_unique<cFlatEmulatedMemory>();
        memory->define(kByteNode, {0});
        memory->define(kWordNode, {0x34, 0x12}, "display.word");
        Bytes block(300);
        // The product wraps at 256, so the pattern holds both bytes the framing has to escape:
        // index 18 gives 126 (0x7E), and index 91 gives 637, which wraps to 125 (0x7D).
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
        memory->define(kBlockNode, block);
        emu = std::make_unique<cControllerEmulator>(std::move(memory), version, firmware);
        ASSERT_EQ(emu->start(), errOk);
        buildStack(stackV1);
    }
    // The two times are milliseconds and add up to the allowance for a reply byte: 100 + 100 = 200
    // ms by default. Calling this again gives a new stack on the same emulator, whose memory and
    // faults stay as they are.
    void buildStack(bool v1, int constant = 100, int multiplier = 100) {
        // Assignment alone would not do: its right-hand side runs first, so the new port would be
        // opened while the old stack still held the line.
        ma.reset();  // the old stack lets go of the port first
        int opened = errSystem;
        ma = openMemAccessStack(emu->portName(), v1, opened, constant, multiplier);
        ASSERT_EQ(opened, errOk);
    }
    // The matching pair: controller and stack speak the same version, with a firmware number whose
    // bytes suit the worked frames below.
    void start(eMaVersion version) {
        startController(version, version == eMaVersion::V0 ? 10622 : 1220000, version == eMaVersion::V1);
    }
    // The frame the stack sent for the last request, and the bytes the
    // controller put on the line in reply, both as they went over the line.
    Bytes lastSent() const { return lastRequest().frame; }
    Bytes lastReplyFrame() const { return lastRequest().sent; }
    // A reply that came late or cut off may still be on its way when the
    // stack gives up on it: the emulator's record is complete once it is idle.
    sEmulatorRequest lastRequest() const {
        // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns
        // a value. For the same reason an empty record is returned when nothing was requested,
        // instead of calling back() on an empty vector.
        EXPECT_TRUE(emu->waitUntilIdle(3000));
        const std::vector<sEmulatorRequest> all = emu->requests();
        EXPECT_FALSE(all.empty());
        return all.empty() ? sEmulatorRequest{} : all.back();
    }
    int readByteNode(std::uint8_t& v) {
        const unsigned char addr[3] = {kByteNode[0], kByteNode[1], kByteNode[2]};
        return ma->readMemory(addr, &v, 1);
    }
    // Drops the number and hands on the result code alone, for tests that need some valid
    // transaction and not its value.
    int readVersion() {
        unsigned v = 0;
        return ma->readSoftwareVersion(v);
    }

    // Members are destroyed in reverse order, so at the end of a test the stack closes its port
    // before the emulator's end of the line goes away.
    std::unique_ptr<cControllerEmulator> emu;
    std::unique_ptr<cVelmoraMibRsV0> ma;  // owns the framing layer and the port
};

}  // namespace

// Pins the exact line bytes of version V0, for a read, a write, a refusal and a locked controller,
// so a change to framing, check value or byte order shows up here first.
TEST_F(OverPty, WorkedTransactionsOfVersionV0) {
    start(eMaVersion::V0);
    unsigned v = 0;
    ASSERT_EQ(ma->readSoftwareVersion(v), errOk);
    EXPECT_EQ(v, 10622u);
    // Between the flags: 0x12 for a read, 0x00 for version V0, node 5.3.0, then the two check
    // bytes.
    EXPECT_EQ(lastSent(), (Bytes{0x7E, 0x12, 0x00, 0x05, 0x03, 0x00, 0x5E, 0x86, 0x7E}));
    // The reply repeats version and node after 0x13, then gives the value low byte first. 10622 is
    // 0x297E, so its bytes are 7E 29 00 00, and the 7E travels escaped as 7D 5E.
    EXPECT_EQ(lastReplyFrame(), (Bytes{0x7E, 0x13, 0x00, 0x05, 0x03, 0x00, 0x7D, 0x5E, 0x29, 0x00, 0x00, 0x82, 0x5C, 0x7E}));

    const unsigned char addr[3] = {5, 23, 0};
    const unsigned char three = 3;
    ASSERT_EQ(ma->writeMemory(addr, &three, 1), errOk);
    EXPECT_EQ(lastRequest().payload, (Bytes{0x10, 0x00, 0x05, 0x17, 0x00, 0x03}));
    EXPECT_EQ(lastReplyFrame(), (Bytes{0x7E, 0x11, 0x56, 0x95, 0x7E}));
    EXPECT_EQ(emu->readNode(kByteNode), Bytes{3});

    // No such node is defined in the emulated memory, so the controller answers 0x67. The preset
    // 0x55 shows that a refused read leaves the caller's buffer alone.
    const unsigned char unknown[3] = {9, 9, 9};
    unsigned char out = 0x55;
    EXPECT_EQ(ma->readMemory(unknown, &out, 1), errRefused);
    EXPECT_EQ(lastReplyFrame(), (Bytes{0x7E, 0x67, 0x48, 0xC4, 0x7E}));
    EXPECT_EQ(out, 0x55);

    // A locked controller answers 0x66 even for a node it has, which the stack reports apart from
    // a plain refusal.
    emu->lock("secret");
    EXPECT_EQ(ma->readMemory(addr, &out, 1), errPasswordRequired);
    EXPECT_EQ(lastReplyFrame(), (Bytes{0x7E, 0x66, 0x58, 0xE5, 0x7E}));
}

// The same transactions in version V1. The version byte is 0x02, not 0x01, and the value comes
// high byte first: 1220000 is 0x00129DA0, sent as 00 12 9D A0. The acknowledgement and both
// refusals are the same frames as in V0, since they carry no version byte.
TEST_F(OverPty, WorkedTransactionsOfVersionV1) {
    start(eMaVersion::V1);
    unsigned v = 0;
    ASSERT_EQ(ma->readSoftwareVersion(v), errOk);
    EXPECT_EQ(v, 1220000u);
    EXPECT_EQ(lastSent(), (Bytes{0x7E, 0x12, 0x02, 0x05, 0x03, 0x00, 0xB3, 0xEE, 0x7E}));
    EXPECT_EQ(lastReplyFrame(), (Bytes{0x7E, 0x13, 0x02, 0x05, 0x03, 0x00, 0x00, 0x12, 0x9D, 0xA0, 0x03, 0xDC, 0x7E}));

    const unsigned char addr[3] = {5, 23, 0};
    const unsigned char three = 3;
    ASSERT_EQ(ma->writeMemory(addr, &three, 1), errOk);
    EXPECT_EQ(lastSent(), (Bytes{0x7E, 0x10, 0x02, 0x05, 0x17, 0x00, 0x03, 0xA2, 0xC7, 0x7E}));
    EXPECT_EQ(lastReplyFrame(), (Bytes{0x7E, 0x11, 0x56, 0x95, 0x7E}));

    const unsigned char unknown[3] = {9, 9, 9};
    unsigned char out = 0;
    EXPECT_EQ(ma->readMemory(unknown, &out, 1), errRefused);
    EXPECT_EQ(lastReplyFrame(), (Bytes{0x7E, 0x67, 0x48, 0xC4, 0x7E}));

    emu->lock("secret");
    EXPECT_EQ(ma->readSoftwareVersion(v), errPasswordRequired);
    EXPECT_EQ(lastReplyFrame(), (Bytes{0x7E, 0x66, 0x58, 0xE5, 0x7E}));
}

// readMemory hands over the bytes in the order of the line and does not turn them round: 0xBEEF
// arrives as EF BE from V0 and as BE EF from V1. A caller has to assemble the number according to
// the version.
TEST_F(OverPty, ByteOrderOfMultiByteValues) {
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        start(version);
        const unsigned char addr[3] = {kWordNode[0], kWordNode[1], kWordNode[2]};
        emu->writeUnsigned(kWordNode, 0xBEEF);
        unsigned char out[2] = {};
        ASSERT_EQ(ma->readMemory(addr, out, 2), errOk);
        EXPECT_EQ(Bytes(out, out + 2), version == eMaVersion::V0 ? (Bytes{0xEF, 0xBE}) : (Bytes{0xBE, 0xEF}));
    }
}

TEST_F(OverPty, ASilentControllerCostsAboutOneTimeOut) {
    start(eMaVersion::V1);
    emu->injectSilence(1);
    const auto t0 = steady_clock::now();
    EXPECT_EQ(readVersion(), errBadReply);
    const auto took = msSince(t0);
    // The allowance is 200 ms; the lower bound leaves 20 ms for timing differences, the upper one
    // leaves room for a busy machine.
    EXPECT_GE(took, 180);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(readVersion(), errOk);
    const auto reqs = emu->requests();
    // Two calls made two requests, so the stack did not repeat the unanswered one by itself.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_FALSE(reqs[0].answered);
    EXPECT_TRUE(reqs[1].answered);
}

TEST_F(OverPty, ARequestInTheOtherVersionGetsNoAnswer) {
    // The controller speaks V0 and the stack V1. To the caller this looks just like a silent
    // controller; a stack of the right version on the same emulator then succeeds.
    startController(eMaVersion::V0, 10622, true);
    EXPECT_EQ(readVersion(), errBadReply);
    buildStack(false);
    EXPECT_EQ(readVersion(), errOk);
}

// Each fault is set for one request and must not outlast it: the expected result comes first, then
// a normal transaction on the same stack. Noise that ends in a flag of its own counts as a
// finished broken frame and is skipped, so the reply behind it is still read.
TEST_F(OverPty, EachFaultGivesItsResultAndTheNextTransactionSucceeds) {
    const struct {
        const char* what;
        std::function<void(cControllerEmulator&)> inject;
        int result;
    } cases[] = {
        {"corrupt check value", [](cControllerEmulator& e) { e.injectCorruptCrc(); }, errBadReply},
        {"cut-off reply", [](cControllerEmulator& e) { e.injectCutOff(); }, errBadReply},
        {"reply cut after its first byte", [](cControllerEmulator& e) { e.injectCutOff(1); }, errBadReply},
        {"wrong echo", [](cControllerEmulator& e) { e.injectWrongEcho(); }, errBadReply},
        {"noise before the frame", [](cControllerEmulator& e) { e.injectNoise(); }, errBadReply},
        {"noise closed by a flag of its own", [](cControllerEmulator& e) { e.injectNoise({0x55, 0x41, 0x7E}); }, errOk},
        {"delay past the time-out", [](cControllerEmulator& e) { e.injectDelay(600); }, errBadReply},
        {"reply to the previous request", [](cControllerEmulator& e) { e.injectPreviousReply(); }, errBadReply},
        {"refusal is not a fault: locked", [](cControllerEmulator& e) { e.lock("x"); }, errPasswordRequired},
    };
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        start(version);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            emu->unlock();
            std::uint8_t b = 0;
            // The replayed reply then echoes node 5.23.0 where the version read expects 5.3.0.
            // After another version read the old reply would match and the case would prove
            // nothing.
            ASSERT_EQ(readByteNode(b), errOk);  // the previous request differs from the next
            c.inject(*emu);
            EXPECT_EQ(readVersion(), c.result);
            // The reply delayed by 600 ms comes long after the stack gave up at about 200 ms.
            // Waiting here keeps it from arriving in the middle of the next transaction.
            EXPECT_TRUE(emu->waitUntilIdle(3000));
            // A lock is a lasting state and not a fault used up by one request, so it has to be
            // lifted before the check that follows.
            emu->unlock();
            EXPECT_EQ(readVersion(), errOk) << "the next transaction";
            EXPECT_EQ(emu->pendingFaults(), 0u);
        }
    }
}

TEST_F(OverPty, RejectedReplyFramesOverTheLine) {
    // A write is acknowledged by the frame 7E 11 56 95 7E: each broken form of
    // it, and the line bytes around it, are refused by the framing layer.
    const Bytes ack = frameOf({0x11});
    // The two noise lines part at their 258th byte: another 0x55 in the first, a flag in the
    // second. With the flag there the frame behind it is still read; without it the framing layer
    // reports a bad frame.
    Bytes noise258(258, 0x55);
    Bytes noise257(257, 0x55);
    noise257.push_back(0x7E);  // the closing flag of the broken frame
    noise257.insert(noise257.end(), ack.begin(), ack.end());
    // Two results for each line: the framing layer says errBadFrame, and the protocol above it
    // turns that into errBadReply.
    const struct {
        const char* what;
        Bytes line;
        int frameResult;
        int result;
    } cases[] = {
        {"short frame", {0x7E, 0x11, 0x56, 0x7E}, errBadFrame, errBadReply},
        {"stray flag: two flags make an empty frame", {0x7E, 0x7E, 0x11, 0x56, 0x95, 0x7E}, errBadFrame, errBadReply},
        {"bad escape", {0x7E, 0x11, 0x7D, 0x11, 0x56, 0x95, 0x7E}, errBadFrame, errBadReply},
        {"swapped check bytes", {0x7E, 0x11, 0x95, 0x56, 0x7E}, errBadFrame, errBadReply},
        {"empty payload", {0x7E, 0x39, 0x0C, 0x7E}, errBadFrame, errBadReply},
        {"258 bytes of noise", noise258, errBadFrame, errBadReply},
        {"257 bytes of noise closed by a flag, then the frame", noise257, errOk, errOk},
        {"the frame itself", ack, errOk, errOk},
    };
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        start(version);
        const std::uint8_t ver = version == eMaVersion::V0 ? 0 : 2;
        const unsigned char addr[3] = {kByteNode[0], kByteNode[1], kByteNode[2]};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // the framing layer's own verdict on the line
            emu->injectReplacedReply(c.line);
            // A write request put together by hand and sent below the protocol, so that the next
            // call shows what the framing layer alone makes of the reply.
            ASSERT_EQ(ma->getLower()->sendFrame(toBuf({0x10, ver, addr[0], addr[1], addr[2], 7})), errOk);
            // The preset 0xAA must survive a rejected frame. From a good one just the payload byte
            // 0x11 is left, without flags and check bytes.
            cDataBuf payload = toBuf({0xAA});
            EXPECT_EQ(ma->getLower()->receiveFrame(payload), c.frameResult);
            EXPECT_EQ(toBytes(payload), c.frameResult == errOk ? Bytes{0x11} : Bytes{0xAA});
            EXPECT_EQ(lastReplyFrame(), c.line);
            ASSERT_TRUE(emu->waitUntilIdle(3000));

            // and the protocol's
            emu->injectReplacedReply(c.line);
            const unsigned char eight = 8;
            EXPECT_EQ(ma->writeMemory(addr, &eight, 1), c.result);
            ASSERT_TRUE(emu->waitUntilIdle(3000));
            // What is left of a broken reply, such as 11 56 95 7E behind a stray flag, must not
            // spoil this write. The value 9 differs from the 7 and 8 sent before, so the node
            // shows that this very write arrived.
            const unsigned char nine = 9;
            EXPECT_EQ(ma->writeMemory(addr, &nine, 1), errOk) << "the next transaction";
            EXPECT_EQ(emu->readNode(kByteNode), Bytes{9});
            EXPECT_EQ(lastReplyFrame(), ack);
        }
    }
}

TEST_F(OverPty, ACutOffReplyCostsOneByteTimeOut) {
    start(eMaVersion::V0);
    emu->injectCutOff();
    const auto t0 = steady_clock::now();
    EXPECT_EQ(readVersion(), errBadReply);
    EXPECT_GE(msSince(t0), 180);
    const Bytes whole = {0x7E, 0x13, 0x00, 0x05, 0x03, 0x00, 0x7D, 0x5E, 0x29, 0x00, 0x00, 0x82, 0x5C, 0x7E};
    // Half of the 14 bytes is 7, so the line falls silent right after 0x7D, in the middle of an
    // escape. No closing flag comes, and the stack has to wait out a byte's allowance.
    EXPECT_EQ(lastReplyFrame(), Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    EXPECT_EQ(readVersion(), errOk);
}

TEST_F(OverPty, SilenceForSeveralRequests) {
    start(eMaVersion::V0);
    // The count is in requests. The third call succeeds, so each failed call used up exactly one.
    emu->injectSilence(2);
    EXPECT_EQ(readVersion(), errBadReply);
    EXPECT_EQ(readVersion(), errBadReply);
    EXPECT_EQ(readVersion(), errOk);
}

// A silence withholds only the reply: the controller applied the write. A
// dropped line loses the request itself, as a pulled plug does; with
// fromWrite the reads before the first write still pass.
TEST_F(OverPty, ASilencedWriteIsAppliedADroppedOneIsNot) {
    const struct {
        const char* what;
        std::function<void(cControllerEmulator&)> inject;
        // What the node holds afterwards: 7 if the write was applied, the earlier 1 if the request
        // was lost. The stack cannot tell the two apart, as both end in errBadReply.
        Bytes held;
    } cases[] = {
        {"silence", [](cControllerEmulator& e) { e.injectSilence(1); }, {7}},
        {"drop", [](cControllerEmulator& e) { e.injectDrop(1); }, {1}},
        {"drop from the first write", [](cControllerEmulator& e) { e.injectDrop(1, true); }, {1}},
    };
    start(eMaVersion::V1);
    const unsigned char addr[3] = {kByteNode[0], kByteNode[1], kByteNode[2]};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emu->writeNode(kByteNode, {1});
        emu->clearRequests();
        c.inject(*emu);
        std::uint8_t v = 0;
        // This read must pass and leave the drop pending for the write after it. The text is
        // compared as a std::string because comparing two char pointers would compare addresses.
        if (std::string(c.what) == "drop from the first write") {
            EXPECT_EQ(readByteNode(v), errOk);
        }
        const unsigned char seven = 7;
        EXPECT_EQ(ma->writeMemory(addr, &seven, 1), errBadReply);
        ASSERT_TRUE(emu->waitUntilIdle(3000));
        EXPECT_EQ(emu->readNode(kByteNode), c.held);
        const auto reqs = emu->requests();
        ASSERT_FALSE(reqs.empty());
        EXPECT_FALSE(reqs.back().answered);
        EXPECT_EQ(reqs.back().dropped, c.held == Bytes{1});
        // The line is back for the next transaction.
        EXPECT_EQ(readByteNode(v), errOk);
        EXPECT_EQ(v, c.held[0]);
        EXPECT_EQ(emu->pendingFaults(), 0u);
    }
}

// Both requests read the same node, so the echo in the late reply fits the second request too.
// Getting 2 and not 1 shows that bytes left in the port are not taken as the answer.
TEST_F(OverPty, ALateReplyIsNeverTakenForTheNextOne) {
    start(eMaVersion::V1);
    emu->writeNode(kByteNode, {1});
    emu->injectDelay(600);
    std::uint8_t v = 0;
    EXPECT_EQ(readByteNode(v), errBadReply);
    ASSERT_TRUE(emu->waitUntilIdle(3000));  // the late reply, holding 1, waits in the port
    emu->writeNode(kByteNode, {2});
    EXPECT_EQ(readByteNode(v), errOk);
    EXPECT_EQ(v, 2);
}

// A closed line gives errSystem, unlike silence or a damaged reply, which give errBadReply. The
// stack does not recover by itself: later reads and writes fail the same way.
TEST_F(OverPty, ALineThatClosesIsASystemFailure) {
    start(eMaVersion::V1);
    emu->injectCloseLine();
    EXPECT_EQ(readVersion(), errSystem);
    EXPECT_TRUE(emu->isLineClosed());
    EXPECT_EQ(readVersion(), errSystem);
    const unsigned char one = 1;
    const unsigned char addr[3] = {5, 23, 0};
    EXPECT_EQ(ma->writeMemory(addr, &one, 1), errSystem);
}

TEST_F(OverPty, ALineClosedBetweenTransactions) {
    start(eMaVersion::V0);
    EXPECT_EQ(readVersion(), errOk);
    emu->closeLine();
    EXPECT_EQ(readVersion(), errSystem);
}

// The emulator's line closed and opened again under the same (linked)
// name: a port opened afresh finds the controller as it was.
TEST_F(OverPty, AClosedLineOpenedAgainUnderItsLinkServesAgain) {
    startController(eMaVersion::V1, 1220000, true);
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/karsolin-relink-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/ttyLINK";
    ASSERT_EQ(emu->linkPortName(link), errOk);
    EXPECT_EQ(emu->portName(), link);
    EXPECT_EQ(emu->reopenLine(), errSystem);   // still open
    // The fixture's first stack was opened under the name the port had before the link; this one
    // goes through the link.
    buildStack(true);
    emu->writeNode(kByteNode, {7});
    std::uint8_t v = 0;
    ASSERT_EQ(readByteNode(v), errOk);

    emu->closeLine();
    EXPECT_EQ(readByteNode(v), errSystem);
    ASSERT_EQ(emu->reopenLine(), errOk);
    EXPECT_FALSE(emu->isLineClosed());
    // The stack from before the closing is tied to the line that is gone, so a new one is needed
    // even though the name is unchanged.
    buildStack(true);
    v = 0;
    EXPECT_EQ(readByteNode(v), errOk);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(readVersion(), errOk);

    ma.reset();
    emu->stop();
    struct stat st;
    // lstat looks at the link itself; stat would follow it and also fail on a link left dangling,
    // which would hide the leftover.
    EXPECT_NE(::lstat(link.c_str(), &st), 0);   // no link left behind
    ::rmdir(dir);
}

TEST_F(OverPty, PasswordUnlocksTheController) {
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        start(version);
        emu->lock("secret");
        EXPECT_EQ(readVersion(), errPasswordRequired);
        EXPECT_EQ(ma->sendPassword("wrong"), errPasswordRequired);
        EXPECT_TRUE(emu->isLocked());
        EXPECT_EQ(ma->sendPassword("secret"), errOk);
        EXPECT_FALSE(emu->isLocked());
        EXPECT_EQ(readVersion(), errOk);

        const auto reqs = emu->requests();
        ASSERT_GE(reqs.size(), 4u);
        const std::uint8_t ver = version == eMaVersion::V0 ? 0 : 2;
        // The version read is request 0 and this is request 3, so the failed attempt took requests
        // 1 and 2. A password is written to node 5.9.0 as eight bytes, with zeros after a shorter
        // text: six letters and two zeros here.
        EXPECT_EQ(reqs[3].payload, (Bytes{0x10, ver, 5, 9, 0, 's', 'e', 'c', 'r', 'e', 't', 0, 0}));
        EXPECT_EQ(reqs[3].reply, Bytes{0x11});
    }
}

TEST_F(OverPty, EightCharacterPasswordsAndLongerTexts) {
    start(eMaVersion::V1);
    emu->lock("12345678");
    // Ten characters open a lock set with the first eight of them, so what follows the eighth
    // character does not count.
    EXPECT_EQ(ma->sendPassword("1234567890"), errOk);
}

TEST_F(OverPty, RandomPasswordWhileLocked) {
    for (eMaVersion version : {eMaVersion::V0, eMaVersion::V1}) {
        start(version);
        // A fixed seed gives the same keys on every run, so the check below that two keys differ
        // cannot fail by chance.
        emu->seedRandomKeys(99);
        emu->lock("secret");
        std::string key;
        ASSERT_EQ(ma->requestRandomPassword(key), errOk);
        EXPECT_EQ(key.size(), 8u);
        EXPECT_EQ(key, emu->lastRandomKey());
        EXPECT_TRUE(emu->isLocked()) << "a key does not unlock";
        EXPECT_EQ(readVersion(), errPasswordRequired);
        std::string second;
        ASSERT_EQ(ma->requestRandomPassword(second), errOk);
        EXPECT_EQ(second, emu->lastRandomKey());
        EXPECT_NE(second, key);
        EXPECT_EQ(ma->sendPassword("secret"), errOk);
    }
}

TEST_F(OverPty, RandomPasswordRefusedLeavesTheKeyEmpty) {
    start(eMaVersion::V0);
    emu->injectCorruptCrc();
    // A preset text shows that a failed request clears the string, so a caller cannot go on with
    // an old key.
    std::string key = "old";
    EXPECT_EQ(ma->requestRandomPassword(key), errBadReply);
    EXPECT_EQ(key, "");
}

TEST_F(OverPty, LiveValuesChange) {
    start(eMaVersion::V1);
    // Zero stops the ticking by time, so the three ticks below are the only ones: 0x00FF + 3 =
    // 0x0102, which also carries into the high byte. V1 sends that as 01 02.
    emu->setLiveTickMs(0);
    emu->writeUnsigned(kWordNode, 0x00FF);
    emu->setScript("display.word", scriptCounting());
    emu->tickLive(3);
    const unsigned char addr[3] = {kWordNode[0], kWordNode[1], kWordNode[2]};
    unsigned char out[2] = {};
    ASSERT_EQ(ma->readMemory(addr, out, 2), errOk);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x01, 0x02}));

    emu->setLiveTickMs(10);
    std::this_thread::sleep_for(milliseconds(60));
    ASSERT_EQ(ma->readMemory(addr, out, 2), errOk);
    EXPECT_GT((out[0] << 8) | out[1], 0x0102);
}

TEST_F(OverPty, LargeBlocksWithEscapes) {
    start(eMaVersion::V0);
    const unsigned char addr[3] = {kBlockNode[0], kBlockNode[1], kBlockNode[2]};
    Bytes block(300);
    // Every value byte is one that has to be escaped, so the 300 bytes take 600 on the line in
    // each direction.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i % 2 ? 0x7E : 0x7D);
    ASSERT_EQ(ma->writeMemory(addr, block.data(), 300), errOk);
    Bytes back(300);
    ASSERT_EQ(ma->readMemory(addr, back.data(), 300), errOk);
    EXPECT_EQ(back, block);
    // Two bytes do not fit the node of 300, and the controller refuses them. A refused write comes
    // back as errBadReply, where a refused read gives errRefused.
    const unsigned char shortWrite[2] = {1, 2};
    EXPECT_EQ(ma->writeMemory(addr, shortWrite, 2), errBadReply) << "a refused write";
}

// The whole reply takes longer than the 200 ms allowance and is still accepted, because the
// allowance is for each byte and not for the reply.
TEST_F(OverPty, PacedAt9600TheWireTimeShows) {
    start(eMaVersion::V1);
    emu->setPacedAt9600(true);
    const unsigned char addr[3] = {kBlockNode[0], kBlockNode[1], kBlockNode[2]};
    Bytes back(300);
    const auto t0 = steady_clock::now();
    ASSERT_EQ(ma->readMemory(addr, back.data(), 300), errOk);
    // 300 value bytes and the frame: more than 300 bytes at about 1.04 ms each
    EXPECT_GE(msSince(t0), 300);
}

TEST_F(OverPty, AStopRequestEndsATransactionWithinTheGrace) {
    start(eMaVersion::V1);
    buildStack(true, 2000, 2000);  // a silent controller would cost four seconds a byte
    // Far more silence than the test can use up, so no reply can end the wait in place of the
    // stop.
    emu->injectSilence(1000);
    std::atomic<int> result{1};
    std::atomic<bool> started{false};
    JobThread daemon([&] {
        started = true;
        unsigned v = 0;
        result = ma->readSoftwareVersion(v);
        return 0;
    });
    ASSERT_EQ(daemon.create(false), errOk);
    while (!started) std::this_thread::sleep_for(milliseconds(1));
    // Once the emulator has recorded the request, the thread is waiting for the reply, and that is
    // the wait the stop has to break.
    ASSERT_TRUE(emu->waitForRequests(1, 2000));
    const auto t0 = steady_clock::now();
    EXPECT_EQ(daemon.stop(200, -1), errOk);
    // The call must return well before the four seconds of its own time-out, and inside the 200 ms
    // given to stop. The caller then sees errBadReply, as for a lost reply.
    EXPECT_LT(msSince(t0), 200);
    EXPECT_EQ(result, errBadReply);
}
