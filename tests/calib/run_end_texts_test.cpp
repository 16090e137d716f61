// What the program's close says of the runs the end stopped or found cut
// off: one line for each controller, in the calibration's words, judged by
// what became of the end's writes; nothing where all went as the question
// said, and nothing again of what the question said.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calib/Calib_run_end_texts.h"

namespace {

constexpr sControllerIdentity endController{4711, 1220000};
const std::string endHead = "The controller with serial number 4711 (firmware 1.22.00)";

sAskedWrite endAsk(const char* setting, eAskedOutcome outcome, eNotWrittenCause cause = eNotWrittenCause::none) {
    sAskedWrite a;
    a.setting = setting;
    a.outcome = outcome;
    a.cause = cause;
    return a;
}

const sAskedWrite kWritten = endAsk("Correction value", eAskedOutcome::written);
const sAskedWrite tauLost = endAsk("offset [ms]", eAskedOutcome::notWritten, eNotWrittenCause::lineLost);
const sAskedWrite maskNeverSent = endAsk("Gas injectors enabled on gas", eAskedOutcome::pending);
const sAskedWrite maskLost = endAsk("Gas injectors enabled on gas", eAskedOutcome::notWritten, eNotWrittenCause::lineLost);
const sAskedWrite kUnknown = endAsk("Correction value", eAskedOutcome::notWritten, eNotWrittenCause::answerLost);
const sAskedWrite bMaxRefused = endAsk("Full load petrol time", eAskedOutcome::refused);
// A node two labels name.
const sAskedWrite flagsLost =
    endAsk("Turbocharged, Petrol injectors plus(+) control", eAskedOutcome::notWritten, eNotWrittenCause::lineLost);

struct sEndCase {
    const char* name;
    eStopWrites kind;
    std::vector<sAskedWrite> asks;
    bool namedKept;
    bool resultNotWritten;
    std::vector<std::string> said;
};

}  // namespace

TEST(RunEndTexts, TheEndsWritesAreSaidPerControllerInTheCalibrationsWords) {
    using eK = eStopWrites;
    const sEndCase cases[] = {
        {"all written", eK::settingsBefore, {kWritten}, false, false, {}},
        {"nothing to write", eK::settingsBefore, {}, false, false, {}},
        {"back after the question said it keeps them",
         eK::settingsBefore,
         {kWritten},
         true,
         false,
         {endHead + " was connected again: the settings from before the calibration were written back."}},
        {"the result back after the question", eK::result, {kWritten}, true, false,
         {endHead + " was connected again: the result of the points found so far was written to it."}},
        {"told to stop after the question", eK::controllersRun, {kWritten}, true, false,
         {endHead + " was connected again: it was told to stop calibrating."}},
        // Nothing to write: the controller held it all already.
        {"nothing asked after the question", eK::settingsBefore, {}, true, false,
         {endHead + " was connected again: it holds the settings from before the calibration."}},
        {"no longer calibrating after the question", eK::controllersRun, {}, true, false,
         {endHead + " was connected again: it no longer calibrates."}},
        {"none of it taken",
         eK::settingsBefore,
         {tauLost, maskLost},
         false,
         false,
         {endHead + " keeps the settings of a stopped calibration: the connection was lost, so they were not "
                    "written back."}},
        {"none of it taken, as the question said", eK::settingsBefore, {tauLost, maskLost}, true, false, {}},
        {"none of it sent before the program ended",
         eK::settingsBefore,
         {maskNeverSent},
         false,
         false,
         {endHead + " keeps the settings of a stopped calibration: the program ended before they were written back."}},
        {"cut part-way",
         eK::settingsBefore,
         {kWritten, tauLost, maskLost},
         false,
         false,
         {endHead + " keeps some settings of a stopped calibration: the connection was lost before \"offset [ms]\", "
                    "\"Gas injectors enabled on gas\" were written back."}},
        {"cut part-way by the line and by the end",
         eK::settingsBefore,
         {kWritten, tauLost, maskNeverSent},
         false,
         false,
         {endHead + " keeps some settings of a stopped calibration: the connection was lost before \"offset [ms]\" "
                    "was written back. " + endHead + " keeps some settings of a stopped calibration: the program "
                    "ended before \"Gas injectors enabled on gas\" was written back."}},
        {"cut part-way after the question", eK::settingsBefore, {kWritten, tauLost}, true, false,
         {endHead + " keeps some settings of a stopped calibration: the connection was lost before \"offset [ms]\" "
                    "was written back."}},
        {"not known and not written, one line",
         eK::settingsBefore,
         {kUnknown, tauLost},
         false,
         false,
         {endHead + " keeps some settings of a stopped calibration: the connection was lost before \"offset [ms]\" "
                    "was written back. It is not known whether \"Correction value\" of a stopped calibration was "
                    "written back to the controller with serial number 4711 (firmware 1.22.00): the connection was "
                    "lost before it answered."}},
        {"refused",
         eK::settingsBefore,
         {kWritten, bMaxRefused},
         false,
         false,
         {endHead + " refused \"Full load petrol time\" of a stopped calibration's write-back: it keeps the "
                    "calibration's value of it."}},
        {"two refused",
         eK::settingsBefore,
         {bMaxRefused, endAsk("Nozzle", eAskedOutcome::refused)},
         false,
         false,
         {endHead + " refused \"Full load petrol time\", \"Nozzle\" of a stopped calibration's write-back: it keeps "
                    "the calibration's values of them."}},
        {"each label in its own quotes",
         eK::settingsBefore,
         {kWritten, flagsLost},
         false,
         false,
         {endHead + " keeps some settings of a stopped calibration: the connection was lost before "
                    "\"Turbocharged\", \"Petrol injectors plus(+) control\" were written back."}},
        {"a result none of which was taken", eK::result, {tauLost}, false, false,
         {"The result of a stopped calibration was not written to the controller with serial number 4711 (firmware "
          "1.22.00): the connection was lost."}},
        {"a result in part",
         eK::result,
         {kWritten, tauLost},
         false,
         false,
         {"The result of a stopped calibration was written to the controller with serial number 4711 (firmware "
          "1.22.00) only in part: the connection was lost before \"offset [ms]\" was written."}},
        {"a controller's run not told to stop", eK::controllersRun, {tauLost}, false, false,
         {endHead + " may still be calibrating: the connection was lost before it was told to stop."}},
        {"a controller's run not told to stop before the program ended", eK::controllersRun, {maskNeverSent}, false,
         false, {endHead + " may still be calibrating: the program ended before it was told to stop."}},
        {"a result not sent before the program ended", eK::result, {maskNeverSent}, false, false,
         {"The result of a stopped calibration was not written to the controller with serial number 4711 (firmware "
          "1.22.00): the program ended before it was written."}},
        {"told to stop, its result cut short by the end", eK::controllersRun, {kWritten}, false, true,
         {endHead + " was told to stop calibrating, but the result of the stopped calibration was not written: the "
                    "program ended while the controller's points were being read."}},
    };
    const char asker = 0;
    for (const sEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        sRunsAtExit runs;
        runs.writes.push_back({&asker, endController, c.kind, c.resultNotWritten});
        const auto asksOf = [&c, &asker](const void* a) { return a == &asker ? c.asks : std::vector<sAskedWrite>{}; };
        const std::vector<sControllerIdentity> named =
            c.namedKept ? std::vector<sControllerIdentity>{endController} : std::vector<sControllerIdentity>{};
        EXPECT_EQ(runEndLines(runs, asksOf, named), c.said);
    }
}

