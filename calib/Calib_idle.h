#pragma once

#include "framework/Bs_object.h"

class cElement;
class iIdleCalibView;

// The fuels an idle calibration asks the controller for, in the values of
// display.currFuel.
inline constexpr int idleFuelPetrol = 3;
inline constexpr int idleFuelGas = 2;
// No wish: the calibration does not care which fuel runs, so the window's
// fuel timer never sends a switch. Matches no value of display.currFuel.
inline constexpr int idleFuelNone = -1;

// The base of the idle calibrations: the automatic procedures that work out
// the controller's gas multiplier with the engine idling. The idle
// calibration window makes one at a time and owns it:
//
//   1. construct with the window's view as owner (done is true), then
//      start() once (done becomes false);
//   2. every dcElementRead of the device daemon goes to onTreeChange(),
//      the node unchanged (null at the end of a read phase), then isDone();
//      true: the window deletes the object;
//   3. every fuel-timer tick asks isFuelReached(); false: the window sends
//      the fuel switch command;
//   4. Start pressed while an object exists: stop(), then isDone(); the
//      object is deleted only when done, else after a later onTreeChange()
//      that leaves it done;
//   5. the window's closing and the program's end: stop(), then delete,
//      whatever isDone() says;
//   6. dcFinished and dcIdentifying (the line lost, another controller
//      maybe): the object is no longer stepped; when stopPutsBack(), the
//      window keeps it and calls its stop() once the same controller has
//      been read again (then as in 4), and again after every loss until the
//      daemon has reported the stop's writes in; else it is deleted;
//   7. while the program's quit question is open: no onTreeChange() and no
//      fuel switch; answered No, goOnAfterHold(), then as before.
//
// multiplierFactor() is read by the live views and the capture while the
// object exists. Destructors call neither stop() nor anything else; the
// object never deletes itself or its owner. Window thread only; the derived
// classes take the tree's lock themselves around each access to gDevice.
class cIdleCalib : public cObject {
public:
    explicit cIdleCalib(iIdleCalibView* owner) : owner(owner) {}
    ~cIdleCalib() override = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    // A node of gDevice just read, recognised by identity, or null.
    virtual void onTreeChange(cElement* element) = 0;
    // Whether display.currFuel is the fuel the calibration wants now.
    virtual bool isFuelReached() = 0;
    virtual bool isDone() { return done; }
    // Whether a stop() now would put anything back on the controller: what
    // an interrupted run owes the controller it changed.
    virtual bool stopPutsBack() const { return false; }
    // The window held the run (the program's quit question), so no read
    // reached it for a while, and now lets it go on: a phase that was
    // measuring when the hold began measures again from here, its clock and
    // its samples, as samples from before the hold say nothing sure of the
    // engine after it. A run that measures nothing itself does nothing.
    virtual void goOnAfterHold() {}
    // The factor by which the shown and recorded gas injection time is
    // multiplied while the calibration exists; 1 for a calibration that
    // keeps no factor of its own.
    virtual float multiplierFactor() { return 1.0f; }

protected:
    iIdleCalibView* const owner;   // not owned
    // No run in progress on this object.
    bool done = true;
};
