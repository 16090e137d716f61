#pragma once

#include <cstdint>

#include "framework/Bs_object.h"

// The millisecond timer with which the calibrations time their phases: armed
// with a duration, asked on each step whether the duration has passed, read
// as a fraction for a progress bar. It measures the tick count (tickCount)
// and has no thread, callback or message of its own. Window thread only.
//
// A start tick of 0 means stopped. Elapsed time is the unsigned 32-bit
// difference of the tick count and the start tick, so an interval across
// the wrap of the count is measured correctly.
class cCalibTimer : public cObject {
public:
    cCalibTimer() = default;

    // Runs from now; a running timer starts again.
    void start();
    // Stops; the duration remains.
    void stop();
    // Sets the duration; with startNow the timer starts from now, otherwise
    // a running timer goes on from its old start against the new duration.
    void setDuration(std::uint32_t ms, bool startNow);

    // Elapsed / duration, not clamped (above 1 once the duration is over);
    // 0 while stopped or without a duration.
    float progress() const;
    // Elapsed >= duration while running (at once for a duration of 0);
    // false while stopped. The timer never stops itself.
    bool expired() const;
    bool isRunning() const { return startTick_ != 0; }
    std::uint32_t duration() const { return duration_; }

private:
    std::uint32_t elapsed() const;

    std::uint32_t startTick_ = 0;
    std::uint32_t duration_ = 0;
};
