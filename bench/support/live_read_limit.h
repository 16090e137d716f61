#pragma once

// How many live reads a second the wire could carry beside the program's
// other traffic, and the live reads achieved against that, from the counts of
// one run.
//
// The program waits for each reply before it asks again, so the line carries
// one side at a time: a request's bytes and its reply's share the line's byte
// rate. Whatever the other traffic used in the run is not there for live
// reads; what is left, in live reads of the size the run measured, is the
// limit.

#include <cstddef>

namespace bench {

struct sLiveReadLimit {
    enum class eState {
        measured,      // a limit and a ratio
        wireFull,      // the other traffic alone used the whole wire: no room, no ratio
        noLiveReads,   // no live read to size one by (or no time measured): no limit
    };
    eState state = eState::noLiveReads;
    double wireBytesPerSecond = 0;    // the line's byte rate at its speed
    double otherBytesPerSecond = 0;   // every other request and its reply, in the run
    double bytesPerRead = 0;          // one live read's request and reply, framing included
    double limit = 0;                 // live reads a second the rest of the wire carries
    double achieved = 0;              // live reads a second in the run
    double ratio = 0;                 // achieved / limit, only when measured
};

// `reads` live reads of `readBytes` bytes on the wire in all, and `otherBytes`
// of other requests and replies, in `seconds`, on a line carrying
// `wireBytesPerSecond`.
inline sLiveReadLimit liveReadLimit(std::size_t reads, std::size_t readBytes, std::size_t otherBytes, double seconds,
                                    double wireBytesPerSecond) {
    sLiveReadLimit l;
    l.wireBytesPerSecond = wireBytesPerSecond;
    if (seconds <= 0) return l;
    l.otherBytesPerSecond = static_cast<double>(otherBytes) / seconds;
    l.achieved = static_cast<double>(reads) / seconds;
    if (reads > 0) l.bytesPerRead = static_cast<double>(readBytes) / static_cast<double>(reads);
    const double left = wireBytesPerSecond - l.otherBytesPerSecond;
    if (left <= 0) {
        l.state = sLiveReadLimit::eState::wireFull;
        return l;
    }
    if (reads == 0 || l.bytesPerRead <= 0) return l;
    l.state = sLiveReadLimit::eState::measured;
    l.limit = left / l.bytesPerRead;
    l.ratio = l.achieved / l.limit;
    return l;
}

}  // namespace bench
