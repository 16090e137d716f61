#include "device/Dd_search_gate.h"

#include <chrono>

namespace {

// How often a held answer asks whether the daemon is being stopped.
constexpr std::chrono::milliseconds kStopPoll{20};

}  // namespace

cSearchHold& cSearchHold::operator=(cSearchHold&& other) noexcept {
    if (this != &other) {
        release();
        gate_ = std::move(other.gate_);
    }
    return *this;
}

void cSearchHold::release() {
    if (!gate_) return;
    gate_->release();
    gate_.reset();
}

cSearchHold cSearchGate::hold() {
    const std::lock_guard<std::mutex> g(mutex_);
    if (answering_) return {};
    ++holds_;
    return cSearchHold(shared_from_this());
}

void cSearchGate::release() {
    {
        const std::lock_guard<std::mutex> g(mutex_);
        --holds_;
    }
    released_.notify_all();
}

bool cSearchGate::admitAnswer(const std::function<bool()>& stopped) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (holds_ > 0) {
        if (stopped && stopped()) return false;
        released_.wait_for(lock, kStopPoll);
    }
    answering_ = true;
    return true;
}

void cSearchGate::noAnswer() {
    const std::lock_guard<std::mutex> g(mutex_);
    answering_ = false;
}

bool cSearchGate::isAnswering() {
    const std::lock_guard<std::mutex> g(mutex_);
    return answering_;
}