// The drive and the idle window each ended a run on the controller: one
// line for it.
TEST(RunEndTexts, TwoRunsOnOneControllerAreOneLine) {
    const char drive = 0;
    const char idle = 0;
    sRunsAtExit runs;
    runs.writes.push_back({&drive, endController, eStopWrites::settingsBefore, false});
    runs.writes.push_back({&idle, endController, eStopWrites::settingsBefore, false});
    const std::map<const void*, std::vector<sAskedWrite>> asks{{&drive, {kWritten, tauLost}}, {&idle, {tauLost}}};
    const auto asksOf = [&asks](const void* a) { return asks.at(a); };
    EXPECT_EQ(runEndLines(runs, asksOf, {}),
              std::vector<std::string>{endHead + " keeps some settings of a stopped calibration: the connection was "
                                                 "lost before \"offset [ms]\" was written back."});
}

// A controller the end could not write to, by what its run's stop would
// have written.
TEST(RunEndTexts, AControllerLeftIsSaidByTheKindOfItsStop) {
    using eWhy = sSettingsLeftAtExit::eWhy;
    const struct {
        const char* name;
        sSettingsLeftAtExit left;
        std::string said;
    } cases[] = {
        {"settings, the line lost", {endController, eWhy::lineLost, 0, {}, eStopWrites::settingsBefore},
         endHead + " keeps the settings of a stopped calibration: the connection was lost, so they were not written "
                   "back."},
        {"a result, another controller", {endController, eWhy::otherController, 0, {}, eStopWrites::result},
         "The result of a stopped calibration was not written to the controller with serial number 4711 (firmware "
         "1.22.00): another controller was connected."},
        {"a controller's run, the line lost", {endController, eWhy::lineLost, 0, {}, eStopWrites::controllersRun},
         endHead + " may still be calibrating: the connection was lost before it was told to stop."},
        {"a controller's run, another controller",
         {endController, eWhy::otherController, 0, {}, eStopWrites::controllersRun},
         endHead + " may still be calibrating: another controller was connected before it was told to stop."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sRunsAtExit runs;
        runs.left.push_back(c.left);
        EXPECT_EQ(runEndLines(runs, {}, {}), std::vector<std::string>{c.said});
    }
}

// An ask never sent was cut by the end; one still open when the daemon was
// stopped likewise, not written or not known as far as it went.
TEST(RunEndTexts, WhatTheEndCutShortIsToldApartFromWhatTheLineTook) {
    sAskedWrite tauCut = tauLost;
    tauCut.ticket = 7;
    sAskedWrite kCut = kUnknown;
    kCut.ticket = 8;
    sAskedWrite nozzleUnknown = endAsk("Nozzle", eAskedOutcome::notWritten, eNotWrittenCause::answerLost);
    nozzleUnknown.ticket = 9;
    const sRunEndOutcome o = runEndOutcomeOf({kWritten, maskLost, maskNeverSent, tauCut, kCut, nozzleUnknown, bMaxRefused},
                                             {7, 8});
    EXPECT_TRUE(o.wroteSome);
    EXPECT_TRUE(o.asked);
    EXPECT_EQ(o.notWritten, std::vector<std::string>{"Gas injectors enabled on gas"});
    EXPECT_EQ(o.notWrittenAtEnd, (std::vector<std::string>{"Gas injectors enabled on gas", "offset [ms]"}));
    EXPECT_EQ(o.notKnown, std::vector<std::string>{"Nozzle"});
    EXPECT_EQ(o.notKnownAtEnd, std::vector<std::string>{"Correction value"});
    EXPECT_EQ(o.refused, std::vector<std::string>{"Full load petrol time"});
    const sRunEndOutcome nothing = runEndOutcomeOf({});
    EXPECT_FALSE(nothing.asked);
    EXPECT_FALSE(nothing.wroteSome);
}
