#pragma once

// Whose turn the line waited for. A paced line's far end sees the program's
// bytes only when its own threads run, and hands its replies to the program
// only when they run: on a busy machine (or a far end stopped outright) it
// runs late, and judged by its own clock that lateness would look like the
// program's. So the times here are taken on the program's side of the wire:
// when the program's bytes were there to be read (not when the far end got
// round to reading them) and when the far end's bytes reached the program.
// Whatever the far end was too late to see is booked as its own.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

using LineClock = std::chrono::steady_clock;

// Bytes of one side that follow each other on the wire without a pause.
struct sLineBurst {
    bool fromProgram = false;
    LineClock::time_point begin;   // the first byte's start bit
    LineClock::time_point end;     // when the last byte had arrived at the other side
    std::size_t bytes = 0;
};

// A time the line stood still for one side, with the moment it ended.
struct sLineTurn {
    LineClock::time_point at;
    LineClock::duration length{};
    bool farEnd = false;   // the far end's turn rather than the program's
};

// When the program wrote bytes that the far end read at `seen`. The far end
// looks at least every `lookEvery`; a look that comes later than that (by more
// than `slack`) means it did not run, and the bytes may have waited since its
// last look that found nothing (`emptyAt`): that wait is the far end's. Yet
// not from before the end of the far end's bytes that had reached the program
// by then (`replyEnd`): a program answers a reply after it has it, and a far
// end that ran late must not turn a reply and its answer round.
inline LineClock::time_point programWroteAt(LineClock::time_point emptyAt, LineClock::time_point seen,
                                            LineClock::time_point replyEnd, LineClock::duration lookEvery,
                                            LineClock::duration slack) {
    if (seen - emptyAt <= lookEvery + slack) return seen;
    return replyEnd <= seen ? std::max(emptyAt, replyEnd) : emptyAt;
}

// Collects the bursts of both sides as the line's threads report them.
// Not thread-safe: the owner holds a lock around it.
class cLineLog {
public:
    cLineLog(LineClock::duration byteTime, LineClock::duration lookEvery, LineClock::duration slack)
        : byteTime_(byteTime), lookEvery_(lookEvery), slack_(slack) {}

    // Bytes the far end read from the program's side (see programWroteAt).
    // They leave the program one after the other, after any still on the wire.
    void programBytes(std::size_t count, LineClock::time_point emptyAt, LineClock::time_point seen) {
        if (count == 0) return;
        const LineClock::time_point wrote = programWroteAt(emptyAt, seen, lastWritten_, lookEvery_, slack_);
        const bool follows = program_ < bursts_.size() && wrote <= bursts_[program_].end;
        if (!follows) {
            program_ = bursts_.size();
            bursts_.push_back({true, wrote, wrote, 0});
        }
        sLineBurst& b = bursts_[program_];
        b.bytes += count;
        b.end += static_cast<LineClock::duration::rep>(count) * byteTime_;
    }

    // One byte of the far end's: `due` when its stop bit was to end on a
    // timely line, `written` when the program could read it. Bytes due one
    // byte time after another were queued together: one burst, however late
    // its bytes went out.
    void farEndByte(LineClock::time_point due, LineClock::time_point written) {
        const bool follows = farEnd_ < bursts_.size() && due == lastDue_ + byteTime_;
        if (!follows) {
            farEnd_ = bursts_.size();
            bursts_.push_back({false, due - byteTime_, due, 0});
        }
        sLineBurst& b = bursts_[farEnd_];
        ++b.bytes;
        b.end = std::max({b.end, due, written});
        lastDue_ = due;
        lastWritten_ = std::max(lastWritten_, written);
    }

    // In the order reported (the two sides' bursts interleave by time only
    // roughly: lineTurns orders them).
    const std::vector<sLineBurst>& bursts() const { return bursts_; }

private:
    LineClock::duration byteTime_;
    LineClock::duration lookEvery_;
    LineClock::duration slack_;
    std::vector<sLineBurst> bursts_;
    std::size_t program_ = static_cast<std::size_t>(-1);   // the program's open burst
    std::size_t farEnd_ = static_cast<std::size_t>(-1);    // the far end's open burst
    LineClock::time_point lastDue_{};
    LineClock::time_point lastWritten_{};   // the far end's latest byte with the program
};

// The turns of both sides, in order:
//  - the program's: from the end of the far end's last reply to the start of
//    its next request (none when it sends again without a reply: it gave up);
//  - the far end's: from the end of the request it owes a reply to (or the
//    end of its previous reply, if later) to the end of its reply, less the
//    time the wire carried bytes meanwhile. A far end that stalls in the
//    middle of a reply, or that lets the program time out and ask again,
//    shows its whole wait in one turn.
inline std::vector<sLineTurn> lineTurns(std::vector<sLineBurst> bursts, LineClock::duration byteTime) {
    std::stable_sort(bursts.begin(), bursts.end(),
                     [](const sLineBurst& a, const sLineBurst& b) { return a.begin < b.begin; });
    const auto notBelowZero = [](LineClock::duration d) { return std::max(d, LineClock::duration::zero()); };
    std::vector<sLineTurn> turns;
    bool owed = false;       // a request since the far end's last turn ended
    bool answered = false;   // the far end has replied since
    LineClock::time_point owedFrom{}, replyEnd{};
    LineClock::duration carried{};   // wire time of the bytes since owedFrom
    const auto endFarEndTurn = [&] {
        if (answered) turns.push_back({replyEnd, notBelowZero(replyEnd - owedFrom - carried), true});
        owed = answered = false;
    };
    for (const sLineBurst& b : bursts) {
        const LineClock::duration wire = static_cast<LineClock::duration::rep>(b.bytes) * byteTime;
        if (b.fromProgram) {
            if (answered) {
                endFarEndTurn();
                turns.push_back({b.begin, notBelowZero(b.begin - replyEnd), false});
            }
            if (!owed) {
                owed = true;
                owedFrom = std::max(b.end, replyEnd);
                carried = {};
            } else {
                carried += wire;   // asked again: the program's bytes, not the far end's wait
            }
        } else if (owed) {
            answered = true;
            replyEnd = std::max(replyEnd, b.end);
            carried += wire;
        }
    }
    endFarEndTurn();
    return turns;
}

}  // namespace bench
