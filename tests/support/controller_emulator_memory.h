#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A node address of the memory-access protocol: the 1-based positions among
// present siblings at up to three levels, 0 below the node's own level.
using cMibAddress = std::array<std::uint8_t, 3>;

// "a.b.c"
std::string addressText(const cMibAddress& address);

// Where a node lies and how its values are held: enough to read and write
// it as numbers in the controller's byte order.
struct sNodeLayout {
    std::string path;            // dotted path from the root ("" for the whole image)
    cMibAddress address{};
    unsigned size = 0;           // bytes of the node (a branch: of its present nodes)
    bool isLeaf = true;
    unsigned elementSize = 1;    // bytes of one value: 1, 2 or 4
    bool isSigned = false;
    bool isArray = false;
    unsigned rows = 1;           // two-dimensional arrays: rows of `columns` values
    unsigned columns = 1;        // values in a row (a scalar: 1)
    unsigned count() const { return rows * columns; }
};

// One node within the bytes of an address: the node at the address itself
// and every present node below it.
struct sCoveredNode {
    std::string path;
    unsigned offset = 0;   // from the first byte of the address's node
    unsigned size = 0;
};

// The nodes of one address, shared by every request recorded for it (the
// layout never changes, and tests copy the records often).
using cCoveredNodes = std::shared_ptr<const std::vector<sCoveredNode>>;

// The memory an emulated controller serves: the bytes of the node at an
// address, in the controller's byte order, and, where the memory knows them,
// the nodes by path. Used by one thread at a time (the emulator serialises
// access).
class cEmulatedMemory {
public:
    virtual ~cEmulatedMemory() = default;
    // The node's bytes; an empty span when no node has that address.
    virtual std::span<std::uint8_t> locate(const cMibAddress& address) = 0;
    // A memory without paths keeps the defaults below.
    // The present node at a dotted path; false when there is none.
    virtual bool findNode(std::string_view, sNodeLayout&) const { return false; }
    // The nodes the bytes of an address hold, the node itself first; empty
    // when the address is unknown or its node has no path.
    virtual std::vector<sCoveredNode> nodesAt(const cMibAddress&) const { return {}; }
    // The whole image: every node's bytes in address order, for snapshots.
    virtual std::vector<std::uint8_t> image() const { return {}; }
    virtual void setImage(const std::vector<std::uint8_t>&) {}
};

// Nodes registered one by one at fixed addresses; no tree behind them, so a
// container address does not cover its children. A node may have a path,
// under which it is an unsigned value of its size (1, 2 or 4 bytes) or an
// array of bytes. Starts with the controller's fixed nodes (all zero):
// softwareVer 5.3.0 (4 bytes), passwd 5.9.0 (8), passwdCmp 5.10.0 (8),
// randPasswdRequest 5.11.0 (1) and eepromMemSet 5.14.0 (1), with their
// paths below "controller".
class cFlatEmulatedMemory : public cEmulatedMemory {
public:
    cFlatEmulatedMemory();

    // Adds or replaces a node.
    void define(const cMibAddress& address, std::vector<std::uint8_t> bytes, std::string path = {});
    std::span<std::uint8_t> locate(const cMibAddress& address) override;
    bool findNode(std::string_view path, sNodeLayout& out) const override;
    std::vector<sCoveredNode> nodesAt(const cMibAddress& address) const override;
    std::vector<std::uint8_t> image() const override;
    void setImage(const std::vector<std::uint8_t>& bytes) override;

private:
    struct sNode {
        std::vector<std::uint8_t> bytes;
        std::string path;
    };
    std::map<cMibAddress, sNode> nodes_;
};
