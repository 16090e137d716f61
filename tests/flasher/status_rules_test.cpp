/*
 * Checks the rules that turn a worker's reports and its result into what the user sees and what
 * the program does next. A report's code and percentage become texts and a gauge value from 0 to
 * 200, and applyProgress derives the remaining time from such values. When the run ends, the
 * result, worker mode and flasher mode select a message and the follow-up actions. Times are
 * passed in as numbers, so nothing here waits or reads a clock.
 */
#include <string>

#include <gtest/gtest.h>

#include "flasher/Fl_status.h"
#include "flasher/Mt_worker_messages.h"

using namespace pyrelle;

namespace {

// Times are counted in days, so one second is 1/86400; 90 seconds are about 0.00104.
constexpr double kSecond = 1.0 / 86400.0;
// At this size a double resolves a bit under a microsecond, so differences between times are not
// exact seconds.
constexpr double kStart = 45000.0;   // some day

}  // namespace

TEST(FlasherStatus, ReportsDuringARun) {
    // Programming fills 0 to 100 and verifying 100 to 200, so 50 percent of verifying is 150. A
    // nullptr status leaves the line as it is, which unknown codes such as 8 do, while "" for
    // wsClear empties it.
    const struct {
        int code, percent;
        bool prompt;
        const char* promptText;
        const char* status;
        int titleValue;
        int progress;   // -1: none
    } cases[] = {
        {wsIgnition, 0, true, "TURN IGNITION OFF AND ON", nullptr, -1, -1},
        {wsResetting, 0, false, nullptr, "resetting...", -1, -1},
        {wsCheckingType, 0, false, nullptr, "checking ECU type...", -1, -1},
        {wsErasing, 0, false, nullptr, "erasing...", -1, -1},
        {wsProgramming, 50, false, nullptr, "programming...", 50, 50},
        {wsVerifying, 50, false, nullptr, "verifying...", 150, 150},
        {wsVerifying, 0, false, nullptr, "verifying...", 100, 100},
        {wsDone, 0, false, nullptr, "operation completed successfully", -1, -1},
        {wsClear, 0, false, nullptr, "", -1, -1},
        {8, 40, false, nullptr, nullptr, -1, -1},
        {-1, 40, false, nullptr, nullptr, -1, -1},
    };
    for (const auto& c : cases) {
        // The last argument says whether the run is already over; here it is not.
        const sStatusUpdate u = statusUpdateFor(c.code, c.percent, false);
        EXPECT_EQ(u.promptVisible, c.prompt) << c.code;
        EXPECT_EQ(u.promptText.has_value(), c.promptText != nullptr) << c.code;
        // EXPECT_EQ does not stop the test, so a missing text must not be dereferenced; the check
        // before has already reported it.
        if (c.promptText && u.promptText) {
            EXPECT_EQ(*u.promptText, c.promptText);
        }
        EXPECT_EQ(u.statusText.has_value(), c.status != nullptr) << c.code;
        if (c.status && u.statusText) {
            EXPECT_EQ(*u.statusText, c.status);
        }
        EXPECT_EQ(u.titleValue, c.titleValue) << c.code;
        // -1 stands for no gauge change. A real 0 would mean something else, since it restarts the
        // clock in applyProgress.
        EXPECT_EQ(u.progress.value_or(-1), c.progress) << c.code;
    }
}

TEST(FlasherStatus, AfterTheRunOnlyTheStatusLineComesBack) {
    // The casts give the list one element type, which the loop needs to deduce it from enumerators
    // and a plain 42.
    for (const int code : {int(wsIgnition), int(wsProgramming), int(wsDone), 42}) {
        const sStatusUpdate u = statusUpdateFor(code, 10, true);
        EXPECT_FALSE(u.promptVisible) << code;
        // Late reports must not overwrite the result shown at the end, so even known codes yield
        // no text and no progress.
        EXPECT_FALSE(u.promptText || u.statusText || u.progress) << code;
    }
}

TEST(FlasherStatus, Titles) {
    // The title halves the gauge value: 50 of 200 is 25%.
    EXPECT_EQ(statusTitle("programming...", 50), "Pyrelle - [25%] - programming...");
    EXPECT_EQ(statusTitle("verifying...", 150), "Pyrelle - [75%] - verifying...");
    // 199 / 2 is cut to 99, so the title does not show 100% before the gauge is full.
    EXPECT_EQ(statusTitle("verifying...", 199), "Pyrelle - [99%] - verifying...");
    // Without a value the bracketed part is left out altogether.
    EXPECT_EQ(statusTitle("erasing..."), "Pyrelle - erasing...");
}

