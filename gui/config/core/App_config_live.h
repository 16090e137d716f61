#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gui/display/core/App_console_leds.h"

class cDevTarvos;

// The configuration window's live part: the rpm preview, the raw gas level,
// the console LEDs and the display filter's caption, from one sample.

// The mean of the last three rpm samples. Zeros count until three samples
// have come, so a first 900 shows 300. Kept across shows and connections.
class cRpmPreview {
public:
    // Adds a sample; the mean of the three slots, truncated.
    std::int32_t add(std::int32_t rpm);

private:
    std::array<std::int32_t, 3> ring_{};
    int position_ = 0;
};

struct sConfigLive {
    std::string rpmText;            // at least three digits: "000", "850", "12000"
    std::string rawGasLevelText;    // "-" where the firmware has no raw reading
    bool displayFilterOn = true;    // the caption offers "Disable"
};

// One sample: advances the rpm preview and updates the LED row (with its
// blink counter) in place.
sConfigLive configurationLive(const cDevTarvos& snapshot, cRpmPreview& rpm, sConsoleLeds& leds,
                              std::int32_t& blinkCount);

// The raw gas level's text when no reading is there.
inline constexpr const char* noRawGasLevelText = "-";
