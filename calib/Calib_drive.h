#pragma once

#include "framework/Bs_object.h"

class iDriveCalibView;

// The base of the drive calibrations: the algorithms that tune the gas
// multiplier and its companions while the car is driven. The drive
// calibration window makes one at a time and owns it:
//
//   1. construct with the window's view as owner, then start() once;
//   2. on every live tick, isDone(); true: the window deletes the object,
//      otherwise onSample();
//   3. every 2000 ms, isFuelReached(); false: the window asks the controller
//      to switch fuel;
//   4. when the user ends the run: stop(), then delete;
//   5. when another controller may be on the line (a replay): abandon(),
//      then delete;
//   6. when the connection is lost (a new identification, the daemon's
//      end): no more steps; when stopWritesNow(), stop() once the same
//      controller is connected again, and again after every loss until the
//      daemon has reported its writes in, then delete;
//   7. while the program's quit question is open: no step and no fuel
//      request; answered No, goOnAfterHold(), then as before.
//
// multiplierFactor() is read by the live views and the capture while the
// object exists. Destructors call neither stop() nor anything else. Window
// thread only; the derived classes take the tree's lock themselves.
class cDriveCalib : public cObject {
public:
    explicit cDriveCalib(iDriveCalibView* owner) : owner(owner) {}
    ~cDriveCalib() override = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void onSample() = 0;
    virtual bool isDone() { return done; }
    virtual bool isFuelReached() { return true; }
    // The factor by which the shown and recorded gas injection time is
    // multiplied while the calibration runs.
    virtual float multiplierFactor() { return 1.0f; }
    // The run is dropped: no fit, nothing written to the tree, since the
    // controller on the line may be another one. Nothing to do here; a class
    // that must let go of something overrides it.
    virtual void abandon() {}
    // Whether stop() at this point would write anything to the tree, so the
    // window can say what a stop after a lost connection put back.
    virtual bool stopWritesNow() { return true; }
    // The window held the run (the program's quit question), so no sample
    // was taken for a while, and now lets it go on: whatever the run was
    // measuring when the hold began it measures again from here, as the
    // samples around the gap say nothing sure of the engine across it. A
    // run that waits on no clock and no run of samples does nothing.
    virtual void goOnAfterHold() {}

protected:
    iDriveCalibView* owner;   // not owned
    bool done = false;
};
