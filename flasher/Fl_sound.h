#pragma once

#include <functional>
#include <string>

namespace pyrelle {

// Sound cues: only the lowest set bit of a set counts.
enum SoundCue : unsigned char {
    scWelcome = 0x01,
    scAlarm = 0x02,
    scRegSaved = 0x04,
    scRegStop = 0x08,
    scStatus = 0x10,
    scConnected = 0x20,
    scKey = 0x40,
    scDone = 0x80,   // a programming run succeeded
};

// Plays one cue without waiting, through the player that is set; nothing
// without one.
void playSound(unsigned char flags);

// The player: given the cue (one bit) to play. Returns the previous one.
using SoundPlayer = std::function<void(unsigned char cue)>;
SoundPlayer setSoundPlayer(SoundPlayer player);

// The cue a set stands for: its lowest set bit, 0 for none.
unsigned char soundCueOf(unsigned char flags);

// The file of a cue (one bit), relative to the program's folder:
// "media/Done.wav" for scDone; "" for anything that is not one cue.
std::string soundFileOf(unsigned char cue);

}  // namespace pyrelle
