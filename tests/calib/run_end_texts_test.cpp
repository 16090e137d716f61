// What the program's close says of the runs the end stopped or found cut
// off: one line for each controller, in the calibration's words, judged by
// what became of the end's writes; nothing where all went as the question
// said, and nothing again of what the question said.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/core/App_asked_edits.h"
#include "app/core/App_globals.h"
#include "calib/Calib_run_end_texts.h"
#include "calib/Calib_run_left.h"
#include "calib_form_tree.h"
#include "device/Dev_tarvos.h"
#include "scoped_write_ledger.h"

namespace {

// Aggregate order is serial number, then firmware. The number 1220000 has to come out as "1.22.00"
// in the expected lines, so a change here needs the same change in endHead and in the result lines
// below that spell the controller out in full.
constexpr sControllerIdentity endController{4711, 1220000};
const std::string endHead = "The controller with serial number 4711 (firmware 1.22.00)";

// Sets just the three fields that the wording depends on. Leaves and ticket keep their defaults,
// so a test that needs them, as JudgedRunEnd does, fills them in afterwards.
sAskedWrite endAsk(const char* setting, eAskedOutcome outcome, eNotWrittenCause cause = eNotWrittenCause::none) {
    sAskedWrite a;
    a.setting = setting;
    a.outcome = outcome;
    a.cause = cause;
    return a;
}

// One taken write is enough to turn "keeps the settings" into "keeps some settings" and "was not
// written" into "only in part".
const sAskedWrite kWritten = endAsk("Correction value", eAskedOutcome::written);
const sAskedWrite tauLost = endAsk("offset [ms]", eAskedOutcome::notWritten, eNotWrittenCause::lineLost);
// Still pending at the close: no outcome ever arrived, so the line blames the end of the program
// and not the connection.
const sAskedWrite maskNeverSent = endAsk("Gas injectors enabled on gas", eAskedOutcome::pending);
const sAskedWrite maskLost = endAsk("Gas injectors enabled on gas", eAskedOutcome::notWritten, eNotWrittenCause::lineLost);
// The write went out and the answer was lost, so the controller may hold either value. It gets a
// sentence of its own, "It is not known whether", and is not listed among the unwritten settings.
const sAskedWrite kUnknown = endAsk("Correction value", eAskedOutcome::notWritten, eNotWrittenCause::answerLost);
// A refusal leaves the calibration's value in the controller while the connection is fine, so the
// expected text mentions no loss at all.
const sAskedWrite bMaxRefused = endAsk("Full load petrol time", eAskedOutcome::refused);
// A node two labels name.
const sAskedWrite flagsLost =
    endAsk("Turbocharged, Petrol injectors plus(+) control", eAskedOutcome::notWritten, eNotWrittenCause::lineLost);

// One row of the table. The flag namedKept says that the question before the close already named
// this controller as keeping the calibration's settings; resultNotWritten says that the stop was
// told but the result was cut short. An empty said means that no line is expected.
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
    // Rows differ in few inputs, so neighbours show the rule. With {tauLost, maskLost} nothing was
    // taken and the line speaks of "the settings" without names; adding kWritten makes it "some
    // settings" and names both lost ones; setting namedKept on the first gives no line, as the
    // question said it already. In flagsLost one setting text holds two labels joined by a comma,
    // and it comes out as two quoted names with the plural "were".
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
                    "was written back. The program ended before \"Gas injectors enabled on gas\" was written back to "
                    "it."}},
        {"cut part-way after the question", eK::settingsBefore, {kWritten, tauLost}, true, false,
         {endHead + " keeps some settings of a stopped calibration: the connection was lost before \"offset [ms]\" "
                    "was written back."}},
        {"not known and not written, one line",
         eK::settingsBefore,
         {kUnknown, tauLost},
         false,
         false,
         {endHead + " keeps some settings of a stopped calibration: the connection was lost before \"offset [ms]\" "
                    "was written back. It is not known whether \"Correction value\" was written back to it: the "
                    "connection was lost before it answered."}},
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
    // Only the address matters: it is the key by which the run's asks are looked up, and the value
    // is not read.
    const char asker = 0;
    for (const sEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        sRunsAtExit runs;
        // The start state and the owed settings are left out here, so these rows are judged by the
        // outcomes of the asks alone and the names come from their setting texts.
        runs.writes.push_back({&asker, endController, c.kind, c.resultNotWritten});
        // Answers for this row's asker and gives an empty list for any other address, so a lookup
        // with the wrong key shows up as missing writes in the expected line.
        const auto asksOf = [&c, &asker](const void* a) { return a == &asker ? c.asks : std::vector<sAskedWrite>{}; };
        // The controllers that the question named as keeping their settings. With the controller
        // in this list, a written write-back is news ("was connected again"), while a wholly lost
        // one is not repeated.
        const std::vector<sControllerIdentity> named =
            c.namedKept ? std::vector<sControllerIdentity>{endController} : std::vector<sControllerIdentity>{};
        // No cut tickets and no ledger are passed. The whole vector is compared, so an extra line
        // fails the row just as a wrong one does.
        EXPECT_EQ(runEndLines(runs, asksOf, named), c.said);
    }
}

