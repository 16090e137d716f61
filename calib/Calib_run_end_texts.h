#pragma once

#include <functional>
#include <string>
#include <vector>

#include "calib/Calib_run_end.h"
#include "device/Dd_write_ledger.h"

// What the program's close says of the calibration runs the end stopped or
// found cut off: one line for each controller (and kind of stop), in the
// calibrations' words, never as edits of the user's.

// What became of the end's writes for a run on one controller, as the
// device daemon reported them: the settings (named as the windows label
// them, each once) not written, those whose answer never came, each because
// the line went or because the program ended first; those the controller
// refused; and whether any was written.
struct sRunEndOutcome {
    std::vector<std::string> notWritten;
    std::vector<std::string> notWrittenAtEnd;
    std::vector<std::string> notKnown;
    std::vector<std::string> notKnownAtEnd;
    std::vector<std::string> refused;
    bool wroteSome = false;
    // Whether the end asked anything at all: a controller that held it all
    // already was written nothing.
    bool asked = false;
    bool operator==(const sRunEndOutcome&) const = default;
};

// The outcome of the end's asks (a leaf each, settled or still open as the
// close sees them). cutByTheEnd: the asks still open when the device daemon
// was stopped; one never sent counts as not written by the end.
sRunEndOutcome runEndOutcomeOf(const std::vector<sAskedWrite>& asks,
                               const std::vector<cWriteLedger::tTicket>& cutByTheEnd = {});

// The close's lines for what the end did to the runs, one per controller
// (and kind of stop), translated; none where nothing is to be said. The
// end's writes are judged by asksOf(asker) and cutByTheEnd; namedKept: the
// controllers the quit question said keep a stopped run's settings (it said
// nothing was written back to them, so that is not said again, but a
// write-back that went out since is).
// A stop that puts the settings from before back (its writes carry the
// run's start) is judged by what ledger's held values say its controller
// holds other than before: those settings are named, each once, by why they
// are still so.
std::vector<std::string> runEndLines(const sRunsAtExit& runs,
                                     const std::function<std::vector<sAskedWrite>(const void* asker)>& asksOf,
                                     const std::vector<sControllerIdentity>& namedKept,
                                     const std::vector<cWriteLedger::tTicket>& cutByTheEnd = {},
                                     cWriteLedger* ledger = nullptr);

