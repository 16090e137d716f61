#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "flasher/Fl_sound.h"

namespace pyrelle {

// Where a cue goes: a file that exists is played, otherwise the machine
// beeps. Tests replace these; the defaults play through Qt Multimedia.
struct sSoundOutput {
    std::function<bool(const QString& path)> exists;
    std::function<void(const QString& path)> play;   // returns at once
    std::function<void()> beep;
};

// The outputs of the machine: QSoundEffect (one per file, kept while the
// player lives) and QApplication::beep(). Called on the window's thread.
sSoundOutput systemSoundOutput();

// The player of the program: <programFolder>/media/<Name>.wav. Cues from
// another thread are handed to the application's thread. The outputs live
// as long as the returned player (and its copies).
SoundPlayer makeSoundPlayer(const QString& programFolder, sSoundOutput output);

// Whether a platform plugin has a user to hear sounds: not the headless
// ones (offscreen, minimal), where the program plays nothing.
bool soundsPlayOn(const QString& platformName);

}  // namespace pyrelle
