#pragma once

#include <memory>

#include "framework/Bs_object.h"
#include "framework/Dm_map_chunk.h"

class cElement;

// A flat byte image of a tree's present leaves in tree order, each in the
// controller's byte order, as the controller was last seen. It doubles as the
// transfer buffer, converts byte order, and shows which values were changed
// since the last transfer. The tree is not owned; the image is.
//
// The map has no lock: one thread uses it at a time, and every operation that
// touches tree nodes runs with the tree's lock held.
class cDataMap : public cObject {
public:
    explicit cDataMap(cElement* root);
    ~cDataMap() override;

    // Frees the image.
    virtual void clear();
    // Lays the image out for the tree's presence at this moment: 0, or a
    // negative result code when the tree cannot be laid out.
    virtual int build() = 0;
    // True when a tree value differs from the image.
    virtual bool isChanged() const = 0;
    // Image to tree.
    virtual void loadAll() = 0;
    // Tree to image.
    virtual void storeAll() = 0;
    // Gives every changed leaf without a pending write write request 1.
    virtual void markChanged() = 0;
    // The chunk of a node present at build time, or null.
    virtual cDataMapChunk* findChunk(const cElement* node) = 0;
    virtual const cDataMapChunk* findChunk(const cElement* node) const = 0;

    cElement* getRoot() const { return root_; }

protected:
    cElement* root_;
    std::unique_ptr<unsigned char[]> image_;
    unsigned imageSize_ = 0;
};
