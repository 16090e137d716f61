#pragma once

#include <string>
#include <vector>

class cElement;

// The settings of nodes as the windows label them (translated), each name
// once, in order: the list a line says was refused.
std::vector<std::string> settingNamesOf(const std::vector<const cElement*>& nodes);
// Such a list for a line's %1: every name, each in quotes as the other write
// outcomes name settings, separated by commas. Each of them keeps the run's
// value on the controller, so none is left out: the line wraps.
std::string settingsListText(const std::vector<std::string>& names);
// The line for a run's controller connected with other firmware: the run's
// firmware and the one it runs now, each whole as the main window shows it
// (translated).
std::string reflashedText(unsigned runFirmware, unsigned firmwareNow);

// The instruction line's texts for a run cut off by the line or ended by a
// refusal (English sources, translated by the window). %1 stands for a list
// of settings, each in quotes.
namespace run_interruption_text {
inline constexpr const char* connectionLost =
    "The calibration stopped because the connection to the controller was lost.";
inline constexpr const char* runRefused = "The calibration stopped: the controller refused %1.";
inline constexpr const char* waitingForController =
    "The controller keeps the calibration's settings until it is connected again.";
inline constexpr const char* writingBack =
    "The controller is connected again: the settings from before the calibration are being written back.";
inline constexpr const char* writtenBack =
    "The controller is connected again: the settings from before the calibration were written back.";
inline constexpr const char* writingResult =
    "The controller is connected again: the result of the points found so far is being written to it.";
inline constexpr const char* resultWritten =
    "The controller is connected again: the result of the points found so far was written to it.";
inline constexpr const char* writingControllerStop =
    "The controller is connected again: it is being told to stop calibrating.";
inline constexpr const char* controllerStopped =
    "The controller is connected again: it was told to stop calibrating.";
inline constexpr const char* controllerStoppedWithResult =
    "The controller is connected again: it was told to stop calibrating, and the result of its points was "
    "written to it.";
// The same after a refusal: the line that works, or the same controller
// back (the first line says why the run stopped).
inline constexpr const char* stopWritingBack = "The settings from before the calibration are being written back.";
inline constexpr const char* stopWrittenBack = "The settings from before the calibration were written back.";
inline constexpr const char* stopWritingResult =
    "The result of the points found so far is being written to the controller.";
inline constexpr const char* stopResultWritten = "The result of the points found so far was written to the controller.";
inline constexpr const char* stopWritingControllerStop = "The controller is being told to stop calibrating.";
inline constexpr const char* stopControllerStopped = "The controller was told to stop calibrating.";
inline constexpr const char* stopControllerStoppedWithResult =
    "The controller was told to stop calibrating, and the result of its points was written to it.";
inline constexpr const char* lostAgain =
    "The connection was lost again during the write-back: it is repeated once the same controller is connected "
    "again.";
// A write-back that is over with all of it refused: nothing else was sent.
inline constexpr const char* refusedNothingBack = "The controller refused %1: nothing of the write-back was taken.";
inline constexpr const char* refusedNothingOfResult = "The controller refused %1: nothing of the result was taken.";
inline constexpr const char* refusedWritingBack =
    "The controller refused %1; the other settings from before are being written back.";
inline constexpr const char* refusedWrittenBack =
    "The controller refused %1; the other settings from before were written back.";
inline constexpr const char* refusedWritingResult =
    "The controller refused %1; the rest of the result is being written to it.";
inline constexpr const char* refusedResultWritten = "The controller refused %1; the rest of the result was written to it.";
// The same when the only setting refused is the one that ended the run,
// which the first line names.
inline constexpr const char* othersWritingBack = "The other settings from before the calibration are being written back.";
inline constexpr const char* othersWrittenBack = "The other settings from before the calibration were written back.";
inline constexpr const char* restOfResultWriting = "The rest of the result is being written to the controller.";
inline constexpr const char* restOfResultWritten = "The rest of the result was written to the controller.";
inline constexpr const char* nothingElseTaken = "Nothing else of the stopped calibration's write-back was taken.";
inline constexpr const char* otherController =
    "Another controller is connected: it gets nothing of the stopped calibration, which waits for its own "
    "controller.";
// %1 the run's firmware, %2 the firmware the controller runs now, each whole
// as the main window shows it.
inline constexpr const char* reflashed =
    "The controller now runs firmware %2, not %1: the stopped calibration's settings are not written to it.";
inline constexpr const char* startRefused =
    "A new calibration can start once the settings of the stopped one are written back to its controller.";
// The quit question's addition, once for each controller a write-back waits
// for: %1 its serial number, %2 its firmware version (whole, as the main
// window shows it).
inline constexpr const char* quitLeavesSettings =
    "The controller with serial number %1 (firmware %2) keeps the settings of a stopped calibration:\nit is not "
    "connected, so they cannot be written back.";
// The same for a controller connected with other firmware than the run's:
// %1 its serial number, %2 the run's firmware, %3 the firmware it runs now.
inline constexpr const char* quitReflashed =
    "The controller with serial number %1 now runs firmware %3: the settings of a calibration stopped under\n"
    "firmware %2 belong to that firmware and are not written to it.";
}  // namespace run_interruption_text
