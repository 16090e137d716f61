// How bench-line-hold counts the program's identifications and lost
// connections in the emulator's record.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/connection_counts.h"
#include "comm/Cm_ma_velmora.h"
#include "device/Dev_tarvos.h"
#include "framework/Dm_tree_map.h"
#include "tree_probe.h"

namespace {

constexpr unsigned kCountsFirmware = 1220000;

// A node's address at the firmware, as request bytes.
std::vector<std::uint8_t> countsAddressOf(const std::function<const cElement*(const cDevTarvos&)>& node) {
    cDevTarvos tree;
    tree.setVersion(kCountsFirmware);
    cTreeMap map(&tree);
    map.build();
    std::istringstream text(addressText(map, node(tree)));
    std::vector<std::uint8_t> address;
    unsigned part = 0;
    char dot = 0;
    while (text >> part) {
        address.push_back(static_cast<std::uint8_t>(part));
        text >> dot;
    }
    return address;
}

// The addresses the cases read, at the firmware.
struct sCountsAddresses {
    std::vector<std::uint8_t> display = bench::displayAddress(kCountsFirmware);
    std::vector<std::uint8_t> hardwareVer =
        countsAddressOf([](const cDevTarvos& t) { return &t.controller.hardwareVer; });
    std::vector<std::uint8_t> sciBaudrate =
        countsAddressOf([](const cDevTarvos& t) { return &t.controller.sciBaudrate; });
    std::vector<std::uint8_t> passport = countsAddressOf([](const cDevTarvos& t) { return &t.passport; });
};

// Read requests as the emulator records them, by the letters of the cases:
//   I  the identification node (controller.softwareVer)
//   H  controller.hardwareVer, B controller.sciBaudrate, P the passport
//   L  the live branch (display), answered
//   V  the identification node in the other protocol version, unanswered
std::vector<sEmulatorRequest> countsRecord(const std::string& kinds, const sCountsAddresses& at) {
    std::vector<sEmulatorRequest> record;
    for (char kind : kinds) {
        if (kind == ' ') continue;
        std::vector<std::uint8_t> address(kMaSoftwareVerAddress, kMaSoftwareVerAddress + 3);
        if (kind == 'H') address = at.hardwareVer;
        if (kind == 'B') address = at.sciBaudrate;
        if (kind == 'P') address = at.passport;
        if (kind == 'L') address = at.display;
        sEmulatorRequest r;
        r.receivedAt = std::chrono::steady_clock::time_point(std::chrono::milliseconds(10 * (record.size() + 1)));
        r.frameOk = true;
        r.payload = {maReadRequest, kind == 'V' ? kMaVersionByteV0 : kMaVersionByteV1, address.at(0), address.at(1),
                     address.at(2)};
        r.answered = kind != 'V';
        record.push_back(std::move(r));
    }
    return record;
}

TEST(ConnectionCounts, OneIdentificationCountsOnceHoweverTheInitialReadReadsTheSameNode) {
    const sCountsAddresses at;
    struct sCase {
        const char* name;
        const char* record;   // the connection, then what follows; spaces only group
        std::size_t reidentifications, attempts, lost;
        std::vector<std::size_t> reidentified;   // indices in the record, spaces left out
    };
    const sCase cases[] = {
        {"the connection alone", "IBPHIL LLLL", 0, 0, 0, {}},
        {"its initial read reads the identification node after the hardware version",
         "IBPHIL LLL IBPHIL LLL", 1, 1, 0, {9}},
        {"its initial read reads the live branch before the identification node",
         "IBPHIL LLL IBPLHI LLL", 1, 1, 0, {9}},
        {"an identification answered only at the third attempt", "IBPHIL LLL IIIBPHIL LL", 1, 3, 0, {9}},
        {"two, each with its initial read", "IBPHIL LLL IBPHIL LL IBHPIL LL", 2, 2, 0, {9, 17}},
        {"a pass begun again inside the initial read is the same identification",
         "IBPHIL LLL IBPH IBPHIL LL", 1, 1, 0, {9}},
        {"identifications that failed, then the other protocol version: a lost connection",
         "IBPHIL LLL IIIVVV IBPHIL LL", 1, 7, 1, {9}},
    };
    for (const sCase& c : cases) {
        const auto record = countsRecord(c.record, at);
        // The measurement begins at the first live read, as the benchmark's does.
        std::chrono::steady_clock::time_point from{};
        for (const auto& r : record) {
            if (bench::isLiveRead(r, at.display)) {
                from = r.receivedAt;
                break;
            }
        }
        const bench::sConnectionCounts counts = bench::countConnections(record, from, at.display);
        EXPECT_EQ(counts.reidentifications, c.reidentifications) << c.name;
        EXPECT_EQ(counts.identifyAttempts, c.attempts) << c.name;
        EXPECT_EQ(counts.lostConnections, c.lost) << c.name;
        EXPECT_EQ(counts.reidentified, c.reidentified) << c.name;
    }
}

TEST(ConnectionCounts, OnlyWhatComesFromTheMeasurementsStartCounts) {
    const sCountsAddresses at;
    const auto record = countsRecord("IBPHIL LLL IBPHIL LLL VVV IBPHIL LL", at);
    // From the second live view on: the re-identification before it does not
    // count, the lost connection that ends it does.
    const auto counts = bench::countConnections(record, record[16].receivedAt, at.display);
    EXPECT_EQ(counts.reidentifications, 1u);
    EXPECT_EQ(counts.lostConnections, 1u);
    EXPECT_EQ(counts.reidentified, std::vector<std::size_t>{18});
}

}  // namespace
