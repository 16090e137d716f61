#include "controller_emulator_tree_memory.h"

#include "framework/Dm_tree_map_chunk.h"
#include "framework/Ds_element.h"
#include "tree_probe.h"

namespace {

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

}  // namespace

cTreeEmulatedMemory::cTreeEmulatedMemory(std::unique_ptr<cRoot> tree, unsigned firmwareVersion,
                                         bool deviceLittleEndian)
    : tree_(std::move(tree)), map_(tree_.get()), firmwareVersion_(firmwareVersion) {
    tree_->setByteOrder(deviceLittleEndian, hostIsLittleEndian());
    tree_->setVersion(firmwareVersion);
    map_.build();
    map_.storeAll();
}

std::span<std::uint8_t> cTreeEmulatedMemory::locate(const cMibAddress& address) {
    cTreeMapChunk* chunk = chunkAtAddress(map_, address[0], address[1], address[2]);
    if (!chunk || chunk->getSize() == 0) return {};
    return {chunk->getData(), chunk->getSize()};
}

bool cTreeEmulatedMemory::addressOf(std::string_view path, cMibAddress& address) const {
    cElement* node = findPresentNode(*tree_, path);
    const cTreeMapChunk* chunk = node ? map_.findChunk(node) : nullptr;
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
    auto memory = std::make_unique<cTreeEmulatedMemory>(std::move(tree), firmwareVersion, version == eMaVersion::V0);
    const std::vector<cMibAddress> live = memory->leafAddressesBelow("display");
    auto emu = std::make_unique<cControllerEmulator>(std::move(memory), version, firmwareVersion);
    for (const auto& a : live) emu->addLiveValue(a);
    return emu;
}
