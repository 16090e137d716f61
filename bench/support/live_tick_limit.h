#pragma once

// How many live ticks a second the wire could carry beside the program's
// other traffic, and the ticks achieved against that, from the counts of one
// run.
//
// A tick is all the live view sends for one refresh: the read of the display
// branch and the reads that come with it. The program waits for each reply
// before it asks again, so the line carries one side at a time: a request's
// bytes and its reply's share the line's byte rate. Whatever the other
// traffic used in the run is not there for ticks; what is left, in ticks of
// the size the run measured, is the limit.

#include <cstddef>

namespace bench {

struct sLiveTickLimit {
    enum class eState {
        measured,      // a limit and a ratio
        wireFull,      // the other traffic alone used the whole wire: no room, no ratio
        noTicks,       // no tick to size one by (or no time measured): no limit
    };
    eState state = eState::noTicks;
    double wireBytesPerSecond = 0;    // the line's byte rate at its speed
    double otherBytesPerSecond = 0;   // every request and reply outside the ticks, in the run
    double bytesPerTick = 0;          // one tick's requests and replies, framing included
    double limit = 0;                 // ticks a second the rest of the wire carries
    double achieved = 0;              // ticks a second in the run
    double ratio = 0;                 // achieved / limit, only when measured
};

// `ticks` live ticks of `tickBytes` bytes on the wire in all, and `otherBytes`
// of other requests and replies, in `seconds`, on a line carrying
// `wireBytesPerSecond`.
inline sLiveTickLimit liveTickLimit(std::size_t ticks, std::size_t tickBytes, std::size_t otherBytes, double seconds,
                                    double wireBytesPerSecond) {
    sLiveTickLimit l;
    l.wireBytesPerSecond = wireBytesPerSecond;
    if (seconds <= 0) return l;
    l.otherBytesPerSecond = static_cast<double>(otherBytes) / seconds;
    l.achieved = static_cast<double>(ticks) / seconds;
    if (ticks > 0) l.bytesPerTick = static_cast<double>(tickBytes) / static_cast<double>(ticks);
    const double left = wireBytesPerSecond - l.otherBytesPerSecond;
    if (left <= 0) {
        l.state = sLiveTickLimit::eState::wireFull;
        return l;
    }
    if (ticks == 0 || l.bytesPerTick <= 0) return l;
    l.state = sLiveTickLimit::eState::measured;
    l.limit = left / l.bytesPerTick;
    l.ratio = l.achieved / l.limit;
    return l;
}

}  // namespace bench
