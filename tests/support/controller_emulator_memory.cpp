#include "controller_emulator_memory.h"

cFlatEmulatedMemory::cFlatEmulatedMemory() {
    define({5, 3, 0}, std::vector<std::uint8_t>(4, 0));
    define({5, 9, 0}, std::vector<std::uint8_t>(8, 0));
    define({5, 10, 0}, std::vector<std::uint8_t>(8, 0));
    define({5, 11, 0}, std::vector<std::uint8_t>(1, 0));
    define({5, 14, 0}, std::vector<std::uint8_t>(1, 0));
}

void cFlatEmulatedMemory::define(const cMibAddress& address, std::vector<std::uint8_t> bytes) {
    nodes_[address] = std::move(bytes);
}

std::span<std::uint8_t> cFlatEmulatedMemory::locate(const cMibAddress& address) {
    auto it = nodes_.find(address);
    if (it == nodes_.end()) return {};
    return {it->second.data(), it->second.size()};
}
