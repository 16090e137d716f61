#pragma once

#include <string>
#include <vector>

#include "framework/Ds_element.h"

// A node that holds other nodes in the controller's order and answers every
// node operation by walking them. It has no window of its own: it is present
// while one of its children is, and its slice of the image is the run of its
// present leaves. The child list refers to members of the derived class and
// owns nothing.
//
// Requests: a priority set on a container reaches its present children. A
// container answers a request only when its first child (present or not) and
// every present child agree on it; the collections then list the container
// once, so that the whole branch travels as one block.
class cContainer : public cElement {
public:
    cContainer(const std::string& name, cContainer* parent);
    ~cContainer() override;

    // Called by the cElement constructor; a null node is ignored.
    void addChild(cElement* child);

    void setVersion(const unsigned& version) override;
    void setByteOrder(const bool& deviceLittleEndian, const bool& hostLittleEndian) override;
    unsigned getSize() const override;
    bool isPresent() const override;

    void setWriteRequest(const int& priority) override;
    void setReadRequest(const int& priority) override;
    int getWriteRequest() const override;
    int getReadRequest() const override;

    void getChildren(cElementChain& list) override;
    void getChildren(cElementList& list) override;
    void getLeaves(cElementChain& list) override;
    void getLeaves(cElementList& list) override;
    void collectWriteRequests(cElementChain& list) override;
    void collectWriteRequests(cElementList& list) override;
    void collectReadRequests(cElementChain& list) override;
    void collectReadRequests(cElementList& list) override;

    // Child i from the other container's child i, present or not.
    void assign(const cElement& other) override;

    // Every child, present in the tree's firmware or not.
    const std::vector<cElement*>& allChildren() const { return children_; }

    void loadFromImage(const unsigned char* src) override;
    void storeToImage(unsigned char* dst) const override;
    void loadRaw(const unsigned char* src) override;
    void storeRaw(unsigned char* dst) const override;
    bool differsFromImage(const unsigned char* src) const override;

protected:
    std::vector<cElement*> children_;

private:
    template <typename Request>
    int commonRequest(Request request) const;
    template <typename List>
    void collect(List& list, bool write);
};
