// The emulated controller's own rules, which the protocol tests rely on.

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comm/Cm_io_comport.h"
#include "comm/Cm_link_hdlc.h"
#include "comm_test_util.h"
#include "controller_emulator.h"
#include "pty_peer.h"

namespace {

// Builds a controller with just two nodes: one byte at 5.23.0 and two bytes at 3.1.0. The firmware
// number 1220000 is 0x00129DA0, which is where the bytes 00 12 9D A0 in the expected version
// replies come from.
std::unique_ptr<cControllerEmulator> flatController(eMaVersion version) {
    auto memory = std::make_unique<cFlatEmulatedMemory>();
    memory->define({5, 23, 0}, {0});
    memory->define({3, 1, 0}, {0x11, 0x22});
    return std::make_unique<cControllerEmulator>(std::move(memory), version, 1220000);
}

}  // namespace

// A request is the message byte, a protocol version byte (2 for V1, 0 for V0), three address bytes
// and, for a write, the data. A read reply is 0x13 with the same version and address, then the
// value. An accepted write gets 0x11, a malformed or unknown request 0x67, and a request of the
// other protocol version an empty result.
TEST(ControllerEmulator, Answers) {
    auto emu = flatController(eMaVersion::V1);
    const struct {
        const char* what;
        Bytes request;
        Bytes reply;
    } cases[] = {
        {"read", {0x12, 2, 3, 1, 0}, {0x13, 2, 3, 1, 0, 0x11, 0x22}},
        {"read of the version, big-endian", {0x12, 2, 5, 3, 0}, {0x13, 2, 5, 3, 0, 0x00, 0x12, 0x9D, 0xA0}},
        {"read of an unknown address", {0x12, 2, 3, 2, 0}, {0x67}},
        {"read with trailing bytes", {0x12, 2, 3, 1, 0, 0}, {0x67}},
        {"write", {0x10, 2, 5, 23, 0, 3}, {0x11}},
        {"write of the wrong length", {0x10, 2, 5, 23, 0, 3, 4}, {0x67}},
        {"write without data", {0x10, 2, 5, 23, 0}, {0x67}},
        {"write to an unknown address", {0x10, 2, 7, 7, 7, 1}, {0x67}},
        {"other protocol version", {0x12, 0, 3, 1, 0}, {}},
        {"short request", {0x12, 2, 3}, {0x67}},
        {"one byte", {0x12}, {0x67}},
        {"unknown message", {0x42, 2, 3, 1, 0}, {0x67}},
    };
    // The rows share one emulator, so the accepted write of 3 stays in place for the later rows.
    // The readback after the loop shows that the node still holds one byte after the two-byte
    // write 3, 4 was refused.
    for (const auto& c : cases) EXPECT_EQ(emu->answer(c.request), c.reply) << c.what;
    EXPECT_EQ(emu->readNode({5, 23, 0}), Bytes{3});
}

// While locked, ordinary nodes answer 0x66 to reads and writes alike. The steps build on each
// other: a wrong password, a key request through 5.11.0, the key read from 5.9.0, then the right
// password written to that same node.
TEST(ControllerEmulator, LockedControllerServesOnlyThePasswordNodes) {
    auto emu = flatController(eMaVersion::V0);
    emu->seedRandomKeys(1);
    emu->lock("abc");
    // The password is held as eight bytes, filled up with zeros. The explicit length is needed
    // because a string built from the literal alone would end at the first zero, after three
    // characters.
    EXPECT_EQ(emu->password(), std::string("abc\0\0\0\0\0", 8));
    EXPECT_EQ(emu->answer({0x12, 0, 5, 3, 0}), Bytes{0x66});
    EXPECT_EQ(emu->answer({0x10, 0, 5, 23, 0, 1}), Bytes{0x66});
    EXPECT_EQ(emu->answer({0x12, 0, 5, 9, 0}), Bytes{0x66}) << "no key requested yet";
    // Only the last of the eight bytes is wrong. The write is still acknowledged with 0x11, so the
    // reply does not tell a right password from a wrong one; the lock state does.
    EXPECT_EQ(emu->answer({0x10, 0, 5, 9, 0, 'a', 'b', 'c', 0, 0, 0, 0, 1}), Bytes{0x11});
    EXPECT_TRUE(emu->isLocked()) << "wrong password";

    EXPECT_EQ(emu->answer({0x10, 0, 5, 11, 0, 1}), Bytes{0x11});
    const std::string key = emu->lastRandomKey();
    ASSERT_EQ(key.size(), 8u);
    Bytes keyReply = {0x13, 0, 5, 9, 0};
    keyReply.insert(keyReply.end(), key.begin(), key.end());
    EXPECT_EQ(emu->answer({0x12, 0, 5, 9, 0}), keyReply);
    // Handing out a key unlocks nothing by itself.
    EXPECT_EQ(emu->answer({0x12, 0, 5, 3, 0}), Bytes{0x66});

    EXPECT_EQ(emu->answer({0x10, 0, 5, 9, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0}), Bytes{0x11});
    EXPECT_FALSE(emu->isLocked());
    // V0 sends the number low byte first, so 0x00129DA0 arrives as A0 9D 12 00, the reverse of the
    // V1 reply.
    EXPECT_EQ(emu->answer({0x12, 0, 5, 3, 0}), (Bytes{0x13, 0, 5, 3, 0, 0xA0, 0x9D, 0x12, 0x00}));
}

