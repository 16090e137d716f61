#pragma once

// The longest the program waits at its end for the last writes to reach the
// controller.
constexpr int shutdownFlushMs = 2000;

// Lets what waits in the live tree for writing (default masks, the end of a
// test, a calibration's stop) reach the controller before the device daemon
// is stopped: wakes the daemon and waits, at most timeoutMs, until its next
// write phase has ended. Nothing without a ready device daemon. True when
// the writes went out. Window thread, while gDevice and gDevDaemon exist.
bool flushPendingWrites(int timeoutMs = shutdownFlushMs);
