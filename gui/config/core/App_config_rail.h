#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

class cDevTarvos;

// The injection system's rail choice: which rail and nozzle a change stores,
// and the rail's default injector characteristic that goes with them.

inline constexpr std::size_t characteristicPoints = 41;
using tInjectorCharacteristic = std::array<short, characteristicPoints>;

// The rail's default characteristic in microseconds: the capabilities'
// default curve (single precision, in ms) times 1000, truncated toward zero.
// The product is taken in double, so a curve value such as -3.2999999523 ms
// gives -3299 µs, never a float product rounded up to -3300.
tInjectorCharacteristic injectorCharacteristic(unsigned railCode, int nozzle);

// What the live tree holds of the rail, read under its lock.
struct sStoredRail {
    unsigned railCode = 0;
    unsigned nozzleCode = 0;
    unsigned softwareVer = 0;
};
sStoredRail readStoredRail(cDevTarvos& tree);

// The rail a change works on: the code of the selected list entry; with no
// entry selected (a load that found the stored rail missing from the list,
// then a call from the program), the stored rail when it is a rail code
// (0 to 7) and the list exists. Nothing otherwise.
std::optional<unsigned> railOfChange(const std::vector<unsigned>& railCodes, int selectedIndex, unsigned storedRail);

// A nozzle diameter in tenths of a millimetre from a list entry's text
// ("1.8" or "1,8" gives 18): the number in double, times 10, truncated.
// Nothing for a text that is no number.
std::optional<int> nozzleOfText(std::string_view text, std::string_view decimalSeparator);

struct sRailChange {
    unsigned railCode = 0;
    int nozzle = 0;               // tenths of a millimetre, 0 for none
    bool nozzleListShown = false;
};

// The nozzle of a change: the stored one when listNozzle is empty (the
// change came with a sender), else the list's. From firmware 1101332 the
// nozzle list is shown and a new rail starts without a nozzle; below it the
// nozzle stays as stored.
sRailChange planRailChange(const sStoredRail& stored, unsigned railCode, std::optional<int> listNozzle);

// Stores rail code, nozzle code (100 + nozzle), tau 0 and the rail's default
// characteristic, each with a write request, under one lock, and wakes the
// device daemon. Every node is written, also when nothing changed.
void storeRailChange(cDevTarvos& tree, const sRailChange& change);
