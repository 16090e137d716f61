#pragma once

// The longest the program waits at its end for the last writes to reach the
// controller.
constexpr int shutdownFlushMs = 2000;

// That bound as the end uses it: shutdownFlushMs, unless a test stretched it
// (setShutdownFlushForTests) so that a stall of the test machine cannot cut
// the end's writes short where the test's subject is not the end's timing.
int shutdownFlushBoundMs();
// Test seam: the bound from now on; 0 or less brings back the program's own.
void setShutdownFlushForTests(int ms);

// Whether the shutdown's flush can write: a device daemon in its idle loop,
// its controller identified and read. While a controller is being read (the
// first connection, a reconnection after a lost line) it cannot: what is put
// in the tree then is replaced by the read. Window thread.
bool shutdownFlushCanWrite();

// Lets what waits in the live tree for writing (default masks, the end of a
// test, a calibration's stop) reach the controller before the device daemon
// is stopped: wakes the daemon and waits, at most timeoutMs (by default
// shutdownFlushBoundMs), until its next write phase has ended, every write
// request taken, also before the main window has shown a controller read
// just now (which otherwise holds the writes back). Nothing without a ready
// device daemon. True when the writes went out. Window thread, while gDevice
// and gDevDaemon exist.
bool flushPendingWrites(int timeoutMs);
bool flushPendingWrites();
