/*
 * Works out the LED row's colours and frame flags from one sample's gas level, fuel state and
 * firmware version. The caller owns both the row and the blink counter and must pass the same ones
 * with each sample, because blinking continues from the colour and count the previous update left.
 */
#include "gui/display/core/App_console_leds.h"

#include "device/Dev_tarvos.h"

namespace {

// From this firmware on the controller counts the level from 0.
constexpr unsigned levelFromZeroFirmware = 1100000;
constexpr std::int32_t blinkPeriod = 5;

}  // namespace

sConsoleLeds darkConsoleLeds() {
    sConsoleLeds leds;
    leds.level[0] = console_led::darkGreen;
    for (std::size_t i = 1; i < leds.level.size(); ++i) leds.level[i] = console_led::darkRed;
    leds.gas = console_led::darkRed;
    leds.petrol = console_led::darkGreen;
    return leds;
}

void updateConsoleLeds(sConsoleLeds& leds, std::int32_t& blinkCount, unsigned gasLevel, unsigned currFuel,
                       unsigned softwareVer) {
    // Brings both numberings to one scale: gasLevel 2 becomes level 3 on firmware 1099999 and
    // lights LEDs 2 and 3, while from 1100000 on it stays 2 and lights LED 2 alone.
    const unsigned level = softwareVer < levelFromZeroFirmware ? gasLevel + 1 : gasLevel;
    leds.level[0] = level == 1 ? console_led::red : console_led::darkGreen;
    for (unsigned n = 2; n <= leds.level.size(); ++n) {
        leds.level[n - 1] = level >= n ? console_led::lime : console_led::darkRed;
    }

    switch (currFuel) {
    case 1:   // waiting on petrol
        // The count survives the other fuel states, so a new wait resumes it: left at 3, it
        // toggles the gas LED on the second update.
        if (++blinkCount >= blinkPeriod) {
            blinkCount = 0;
            leds.gas = leds.gas == console_led::darkRed ? console_led::lime : console_led::darkRed;
        }
        leds.petrol = console_led::darkGreen;
        leds.petrolFrame = true;
        leds.gasFrame = false;
        break;
    case 2:   // gas
        leds.gas = console_led::lime;
        leds.petrol = console_led::darkGreen;
        leds.petrolFrame = false;
        leds.gasFrame = true;
        break;
    case 3:   // petrol
        leds.gas = console_led::darkRed;
        leds.petrol = console_led::red;
        leds.petrolFrame = true;
        leds.gasFrame = false;
        break;
    default:
        break;
    }
}

void updateConsoleLeds(sConsoleLeds& leds, std::int32_t& blinkCount, const cDevTarvos& snapshot) {
    updateConsoleLeds(leds, blinkCount, *snapshot.display.gasLevel.constValue(),
                      *snapshot.display.currFuel.constValue(), *snapshot.controller.softwareVer.constValue());
}