TEST(FlasherStatus, EtaTexts) {
    // The seconds are rounded to about a millisecond before the fraction is cut. 59.9996 becomes
    // 60 and so 1 min 0 sec, while 59.9994 stays at 59. Without the rounding, a time difference
    // slightly below 90 seconds would show 29 instead of 30.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {90, "ETA: 1 min 30 sec"},  {45, "ETA: 45 sec"},   {0, "ETA: 0 sec"},
        {59.9994, "ETA: 59 sec"},   {59.9996, "ETA: 1 min 0 sec"}, {60, "ETA: 1 min 0 sec"},
        {3900, "ETA: 65 min 0 sec"},   // whole minutes past the hour
        {7322.4, "ETA: 122 min 2 sec"},
    };
    for (const auto& c : cases) EXPECT_EQ(etaText(c.seconds * kSecond), c.text) << c.seconds;
}

TEST(FlasherStatus, ProgressClockAndEstimate) {
    sProgressState s;
    // The first report starts the clock even though its value is 4 and not 0.
    applyProgress(s, 4, kStart);
    EXPECT_TRUE(s.gaugeVisible);
    EXPECT_EQ(s.etaStart, kStart);
    EXPECT_FALSE(s.etaVisible);
    // Nothing in the first 3 seconds.
    applyProgress(s, 10, kStart + 2.9 * kSecond);
    EXPECT_FALSE(s.etaVisible);
    // 100 of 200 after 90 seconds: 90 seconds to go.
    applyProgress(s, 100, kStart + 90 * kSecond);
    EXPECT_TRUE(s.etaVisible);
    // The estimate is elapsed time * (200 - value) / value, here 90 * 100 / 100 = 90 seconds.
    EXPECT_EQ(s.etaText, "ETA: 1 min 30 sec");
    // The same value again leaves the text.
    applyProgress(s, 100, kStart + 200 * kSecond);
    // A new calculation would have given 200 seconds, or 3 min 20 sec; a repeated value does not
    // trigger one.
    EXPECT_EQ(s.etaText, "ETA: 1 min 30 sec");
    // Verifying goes on with the same clock: 150 after 135 s, 45 s to go.
    applyProgress(s, 150, kStart + 135 * kSecond);
    // 135 * 50 / 150 = 45. The time is earlier than in the call before, which does no harm because
    // only the distance to etaStart counts.
    EXPECT_EQ(s.etaText, "ETA: 45 sec");
    // The gauge keeps its range.
    applyProgress(s, 250, kStart + 140 * kSecond);
    // 250 is limited to 200, which leaves nothing to go; without the limit the remaining time
    // would be negative.
    EXPECT_EQ(s.gauge, 200);
    EXPECT_EQ(s.etaText, "ETA: 0 sec");
    applyProgress(s, -5, kStart + 141 * kSecond);
    EXPECT_EQ(s.gauge, 0);
}

TEST(FlasherStatus, AReportOfZeroRestartsTheClock) {
    sProgressState s;
    applyProgress(s, 40, kStart);
    applyProgress(s, 80, kStart + 10 * kSecond);
    // Must hold first, or the hidden estimate expected after the restart would prove nothing.
    ASSERT_TRUE(s.etaVisible);
    // Programming from 0 again (code 4 with 0): a new clock, no estimate.
    applyProgress(s, 0, kStart + 20 * kSecond);
    EXPECT_EQ(s.etaStart, kStart + 20 * kSecond);
    EXPECT_FALSE(s.etaVisible);
    // Verifying from 0 (code 5 with 0 is gauge value 100): the clock runs on.
    sProgressState v;
    applyProgress(v, 40, kStart);
    applyProgress(v, 100, kStart + 10 * kSecond);
    // The clock started at 40 and 100 does not restart it, so 10 seconds for the first half give
    // 10 more.
    EXPECT_EQ(v.etaStart, kStart);
    EXPECT_TRUE(v.etaVisible);
    EXPECT_EQ(v.etaText, "ETA: 10 sec");
}

TEST(FlasherStatus, ResultMessages) {
    // Success and a required password have no message here, as resultActionFor deals with both.
    // Unknown results such as 42 and -1 get the general PROGRAMMING ERROR.
    const struct {
        int result;
        const char* message;
    } cases[] = {
        {wrOk, nullptr},
        {wrRequestLimit, "PROGRAMMING ERROR"},
        {wrInvalidFile, "INVALID FILE FORMAT"},
        {wrPortError, "COM PORT ERROR"},
        {wrCommunication, "COMMUNICATION ERROR"},
        {wrUnsupportedBootloader, "UNSUPPORTED BOOTLOADER VERSION"},
        {wrVerification, "VERIFICATION ERROR"},
        {wrFirmwareMismatch, "FIRMWARE MISMATCH - please choose another file"},
        {wrPasswordRequired, nullptr},
        {wrErrorStatus, "PROGRAMMING ERROR"},
        {42, "PROGRAMMING ERROR"},
        {-1, "PROGRAMMING ERROR"},
    };
    for (const auto& c : cases) {
        const char* m = resultMessage(c.result);
        if (!c.message) {
            EXPECT_EQ(m, nullptr) << c.result;
        } else {
            ASSERT_NE(m, nullptr) << c.result;
            // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
            EXPECT_STREQ(m, c.message) << c.result;
        }
    }
}

