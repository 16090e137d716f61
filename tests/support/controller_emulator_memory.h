#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

// A node address of the memory-access protocol: the 1-based positions among
// present siblings at up to three levels, 0 below the node's own level.
using cMibAddress = std::array<std::uint8_t, 3>;

// The memory an emulated controller serves: the bytes of the node at an
// address, in the controller's byte order. Used by one thread at a time (the
// emulator serialises access).
class cEmulatedMemory {
public:
    virtual ~cEmulatedMemory() = default;
    // The node's bytes; an empty span when no node has that address.
    virtual std::span<std::uint8_t> locate(const cMibAddress& address) = 0;
};

// Nodes registered one by one at fixed addresses; no tree behind them, so a
// container address does not cover its children. Starts with the
// controller's fixed nodes (all zero): softwareVer 5.3.0 (4 bytes), passwd
// 5.9.0 (8), passwdCmp 5.10.0 (8), randPasswdRequest 5.11.0 (1) and
// eepromMemSet 5.14.0 (1).
class cFlatEmulatedMemory : public cEmulatedMemory {
public:
    cFlatEmulatedMemory();

    // Adds or replaces a node.
    void define(const cMibAddress& address, std::vector<std::uint8_t> bytes);
    std::span<std::uint8_t> locate(const cMibAddress& address) override;

private:
    std::map<cMibAddress, std::vector<std::uint8_t>> nodes_;
};
