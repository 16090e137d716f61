#pragma once

#include <vector>

#include "framework/Dm_map_chunk.h"
#include "framework/Ds_element.h"

// One node of a chunk tree: the tree's shape restricted to the nodes present
// when the map was built. Building a chunk builds the chunks of all present
// nodes below it, each over its own part of the parent's slice. A container
// with a single present child and that child have chunks of their own over
// the same bytes.
//
// The index path (the 1-based positions among present siblings from the first
// level below the root down to the node) is the node's address.
class cTreeMapChunk : public cDataMapChunk {
public:
    cTreeMapChunk(cTreeMapChunk* parentChunk, unsigned char* data, cElement* element, const int& index);
    ~cTreeMapChunk() override;

    // A leaf changed since its slice was last written or read gets write
    // request 1, unless a write of its own is already pending.
    void markChanged() override;

    // Appends the positions from the first level down to this chunk; nothing
    // for the root chunk.
    void getIndexPath(std::vector<unsigned>& path) const;

    // The chunk of the node in this chunk's subtree (depth first), or null.
    cTreeMapChunk* find(const cElement* element);
    const cTreeMapChunk* find(const cElement* element) const;

    cTreeMapChunk* getParentChunk() const { return parentChunk_; }
    int getIndex() const { return index_; }
    const std::vector<cTreeMapChunk*>& getChildChunks() const { return childChunks_; }

private:
    cTreeMapChunk* parentChunk_;
    cElementList elements_;
    std::vector<cTreeMapChunk*> childChunks_;
    int index_;
};
