// The vehicle data files' key as the settings give it: an empty setting is
// the format's own key, a key the cipher cannot take is refused whole.

#include <string>

#include <gtest/gtest.h>

#include "files/Blowfish.h"
#include "files/Misc_vehicle_file.h"

TEST(VehicleKeySetting, EmptyMeansTheFormatsKeyAndTooLongIsRefused) {
    const std::string longest(TBlowfish::kMaxKeyLength, 'k');
    const struct {
        const char* name;
        std::string setting;
        bool usable;
        std::string key;   // the key then used
    } cases[] = {
        {"empty", "", true, sVehicleFileCipher::defaultKey},
        {"the default", "WOMBATFIDDLE", true, "WOMBATFIDDLE"},
        {"one byte", "x", true, "x"},
        {"a blank", " ", true, " "},
        {"the longest", longest, true, longest},
        {"one byte too long", longest + "k", false, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sVehicleFileCipher keys;
        keys.key = "untouched";
        EXPECT_EQ(vehicleFileCipherFromSetting(c.setting, keys), c.usable);
        EXPECT_EQ(keys.key, c.key);
        EXPECT_EQ(keys.iv, sVehicleFileCipher::defaultIv);
        if (!c.usable) continue;
        // The cipher takes every key that is let through.
        TBlowfish cipher;
        EXPECT_NO_THROW(encipherVehicleText("[HEADER]\r\nVersion=1220000\r\n", cipher, keys));
    }
}
