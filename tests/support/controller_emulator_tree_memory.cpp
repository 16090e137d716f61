/*
 * Answers the emulated controller's memory requests straight from the image of a tree map. The
 * constructor lays out the map and stores the tree's values once; after that, locate and setImage
 * work on the image bytes alone, so the tree's values and the image agree again only after
 * loadTree or storeTree. Nodes are found either by address, through chunkAtAddress, or by dotted
 * path, through findPresentNode and then findChunk, and addressOfChunk turns a chunk back into an
 * address.
 */
#include "controller_emulator_tree_memory.h"

#include <algorithm>

#include "controller_emulator_node_shape.h"
#include "framework/Dm_tree_map_chunk.h"
#include "framework/Ds_element.h"
#include "tree_probe.h"

namespace {

// Levels the path does not reach stay 0, so the path {2, 1} gives 2.1.0 and an empty one 0.0.0.
// Only three levels fit: a deeper chunk gets the address of its third-level ancestor.
cMibAddress addressOfChunk(const cTreeMapChunk* chunk) {
    std::vector<unsigned> path;
    chunk->getIndexPath(path);
    cMibAddress a{0, 0, 0};
    for (std::size_t i = 0; i < 3 && i < path.size(); ++i) a[i] = static_cast<std::uint8_t>(path[i]);
    return a;
}

void collectLeaves(const cTreeMapChunk* chunk, std::vector<cMibAddress>& out) {
    if (chunk->getChildChunks().empty()) {
        out.push_back(addressOfChunk(chunk));
        return;
    }
    for (const cTreeMapChunk* c : chunk->getChildChunks()) collectLeaves(c, out);
}

// Lists a parent before its children. The base stays that of the chunk first asked for, so a node
// 6 bytes into it has offset 6 at any depth. A node with an empty path is left out, but its
// children are still visited.
void collectCovered(const cTreeMapChunk* chunk, const unsigned char* base, std::vector<sCoveredNode>& out) {
    const std::string path = chunk->getElement()->getPath();
    if (!path.empty()) {
        out.push_back({path, static_cast<unsigned>(chunk->getData() - base), chunk->getSize()});
    }
    for (const cTreeMapChunk* c : chunk->getChildChunks()) collectCovered(c, base, out);
}

}  // namespace

cTreeEmulatedMemory::cTreeEmulatedMemory(std::unique_ptr<cRoot> tree, unsigned firmwareVersion,
                                         bool deviceLittleEndian)
    : tree_(std::move(tree)), map_(tree_.get()), firmwareVersion_(firmwareVersion) {
    // Version and byte order come before build and storeAll, because the version decides which
    // nodes are present and the byte order how their values are written.
    tree_->setByteOrder(deviceLittleEndian, hostIsLittleEndian());
    tree_->setVersion(firmwareVersion);
    map_.build();
    map_.storeAll();
}

std::span<std::uint8_t> cTreeEmulatedMemory::locate(const cMibAddress& address) {
    cTreeMapChunk* chunk = chunkAtAddress(map_, address[0], address[1], address[2]);
    // The span points into the map's image, so writing through it changes the emulated memory. An
    // unknown address and a node of no bytes both give an empty span.
    if (!chunk || chunk->getSize() == 0) return {};
    return {chunk->getData(), chunk->getSize()};
}

bool cTreeEmulatedMemory::findNode(std::string_view path, sNodeLayout& out) const {
    cElement* node = findPresentNode(*tree_, path);
    const cTreeMapChunk* chunk = node ? map_.findChunk(node) : nullptr;
    if (!chunk || chunk->getSize() == 0) return false;
    out = sNodeLayout{};
    out.path = std::string(path);
    out.address = addressOfChunk(chunk);
    out.size = chunk->getSize();
    // The root never counts as a leaf, even when it has no children.
    out.isLeaf = chunk->getChildChunks().empty() && node != tree_.get();
    // A leaf without a known value shape is described as plain bytes: size 8 becomes an array of 8
    // columns, size 1 a single value.
    if (out.isLeaf && !fillValueShape(*node, out)) {
        out.isArray = out.size != 1;
        out.columns = out.size;
    }
    return true;
}

std::vector<sCoveredNode> cTreeEmulatedMemory::nodesAt(const cMibAddress& address) const {
    std::vector<sCoveredNode> out;
    auto& map = const_cast<cTreeMap&>(map_);   // the lookup changes nothing
    const cTreeMapChunk* chunk = chunkAtAddress(map, address[0], address[1], address[2]);
    if (chunk && chunk->getSize() > 0) collectCovered(chunk, chunk->getData(), out);
    return out;
}

std::vector<std::uint8_t> cTreeEmulatedMemory::image() const {
    return std::vector<std::uint8_t>(map_.getImage(), map_.getImage() + map_.getImageSize());
}

void cTreeEmulatedMemory::setImage(const std::vector<std::uint8_t>& bytes) {
    // A shorter input leaves the rest of the image as it was; a longer one is cut at the image's
    // end.
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), map_.getImageSize()), map_.getImage());
}

bool cTreeEmulatedMemory::addressOf(std::string_view path, cMibAddress& address) const {
    cElement* node = findPresentNode(*tree_, path);
    const cTreeMapChunk* chunk = node ? map_.findChunk(node) : nullptr;
    // Unlike findNode, this accepts a node of size 0.
    if (!chunk) return false;
    address = addressOfChunk(chunk);
    return true;
}

std::vector<cMibAddress> cTreeEmulatedMemory::leafAddressesBelow(std::string_view path) const {
    std::vector<cMibAddress> out;
    cElement* node = findPresentNode(*tree_, path);
    const cTreeMapChunk* chunk = node ? map_.findChunk(node) : nullptr;
    if (chunk) collectLeaves(chunk, out);
    return out;
}

std::unique_ptr<cControllerEmulator> makeTreeControllerEmulator(std::unique_ptr<cRoot> tree, eMaVersion version,
                                                                unsigned firmwareVersion) {
    // V0 is the only version laid out little-endian.
    auto memory = std::make_unique<cTreeEmulatedMemory>(std::move(tree), firmwareVersion, version == eMaVersion::V0);
    return std::make_unique<cControllerEmulator>(std::move(memory), version, firmwareVersion);
}
