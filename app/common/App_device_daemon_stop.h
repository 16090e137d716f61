#pragma once

#include <vector>

class TForm;

// How long a stop of the device daemon from the windows waits for its
// thread to end before it marks the thread terminated.
constexpr int deviceDaemonStopGraceMs = 200;

// Stops and deletes the device daemon. The stop settled what it cut short
// (a write whose answer it no longer waited for, those it never sent), but
// the reports of a daemon that is gone are dropped: every window it reported
// to takes what was settled from the record.
void stopDeviceDaemon();

// The windows the device daemon reports to, as the application shell lists
// them; registered when it creates the windows. Until then the stop tells
// no window.
void setDeviceDaemonWindows(std::vector<TForm*> (*windows)());
