#pragma once

#include <functional>
#include <string>
#include <vector>

class cControllerEmulator;
class cRoot;

// Live time by hand, for tests of windows and calibrations against an
// emulated controller and a device daemon: a calibration of minutes runs in
// seconds, and every run gives the same traffic.
//
//     cEmulatorTickPump pump(*emu, live);     // the emulator's clock stops
//     ASSERT_TRUE(pump.run(30));              // 30 ticks, each read back
//
// One tick steps the emulator (scripts, per-tick hooks, the engine), marks
// the live nodes of the live tree for reading with priority 1 (as the live
// visualisation daemon does), wakes the device daemon with unlockAndNotify
// and waits until the values read have reached the live tree. Use it once
// the daemon has done its initial read. Real time (the emulator's 100 ms
// clock, a live visualisation daemon) stays for end-to-end runs that are
// about pacing.
class cEmulatorTickPump {
public:
    static constexpr int defaultWaitMs = 5000;

    // livePaths: the nodes a tick reads ("display" by default; a test of the
    // whole program may name every node its live daemon marks).
    cEmulatorTickPump(cControllerEmulator& emu, cRoot& live, std::vector<std::string> livePaths = {"display"});

    // Runs on the calling thread after every tick's read: post dcLiveData to
    // a window, feed the petrol-controller values, ...
    void setAfterTick(std::function<void()> fn) { afterTick_ = std::move(fn); }

    // One tick; false when the read did not reach the live tree in time.
    bool tick(int timeoutMs = defaultWaitMs);
    // Several; false at the first that fails.
    bool run(unsigned ticks, int timeoutMs = defaultWaitMs);
    // Ticks until done() holds after a tick, at most maxTicks; true when it held.
    bool runUntil(const std::function<bool()>& done, unsigned maxTicks, int timeoutMs = defaultWaitMs);
    // The read alone, without a tick: what a written value changed shows.
    bool read(int timeoutMs = defaultWaitMs);

private:
    bool readArrived(std::size_t since);

    cControllerEmulator& emu_;
    cRoot& live_;
    std::vector<std::string> paths_;
    std::function<void()> afterTick_;
};
