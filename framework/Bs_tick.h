#pragma once

#include <cstdint>
#include <functional>

// Milliseconds of a monotonic clock as a wrapping 32-bit count. Timers that
// keep a start tick use it, so a change of the wall clock (by the user or for
// daylight saving) never moves them. Tests put their own clock in its place.
std::uint32_t tickCount();

// Replaces the clock (an empty function brings the monotonic clock back).
void setTickSource(std::function<std::uint32_t()> source);

// Puts a test clock in place for the life of the object.
class cScopedTickSource {
public:
    explicit cScopedTickSource(std::function<std::uint32_t()> source) { setTickSource(std::move(source)); }
    ~cScopedTickSource() { setTickSource({}); }
    cScopedTickSource(const cScopedTickSource&) = delete;
    cScopedTickSource& operator=(const cScopedTickSource&) = delete;
};
