#pragma once

// Result codes of the framework, the protocol stack and the daemons:
// 0 for success, a negative code for failure.
enum : int {
    errOk = 0,
    errBadArgument = -3,     // bad argument, missing object or layer, nothing to do, not ready
    errSystem = -4,          // an operating-system call failed, or a daemon's work threw
    errTimeout = -5,         // a wait timed out, or too few bytes arrived
    errBusy = -11,           // a setting was refused because the port is open
    errNotOpen = -12,        // the port is not open
    errBadFrame = -22,       // malformed frame (flags, escapes, length or CRC)
    errBadReply = -31,       // wrong or unexpected memory-access reply
    errPasswordRequired = -32,
    errRefused = -33,
};

// Exit code of a thread that ended by an exception, and the code every owner
// gives a thread it stops.
constexpr int threadAbortedExitCode = -1;

// Waits given this many milliseconds never time out.
constexpr int waitForever = -1;   // 0xFFFFFFFF seen as int
