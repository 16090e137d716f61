#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/common/Gui_typed_fields.h"
#include "calib/Calib_run_at_quit.h"
#include "calib/Calib_controller_identity.h"
#include "calib/Calib_run_end.h"
#include "device/Dd_write_ledger.h"
#include "gui/diag/core/App_diag_injectors.h"

class QWidget;

// The program's quit and end, in one place: the question, which names what
// it can foresee; the end's last writes; and the close's record, which says
// after the fact what the question could not foresee or did not hold.

// The calibration windows as the quit sees them, those that exist.
std::vector<iCalibrationAtQuit*> calibrationWindows();

// Holds every calibration window's runs for its life (iCalibrationAtQuit).
class cCalibrationsHeld {
public:
    cCalibrationsHeld();
    ~cCalibrationsHeld();
    cCalibrationsHeld(const cCalibrationsHeld&) = delete;
    cCalibrationsHeld& operator=(const cCalibrationsHeld&) = delete;

private:
    // A window gone meanwhile (the program's windows destroyed before a
    // record that still held them) is not let go.
    std::vector<std::pair<QPointer<QObject>, iCalibrationAtQuit*>> held_;
};

// What the program's close says, after the fact, of the edits the user made
// that the controller was not seen to take, and of the controllers the end
// leaves with a stopped calibration's settings. The windows say what became
// of an edit on their lines, and those lines go with the program: so from
// the quit question on, the outcomes the windows take and the typed texts
// they drop are kept, and the calibration runs hold still until No or the
// end (cCalibrationsHeld). After Yes, once the device daemon has stopped
// and nothing is on its way any more, one box names them, with what was
// still waiting or on its way at the end, and says what the end did to the
// calibration runs, judged by what the daemon reported. What the question
// named, and No, leave nothing to say; so does a close nobody was asked about
// (a signal). Window thread.
class cQuitRecord {
public:
    cQuitRecord();
    ~cQuitRecord();
    cQuitRecord(const cQuitRecord&) = delete;
    cQuitRecord& operator=(const cQuitRecord&) = delete;

    // The quit question opens and names these typed texts, and these
    // controllers as keeping a stopped calibration's settings: from now on
    // the outcomes are kept, and what becomes of what it named is not said
    // again.
    void questionOpens(const std::vector<cTypedFields::sTypedText>& named, std::vector<sControllerIdentity> keptNamed);
    // Its answer. No forgets what was kept (the windows go on saying it) and
    // lets the runs go on; after Yes they stay held until the end.
    void answered(bool yes);
    // The device daemon is about to be stopped: the user's asks still open
    // now are cut short by the end.
    void deviceDaemonStops();
    // Once the daemon has stopped: the box's text, empty when there is
    // nothing to say. runs: what the end did to the calibration runs (its
    // writes, judged by the ledger, and the controllers it could not write
    // to), said once for each controller in the calibrations' words. test:
    // what the diagnostics window knows of the test the controller runs,
    // said in place of the user's asks of diagn.tests (none: no window
    // speaks for them). What it names is forgotten.
    QString notTakenText(const sRunsAtExit& runs = {}, const std::optional<sTestAtEnd>& test = std::nullopt);

private:
    bool answeredYes_ = false;
    std::vector<cWriteLedger::tTicket> cutByTheEnd_;
    std::vector<QPointer<QLineEdit>> named_;
    // Typed texts dropped while the question was open that it did not name.
    std::vector<cTypedFields::sDroppedText> droppedWhileAsked_;
    // The controllers the question named as keeping a stopped run's settings.
    std::vector<sControllerIdentity> keptNamed_;
    // From Yes to the end.
    std::unique_ptr<cCalibrationsHeld> runsHeld_;
};


// Asks the quit question in a box owned by `owner`: true for Yes. While it
// is open the calibration runs hold still. The text typed and not committed
// that it named as not written is dropped then; the close commits the rest,
// and the main window's quit record keeps what becomes of the user's edits
// from the question on, to say it at the end.
bool askQuitQuestion(QWidget* owner);
// The question both "X" and the main window's exit ask; it says when the
// controller keeps a cut-off calibration's settings because the line is down,
// what Yes does to a calibration that runs, and names typed text the
// program's end cannot write. typedTextWritten:
// whether the close's commit reaches the controller (the shutdown's flush
// can write); without it, as things stand now.
QString quitQuestion(bool typedTextWritten);
QString quitQuestion();
// The texts typed into fields and not committed that the program's end
// cannot write (none connected, one still being read, or typed for another
// controller), named for the quit question; empty when there are none.
QString unwritableTypedText(bool typedTextWritten);
// The question's words for the drive or idle calibrations that run, shown or
// hidden: each run, and what Yes does to it and leaves on the controller
// (finishWritesBeforeShutdown ends it so). Empty when none runs.
QString runningCalibrationsText();
// The controllers that calibrations cut off by the line still owe a
// write-back, which waits for them to be connected: a quit now leaves the
// runs' settings on them. Each once, in the order the windows keep them.
std::vector<sControllerIdentity> controllersKeepingCalibrationSettings();

// The program's last writes, while the live tree and the device daemon still
// exist: every window that still owes the controller a write makes it (a
// running drive or idle calibration ends as its user ends it, so that the
// settings from before it go back, and a cut-off run's write-back goes to
// its controller if the tree serves it, both asked in the write ledger for
// the close's box), then one bounded flush carries it all to the
// controller. Before a window's runs are ended, every report the daemons
// made to it is handed to it, so that they are judged by what the daemon
// reported. What the end did to the runs. Window thread.
sRunsAtExit finishWritesBeforeShutdown();

// The end of the program's writes: finishWritesBeforeShutdown, then
// stopThreads stops the program's threads (the device daemon among them, so
// nothing is on its way any more), then, when the user answered the quit
// question with Yes, one box names every edit of the user's that the
// controller was not seen to take and every controller left with a stopped
// calibration's settings, as record kept them (none without a record).
// Window thread, while the windows and the live tree exist; endProgram runs
// it before the application object stops the daemons.
void endWrites(cQuitRecord* record, const std::function<void()>& stopThreads);
