/*
 * Keeps a set of version windows and tests a firmware version against them, stopping at the first
 * match.
 */
#include "framework/Ds_element_versions.h"

cElementVersions::cElementVersions() = default;

cElementVersions::cElementVersions(const cElementVersions& other) : cObject(), windows_(other.windows_) {}

cElementVersions::cElementVersions(const cElementVersion& window) { windows_.push_back(window); }

cElementVersions::cElementVersions(std::initializer_list<cElementVersion> windows) : windows_(windows) {}

cElementVersions& cElementVersions::operator=(const cElementVersions& other) {
    if (this != &other) windows_ = other.windows_;
    return *this;
}

cElementVersions::~cElementVersions() = default;

bool cElementVersions::contains(const unsigned& version) const {
    if (windows_.empty()) return true;
    for (const cElementVersion& w : windows_) {
        // A window from 3 to 5 accepts 3 and 5 but not 6. Overlapping windows do no harm, since
        // one match is enough.
        if (w.getLowest() <= version && w.getHighest() >= version) return true;
    }
    return false;
}
