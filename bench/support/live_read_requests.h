#pragma once

// The emulator's records of the program's live reads: reads of the display
// branch, by its address at the benchmark's firmware.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "controller_emulator.h"
#include "device/Dev_tarvos.h"
#include "framework/Dm_tree_map.h"
#include "tree_probe.h"

namespace bench {

// A node's address in a built map, as request bytes; none without a chunk.
inline std::vector<std::uint8_t> addressBytes(const cTreeMap& map, const cElement* node) {
    std::istringstream text(addressText(map, node));
    std::vector<std::uint8_t> address;
    unsigned part;
    char dot;
    while (text >> part) {
        address.push_back(static_cast<std::uint8_t>(part));
        text >> dot;
    }
    return address;
}

// The display branch's address at a firmware, as request bytes.
inline std::vector<std::uint8_t> displayAddress(unsigned firmware) {
    cDevTarvos tree;
    tree.setVersion(firmware);
    cTreeMap map(&tree);
    map.build();
    return addressBytes(map, &tree.display);
}

// A well-formed read request of the node at the address.
inline bool readsAt(const sEmulatorRequest& r, const std::uint8_t* address, std::size_t length) {
    constexpr unsigned char readRequest = 0x12;
    return r.frameOk && r.payload.size() == 5 && r.payload[0] == readRequest &&
           std::equal(address, address + length, r.payload.begin() + 2);
}

// A read of the display branch that the controller answered.
inline bool isLiveRead(const sEmulatorRequest& r, const std::vector<std::uint8_t>& display) {
    return r.answered && readsAt(r, display.data(), display.size());
}

}  // namespace bench
