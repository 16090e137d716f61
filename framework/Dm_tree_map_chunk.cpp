/*
 * Mirrors the present nodes as a tree of chunks, each owning its child chunks and covering part of
 * the image. The constructor recurses downwards, and marking, searching and path building follow
 * the same links.
 */
#include "framework/Dm_tree_map_chunk.h"

cTreeMapChunk::cTreeMapChunk(cTreeMapChunk* parentChunk, unsigned char* data, cElement* element,
                             const int& index)
    : cDataMapChunk(data, element), parentChunk_(parentChunk), index_(index) {
    if (!data || !element) return;
    element->getChildren(elements_);
    // A leaf answers with itself.
    if (elements_.size() == 1 && elements_.front() == element) {
        elements_.clear();
        return;
    }
    unsigned char* q = data;
    int k = 0;
    for (cElement* child : elements_) {
        childChunks_.push_back(new cTreeMapChunk(this, q, child, ++k));
        // Children lie back to back: sizes 2, 4 and 1 give offsets 0, 2 and 6.
        q += child->getSize();
    }
}

cTreeMapChunk::~cTreeMapChunk() {
    for (cTreeMapChunk* c : childChunks_) delete c;
}

void cTreeMapChunk::markChanged() {
    if (!childChunks_.empty()) {
        for (cTreeMapChunk* c : childChunks_) c->markChanged();
        return;
    }
    // Comes before any use of element_, because it also returns true when element_ is null.
    if (isUnchanged()) return;
    if (element_->getWriteRequest() != 0) return;
    element_->setWriteRequest(1);
}

void cTreeMapChunk::getIndexPath(std::vector<unsigned>& path) const {
    if (!parentChunk_) return;
    // The parent goes first so that positions run from the top down: the third child of the root's
    // first child yields 1, 3.
    parentChunk_->getIndexPath(path);
    path.push_back(static_cast<unsigned>(index_));
}

cTreeMapChunk* cTreeMapChunk::find(const cElement* element) {
    if (element == element_) return this;
    for (cTreeMapChunk* c : childChunks_) {
        if (cTreeMapChunk* found = c->find(element)) return found;
    }
    return nullptr;
}

const cTreeMapChunk* cTreeMapChunk::find(const cElement* element) const {
    // Casting const away is sound because the other find() changes nothing.
    return const_cast<cTreeMapChunk*>(this)->find(element);
}
