#pragma once

#include <QString>

#include <vector>

#include "device/Dd_write_ledger.h"

// What the program's close says, after the fact, of the edits the user made
// that the controller was not seen to take. The windows say what became of
// an edit on their lines, and those lines go with the program: so from the
// quit question on, the outcomes the windows take and the typed texts they
// drop are kept. After Yes, once the device daemon has stopped and nothing
// is on its way any more, one box names them, with what was still waiting
// or on its way at the end. What the question named, and No, leave nothing
// to say; so does a close nobody was asked about (a signal). Window thread.
class cQuitRecord {
public:
    // The quit question opens: from now on the outcomes are kept.
    void questionOpens();
    // Its answer. No forgets what was kept: the windows go on saying it.
    void answered(bool yes);
    // The device daemon is about to be stopped: the user's asks still open
    // now are cut short by the end.
    void deviceDaemonStops();
    // Once the daemon has stopped: the box's text, empty when there is
    // nothing to say. What it names is forgotten.
    QString notTakenText();

private:
    bool answeredYes_ = false;
    std::vector<cWriteLedger::tTicket> cutByTheEnd_;
};
