#pragma once

#include <optional>
#include <string>

// The rules of the main window's status display and of its handling of a
// finished run, apart from the widgets.
namespace pyrelle {

// The status text of a WorkerStatus (the English source; translated when
// shown); nullptr for a code that has none.
const char* statusText(int code);

// What one WM_WORKER_STATUS does to the window.
struct sStatusUpdate {
    bool promptVisible = false;             // MsgLL shown, the status line hidden; else the reverse
    std::optional<std::string> promptText;  // code 0 during a run
    std::optional<std::string> statusText;  // the status line's text (English source)
    int titleValue = -1;                    // the gauge value for the title, -1 for none
    std::optional<int> progress;            // the gauge value to show
};
sStatusUpdate statusUpdateFor(int code, int percent, bool idle);

// The application title: "Pyrelle - " and the text, with "[n%] - " before
// the text when a gauge value (0..200) is given.
std::string statusTitle(const std::string& text, int value = -1);

// The remaining-time estimate of one run. Times are date-times in days.
struct sProgressState {
    static constexpr int kGaugeMax = 200;
    // No estimate before this much of a run has passed (3 seconds).
    static constexpr double kQuietDays = 3.472222222e-05;

    double etaStart = 0.0;   // start of the measurement, 0.0 for none
    int gauge = 0;
    bool gaugeVisible = false;
    bool etaVisible = false;
    std::string etaText;
};
// One progress report: the gauge value (kept within 0..200) at now.
void applyProgress(sProgressState& state, int value, double now);
// "ETA: m min s sec", or "ETA: s sec" below a minute; whole minutes, however
// many hours they make.
std::string etaText(double remainingDays);

// The message of a WorkerResult (English source); nullptr for success and
// for the password request.
const char* resultMessage(int result);

// What the window does when a run has ended.
struct sResultAction {
    std::optional<std::string> status;   // shown as status (window-text colour)
    std::optional<std::string> error;    // shown as error (red)
    bool playDone = false;
    bool askPassword = false;            // the password question, then a retry or a restart
    bool restartController = false;      // the restart run, without a question
    bool close = false;                  // close the window (after the restart run, if any)
    bool programmed = false;             // the controller was programmed: the run succeeded
};
sResultAction resultActionFor(int result, int mode, int flasherMode, bool exitAfterProgramming);

// What an automatic start leaves on the standard error output for the
// script that started it: its final status as one line, ending in a line
// break ("" for no status).
std::string finalStatusLine(const std::string& status);

// The texts the window shows in their English source.
namespace texts {
inline constexpr const char* fileNotFound = "FILE NOT FOUND";
inline constexpr const char* invalidFileFormat = "INVALID FILE FORMAT";
inline constexpr const char* unsupportedFileFormat = "UNSUPPORTED FILE FORMAT";
inline constexpr const char* cannotOpenPort = "CANNOT OPEN PORT";
// An automatic start's port that the port list lacks (followed by its name).
inline constexpr const char* portNotFound = "PORT NOT FOUND";
inline constexpr const char* accessDenied = "ACCESS DENIED";
inline constexpr const char* programmingError = "PROGRAMMING ERROR";
inline constexpr const char* settingsNotSaved = "CANNOT SAVE SETTINGS";
inline constexpr const char* programQuestion =
    "This will permanently\nerase all ECU settings.\nAre you sure you want to continue?";
inline constexpr const char* closeQuestion =
    "Programming is still running.\nStopping it may leave the ECU without working firmware.\n"
    "Do you want to stop and exit?";
inline constexpr const char* ecuFile = "ECU File";
}  // namespace texts

}  // namespace pyrelle
