#pragma once

// The far end of a line in the tests and tools (the emulated controller's
// serving thread, the paced line's threads) stands for a device with a
// processor of its own, which answers in time however busy the machine is.
// On a shared machine a thread at the normal priority can wait hundreds of
// milliseconds to run (runnable, not running): longer than the program's
// allowance for a reply. These threads therefore ask for a higher priority.

namespace farEnd {

// The nice value asked for: above the program's own threads (its
// transactions run at nice -10 to -20 where the program may raise them, else
// at 0).
inline constexpr int kWantedNice = -20;

// Raises the calling thread's priority towards kWantedNice as far as the
// system permits (RLIMIT_NICE, CAP_SYS_NICE); the nice value it then runs
// at. Never lowers it.
int raiseCallingThread();

}  // namespace farEnd
