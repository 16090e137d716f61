#pragma once

// How long a stop of the device daemon from the windows waits for its
// thread to end before it marks the thread terminated.
constexpr int deviceDaemonStopGraceMs = 200;

// Stops and deletes the device daemon. The stop settled what it cut short
// (a write whose answer it no longer waited for, those it never sent), but
// the reports of a daemon that is gone are dropped: every window it reported
// to (as the shell lists them, sShellHooks::deviceDaemonWindows) takes what
// was settled from the record.
void stopDeviceDaemon();
