#pragma once

#include <initializer_list>
#include <vector>

#include "framework/Bs_object.h"
#include "framework/Ds_element_version.h"

// The firmware-version windows of one node. An empty set contains every
// version (containers are built with one); a leaf holds exactly one window.
class cElementVersions : public cObject {
public:
    cElementVersions();
    cElementVersions(const cElementVersions& other);
    explicit cElementVersions(const cElementVersion& window);
    cElementVersions(std::initializer_list<cElementVersion> windows);
    cElementVersions& operator=(const cElementVersions& other);
    ~cElementVersions() override;

    // True when the set is empty or some window holds the version.
    bool contains(const unsigned& version) const;

    const std::vector<cElementVersion>& windows() const { return windows_; }

private:
    std::vector<cElementVersion> windows_;
};
