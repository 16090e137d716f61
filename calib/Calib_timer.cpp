#include "calib/Calib_timer.h"

#include "framework/Bs_tick.h"

void cCalibTimer::start() {
    // 0 stands for "stopped": a start at the tick count's zero (once in 49.7
    // days) counts from the next millisecond instead.
    startTick_ = tickCount();
    if (startTick_ == 0) startTick_ = 1;
}

void cCalibTimer::stop() { startTick_ = 0; }

void cCalibTimer::setDuration(std::uint32_t ms, bool startNow) {
    duration_ = ms;
    if (startNow) start();
}

std::uint32_t cCalibTimer::elapsed() const { return tickCount() - startTick_; }

float cCalibTimer::progress() const {
    if (duration_ == 0 || startTick_ == 0) return 0.0f;
    return static_cast<float>(elapsed()) / static_cast<float>(duration_);
}

bool cCalibTimer::expired() const {
    if (startTick_ == 0) return false;
    return elapsed() >= duration_;
}
