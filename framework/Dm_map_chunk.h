#pragma once

#include "framework/Bs_object.h"

class cElement;

// One present node's slice of a data map's image. The slice and the node
// belong to others; the chunk only ties them together. Its copies run with
// the tree's lock held.
class cDataMapChunk : public cObject {
public:
    cDataMapChunk(unsigned char* data, cElement* element);
    ~cDataMapChunk() override;

    // Marks the changed leaves below this chunk for writing.
    virtual void markChanged() = 0;

    // True when the node's value matches its slice.
    bool isUnchanged() const;
    // Slice into the node.
    void loadElement();
    // Node into the slice.
    void storeElement();

    unsigned char* getData() { return data_; }
    const unsigned char* getData() const { return data_; }
    cElement* getElement() { return element_; }
    const cElement* getElement() const { return element_; }
    // Bytes of the slice, fixed when the map was built.
    unsigned getSize() const { return size_; }

protected:
    // False once the node's size no longer matches the slice (its tree's
    // version changed after the map was built): the copies then leave both alone.
    bool fitsSlice() const;

    unsigned char* data_;
    cElement* element_;
    unsigned size_;
};
