#pragma once

// The longest the program waits at its end for the last writes to reach the
// controller.
constexpr int shutdownFlushMs = 2000;

// Whether the shutdown's flush can write: a device daemon in its idle loop,
// its controller identified and read. While a controller is being read (the
// first connection, a reconnection after a lost line) it cannot: what is put
// in the tree then is replaced by the read. Window thread.
bool shutdownFlushCanWrite();

// Lets what waits in the live tree for writing (default masks, the end of a
// test, a calibration's stop) reach the controller before the device daemon
// is stopped: wakes the daemon and waits, at most timeoutMs, until its next
// write phase has ended. Nothing without a ready device daemon. True when
// the writes went out. Window thread, while gDevice and gDevDaemon exist.
bool flushPendingWrites(int timeoutMs = shutdownFlushMs);
