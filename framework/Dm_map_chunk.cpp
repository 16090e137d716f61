/*
 * Copies and compares one node against its slice, each time only after fitsSlice() agrees.
 */
#include "framework/Dm_map_chunk.h"

#include "framework/Ds_element.h"

// A null element gives size 0, and fitsSlice() then stays false.
cDataMapChunk::cDataMapChunk(unsigned char* data, cElement* element)
    : data_(data), element_(element), size_(element ? element->getSize() : 0) {}

cDataMapChunk::~cDataMapChunk() = default;

bool cDataMapChunk::fitsSlice() const { return data_ && element_ && element_->getSize() == size_; }

// Also true when the slice no longer fits, so such a node is not reported as changed.
bool cDataMapChunk::isUnchanged() const { return !fitsSlice() || !element_->differsFromImage(data_); }

void cDataMapChunk::loadElement() {
    if (fitsSlice()) element_->loadFromImage(data_);
}

void cDataMapChunk::storeElement() {
    if (fitsSlice()) element_->storeToImage(data_);
}
