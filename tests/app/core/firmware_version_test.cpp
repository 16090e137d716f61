// A controller's firmware version as the program names it: its parts, and
// the whole name every text gives it, release candidates included.

#include <gtest/gtest.h>

#include "app/core/App_firmware_version.h"

TEST(FirmwareVersion, Parts) {
    struct Case {
        unsigned v;
        const char* version;
        const char* release;
    } cases[] = {
        {10900, "1.09.00", "0"},   {10803, "1.08.03", "3"},   {1220000, "1.22.00", "0"},
        {1101341, "1.10.13", "41"}, {1000000, "100.00.00", "0"}, {1000001, "1.00.00", "1"},
        {5, "..5", "5"},           {0, "..0", "0"},
    };
    for (const Case& c : cases) {
        const sFirmwareVersionText t = firmwareVersionText(c.v);
        EXPECT_EQ(t.version, c.version) << c.v;
        EXPECT_EQ(t.release, c.release) << c.v;
    }
}

// Release candidates carry their release part; numbers up to 1000000 and
// releases 0 have none, so two firmwares are never named alike.
TEST(FirmwareVersion, WholeNames) {
    struct Case {
        unsigned v;
        const char* name;
        bool candidate;
    } cases[] = {
        {1220001, "1.22.00rc1", true},  {1220000, "1.22.00", false},   {1101341, "1.10.13rc41", true},
        {1000001, "1.00.00rc1", true},  {1000000, "100.00.00", false}, {10803, "1.08.03", false},
        {10900, "1.09.00", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firmwareVersionName(c.v), c.name) << c.v;
        EXPECT_EQ(isReleaseCandidate(c.v), c.candidate) << c.v;
    }
}
