#pragma once

#include "framework/Dm_map.h"
#include "framework/Dm_tree_map_chunk.h"

// A data map with a chunk for the root and for every node present at build
// time, shaped like the tree. The chunks give each node its slice of the
// image and its address.
//
// After a firmware version is set on the tree the map must be built again
// before it is used; until then the whole-image copies leave tree and image
// alone. Chunk and data pointers taken from the map stay valid until the next
// build or clear.
class cTreeMap : public cDataMap {
public:
    // Deepest level below the root, and most present siblings, that a
    // three-byte address can express.
    static constexpr unsigned maxAddressLevels = 3;
    static constexpr unsigned maxAddressSiblings = 255;

    explicit cTreeMap(cElement* root);
    ~cTreeMap() override;

    void clear() override;
    // errBadArgument, with the map left empty, when there is no root or the
    // present tree is deeper than three levels or has a container with more
    // than 255 present children.
    int build() override;
    bool isChanged() const override;
    void loadAll() override;
    void storeAll() override;
    void markChanged() override;
    cTreeMapChunk* findChunk(const cElement* node) override;
    const cTreeMapChunk* findChunk(const cElement* node) const override;

    // The image's first byte (null until built) and its size.
    unsigned char* getImage() { return image_.get(); }
    const unsigned char* getImage() const { return image_.get(); }
    unsigned getImageSize() const { return imageSize_; }

private:
    // False while the tree's layout differs from the one built.
    bool matchesTree() const;

    cTreeMapChunk* rootChunk_ = nullptr;
};