// The drive and the idle window each ended a run on the controller: one
// line for it.
TEST(RunEndTexts, TwoRunsOnOneControllerAreOneLine) {
    // Two separate objects, because each asker is told apart by its address. Their equal values do
    // not matter.
    const char drive = 0;
    const char idle = 0;
    sRunsAtExit runs;
    runs.writes.push_back({&drive, endController, eStopWrites::settingsBefore, false});
    runs.writes.push_back({&idle, endController, eStopWrites::settingsBefore, false});
    // Drive got k written and lost tau; idle lost the same tau. Merged, the written k makes it
    // "some settings", and "offset [ms]" is named once although both runs report it.
    const std::map<const void*, std::vector<sAskedWrite>> asks{{&drive, {kWritten, tauLost}}, {&idle, {tauLost}}};
    // Throws for an address that is not in the map, so the test also fails if the asks are looked
    // up under anything but the two askers.
    const auto asksOf = [&asks](const void* a) { return asks.at(a); };
    // Both entries carry the same controller identity, and that is what joins them: one line is
    // expected, not one for each entry.
    EXPECT_EQ(runEndLines(runs, asksOf, {}),
              std::vector<std::string>{endHead + " keeps some settings of a stopped calibration: the connection was "
                                                 "lost before \"offset [ms]\" was written back."});
}

// A controller the end could not write to, by what its run's stop would
// have written.
TEST(RunEndTexts, AControllerLeftIsSaidByTheKindOfItsStop) {
    using eWhy = sSettingsLeftAtExit::eWhy;
    // Each row crosses a reason, the line lost or another controller connected, with the kind of
    // stop. The kind picks the sentence (settings kept, result not written, may still be
    // calibrating) and the reason fills in its cause.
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
        // Runs in the left list have no asker, so no lookup is handed over; the line has to come
        // from the entry's reason and kind alone. No start state is set either, which is why the
        // settings row names none of them.
        EXPECT_EQ(runEndLines(runs, {}, {}), std::vector<std::string>{c.said});
    }
}

