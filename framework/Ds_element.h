#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/Bs_object.h"
#include "framework/Ds_element_versions.h"

class cContainer;
class cElement;

// The lists the tree fills with node pointers. Operations only append.
using cElementList = std::vector<cElement*>;
// The second list form; nothing in the system uses it.
using cElementChain = std::list<cElement*>;

// True when the host stores the low byte of an integer first.
bool hostIsLittleEndian();

// One node of a parameter tree: a name, a place below its parent, the
// firmware-version windows in which it exists, the byte orders of the
// controller and of the values held here, and the priorities of a pending
// write to and read from the controller (0: none).
//
// A node appends itself to its parent's child list when it is constructed;
// the list does not own it. Every access to a shared tree is made under the
// tree's lock (cRoot::lock); a node has no lock of its own.
class cElement : public cObject {
public:
    cElement(const std::string& name, cContainer* parent, const cElementVersions& versions);
    ~cElement() override;

    const std::string& getName() const { return name_; }
    // The names from the first level below the root down to this node, joined by ".".
    virtual std::string getPath() const;
    cContainer* getParent() const { return parent_; }
    const cElementVersions& getVersions() const { return versions_; }

    // Recomputes presence for a firmware version.
    virtual void setVersion(const unsigned& version) = 0;
    virtual void setByteOrder(const bool& deviceLittleEndian, const bool& hostLittleEndian);
    // Bytes in the image; 0 when absent.
    virtual unsigned getSize() const = 0;
    // Bytes of a leaf's own value (storeRaw, loadRaw), present or not: a
    // value set while the tree has no firmware is a value all the same.
    virtual unsigned getValueSize() const { return getSize(); }
    virtual bool isPresent() const;

    virtual void setWriteRequest(const int& priority);
    virtual void setReadRequest(const int& priority);
    virtual int getWriteRequest() const;
    virtual int getReadRequest() const;

    // A leaf lists itself; a container its present children.
    virtual void getChildren(cElementChain& list);
    virtual void getChildren(cElementList& list);
    virtual void getLeaves(cElementChain& list);
    virtual void getLeaves(cElementList& list);
    virtual void collectWriteRequests(cElementChain& list);
    virtual void collectWriteRequests(cElementList& list);
    virtual void collectReadRequests(cElementChain& list);
    virtual void collectReadRequests(cElementList& list);

    // Copies windows, presence and both requests; name, parent and byte-order
    // flags stay. Meant for a node of the same class.
    virtual void assign(const cElement& other);

    // Image copies apply the byte-order rule; the raw copies do not.
    virtual void loadFromImage(const unsigned char* src) = 0;
    virtual void storeToImage(unsigned char* dst) const = 0;
    virtual void loadRaw(const unsigned char* src) = 0;
    virtual void storeRaw(unsigned char* dst) const = 0;
    virtual bool differsFromImage(const unsigned char* src) const = 0;

    bool isDeviceLittleEndian() const { return deviceLittleEndian_; }
    bool isHostLittleEndian() const { return hostLittleEndian_; }

protected:
    // True when image and value bytes of each element are in opposite order.
    bool bytesReversed() const { return deviceLittleEndian_ != hostLittleEndian_; }

    std::string name_;
    cContainer* parent_;
    cElementVersions versions_;
    bool deviceLittleEndian_ = true;
    bool hostLittleEndian_ = true;
    bool present_ = true;
    int writeRequest_ = 0;
    int readRequest_ = 0;
};
