#pragma once

#include "framework/Bs_object.h"

// The highest version of a window that reaches every later firmware.
constexpr unsigned versionOpenEnd = 0xFFFFFFFFu;

// One firmware-version window [lowest, highest], both ends inclusive.
// The order of the ends is not checked: a window whose lowest lies above its
// highest contains no version.
class cElementVersion : public cObject {
public:
    cElementVersion(const unsigned& lowest, const unsigned& highest);
    cElementVersion(const cElementVersion& other);
    cElementVersion& operator=(const cElementVersion& other);
    ~cElementVersion() override;

    unsigned& getLowest() { return lowest_; }
    const unsigned& getLowest() const { return lowest_; }
    unsigned& getHighest() { return highest_; }
    const unsigned& getHighest() const { return highest_; }

private:
    unsigned lowest_;
    unsigned highest_;
};
