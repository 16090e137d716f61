#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "controller_emulator.h"
#include "controller_emulator_memory.h"
#include "framework/Dm_tree_map.h"
#include "framework/Ds_root.h"

// The memory of an emulated controller laid out by a parameter tree at one
// firmware version: a node's address is its place among the present nodes
// (0.0.0 the whole image), its bytes are its slice of the tree map's image in
// the controller's byte order. The tree's values at construction are the
// initial memory. The tree is the emulator's own, never a shared one.
class cTreeEmulatedMemory : public cEmulatedMemory {
public:
    cTreeEmulatedMemory(std::unique_ptr<cRoot> tree, unsigned firmwareVersion, bool deviceLittleEndian);

    std::span<std::uint8_t> locate(const cMibAddress& address) override;
    bool findNode(std::string_view path, sNodeLayout& out) const override;
    std::vector<sCoveredNode> nodesAt(const cMibAddress& address) const override;
    std::vector<std::uint8_t> image() const override;
    void setImage(const std::vector<std::uint8_t>& bytes) override;

    // The address of the present node at a dotted path; false when absent.
    bool addressOf(std::string_view path, cMibAddress& address) const;
    // The addresses of the present leaves below a path (the node itself when
    // it is a leaf), in tree order.
    std::vector<cMibAddress> leafAddressesBelow(std::string_view path) const;

    // The tree, with its values as laid out: call loadTree first to see what
    // was written since, storeTree after changing values through it.
    cRoot& tree() { return *tree_; }
    void loadTree() { map_.loadAll(); }
    void storeTree() { map_.storeAll(); }
    const cTreeMap& map() const { return map_; }
    unsigned firmwareVersion() const { return firmwareVersion_; }

private:
    std::unique_ptr<cRoot> tree_;
    cTreeMap map_;
    unsigned firmwareVersion_;
};

// An emulator serving a tree at a firmware version in a protocol version.
// Every value holds until something drives it (a script, a reaction).
std::unique_ptr<cControllerEmulator> makeTreeControllerEmulator(std::unique_ptr<cRoot> tree, eMaVersion version,
                                                                unsigned firmwareVersion);
