// Transfers of tree-map chunks.

#include <vector>

#include "comm/Cm_ma_velmora_mib_rs_v0.h"
#include "framework/Bs_result.h"
#include "framework/Dm_tree_map_chunk.h"
#include "framework/Ds_element.h"

namespace {

// The chunk as a tree-map chunk whose node fits its slice, or null.
cTreeMapChunk* usableChunk(cDataMapChunk* chunk) {
    auto* treeChunk = dynamic_cast<cTreeMapChunk*>(chunk);
    if (!treeChunk || !treeChunk->getElement() || !treeChunk->getData()) return nullptr;
    return treeChunk;
}

}  // namespace

void cVelmoraMibRsV0::mibAddressOf(unsigned char addr[3], cTreeMapChunk* chunk) {
    std::vector<unsigned> path;
    chunk->getIndexPath(path);
    for (unsigned i = 0; i < 3; ++i) addr[i] = i < path.size() ? static_cast<unsigned char>(path[i] & 0xFF) : 0;
}

int cVelmoraMibRsV0::writeChunk(cDataMapChunk* chunk) {
    beginTransfer();
    cTreeMapChunk* c = usableChunk(chunk);
    if (!c || !getLower()) return errBadArgument;
    const unsigned size = c->getElement()->getSize();
    // A node whose size changed since the map was built would reach past its slice.
    if (size != c->getSize()) return errBadArgument;
    unsigned char addr[3];
    mibAddressOf(addr, c);
    return writeMemory(addr, c->getData(), size);
}

int cVelmoraMibRsV0::readChunk(cDataMapChunk* chunk) {
    beginTransfer();
    cTreeMapChunk* c = usableChunk(chunk);
    if (!c || !getLower()) return errBadArgument;
    const unsigned size = c->getElement()->getSize();
    if (size != c->getSize()) return errBadArgument;
    unsigned char addr[3];
    mibAddressOf(addr, c);
    return readMemory(addr, c->getData(), size);
}
