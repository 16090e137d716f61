/*
 * Builds one image for a whole tree and a tree of chunks pointing into it. build() first checks
 * that the tree can be addressed, then sizes the image from the root and lets the root chunk
 * create the rest. Whole-image operations pass through matchesTree(), while markChanged() and
 * findChunk() go down the chunks.
 */
#include "framework/Dm_tree_map.h"

#include "framework/Bs_result.h"
#include "framework/Ds_element.h"

namespace {

// True when every present node below this one has an address of at most
// three levels whose entries each fit one byte.
bool addressable(cElement* node, unsigned level) {
    cElementList children;
    node->getChildren(children);
    if (children.size() == 1 && children.front() == node) return true;  // a leaf
    if (children.empty()) return true;
    // The root is level 0, so nodes at level 3 may exist but must not have children of their own.
    if (level >= cTreeMap::maxAddressLevels) return false;
    if (children.size() > cTreeMap::maxAddressSiblings) return false;
    for (cElement* c : children) {
        if (!addressable(c, level + 1)) return false;
    }
    return true;
}

}  // namespace

cTreeMap::cTreeMap(cElement* root) : cDataMap(root) {}

cTreeMap::~cTreeMap() { cTreeMap::clear(); }

void cTreeMap::clear() {
    cDataMap::clear();
    // Chunks point into the image but do not own it, and their destructors do not touch it, so
    // freeing the image first does no harm.
    delete rootChunk_;
    rootChunk_ = nullptr;
}

int cTreeMap::build() {
    // Clearing before the checks leaves the map empty when they fail.
    clear();
    if (!root_) return errBadArgument;
    if (!addressable(root_, 0)) return errBadArgument;
    imageSize_ = root_->getSize();
    image_ = std::make_unique<unsigned char[]>(imageSize_);
    rootChunk_ = new cTreeMapChunk(nullptr, image_.get(), root_, 1);
    return errOk;
}

// A root chunk exists only after build() found a root, so root_ needs no test of its own.
bool cTreeMap::matchesTree() const { return rootChunk_ && root_->getSize() == imageSize_; }

bool cTreeMap::isChanged() const { return matchesTree() && root_->differsFromImage(image_.get()); }

void cTreeMap::loadAll() {
    if (matchesTree()) root_->loadFromImage(image_.get());
}

void cTreeMap::storeAll() {
    if (matchesTree()) root_->storeToImage(image_.get());
}

void cTreeMap::markChanged() {
    // No matchesTree() here: each leaf chunk compares its own size before it looks at its slice.
    if (rootChunk_) rootChunk_->markChanged();
}

cTreeMapChunk* cTreeMap::findChunk(const cElement* node) { return rootChunk_ ? rootChunk_->find(node) : nullptr; }

const cTreeMapChunk* cTreeMap::findChunk(const cElement* node) const {
    return rootChunk_ ? rootChunk_->find(node) : nullptr;
}