// An ask never sent was cut by the end; one still open when the daemon was
// stopped likewise, not written or not known as far as it went.
TEST(RunEndTexts, WhatTheEndCutShortIsToldApartFromWhatTheLineTook) {
    // Copies of the shared asks, so that tickets can be given here without changing the constants
    // used by the other tests.
    sAskedWrite tauCut = tauLost;
    tauCut.ticket = 7;
    sAskedWrite kCut = kUnknown;
    kCut.ticket = 8;
    // Same outcome and cause as kCut, but its ticket 9 stays out of the cut list. It shows that
    // the ticket, not the cause, decides between notKnown and notKnownAtEnd.
    sAskedWrite nozzleUnknown = endAsk("Nozzle", eAskedOutcome::notWritten, eNotWrittenCause::answerLost);
    nozzleUnknown.ticket = 9;
    // The second argument lists the tickets still open when the daemon was stopped. Ticket 7 moves
    // tau from notWritten to notWrittenAtEnd, and ticket 8 moves k from notKnown to notKnownAtEnd.
    // maskNeverSent lands at the end list without being in the cut list, since pending is enough.
    const sRunEndOutcome o = runEndOutcomeOf({kWritten, maskLost, maskNeverSent, tauCut, kCut, nozzleUnknown, bMaxRefused},
                                             {7, 8});
    EXPECT_TRUE(o.wroteSome);
    EXPECT_TRUE(o.asked);
    // The mask is in both lists because two asks name it: maskLost was taken by the line,
    // maskNeverSent by the end.
    EXPECT_EQ(o.notWritten, std::vector<std::string>{"Gas injectors enabled on gas"});
    // The names keep the order of the asks: the pending mask comes before the cut tau.
    EXPECT_EQ(o.notWrittenAtEnd, (std::vector<std::string>{"Gas injectors enabled on gas", "offset [ms]"}));
    EXPECT_EQ(o.notKnown, std::vector<std::string>{"Nozzle"});
    EXPECT_EQ(o.notKnownAtEnd, std::vector<std::string>{"Correction value"});
    EXPECT_EQ(o.refused, std::vector<std::string>{"Full load petrol time"});
    // With no asks, asked is false. That tells "there was nothing to write" apart from "asked, but
    // none of it was taken", where wroteSome is false as well.
    const sRunEndOutcome nothing = runEndOutcomeOf({});
    EXPECT_FALSE(nothing.asked);
    EXPECT_FALSE(nothing.wroteSome);
}

namespace {

// A stop that puts the settings from before back, judged by what its
// controller holds of them at the close.
class JudgedRunEnd : public ::testing::Test {
protected:
    // Sets the state from before the run: k 1000 and mask 0xF0. The order counts: the values go
    // into the tree first, then the ledger reads them as the controller's, then the judge takes
    // its start. Begun after the run's values were in, the judge would have 1300 and 0xFF as its
    // "before" and find nothing changed.
    void SetUp() override {
        // The global device is kept for TearDown and pointed at this fixture's tree for the length
        // of the test.
        saved_ = gDevice;
        gDevice = &tree;
        setFirmware(tree, endController.firmware);
        *tree.controller.serialNo.value() = endController.serialNo;
        *tree.calib.autoCalib.k.value() = 1000;
        *tree.config.injector.enableMaskOnGas.value() = 0xF0;
        settle(tree);
        ledger.controllerRead(tree);
        judge.begin(tree);
    }
    // The tree dies with the fixture, so gDevice must not go on pointing at it when the next test
    // runs.
    void TearDown() override { gDevice = saved_; }

    // The run's k and mask, taken by the controller.
    void runWroteKAndMask() {
        *tree.calib.autoCalib.k.value() = 1300;
        *tree.config.injector.enableMaskOnGas.value() = 0xFF;
        // The call gets the leaf and no value, so the new value has to be in the leaf before the
        // ledger is told.
        ledger.controllerTook(tree.calib.autoCalib.k);
        ledger.controllerTook(tree.config.injector.enableMaskOnGas);
    }
    // Changes the tree and nothing else: the caller must then tell the ledger what became of the
    // write, by controllerTook or answerLost. It knows three leaves, and any other is left as it
    // is without an error. The value is cut to the leaf's width, so a mask above 0xFF would lose
    // its upper bits.
    void putBack(cElement& leaf, unsigned value) {
        if (&leaf == &tree.calib.autoCalib.k) *tree.calib.autoCalib.k.value() = static_cast<unsigned short>(value);
        if (&leaf == &tree.config.injector.enableMaskOnGas)
            *tree.config.injector.enableMaskOnGas.value() = static_cast<unsigned char>(value);
        if (&leaf == &tree.config.engine.nozzleDiameter)
            *tree.config.engine.nozzleDiameter.value() = static_cast<unsigned char>(value);
    }
    // Adds to endAsk what judging against the ledger needs: the leaf itself and a ticket of its
    // own. Tickets count up from 1 within a test, so one ask can be singled out in the cut list.
    sAskedWrite ask(cElement& leaf, eAskedOutcome outcome, eNotWrittenCause cause = eNotWrittenCause::none) {
        sAskedWrite a = endAsk(settingNameOf(&leaf).c_str(), outcome, cause);
        a.leaves = {&leaf};
        a.ticket = ++tickets_;
        return a;
    }
    // Runs the close for a single stop that puts settings back. The caller gives what became of
    // the writes (asks), what the run left changed (owed), whether the question named the
    // controller, and which tickets the end cut. The ledger's present state counts too, so it has
    // to be brought up to date before each call.
    std::vector<std::string> lines(const std::vector<sAskedWrite>& asks, const std::vector<const cElement*>& owed,
                                   bool namedKept = false, const std::vector<cWriteLedger::tTicket>& cut = {}) {
        sRunsAtExit runs;
        // Unlike the table tests, this entry carries the judge's start and the owed leaves, so the
        // line can name what the controller really holds other than before.
        runs.writes.push_back({&asker_, endController, eStopWrites::settingsBefore, false, judge.start(), owed});
        const auto asksOf = [&](const void* a) { return a == &asker_ ? asks : std::vector<sAskedWrite>{}; };
        const std::vector<sControllerIdentity> named =
            namedKept ? std::vector<sControllerIdentity>{endController} : std::vector<sControllerIdentity>{};
        return runEndLines(runs, asksOf, named, cut, &ledger.ledger);
    }

