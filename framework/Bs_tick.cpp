/*
 * Serves a millisecond count from a replaceable source, or from the steady clock when none is set;
 * a mutex guards the source.
 */
#include "framework/Bs_tick.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}

std::function<std::uint32_t()>& source() {
    static std::function<std::uint32_t()> s;
    return s;
}

}  // namespace

std::uint32_t tickCount() {
    {
        std::lock_guard<std::mutex> lock(sourceMutex());
        // The source runs with the lock held, so it must not call tickCount() or setTickSource()
        // itself.
        if (source()) return source()();
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // Keeps the low 32 bits, which wrap after about 49.7 days.
    return static_cast<std::uint32_t>(ms);
}

void setTickSource(std::function<std::uint32_t()> s) {
    std::lock_guard<std::mutex> lock(sourceMutex());
    source() = std::move(s);
}
