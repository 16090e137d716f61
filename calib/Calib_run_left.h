#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calib/Calib_controller_identity.h"

class cDevTarvos;
class cElement;
class cWriteLedger;

// A calibration run's nodes as its controller held them when the run began:
// the values its stop puts back, and what it is judged against afterwards.
struct sRunStart {
    sControllerIdentity controller;
    // Every present leaf of the run's nodes (calibrationNodes) with its
    // bytes (image byte order), command bytes left out: a command given says
    // nothing the controller keeps.
    std::vector<std::pair<const cElement*, std::vector<unsigned char>>> values;
};

// What a run left on its controller, leaf by leaf, as the device daemon saw
// the controller take or not take the writes: leaves it holds other than at
// the run's start, and those it may hold so (a write whose answer never came).
struct sRunLeft {
    std::vector<const cElement*> changed;
    std::vector<const cElement*> unknown;
    // Without a record of what the controller took (no write ledger), or a
    // start: anything may be left.
    bool notJudged = false;

    bool empty() const { return !notJudged && changed.empty() && unknown.empty(); }
};

// What is left of the run that began at start on its controller now, judged
// by what the ledger's held values say the controller took: never by the
// tree's values, which hold a step's writes whether or not they went out, and
// never by what a window has heard. Nothing seen of a leaf since the run
// began: the controller holds it as before. Window thread.
sRunLeft runLeftOf(const sRunStart& start, cWriteLedger* ledger);

// Puts the values of these leaves from the run's start into the tree and
// marks them for writing (tree lock held by the caller).
void putStartValuesBack(const sRunStart& start, const std::vector<cElement*>& leaves);

// The gas injectors' masks of the tree, which the quit's Yes puts back as
// they were at a run's start.
std::vector<cElement*> injectorMasksOf(cDevTarvos& tree);

// The settings of leaves, as the windows label them (translated), each once.
std::vector<std::string> settingNamesOfLeaves(const std::vector<const cElement*>& leaves);

// The one judge of what a calibration run left on the controller it began
// on, which the cut-off, the quit and the end all ask: begin takes the
// run's nodes as its controller holds them, and has the write ledger watch
// them on the line from then on. Window thread; takes the tree's lock.
class cRunLeftJudge {
public:
    // The run starts on the controller the tree holds (none read: it cannot
    // be judged, and is taken as having left something).
    void begin(cDevTarvos& tree);
    // What it left now.
    sRunLeft left() const;
    // Whether it may have left anything on its controller other than what
    // it held before.
    bool leftSomething() const { return !left().empty(); }
    // The run's start, for a judgement after the run is gone (the program's
    // close); null before begin or when nothing was read.
    std::shared_ptr<const sRunStart> start() const { return start_; }
    // Puts the values of these leaves from the run's start back (see
    // putStartValuesBack): the quit's Yes leaves the masks as they were
    // before the run.
    void putBack(const std::vector<cElement*>& leaves) const {
        if (start_) putStartValuesBack(*start_, leaves);
    }

private:
    std::shared_ptr<const sRunStart> start_;
};