    cDevTarvos tree;
    cScopedWriteLedger ledger;
    cRunLeftJudge judge;

private:
    cDevTarvos* saved_ = nullptr;
    // Used for its address alone, as the key of the asks.
    const char asker_ = 0;
    cWriteLedger::tTicket tickets_ = 0;
};

}  // namespace

// What the controller holds other than before the run is named, each in its
// own quotes, and nothing else: settings the stop wrote that the run never
// changed are not, however their writes fared. "Some" only where some of
// what the run left went back; the controller named once.
TEST_F(JudgedRunEnd, TheSettingsTheControllerHoldsOtherThanBeforeAreNamed) {
    cElement& k = tree.calib.autoCalib.k;
    cElement& mask = tree.config.injector.enableMaskOnGas;
    cElement& nozzle = tree.config.engine.nozzleDiameter;
    runWroteKAndMask();
    // What the run changed and the stop has to put back. The nozzle is left out, so its lost write
    // below is not named. The expected line has the mask before k although this list and the asks
    // have k first: neither of them sets the order of the names.
    const std::vector<const cElement*> owed{&k, &mask};

    // The line silent at Yes: nothing went back, the nozzle's write (never
    // changed by the run) lost with the rest.
    EXPECT_EQ(lines({ask(k, eAskedOutcome::notWritten, eNotWrittenCause::lineLost),
                     ask(mask, eAskedOutcome::notWritten, eNotWrittenCause::lineLost),
                     ask(nozzle, eAskedOutcome::notWritten, eNotWrittenCause::lineLost)},
                    owed),
              std::vector<std::string>{endHead + " keeps \"Gas injectors enabled on gas\", \"Correction value\" of a "
                                                 "stopped calibration: the connection was lost before they were "
                                                 "written back."});
    // The same, the question having said it keeps them: not said again.
    EXPECT_EQ(lines({ask(k, eAskedOutcome::notWritten, eNotWrittenCause::lineLost),
                     ask(mask, eAskedOutcome::notWritten, eNotWrittenCause::lineLost)},
                    owed, true),
              std::vector<std::string>{});

    // Cut part-way at the mask: k went back.
    putBack(k, 1000);
    // The ledger now has k at 1000 as before the run, so the mask alone is still different and the
    // line changes to "keeps some settings".
    ledger.controllerTook(k);
    EXPECT_EQ(lines({ask(k, eAskedOutcome::written), ask(mask, eAskedOutcome::notWritten, eNotWrittenCause::lineLost)},
                    owed),
              std::vector<std::string>{endHead + " keeps some settings of a stopped calibration: the connection was "
                                                 "lost before \"Gas injectors enabled on gas\" was written back."});

    // The mask's put-back went out and no answer came, and the program
    // ended before the rest: one line, the controller named once.
    putBack(k, 1300);
    // Returns k to the run's 1300 for the next step, so that it counts as kept again after the
    // step above had put it back.
    ledger.controllerTook(k);
    putBack(mask, 0xF0);
    // After this the ledger cannot tell whether the controller has 0xFF or 0xF0 for the mask, so
    // the mask moves to the "not known" sentence and is not listed as kept.
    ledger.answerLost(mask);
    // Held in a variable because its ticket is needed again for the cut list of the same call.
    const sAskedWrite kCut = ask(k, eAskedOutcome::pending);
    EXPECT_EQ(lines({kCut, ask(mask, eAskedOutcome::notWritten, eNotWrittenCause::answerLost)}, owed, false,
                    {kCut.ticket}),
              std::vector<std::string>{endHead + " keeps \"Correction value\" of a stopped calibration: the program "
                                                 "ended before it was written back. It is not known whether \"Gas "
                                                 "injectors enabled on gas\" was written back to it: the connection "
                                                 "was lost before it answered."});

    // Refused, the rest back.
    putBack(mask, 0xF0);
    // A known 0xF0 replaces the uncertain state from the step before. What is left is k at 1300,
    // which the controller refuses, so the line names k and says nothing of the connection.
    ledger.controllerTook(mask);
    EXPECT_EQ(lines({ask(k, eAskedOutcome::refused), ask(mask, eAskedOutcome::written)}, owed),
              std::vector<std::string>{endHead + " refused \"Correction value\" of a stopped calibration's write-back: "
                                                 "it keeps the calibration's value of it."});

    // All back: nothing to say, unless the question said it keeps them.
    putBack(k, 1000);
    // With k at 1000 and the mask at 0xF0 the ledger matches the judge's start, and no setting is
    // left to name.
    ledger.controllerTook(k);
    EXPECT_EQ(lines({ask(k, eAskedOutcome::written), ask(mask, eAskedOutcome::written)}, owed),
              std::vector<std::string>{});
    // Same writes as just above; only namedKept differs. The question had said that the settings
    // would stay, which is no longer true, so the success has to be said.
    EXPECT_EQ(lines({ask(k, eAskedOutcome::written), ask(mask, eAskedOutcome::written)}, owed, true),
              std::vector<std::string>{endHead + " was connected again: the settings from before the calibration were "
                                                 "written back."});
}