// The English sources of the lines: %1 the serial number, %2 the firmware
// (whole, as the main window shows it), %3 a list of settings, each in
// quotes. A sentence about a list has a twin for a list of one ("...One").
namespace run_end_text {
inline constexpr const char* keptLineLost =
    "The controller with serial number %1 (firmware %2) keeps the settings of a stopped calibration: the connection "
    "was lost, so they were not written back.";
inline constexpr const char* keptOtherController =
    "The controller with serial number %1 (firmware %2) keeps the settings of a stopped calibration: another "
    "controller was connected, so they were not written back.";
inline constexpr const char* keptSomeLineLost =
    "The controller with serial number %1 (firmware %2) keeps some settings of a stopped calibration: the connection "
    "was lost before %3 were written back.";
inline constexpr const char* keptEnded =
    "The controller with serial number %1 (firmware %2) keeps the settings of a stopped calibration: the program "
    "ended before they were written back.";
inline constexpr const char* keptSomeEnded =
    "The controller with serial number %1 (firmware %2) keeps some settings of a stopped calibration: the program "
    "ended before %3 were written back.";
inline constexpr const char* keptSomeEndedOne =
    "The controller with serial number %1 (firmware %2) keeps some settings of a stopped calibration: the program "
    "ended before %3 was written back.";
inline constexpr const char* keptSomeLineLostOne =
    "The controller with serial number %1 (firmware %2) keeps some settings of a stopped calibration: the connection "
    "was lost before %3 was written back.";
inline constexpr const char* keptSomeOtherController =
    "The controller with serial number %1 (firmware %2) keeps some settings of a stopped calibration: another "
    "controller was connected before %3 were written back.";
inline constexpr const char* keptSomeOtherControllerOne =
    "The controller with serial number %1 (firmware %2) keeps some settings of a stopped calibration: another "
    "controller was connected before %3 was written back.";
inline constexpr const char* notKnownBack =
    "It is not known whether %3 of a stopped calibration were written back to the controller with serial number %1 "
    "(firmware %2): the connection was lost before it answered.";
inline constexpr const char* notKnownBackOne =
    "It is not known whether %3 of a stopped calibration was written back to the controller with serial number %1 "
    "(firmware %2): the connection was lost before it answered.";
inline constexpr const char* notKnownBackEnded =
    "It is not known whether %3 of a stopped calibration were written back to the controller with serial number %1 "
    "(firmware %2): the program ended before it answered.";
inline constexpr const char* notKnownBackEndedOne =
    "It is not known whether %3 of a stopped calibration was written back to the controller with serial number %1 "
    "(firmware %2): the program ended before it answered.";
inline constexpr const char* refusedBack =
    "The controller with serial number %1 (firmware %2) refused %3 of a stopped calibration's write-back: it keeps "
    "the calibration's values of them.";
inline constexpr const char* refusedBackOne =
    "The controller with serial number %1 (firmware %2) refused %3 of a stopped calibration's write-back: it keeps "
    "the calibration's value of it.";
inline constexpr const char* writtenBack =
    "The controller with serial number %1 (firmware %2) was connected again: the settings from before the "
    "calibration were written back.";
inline constexpr const char* holdsSettingsBefore =
    "The controller with serial number %1 (firmware %2) was connected again: it holds the settings from before the "
    "calibration.";
inline constexpr const char* resultLineLost =
    "The result of a stopped calibration was not written to the controller with serial number %1 (firmware %2): the "
    "connection was lost.";
inline constexpr const char* resultOtherController =
    "The result of a stopped calibration was not written to the controller with serial number %1 (firmware %2): "
    "another controller was connected.";
inline constexpr const char* resultEnded =
    "The result of a stopped calibration was not written to the controller with serial number %1 (firmware %2): the "
    "program ended before it was written.";
inline constexpr const char* resultSomeEnded =
    "The result of a stopped calibration was written to the controller with serial number %1 (firmware %2) only in "
    "part: the program ended before %3 were written.";
inline constexpr const char* resultSomeEndedOne =
    "The result of a stopped calibration was written to the controller with serial number %1 (firmware %2) only in "
    "part: the program ended before %3 was written.";
inline constexpr const char* resultSome =
    "The result of a stopped calibration was written to the controller with serial number %1 (firmware %2) only in "
    "part: the connection was lost before %3 were written.";
inline constexpr const char* resultSomeOne =
    "The result of a stopped calibration was written to the controller with serial number %1 (firmware %2) only in "
    "part: the connection was lost before %3 was written.";
inline constexpr const char* resultNotKnown =
    "It is not known whether %3 of a stopped calibration's result were written to the controller with serial number "
    "%1 (firmware %2): the connection was lost before it answered.";
inline constexpr const char* resultNotKnownOne =
    "It is not known whether %3 of a stopped calibration's result was written to the controller with serial number "
    "%1 (firmware %2): the connection was lost before it answered.";
inline constexpr const char* resultNotKnownEnded =
    "It is not known whether %3 of a stopped calibration's result were written to the controller with serial number "
    "%1 (firmware %2): the program ended before it answered.";
inline constexpr const char* resultNotKnownEndedOne =
    "It is not known whether %3 of a stopped calibration's result was written to the controller with serial number "
    "%1 (firmware %2): the program ended before it answered.";
inline constexpr const char* resultRefused =
    "The controller with serial number %1 (firmware %2) refused %3 of a stopped calibration's result.";
inline constexpr const char* resultWritten =
    "The controller with serial number %1 (firmware %2) was connected again: the result of the points found so far "
    "was written to it.";
inline constexpr const char* holdsResult =
    "The controller with serial number %1 (firmware %2) was connected again: it holds the result of the points found "
    "so far.";
inline constexpr const char* stopLineLost =
    "The controller with serial number %1 (firmware %2) may still be calibrating: the connection was lost before it "
    "was told to stop.";
inline constexpr const char* stopEnded =
    "The controller with serial number %1 (firmware %2) may still be calibrating: the program ended before it was "
    "told to stop.";
inline constexpr const char* stopOtherController =
    "The controller with serial number %1 (firmware %2) may still be calibrating: another controller was connected "
    "before it was told to stop.";
inline constexpr const char* stopWritten =
    "The controller with serial number %1 (firmware %2) was connected again: it was told to stop calibrating.";
inline constexpr const char* noLongerCalibrates =
    "The controller with serial number %1 (firmware %2) was connected again: it no longer calibrates.";
inline constexpr const char* stopResultNotWritten =
    "The controller with serial number %1 (firmware %2) was told to stop calibrating, but the result of the stopped "
    "calibration was not written: the program ended while the controller's points were being read.";
// A run's stop that puts the settings from before back, judged by what its
// controller holds of them at the close: the settings named are those it
// holds other than before the run. None of them written back:
inline constexpr const char* keptAllLineLost =
    "The controller with serial number %1 (firmware %2) keeps %3 of a stopped calibration: the connection was lost "
    "before they were written back.";
inline constexpr const char* keptAllLineLostOne =
    "The controller with serial number %1 (firmware %2) keeps %3 of a stopped calibration: the connection was lost "
    "before it was written back.";
inline constexpr const char* keptAllEnded =
    "The controller with serial number %1 (firmware %2) keeps %3 of a stopped calibration: the program ended before "
    "they were written back.";
inline constexpr const char* keptAllEndedOne =
    "The controller with serial number %1 (firmware %2) keeps %3 of a stopped calibration: the program ended before "
    "it was written back.";
// Kept for no fault of the line or the end: the stop does not write them.
inline constexpr const char* keptNotWritten =
    "The controller with serial number %1 (firmware %2) keeps %3 of a stopped calibration.";
// A cut-off run's settings left on a controller the end could not write
// to, named.
inline constexpr const char* keptNamedLineLost =
    "The controller with serial number %1 (firmware %2) keeps %3 of a stopped calibration: the connection was lost, "
    "so they were not written back.";
inline constexpr const char* keptNamedLineLostOne =
    "The controller with serial number %1 (firmware %2) keeps %3 of a stopped calibration: the connection was lost, "
    "so it was not written back.";
inline constexpr const char* keptNamedOtherController =
    "The controller with serial number %1 (firmware %2) keeps %3 of a stopped calibration: another controller was "
    "connected, so they were not written back.";
inline constexpr const char* keptNamedOtherControllerOne =
    "The controller with serial number %1 (firmware %2) keeps %3 of a stopped calibration: another controller was "
    "connected, so it was not written back.";
// A first generation's stop that told the controller to stop, then lost
// the line while it read the controller's points.
inline constexpr const char* stopToldResultLineLost =
    "The controller with serial number %1 (firmware %2) was told to stop calibrating, but the result of the stopped "
    "calibration was not written: the connection was lost while the controller's points were being read.";

// The sentences that follow the first of a line: the controller is named
// once, in the first.
inline constexpr const char* laterLineLost = "The connection was lost before %3 were written back to it.";
inline constexpr const char* laterLineLostOne = "The connection was lost before %3 was written back to it.";
inline constexpr const char* laterEnded = "The program ended before %3 were written back to it.";
inline constexpr const char* laterEndedOne = "The program ended before %3 was written back to it.";
inline constexpr const char* laterNotKnown =
    "It is not known whether %3 were written back to it: the connection was lost before it answered.";
inline constexpr const char* laterNotKnownOne =
    "It is not known whether %3 was written back to it: the connection was lost before it answered.";
inline constexpr const char* laterNotKnownEnded =
    "It is not known whether %3 were written back to it: the program ended before it answered.";
inline constexpr const char* laterNotKnownEndedOne =
    "It is not known whether %3 was written back to it: the program ended before it answered.";
inline constexpr const char* laterRefused =
    "It refused %3 of the write-back and keeps the calibration's values of them.";
inline constexpr const char* laterRefusedOne = "It refused %3 of the write-back and keeps the calibration's value of it.";
inline constexpr const char* laterNotWritten = "It keeps %3 of the calibration too.";
inline constexpr const char* laterResultLineLost = "The connection was lost before %3 of the result were written to it.";
inline constexpr const char* laterResultLineLostOne =
    "The connection was lost before %3 of the result was written to it.";
inline constexpr const char* laterResultEnded = "The program ended before %3 of the result were written to it.";
inline constexpr const char* laterResultEndedOne = "The program ended before %3 of the result was written to it.";
inline constexpr const char* laterResultNotKnown =
    "It is not known whether %3 of the result were written to it: the connection was lost before it answered.";
inline constexpr const char* laterResultNotKnownOne =
    "It is not known whether %3 of the result was written to it: the connection was lost before it answered.";
inline constexpr const char* laterResultNotKnownEnded =
    "It is not known whether %3 of the result were written to it: the program ended before it answered.";
inline constexpr const char* laterResultNotKnownEndedOne =
    "It is not known whether %3 of the result was written to it: the program ended before it answered.";
inline constexpr const char* laterResultRefused = "It refused %3 of the result.";
inline constexpr const char* laterStopResultNotWritten =
    "It was told to stop calibrating, but the result of the stopped calibration was not written: the program ended "
    "while the controller's points were being read.";
}  // namespace run_end_text
