#pragma once

#include <string>

// The version parts of a firmware version number V: the digits (V, or V/100
// above 1000000) with points before the last two and the last five
// characters (10900 gives 1.09.00, 1101341 gives 1.10.13), and the release
// digits V mod 100 (41).
struct sFirmwareVersionText {
    std::string version;
    std::string release;
};
sFirmwareVersionText firmwareVersionText(unsigned version);

// Whether V is a release candidate: above 1000000 with release digits other
// than 0 (1220001 is 1.22.00rc1, the firmware 1220000 comes after).
bool isReleaseCandidate(unsigned version);

// V as the main window shows it, and as every text that names a
// controller's firmware says it: the version, and for a release candidate
// "rc" and its release digits (1.22.00rc1). Two firmwares that differ only
// in the release part are told apart.
std::string firmwareVersionName(unsigned version);
