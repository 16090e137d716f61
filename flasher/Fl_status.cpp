/*
 * Turns worker codes, progress values and results into what the window should show or do, without
 * touching a widget. Status codes go through statusUpdateFor, whose gauge value feeds statusTitle
 * and applyProgress on one 0..200 scale. Results go through resultActionFor. The only state kept
 * between calls is the sProgressState that the caller owns and passes to applyProgress for a run.
 */
#include "flasher/Fl_status.h"

#include <algorithm>
#include <cmath>

#include "flasher/Mt_worker_messages.h"

namespace pyrelle {

const char* statusText(int code) {
    switch (code) {
    case wsIgnition:
        return "TURN IGNITION OFF AND ON";
    case wsResetting:
        return "resetting...";
    case wsCheckingType:
        return "checking ECU type...";
    case wsErasing:
        return "erasing...";
    case wsProgramming:
        return "programming...";
    case wsVerifying:
        return "verifying...";
    case wsDone:
        return "operation completed successfully";
    case wsClear:
        return "";
    default:
        return nullptr;
    }
}

sStatusUpdate statusUpdateFor(int code, int percent, bool idle) {
    sStatusUpdate u;
    // False whenever idle, so a late wsIgnition after the run hides the prompt instead of raising
    // it.
    u.promptVisible = code == wsIgnition && !idle;
    // After the run only the visibility changes, so a late report never
    // overwrites the result.
    if (idle) return u;
    switch (code) {
    case wsIgnition:
        u.promptText = statusText(code);
        break;
    case wsResetting:
    case wsCheckingType:
    case wsErasing:
    case wsDone:
    case wsClear:
        u.statusText = statusText(code);
        break;
    case wsProgramming:
        u.statusText = statusText(code);
        u.titleValue = percent;
        u.progress = percent;
        break;
    case wsVerifying:
        u.statusText = statusText(code);
        // Verifying fills the second half of the gauge: 30 percent becomes 130, which statusTitle
        // shows as 65%.
        u.titleValue = percent + 100;
        u.progress = percent + 100;
        break;
    default:
        break;
    }
    return u;
}

std::string statusTitle(const std::string& text, int value) {
    if (value == -1) return "Pyrelle - " + text;
    // Integer division drops the half step: 131 also shows 65%.
    return "Pyrelle - [" + std::to_string(value / 2) + "%] - " + text;
}

std::string etaText(double remainingDays) {
    // Whole milliseconds first, as a date-time's fields are taken, so that
    // 90 seconds measured as 89.9999999 stay 90.
    const long long ms = std::llround(std::max(0.0, remainingDays) * 86400000.0);
    const long long minutes = ms / 60000;
    const long long seconds = (ms / 1000) % 60;
    if (minutes != 0) return "ETA: " + std::to_string(minutes) + " min " + std::to_string(seconds) + " sec";
    return "ETA: " + std::to_string(seconds) + " sec";
}

void applyProgress(sProgressState& s, int value, double now) {
    s.gaugeVisible = true;
    // 0.0 means that no measurement has begun, so a first report above 0 starts one too.
    if (s.etaStart == 0.0) s.etaStart = now;
    // Taken before the gauge changes, to recognise a repeated value below.
    const int remembered = s.gauge;
    s.gauge = std::clamp(value, 0, sProgressState::kGaugeMax);
    // A report of 0 restarts the measurement: elapsed becomes 0 and the quiet-time check returns,
    // with the old text hidden.
    if (value == 0) {
        s.etaVisible = false;
        s.etaStart = now;
    }
    const double elapsed = now - s.etaStart;
    if (elapsed <= sProgressState::kQuietDays) return;
    s.etaVisible = true;
    // Reached by a negative value, which is clamped to 0 without restarting the measurement;
    // returning here keeps the division below from a zero divisor.
    if (s.gauge == 0) {
        s.etaText.clear();
        return;
    }
    // Elapsed time grows while the gauge stands still, so recomputing on a repeated value would
    // make the estimate climb.
    if (value == remembered) return;
    // Assumes a steady pace: 30 seconds for gauge 50 leaves 30 * 150 / 50 = 90 seconds, shown as
    // "ETA: 1 min 30 sec".
    const double remaining = elapsed * (sProgressState::kGaugeMax - s.gauge) / s.gauge;
    s.etaText = etaText(remaining);
}

const char* resultMessage(int result) {
    switch (result) {
    case wrOk:
    case wrPasswordRequired:
        return nullptr;
    case wrInvalidFile:
        return "INVALID FILE FORMAT";
    case wrPortError:
        return "COM PORT ERROR";
    case wrCommunication:
        return "COMMUNICATION ERROR";
    case wrUnsupportedBootloader:
        return "UNSUPPORTED BOOTLOADER VERSION";
    case wrVerification:
        return "VERIFICATION ERROR";
    case wrFirmwareMismatch:
        return "FIRMWARE MISMATCH - please choose another file";
    default:
        return texts::programmingError;
    }
}

sResultAction resultActionFor(int result, int mode, int flasherMode, bool exitAfterProgramming) {
    sResultAction a;
    if (result == wrOk) {
        if (mode == wmProgram) {
            a.status = statusText(wsDone);
            a.playDone = true;
            a.programmed = true;
            // Success closes the window from flasherMode 2 upwards, failure only from 3, so in
            // mode 2 an error stays on screen.
            a.close = flasherMode > 1 || exitAfterProgramming;
        } else if (mode == wmRestart) {
            // The controller was only restarted: its old firmware runs.
            a.error = texts::accessDenied;
        }
        // For a mode other than wmProgram and wmRestart, success returns an action with nothing
        // set.
        return a;
    }
    if (result == wrPasswordRequired) {
        if (flasherMode > 2) {
            // Nobody to ask: restart the controller as after a cancel, then close.
            a.error = texts::accessDenied;
            a.restartController = true;
            a.close = true;
        } else {
            a.askPassword = true;
        }
        return a;
    }
    a.error = resultMessage(result);
    a.close = flasherMode > 2;
    return a;
}

std::string finalStatusLine(const std::string& status) {
    if (status.empty()) return "";
    std::string line = "pyrelle: " + status;
    // A script reads one line per run: a wrapped translation stays on it.
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    // Added after the loop, which would otherwise turn this break into a space.
    return line + "\n";
}

}  // namespace pyrelle
