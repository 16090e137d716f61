/*
 * Provides the default behaviour of a tree node, which suits a leaf: it lists itself and answers
 * from its own presence and request fields. Construction links the node to its parent, and paths
 * are built by climbing those links. The collecting methods ask the virtual request getters.
 */
#include "framework/Ds_element.h"

#include "framework/Ds_container.h"

bool hostIsLittleEndian() {
    // In memory the value 1 starts with byte 1 on a little-endian host and with byte 0 on a
    // big-endian one.
    const unsigned one = 1;
    return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

cElement::cElement(const std::string& name, cContainer* parent, const cElementVersions& versions)
    : name_(name), parent_(parent), versions_(versions) {
    // The parent's child list must already be constructed, which holds when a container's members
    // name that container as parent.
    if (parent_) parent_->addChild(this);
}

cElement::~cElement() = default;

std::string cElement::getPath() const {
    if (parent_) {
        std::string path = parent_->getPath();
        // An empty parent path adds no dot: below the root, node "a" yields "a" and its child "b"
        // yields "a.b".
        if (!path.empty()) return path + "." + name_;
    }
    return name_;
}

void cElement::setByteOrder(const bool& deviceLittleEndian, const bool& hostLittleEndian) {
    deviceLittleEndian_ = deviceLittleEndian;
    hostLittleEndian_ = hostLittleEndian;
}

bool cElement::isPresent() const { return present_; }

void cElement::setWriteRequest(const int& priority) { writeRequest_ = priority; }
void cElement::setReadRequest(const int& priority) { readRequest_ = priority; }
int cElement::getWriteRequest() const { return writeRequest_; }
int cElement::getReadRequest() const { return readRequest_; }

void cElement::getChildren(cElementChain& list) { list.push_back(this); }
void cElement::getChildren(cElementList& list) { list.push_back(this); }
void cElement::getLeaves(cElementChain& list) { list.push_back(this); }
void cElement::getLeaves(cElementList& list) { list.push_back(this); }

void cElement::collectWriteRequests(cElementChain& list) {
    if (getWriteRequest() != 0) list.push_back(this);
}
void cElement::collectWriteRequests(cElementList& list) {
    if (getWriteRequest() != 0) list.push_back(this);
}
void cElement::collectReadRequests(cElementChain& list) {
    if (getReadRequest() != 0) list.push_back(this);
}
void cElement::collectReadRequests(cElementList& list) {
    if (getReadRequest() != 0) list.push_back(this);
}

void cElement::assign(const cElement& other) {
    versions_ = other.versions_;
    present_ = other.present_;
    writeRequest_ = other.writeRequest_;
    readRequest_ = other.readRequest_;
}
