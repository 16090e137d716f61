/*
 * Reduces a set of flag bits to one cue and passes it to a replaceable player. The player lives in
 * a function-local static beside the mutex that guards both replacing and copying it.
 */
#include "flasher/Fl_sound.h"

#include <mutex>
#include <utility>

namespace pyrelle {

namespace {

struct sPlayer {
    std::mutex m;
    SoundPlayer player;
};

sPlayer& storage() {
    static sPlayer p;
    return p;
}

}  // namespace

// Two's complement keeps the lowest set bit: 0x06 gives 0x02.
unsigned char soundCueOf(unsigned char flags) { return static_cast<unsigned char>(flags & -flags); }

void playSound(unsigned char flags) {
    const unsigned char cue = soundCueOf(flags);
    if (cue == 0) return;
    SoundPlayer player;
    {
        // Copied under the lock but called after its release, so a player may itself call
        // setSoundPlayer without deadlock.
        std::lock_guard<std::mutex> g(storage().m);
        player = storage().player;
    }
    if (player) player(cue);
}

std::string soundFileOf(unsigned char cue) {
    static const char* const names[8] = {"Welcome", "Alarm", "RegSaved", "RegStop",
                                         "Status", "Connected", "Key", "Done"};
    if (cue == 0 || soundCueOf(cue) != cue) return {};
    int bit = 0;
    while ((cue >> bit) != 1) ++bit;
    return std::string("media/") + names[bit] + ".wav";
}

SoundPlayer setSoundPlayer(SoundPlayer player) {
    std::lock_guard<std::mutex> g(storage().m);
    return std::exchange(storage().player, std::move(player));
}

}  // namespace pyrelle
