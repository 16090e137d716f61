/*
 * Formats version numbers as text by placing points into the digit string; firmwareVersionName
 * joins the parts that firmwareVersionText splits.
 */
#include "app/core/App_firmware_version.h"

sFirmwareVersionText firmwareVersionText(unsigned version) {
    sFirmwareVersionText t;
    std::string digits = std::to_string(version <= 1000000 ? version : version / 100);
    // Each point goes in at a position counted from the end, clamped to the start.
    auto insertPoint = [&](std::size_t fromEnd) {
        const std::size_t at = digits.size() > fromEnd ? digits.size() - fromEnd : 0;
        digits.insert(at, ".");
    };
    insertPoint(2);
    // Five counts the point just inserted: 10900 becomes 109.00, then 1.09.00.
    insertPoint(5);
    t.version = digits;
    t.release = std::to_string(version % 100);
    return t;
}

// 1220001 qualifies through its remainder 1, 1220000 does not.
bool isReleaseCandidate(unsigned version) { return version > 1000000 && version % 100 != 0; }

std::string firmwareVersionName(unsigned version) {
    const sFirmwareVersionText t = firmwareVersionText(version);
    return isReleaseCandidate(version) ? t.version + "rc" + t.release : t.version;
}