// A cut-off run's controller the end could not write to: what it holds
// other than before, named; a first generation's stop told and then cut in
// its reads, said as such.
TEST_F(JudgedRunEnd, AControllerLeftNamesWhatItKeepsAndAToldStopIsSaidAsTold) {
    runWroteKAndMask();
    sSettingsLeftAtExit left{endController, sSettingsLeftAtExit::eWhy::lineLost, 0, {}, eStopWrites::settingsBefore};
    // The start state together with the ledger lets the line name the two changed settings.
    // Without it the same reason and kind give the general "keeps the settings of a stopped
    // calibration", as in the table for controllers left.
    left.start = judge.start();
    sRunsAtExit runs;
    runs.left.push_back(left);
    EXPECT_EQ(runEndLines(runs, {}, {}, {}, &ledger.ledger),
              std::vector<std::string>{endHead + " keeps \"Gas injectors enabled on gas\", \"Correction value\" of a "
                                                 "stopped calibration: the connection was lost, so they were not "
                                                 "written back."});

    sSettingsLeftAtExit told{endController, sSettingsLeftAtExit::eWhy::lineLost, 0, {}, eStopWrites::controllersRun};
    // Without this flag the same entry would read "may still be calibrating". With it the stop is
    // known to have arrived, and what the lost line cost is the result.
    told.stopTold = true;
    // A list of its own: both entries have the same controller, and the first must not colour the
    // line expected for the second.
    sRunsAtExit toldRuns;
    toldRuns.left.push_back(told);
    EXPECT_EQ(runEndLines(toldRuns, {}, {}, {}, &ledger.ledger),
              std::vector<std::string>{endHead + " was told to stop calibrating, but the result of the stopped "
                                                 "calibration was not written: the connection was lost while the "
                                                 "controller's points were being read."});
}
