/*
 * Keeps emulated controller memory as separate byte blocks, one per address, starting with five
 * zeroed ones. Lookups go by address for the raw bytes or by path for a layout. image and setImage
 * walk the same map, so a saved image lines up only with the same set of nodes.
 */
#include "controller_emulator_memory.h"

#include <algorithm>

std::string addressText(const cMibAddress& a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]);
}

cFlatEmulatedMemory::cFlatEmulatedMemory() {
    define({5, 3, 0}, std::vector<std::uint8_t>(4, 0), "controller.softwareVer");
    define({5, 9, 0}, std::vector<std::uint8_t>(8, 0), "controller.passwd");
    define({5, 10, 0}, std::vector<std::uint8_t>(8, 0), "controller.passwdCmp");
    define({5, 11, 0}, std::vector<std::uint8_t>(1, 0), "controller.randPasswdRequest");
    define({5, 14, 0}, std::vector<std::uint8_t>(1, 0), "controller.eepromMemSet");
}

void cFlatEmulatedMemory::define(const cMibAddress& address, std::vector<std::uint8_t> bytes, std::string path) {
    nodes_[address] = sNode{std::move(bytes), std::move(path)};
}

// The span points into the node's own bytes: writing through it changes the memory, and it must
// not be used after a later define of that address. An unknown address gives an empty span.
std::span<std::uint8_t> cFlatEmulatedMemory::locate(const cMibAddress& address) {
    auto it = nodes_.find(address);
    if (it == nodes_.end()) return {};
    return {it->second.bytes.data(), it->second.bytes.size()};
}

bool cFlatEmulatedMemory::findNode(std::string_view path, sNodeLayout& out) const {
    // A node may have no path, and an empty search would match it.
    if (path.empty()) return false;
    for (const auto& [address, node] : nodes_) {
        if (node.path != path) continue;
        const unsigned size = static_cast<unsigned>(node.bytes.size());
        out = sNodeLayout{};
        out.path = node.path;
        out.address = address;
        out.size = size;
        // Other sizes become byte arrays: the 8 bytes of controller.passwd give 8 columns.
        if (size == 1 || size == 2 || size == 4) {
            out.elementSize = size;
        } else {
            out.isArray = true;
            out.columns = size;
        }
        return true;
    }
    return false;
}

std::vector<sCoveredNode> cFlatEmulatedMemory::nodesAt(const cMibAddress& address) const {
    auto it = nodes_.find(address);
    if (it == nodes_.end() || it->second.path.empty()) return {};
    return {sCoveredNode{it->second.path, 0, static_cast<unsigned>(it->second.bytes.size())}};
}

std::vector<std::uint8_t> cFlatEmulatedMemory::image() const {
    std::vector<std::uint8_t> out;
    for (const auto& [address, node] : nodes_) out.insert(out.end(), node.bytes.begin(), node.bytes.end());
    return out;
}

void cFlatEmulatedMemory::setImage(const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    for (auto& [address, node] : nodes_) {
        // Keeps the subtraction below from wrapping, as at advances by whole nodes: 6 bytes over
        // nodes of 4 and 8 leave it at 12. Nodes after that keep their bytes.
        if (at >= bytes.size()) return;
        const std::size_t n = std::min(node.bytes.size(), bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<long>(at), n, node.bytes.begin());
        at += node.bytes.size();
    }
}