// The new password takes two writes in this order: its eight bytes to 5.10.0, then a 1 to 5.14.0.
// Storing it leaves the controller unlocked.
TEST(ControllerEmulator, ANewPasswordIsStoredFromTheCompareNode) {
    auto emu = flatController(eMaVersion::V1);
    EXPECT_EQ(emu->answer({0x10, 2, 5, 10, 0, 'n', 'e', 'w', 'p', 'a', 's', 's', '1'}), Bytes{0x11});
    EXPECT_EQ(emu->answer({0x10, 2, 5, 14, 0, 1}), Bytes{0x11});
    EXPECT_EQ(emu->password(), "newpass1");
    EXPECT_FALSE(emu->isLocked());
}

TEST(ControllerEmulator, BadFramesGetNoAnswerAndAreRecorded) {
    auto emu = flatController(eMaVersion::V1);
    ASSERT_EQ(emu->start(), errOk);
    // The link layer owns the port once it is set as its lower layer, so nothing deletes it here.
    // The pointer is kept to write raw bytes past the framing.
    auto* port = new cComPort;
    port->setName(emu->portName());
    port->setBaudRate(9600);
    port->setTimeouts(100, 100, 100);
    cHdlc hdlc;
    hdlc.setLower(port);
    ASSERT_EQ(port->open(), errOk);

    // bad check value, bad escape, empty payload, then a good request
    ASSERT_EQ(port->write(toBuf({0x7E, 0x12, 0x02, 0x05, 0x03, 0x00, 0xEE, 0xB3, 0x7E,  //
                                 0x7E, 0x12, 0x7D, 0x11, 0xB3, 0xEE, 0x7E,               //
                                 0x7E, 0x39, 0x0C, 0x7E,                                 //
                                 0x55, 0x56})),
              errOk);
    // In the first frame the check bytes are swapped, in the second 7D 11 is no valid escape, and
    // in the third 39 0C is the correct check value of an empty payload. The loose 0x55 0x56 adds
    // no record, hence three.
    ASSERT_TRUE(emu->waitForRequests(3, 2000));
    cDataBuf reply;
    EXPECT_EQ(hdlc.receiveFrame(reply), errTimeout);
    ASSERT_EQ(hdlc.sendFrame(toBuf({0x12, 0x02, 0x05, 0x03, 0x00})), errOk);
    ASSERT_EQ(hdlc.receiveFrame(reply), errOk);
    EXPECT_EQ(toBytes(reply), (Bytes{0x13, 0x02, 0x05, 0x03, 0x00, 0x00, 0x12, 0x9D, 0xA0}));

    const auto reqs = emu->requests();
    ASSERT_EQ(reqs.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(reqs[i].frameOk) << i;
        EXPECT_FALSE(reqs[i].answered) << i;
        EXPECT_TRUE(reqs[i].payload.empty()) << i;
    }
    EXPECT_EQ(reqs[0].frame, (Bytes{0x7E, 0x12, 0x02, 0x05, 0x03, 0x00, 0xEE, 0xB3, 0x7E}));
    EXPECT_TRUE(reqs[3].frameOk);
    EXPECT_TRUE(reqs[3].answered);
    EXPECT_FALSE(reqs[3].faulted);
    emu->clearRequests();
    EXPECT_TRUE(emu->requests().empty());
}

// Tests run in parallel processes. A program of one test that still retries
// the path of a line its far end closed must find nothing there, never the
// next test's line under the same number.
TEST(FarEndLines, AClosedLinesPathStaysMissingAndItsNumberUnusedWhileTheFarEndExists) {
    struct sCase {
        const char* what;
        std::function<std::string(std::function<void()>&)> open;   // the path; sets how to close
    };
    // Both far ends are declared outside the lambdas so that they still exist after their line is
    // closed, which is the state the path is checked in.
    std::unique_ptr<cControllerEmulator> emu;
    std::unique_ptr<cPtyPeer> peer;
    const sCase cases[] = {
        {"controller emulator, line closed",
         [&](std::function<void()>& close) {
             emu = flatController(eMaVersion::V1);
             EXPECT_EQ(emu->start(), errOk);
             close = [&] { emu->closeLine(); };
             return emu->portName();
         }},
        {"controller emulator, stopped",
         [&](std::function<void()>& close) {
             emu = flatController(eMaVersion::V1);
             EXPECT_EQ(emu->start(), errOk);
             close = [&] { emu->stop(); };
             return emu->portName();
         }},
        {"bootloader line, hung up",
         [&](std::function<void()>& close) {
             peer = std::make_unique<cPtyPeer>();
             EXPECT_TRUE(peer->valid());
             close = [&] { peer->hangUp(); };
             return peer->path();
         }},
    };
    for (const auto& c : cases) {
        std::function<void()> close;
        const std::string path = c.open(close);
        ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << c.what << ": " << path;
        // A program holds the line open as the far end closes it.
        const int program = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(program, 0) << c.what;
        // This calls the case's std::function, which hides the system call of the same name;
        // closing the descriptor therefore needs the :: prefix.
        close();
        ::close(program);

        // Cleared so that the ENOENT checked below comes from this open and not from an earlier
        // call.
        errno = 0;
        EXPECT_LT(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), 0) << c.what;
        EXPECT_EQ(errno, ENOENT) << c.what;
        // New lines, as other tests make them, get other numbers.
        std::vector<std::pair<int, int>> fresh;
        // The four pairs stay open together: a number freed in between could be given out again,
        // and fewer different ones would be tried.
        for (int i = 0; i < 4; ++i) {
            int master = -1;
            int slave = -1;
            char name[256] = {};
            ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0) << c.what;
            EXPECT_NE(std::string(name), path) << c.what;
            fresh.push_back({master, slave});
        }
        for (const auto& [master, slave] : fresh) {
            ::close(slave);
            ::close(master);
        }
        emu.reset();
        peer.reset();
    }
}
