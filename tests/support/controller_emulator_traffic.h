#pragma once

// The emulated controller's recorded traffic by node path, for tests that
// prove what reached the controller:
//
//     const auto w = writesTo(*emu, "config.injector.enableMaskOnGas");
//     ASSERT_EQ(w.size(), 1u) << trafficDump(*emu);
//     EXPECT_EQ(w[0].bytesOf("config.injector.enableMaskOnGas"), Bytes{0xFB});
//     EXPECT_TRUE(writesAfter(*emu, stopped).empty()) << trafficDump(*emu);

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller_emulator.h"

// One well-formed request (a frame with a good check value and a header).
struct sTransaction {
    std::uint8_t kind = 0;                   // 0x10 write, 0x12 read
    std::string address;                     // "a.b.c"
    std::vector<std::uint8_t> data;          // a write's value bytes
    std::vector<std::uint8_t> reply;         // the reply message the controller gave (empty: none)
    bool replySent = false;                  // that reply went out whole: no fault withheld or spoilt it
    bool dropped = false;                    // lost on the line: the controller never saw it
    std::chrono::steady_clock::time_point at;
    long long tick = 0;                      // the emulator's live tick
    cCoveredNodes nodes;                     // the nodes the address covers, the node itself first (or null)

    bool isRead() const { return kind == 0x12; }
    bool isWrite() const { return kind == 0x10; }
    // The program got a reply: one withheld or spoilt by a fault (a silence,
    // a cut-off frame) does not count, though the controller may have
    // applied the request (see applied()).
    bool answered() const { return replySent; }
    bool refused() const { return reply.size() == 1 && reply[0] == 0x67; }
    // A write the controller took into its memory, whether or not its
    // acknowledgement reached the program.
    bool applied() const { return isWrite() && reply.size() == 1 && reply[0] == 0x11; }
    // The node at the address ("" when the memory has no paths).
    std::string path() const { return nodes && !nodes->empty() ? nodes->front().path : std::string(); }
    // The node at `path` lies wholly within the request.
    bool covers(std::string_view path) const;
    // The node's bytes within the request: the written bytes of a write, the
    // answered bytes of a read; empty when not covered or not answered.
    std::vector<std::uint8_t> bytesOf(std::string_view path) const;
};

// The reply the controller gave went out on the line whole (after noise or
// a delay, perhaps): the program could read it.
bool replySent(const sEmulatorRequest& request);

// Every well-formed request, oldest first (bad frames are left out;
// trafficDump shows them).
std::vector<sTransaction> transactionsOf(const cControllerEmulator& emu);
// The writes whose bytes hold the whole node at `path` (a write of the node
// or of a branch above it).
std::vector<sTransaction> writesTo(const cControllerEmulator& emu, std::string_view path);
// The reads whose bytes hold the whole node at `path`.
std::vector<sTransaction> readsOf(const cControllerEmulator& emu, std::string_view path);
// The writes received after `t`: a test proves "no write after T" with
// EXPECT_TRUE(writesAfter(emu, t).empty()) << trafficDump(emu).
std::vector<sTransaction> writesAfter(const cControllerEmulator& emu, std::chrono::steady_clock::time_point t);

// One line per recorded frame, times from the first: "+120 ms t3 write 5.16.0
// controller.control 01 -> 11", bad frames, faults and silence included.
std::string trafficDump(const cControllerEmulator& emu);
std::string trafficDump(const std::vector<sTransaction>& transactions);
