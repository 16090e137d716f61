#pragma once

#include <array>
#include <cstdint>

class cDevTarvos;

// The controller's console as the visualisation and configuration windows
// imitate it: six gas level LEDs, the gas LED ("G") and the petrol LED ("B"),
// and in the visualisation window the red frame around the petrol injection
// time and the green one around the gas injection time, which mark the fuel
// the engine runs on.

// Window colour values of the LEDs.
namespace console_led {
inline constexpr int red = 255;           // level LED 1 and the petrol LED, lit
inline constexpr int lime = 65280;        // level LEDs 2-6 and the gas LED, lit
inline constexpr int darkGreen = 16384;   // level LED 1 and the petrol LED, dark
inline constexpr int darkRed = 64;        // level LEDs 2-6 and the gas LED, dark
}  // namespace console_led

// The row's state: LED colours as window colour values, frames shown or not.
struct sConsoleLeds {
    std::array<int, 6> level{};   // ConsGasLev1SH .. ConsGasLev6SH, left to right
    int gas = 0;                  // ConsGasLedSH
    int petrol = 0;               // ConsPetLedSH
    bool petrolFrame = false;     // shPetrol
    bool gasFrame = false;        // shGas

    bool operator==(const sConsoleLeds&) const = default;
};

// Every LED dark and both frames hidden.
sConsoleLeds darkConsoleLeds();

// One sample's update of the row, in place. The level is gasLevel + 1 below
// firmware 1100000 and gasLevel from it on: LED 1 is lit at level 1 only,
// LED N (2-6) at level N and above. The fuel state sets the fuel LEDs and
// frames: 2 gas, 3 petrol, 1 (waiting on petrol) blinks the gas LED, with
// the petrol frame; any other state leaves them as they are. The blink
// counter (one per window, never reset) advances on every update in state 1;
// at 5 it restarts and the gas LED toggles (dark exactly at darkRed becomes
// lit, anything else dark), so at ten samples a second it changes every half
// second.
void updateConsoleLeds(sConsoleLeds& leds, std::int32_t& blinkCount, unsigned gasLevel, unsigned currFuel,
                       unsigned softwareVer);
// The same with display.gasLevel, display.currFuel and controller.softwareVer
// of a tree snapshot.
void updateConsoleLeds(sConsoleLeds& leds, std::int32_t& blinkCount, const cDevTarvos& snapshot);