TEST(FlasherStatus, WhatARunsEndDoesByFlasherMode) {
    enum Outcome { success, failure, password, restartSuccess };
    // Success closes the window if the exit box is checked or the mode is 2 or 3. Failure closes
    // it in mode 3 alone, whatever the box says. A required password is asked for in modes 0 to 2;
    // mode 3 restarts the controller and closes with ACCESS DENIED instead.
    const struct {
        Outcome outcome;
        int flasherMode;
        bool exitChecked;
        bool close, askPassword, restart, playDone;
        const char* status;
        const char* error;
    } cases[] = {
        {success, 0, false, false, false, false, true, "operation completed successfully", nullptr},
        {success, 0, true, true, false, false, true, "operation completed successfully", nullptr},
        {success, 1, false, false, false, false, true, "operation completed successfully", nullptr},
        {success, 1, true, true, false, false, true, "operation completed successfully", nullptr},
        {success, 2, false, true, false, false, true, "operation completed successfully", nullptr},
        {success, 3, false, true, false, false, true, "operation completed successfully", nullptr},
        {failure, 0, true, false, false, false, false, nullptr, "VERIFICATION ERROR"},
        {failure, 1, true, false, false, false, false, nullptr, "VERIFICATION ERROR"},
        {failure, 2, true, false, false, false, false, nullptr, "VERIFICATION ERROR"},
        {failure, 3, false, true, false, false, false, nullptr, "VERIFICATION ERROR"},
        {password, 0, true, false, true, false, false, nullptr, nullptr},
        {password, 1, false, false, true, false, false, nullptr, nullptr},
        {password, 2, false, false, true, false, false, nullptr, nullptr},
        {password, 3, false, true, false, true, false, nullptr, "ACCESS DENIED"},
        {restartSuccess, 0, true, false, false, false, false, nullptr, "ACCESS DENIED"},
        {restartSuccess, 2, false, false, false, false, false, nullptr, "ACCESS DENIED"},
    };
    for (const auto& c : cases) {
        const int result = c.outcome == failure ? wrVerification : c.outcome == password ? wrPasswordRequired : wrOk;
        // A restart that succeeds also reports wrOk, so only the worker mode separates it from a
        // programmed controller.
        const int mode = c.outcome == restartSuccess ? wmRestart : wmProgram;
        const sResultAction a = resultActionFor(result, mode, c.flasherMode, c.exitChecked);
        // The outcome's number comes first: "2/3" is a required password in flasher mode 3.
        const std::string name = std::to_string(c.outcome) + "/" + std::to_string(c.flasherMode);
        EXPECT_EQ(a.close, c.close) << name;
        EXPECT_EQ(a.askPassword, c.askPassword) << name;
        EXPECT_EQ(a.restartController, c.restart) << name;
        EXPECT_EQ(a.playDone, c.playDone) << name;
        EXPECT_EQ(a.status.value_or("<none>"), c.status ? c.status : "<none>") << name;
        EXPECT_EQ(a.error.value_or("<none>"), c.error ? c.error : "<none>") << name;
        // Only a programming run's success programmed the controller; a
        // restart's leaves the old firmware.
        EXPECT_EQ(a.programmed, c.outcome == success) << name;
    }
    // A success in a mode of neither kind shows nothing.
    const sResultAction odd = resultActionFor(wrOk, 5, 0, true);
    // The exit box is checked in this call, yet the window stays open: the box counts only after a
    // programming run.
    EXPECT_FALSE(odd.status || odd.error || odd.playDone || odd.close || odd.programmed);
}

TEST(FlasherStatus, TheFinalStatusIsOneLineForTheScript) {
    // The newline ends the line, and line breaks inside the text become one space per character,
    // so \r\n leaves two spaces.
    EXPECT_EQ(finalStatusLine("operation completed successfully"), "pyrelle: operation completed successfully\n");
    EXPECT_EQ(finalStatusLine("PORT NOT FOUND /dev/pts/9"), "pyrelle: PORT NOT FOUND /dev/pts/9\n");
    // A text that wraps in its translation still makes one line.
    EXPECT_EQ(finalStatusLine("A\nB\r\nC"), "pyrelle: A B  C\n");
    // No status, no line.
    EXPECT_EQ(finalStatusLine(""), "");
}
