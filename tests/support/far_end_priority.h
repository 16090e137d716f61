#pragma once

// The far end of a line in the tests and tools (the emulated controller's
// serving thread, the paced line's threads) stands for a device with a
// processor of its own, which answers in time however busy the machine is.
// On a shared machine a thread at the normal priority can wait hundreds of
// milliseconds to run (runnable, not running): longer than the program's
// allowance for a reply. These threads therefore ask for a higher priority.

#include <string>

namespace farEnd {

// The nice value asked for when no real-time policy is permitted: above the
// program's own threads (its transactions run at nice -10 to -20 where the
// program may raise them, else at 0).
inline constexpr int kWantedNice = -20;

// Raises the calling thread as far as the system permits: the lowest
// real-time round-robin priority (these threads only ever run briefly, so
// they never starve the machine), else towards kWantedNice (RLIMIT_NICE,
// CAP_SYS_NICE). Never lowers it. After keepNormalPriority it does nothing.
// It reads no environment: it runs on serving threads while a test's thread
// may be changing the environment (setenv), which getenv must never race.
void raiseCallingThread();

// From now on raiseCallingThread leaves threads as they are, so that a
// benchmark can measure a far end at the normal priority.
void keepNormalPriority();

// The calling thread's scheduling, as text ("round-robin 1", "nice -20").
std::string callingThreadPriority();

}  // namespace farEnd
