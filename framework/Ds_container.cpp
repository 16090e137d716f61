/*
 * Answers node operations for a whole branch by walking its child list. The image copies lay the
 * present children end to end, each starting at the summed sizes of those before it, so the order
 * of addChild calls fixes the layout. Presence decides sizes and offsets alike, so the version has
 * to be set before an image is sized or copied. Requests are handed down to the present children
 * and read back through commonRequest, whose answer tells collect whether to list the branch or
 * descend.
 */
#include "framework/Ds_container.h"

#include <algorithm>
#include <cstddef>

cContainer::cContainer(const std::string& name, cContainer* parent)
    : cElement(name, parent, cElementVersions()) {}

cContainer::~cContainer() = default;

// The child is still inside its cElement constructor when it arrives here, so its pointer may be
// stored but no overridden method may be called on it yet.
void cContainer::addChild(cElement* child) {
    if (child) children_.push_back(child);
}

// Absent children are told as well, since the new version may bring them back.
void cContainer::setVersion(const unsigned& version) {
    for (cElement* c : children_) c->setVersion(version);
}

void cContainer::setByteOrder(const bool& deviceLittleEndian, const bool& hostLittleEndian) {
    for (cElement* c : children_) c->setByteOrder(deviceLittleEndian, hostLittleEndian);
}

unsigned cContainer::getSize() const {
    unsigned size = 0;
    for (const cElement* c : children_) {
        if (c->isPresent()) size += c->getSize();
    }
    return size;
}

// A container without children counts as absent, so its parent skips it.
bool cContainer::isPresent() const {
    for (const cElement* c : children_) {
        if (c->isPresent()) return true;
    }
    return false;
}

// Absent children keep the request they had; a priority of 0 therefore clears only the present
// ones.
void cContainer::setWriteRequest(const int& priority) {
    for (cElement* c : children_) {
        if (c->isPresent()) c->setWriteRequest(priority);
    }
}

void cContainer::setReadRequest(const int& priority) {
    for (cElement* c : children_) {
        if (c->isPresent()) c->setReadRequest(priority);
    }
}

// The first child is the reference even when it is absent; every further
// present child must agree with it.
template <typename Request>
int cContainer::commonRequest(Request request) const {
    if (children_.empty()) return 0;
    // Requests 2 and 2 give 2, while 2 and 3 give 0. A result of 0 can thus mean no request or
    // disagreement. A child that is itself a container answers by the same rule, one level down.
    const int reference = request(children_.front());
    for (std::size_t i = 1; i < children_.size(); ++i) {
        const cElement* c = children_[i];
        if (c->isPresent() && request(c) != reference) return 0;
    }
    return reference;
}

int cContainer::getWriteRequest() const {
    return commonRequest([](const cElement* c) { return c->getWriteRequest(); });
}

int cContainer::getReadRequest() const {
    return commonRequest([](const cElement* c) { return c->getReadRequest(); });
}

void cContainer::getChildren(cElementChain& list) {
    for (cElement* c : children_) {
        if (c->isPresent()) list.push_back(c);
    }
}

void cContainer::getChildren(cElementList& list) {
    for (cElement* c : children_) {
        if (c->isPresent()) list.push_back(c);
    }
}

void cContainer::getLeaves(cElementChain& list) {
    for (cElement* c : children_) {
        if (c->isPresent()) c->getLeaves(list);
    }
}

void cContainer::getLeaves(cElementList& list) {
    for (cElement* c : children_) {
        if (c->isPresent()) c->getLeaves(list);
    }
}

// A branch whose present leaves agree is listed once, as itself; otherwise
// the collection descends into its present children.
template <typename List>
void cContainer::collect(List& list, bool write) {
    // Zero does not prove that nothing is pending, so the children still have to be asked: with
    // requests 2 and 0 the branch is not listed, but its first child is.
    if ((write ? getWriteRequest() : getReadRequest()) != 0) {
        list.push_back(this);
        return;
    }
    for (cElement* c : children_) {
        if (!c->isPresent()) continue;
        if (write) {
            c->collectWriteRequests(list);
        } else {
            c->collectReadRequests(list);
        }
    }
}

void cContainer::collectWriteRequests(cElementChain& list) { collect(list, true); }
void cContainer::collectWriteRequests(cElementList& list) { collect(list, true); }
void cContainer::collectReadRequests(cElementChain& list) { collect(list, false); }
void cContainer::collectReadRequests(cElementList& list) { collect(list, false); }

void cContainer::assign(const cElement& other) {
    cElement::assign(other);
    const auto* source = dynamic_cast<const cContainer*>(&other);
    // With a node of another kind, only the base fields have been copied by now.
    if (!source) return;
    // Trees of the same class correspond child for child; the bound only
    // keeps a mismatched pair from reaching past either list.
    const std::size_t n = std::min(children_.size(), source->children_.size());
    for (std::size_t i = 0; i < n; ++i) children_[i]->assign(*source->children_[i]);
}

// The source must hold at least getSize() bytes. An absent child keeps its value and takes no
// room: with sizes 2, absent and 4, the third child reads from src + 2.
void cContainer::loadFromImage(const unsigned char* src) {
    unsigned offset = 0;
    for (cElement* c : children_) {
        if (!c->isPresent()) continue;
        c->loadFromImage(src + offset);
        offset += c->getSize();
    }
}

void cContainer::storeToImage(unsigned char* dst) const {
    unsigned offset = 0;
    for (const cElement* c : children_) {
        if (!c->isPresent()) continue;
        c->storeToImage(dst + offset);
        offset += c->getSize();
    }
}

// Uses the same offsets as the image copies, but the leaves keep the host's byte order.
void cContainer::loadRaw(const unsigned char* src) {
    unsigned offset = 0;
    for (cElement* c : children_) {
        if (!c->isPresent()) continue;
        c->loadRaw(src + offset);
        offset += c->getSize();
    }
}

void cContainer::storeRaw(unsigned char* dst) const {
    unsigned offset = 0;
    for (const cElement* c : children_) {
        if (!c->isPresent()) continue;
        c->storeRaw(dst + offset);
        offset += c->getSize();
    }
}

// Stops at the first child that differs. Absent children are not compared, so a container with
// none present reports no difference.
bool cContainer::differsFromImage(const unsigned char* src) const {
    unsigned offset = 0;
    for (const cElement* c : children_) {
        if (!c->isPresent()) continue;
        if (c->differsFromImage(src + offset)) return true;
        offset += c->getSize();
    }
    return false;
}
