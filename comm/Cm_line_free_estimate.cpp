/*
 * Keeps a single point in time that writes push later and input pulls back to now: at 1 ms a byte,
 * 10 bytes sent at t=0 and 5 more at t=4 give t=15.
 */
#include "comm/Cm_line_free_estimate.h"

#include <algorithm>

void cLineFreeEstimate::forget() {
    freeAt_ = Clock::time_point{};
    confirmed_ = true;
}

void cLineFreeEstimate::noteSent(unsigned count, Clock::time_point now) {
    freeAt_ = std::max(now, freeAt_) + count * byteTime_;
    confirmed_ = false;
}

void cLineFreeEstimate::noteInput(Clock::time_point now) {
    freeAt_ = std::min(freeAt_, now);
    confirmed_ = true;
}

bool cLineFreeEstimate::noteQueued(int queued, Clock::time_point now) {
    if (queued <= 0) {
        confirmed_ = true;
        return false;
    }
    freeAt_ = now + queued * byteTime_;
    confirmed_ = false;
    return true;
}
