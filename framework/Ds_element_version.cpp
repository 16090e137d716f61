/*
 * Keeps the two ends of a version window; copying takes both as they are, even when the lowest
 * lies above the highest.
 */
#include "framework/Ds_element_version.h"

cElementVersion::cElementVersion(const unsigned& lowest, const unsigned& highest)
    : lowest_(lowest), highest_(highest) {}

cElementVersion::cElementVersion(const cElementVersion& other)
    : cObject(), lowest_(other.lowest_), highest_(other.highest_) {}

cElementVersion& cElementVersion::operator=(const cElementVersion& other) {
    lowest_ = other.lowest_;
    highest_ = other.highest_;
    return *this;
}

cElementVersion::~cElementVersion() = default;
