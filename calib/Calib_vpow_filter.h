#pragma once

#include <string>

// The precalibration window's Vpow field keeps digits and commas only.
// Every other character goes, also every one above 127, and for each one
// removed the caret moves back by one, wherever the character stood; the
// caret never falls below 0. The text is not parsed: any number of commas
// stays, in any place.
struct sVpowFiltered {
    std::u16string text;
    int caret = 0;
};
sVpowFiltered filterVpowText(const std::u16string& text, int caret);
