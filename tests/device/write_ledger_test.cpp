// The record of asked writes on its own: which leaf a phase takes for which
// ask, and what an ask settles as.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "device/Dd_write_ledger.h"
#include "device/Dev_tarvos.h"

namespace {

const int kWindow = 0;
const int kOtherWindow = 1;
const void* const window = &kWindow;
const void* const otherWindow = &kOtherWindow;

class WriteLedger : public ::testing::Test {
protected:
    void SetUp() override { tree.setVersion(1220000); }

    cWriteLedger::tTicket set(unsigned char cylinders, const void* owner = window) {
        *tree.config.engine.cylCount.value() = cylinders;
        return ledger.ask(owner, {&tree.config.engine.cylCount}, "cylinders", std::to_string(cylinders));
    }

    sAskedWrite only(const void* owner = window) {
        std::vector<sAskedWrite> settled = ledger.takeSettled(owner);
        EXPECT_EQ(settled.size(), 1u);
        return settled.empty() ? sAskedWrite{} : settled.front();
    }

    cDevTarvos tree;
    cWriteLedger ledger;
};

}  // namespace

// The daemon's reports of a node a phase took settle its asked leaves.
TEST_F(WriteLedger, APhasesReportsSettleTheLeavesItTook) {
    const struct {
        const char* name;
        bool (cWriteLedger::*report)(cElement*);
        eAskedOutcome outcome;
    } cases[] = {
        {"written", &cWriteLedger::written, eAskedOutcome::written},
        {"refused", &cWriteLedger::refused, eAskedOutcome::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = set(3);
        ledger.takenIntoPhase(&tree.config.engine);   // a branch taken whole
        EXPECT_TRUE(ledger.takeSettled(window).empty());
        EXPECT_TRUE((ledger.*c.report)(&tree.config.engine));
        const sAskedWrite a = only();
        EXPECT_EQ(a.ticket, t);
        EXPECT_EQ(a.outcome, c.outcome);
        EXPECT_EQ(a.setting, "cylinders");
        EXPECT_EQ(a.value, "3");
    }
}

// A report of a phase that took the leaf before the window asked (with the
// older value) settles nothing; the newer value's own phase does.
TEST_F(WriteLedger, AnEarlierPhasesReportSettlesNothing) {
    *tree.config.engine.cylCount.value() = 4;
    ledger.takenIntoPhase(&tree.config.engine.cylCount);   // nothing asked yet
    const auto t = set(5);
    EXPECT_FALSE(ledger.written(&tree.config.engine.cylCount));
    EXPECT_TRUE(ledger.hasUnsettled(window));
    ledger.takenIntoPhase(&tree.config.engine.cylCount);
    EXPECT_TRUE(ledger.written(&tree.config.engine.cylCount));
    EXPECT_EQ(only().ticket, t);
}

// A newer ask of a leaf no phase has taken replaces the older one, whoever
// asked; one already on its way settles on its own.
TEST_F(WriteLedger, ANewerAskReplacesAnOlderOneNotTakenYet) {
    set(3);
    const auto newer = set(4, otherWindow);
    ledger.takenIntoPhase(&tree.config.engine.cylCount);
    EXPECT_TRUE(ledger.written(&tree.config.engine.cylCount));
    EXPECT_TRUE(ledger.takeSettled(window).empty());
    EXPECT_FALSE(ledger.hasUnsettled(window));
    EXPECT_EQ(only(otherWindow).ticket, newer);

    const auto onItsWay = set(5);
    ledger.takenIntoPhase(&tree.config.engine.cylCount);
    const auto next = set(6);
    EXPECT_TRUE(ledger.refused(&tree.config.engine.cylCount));
    const sAskedWrite first = only();
    EXPECT_EQ(first.ticket, onItsWay);
    EXPECT_EQ(first.outcome, eAskedOutcome::refused);
    EXPECT_TRUE(ledger.hasUnsettled(window));
    ledger.abandonAll(eNotWrittenCause::lineLost);
    EXPECT_EQ(only().ticket, next);
}

// What the phase did not take: found equal to the controller's (no request
// after the phase marked every difference), changed again unasked, or
// waiting below the threshold.
TEST_F(WriteLedger, WhatNoPhaseTookSettlesByTheTreeAfterTheCollection) {
    const auto held = set(3);
    EXPECT_TRUE(ledger.settleUntaken());
    EXPECT_EQ(only().outcome, eAskedOutcome::written);

    const auto changed = set(4);
    *tree.config.engine.cylCount.value() = 7;   // a handler's own change, unasked
    EXPECT_TRUE(ledger.settleUntaken());
    const sAskedWrite c = only();
    EXPECT_EQ(c.ticket, changed);
    EXPECT_EQ(c.outcome, eAskedOutcome::notWritten);
    EXPECT_EQ(c.cause, eNotWrittenCause::changedAgain);

    set(5);
    tree.config.engine.cylCount.setWriteRequest(1);   // below the threshold
    EXPECT_FALSE(ledger.settleUntaken());
    EXPECT_TRUE(ledger.hasUnsettled(window));
    (void)held;
}

// An ask spanning several leaves: written only when all are in; a refused
// leaf makes it refused, a lost one not written.
TEST_F(WriteLedger, AnAskOfSeveralLeavesTakesItsWorstOutcome) {
    *tree.config.engine.engineType.value() = 1;
    *tree.config.engine.pdMax.value() = 1500;
    const auto t = ledger.ask(window, {&tree.config.engine.engineType, &tree.config.engine.pdMax}, "turbo", "on");
    ledger.takenIntoPhase(&tree.config.engine.engineType);
    ledger.takenIntoPhase(&tree.config.engine.pdMax);
    EXPECT_FALSE(ledger.written(&tree.config.engine.engineType));
    EXPECT_TRUE(ledger.notWritten(&tree.config.engine.pdMax, eNotWrittenCause::lineLost));
    const sAskedWrite a = only();
    EXPECT_EQ(a.ticket, t);
    EXPECT_EQ(a.outcome, eAskedOutcome::notWritten);
    EXPECT_EQ(a.cause, eNotWrittenCause::lineLost);
}

// The initial read replaced an asked value: not written; one it kept waits.
TEST_F(WriteLedger, TheInitialReadSettlesWhatItReplaced) {
    const auto replaced = set(3);
    *tree.config.engine.cylCount.value() = 6;   // the controller's value, read
    *tree.config.engine.displacement.value() = 1800;
    ledger.ask(window, {&tree.config.engine.displacement}, "displacement", "1800");
    EXPECT_TRUE(ledger.settleAfterInitialRead());
    const sAskedWrite a = only();
    EXPECT_EQ(a.ticket, replaced);
    EXPECT_EQ(a.cause, eNotWrittenCause::controllerRead);
    EXPECT_TRUE(ledger.hasUnsettled(window));
}

namespace {

// The controller's side as the daemon's image holds it, in the test's own
// map: what a leaf held before a phase took it.
class HeldImages {
public:
    void hold(const cElement& leaf) {
        std::vector<unsigned char>& bytes = images_[&leaf];
        bytes.resize(leaf.getSize());
        leaf.storeToImage(bytes.data());
    }
    cWriteLedger::tHeldImage accessor() {
        return [this](const cElement* leaf) -> const unsigned char* {
            const auto it = images_.find(leaf);
            return it == images_.end() ? nullptr : it->second.data();
        };
    }

private:
    std::map<const cElement*, std::vector<unsigned char>> images_;
};

// Turbocharged: the engine type and the pressure limit set as one edit.
struct sTurboEdit {
    cVariable<unsigned char>& type;
    cVariable<unsigned short>& pdMax;
};

}  // namespace

class WriteLedgerWholeEdit : public WriteLedger {
protected:
    // The controller holds a plain engine; the user ticks Turbocharged.
    cWriteLedger::tTicket tickTurbocharged() {
        *edit.type.value() = 0;
        *edit.pdMax.value() = 1000;
        held.hold(edit.type);
        held.hold(edit.pdMax);
        *edit.type.value() = 1;
        *edit.pdMax.value() = 1500;
        const auto t = ledger.ask(window, {&edit.type, &edit.pdMax}, "turbo", "on");
        ledger.takenIntoPhase(&edit.type, held.accessor());
        ledger.takenIntoPhase(&edit.pdMax, held.accessor());
        return t;
    }

    sTurboEdit edit{tree.config.engine.engineType, tree.config.engine.pdMax};
    HeldImages held;
};

// A refusal of one leaf of an edit puts back what the controller took of
// it, and the edit settles as refused only once that is in; a put-back that
// does not get through is named.
TEST_F(WriteLedgerWholeEdit, WhatTheControllerTookOfARefusedEditGoesBack) {
    const struct {
        const char* name;
        bool putBackArrives;
    } cases[] = {{"put back", true}, {"line lost before the put-back", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = tickTurbocharged();
        EXPECT_FALSE(ledger.refused(&edit.type));
        EXPECT_FALSE(ledger.putBacksDue());   // nothing of it taken yet
        EXPECT_FALSE(ledger.written(&edit.pdMax));
        ASSERT_TRUE(ledger.putBacksDue());
        bool settled = true;
        const std::vector<cWriteLedger::sPutBack> backs = ledger.takePutBacks(settled);
        EXPECT_FALSE(settled);
        ASSERT_EQ(backs.size(), 1u);
        EXPECT_EQ(backs[0].leaf, &edit.pdMax);
        const unsigned char* before = held.accessor()(&edit.pdMax);
        EXPECT_EQ(backs[0].image, std::vector<unsigned char>(before, before + edit.pdMax.getSize()));
        EXPECT_TRUE(ledger.hasUnsettled(window));
        if (c.putBackArrives) {
            EXPECT_TRUE(ledger.written(&edit.pdMax));
        } else {
            EXPECT_TRUE(ledger.abandonAll(eNotWrittenCause::lineLost));
        }
        const sAskedWrite a = only();
        EXPECT_EQ(a.ticket, t);
        EXPECT_EQ(a.outcome, eAskedOutcome::refused);
        EXPECT_EQ(a.notPutBack.empty(), c.putBackArrives);
        EXPECT_FALSE(ledger.putBacksDue());
    }
}

// A leaf changed again after the refusal keeps its newer value: nothing goes
// back, and the edit settles.
TEST_F(WriteLedgerWholeEdit, ALeafChangedSinceIsNotPutBack) {
    tickTurbocharged();
    ledger.written(&edit.pdMax);
    ledger.refused(&edit.type);
    *edit.pdMax.value() = 1700;
    bool settled = false;
    EXPECT_TRUE(ledger.takePutBacks(settled).empty());
    EXPECT_TRUE(settled);
    EXPECT_EQ(only().outcome, eAskedOutcome::refused);
}

// What the controller held already it has, lost line or not: only a leaf
// it did not hold makes an edit not written, and one it took of several
// makes it written in part.
TEST_F(WriteLedgerWholeEdit, AValueTheControllerHeldAlreadyCountsAsWritten) {
    *edit.type.value() = 1;
    held.hold(edit.type);
    ledger.ask(window, {&edit.type}, "type", "1");
    ledger.takenIntoPhase(&edit.type, held.accessor());
    EXPECT_TRUE(ledger.notWritten(&edit.type, eNotWrittenCause::lineLost));
    EXPECT_EQ(only().outcome, eAskedOutcome::written);

    // Never taken: the image says the controller has it.
    ledger.ask(window, {&edit.type}, "type", "1");
    EXPECT_TRUE(ledger.abandonAll(eNotWrittenCause::lineLost, held.accessor()));
    EXPECT_EQ(only().outcome, eAskedOutcome::written);

    tickTurbocharged();
    ledger.written(&edit.type);
    EXPECT_TRUE(ledger.notWritten(&edit.pdMax, eNotWrittenCause::lineLost));
    const sAskedWrite a = only();
    EXPECT_EQ(a.outcome, eAskedOutcome::notWritten);
    EXPECT_TRUE(a.partly);
}

// Two settings of one leaf (two elements of an array) asked before a phase:
// the newer value carries both, and both settle with it. The same setting
// asked again replaces the older ask.
TEST_F(WriteLedger, AnotherSettingOfTheSameLeafRidesWithTheNewerValue) {
    auto& thresholds = tree.config.gasLevelSensor.customMap;
    thresholds.value()[0] = 11;
    const auto first = ledger.ask(window, {&thresholds}, "threshold 1", "11");
    thresholds.value()[1] = 22;
    const auto second = ledger.ask(window, {&thresholds}, "threshold 2", "22");
    thresholds.value()[1] = 23;
    const auto again = ledger.ask(window, {&thresholds}, "threshold 2", "23");
    ledger.takenIntoPhase(&thresholds);
    EXPECT_TRUE(ledger.notWritten(&thresholds, eNotWrittenCause::lineLost));
    std::vector<sAskedWrite> settled = ledger.takeSettled(window);
    ASSERT_EQ(settled.size(), 2u);
    EXPECT_EQ(settled[0].ticket, first);
    EXPECT_EQ(settled[1].ticket, again);
    for (const sAskedWrite& a : settled) EXPECT_EQ(a.outcome, eAskedOutcome::notWritten);
    (void)second;
}

// Who asked for a refused write is known to the windows that hear of the
// refusal; a write nobody asked for has no asker, and a later unasked
// refusal of the leaf forgets the earlier asker.
TEST_F(WriteLedger, ARefusalNamesItsAsker) {
    set(3);
    ledger.takenIntoPhase(&tree.config.engine.cylCount);
    ledger.refused(&tree.config.engine.cylCount);
    EXPECT_EQ(ledger.refusalAskedBy(&tree.config.engine.cylCount), window);
    EXPECT_EQ(ledger.refusalAskedBy(&tree.config.engine), window);
    EXPECT_EQ(ledger.refusalAskedBy(&tree.config.engine.displacement), nullptr);
    ledger.refused(&tree.config.engine.cylCount);   // a calibration's own write
    EXPECT_EQ(ledger.refusalAskedBy(&tree.config.engine.cylCount), nullptr);
}

// An edit that changes more in a later hold of the lock stays one ask: the
// new leaves join it, a leaf changed again takes its newer value, and an ask
// made while no controller answered takes the rest with it.
TEST_F(WriteLedger, AnEditThatChangesMoreLaterStaysOneAsk) {
    *tree.config.gasLevelSensor.type.value() = 1;
    const auto t = ledger.ask(window, {&tree.config.gasLevelSensor.type}, "sensor", "11 segments");
    tree.config.gasLevelSensor.customMap.value()[0] = 117;
    EXPECT_EQ(ledger.addTo(t, {&tree.config.gasLevelSensor.customMap}, "sensor"), cWriteLedger::eAdded::added);
    tree.config.gasLevelSensor.customMap.value()[1] = 88;
    EXPECT_EQ(ledger.addTo(t, {&tree.config.gasLevelSensor.customMap}, "sensor"), cWriteLedger::eAdded::added);
    ledger.takenIntoPhase(&tree.config.gasLevelSensor);
    EXPECT_FALSE(ledger.written(&tree.config.gasLevelSensor.type));
    EXPECT_TRUE(ledger.written(&tree.config.gasLevelSensor.customMap));
    const sAskedWrite a = only();
    EXPECT_EQ(a.ticket, t);
    EXPECT_EQ(a.outcome, eAskedOutcome::written);
    EXPECT_EQ(a.leaves.size(), 2u);

    const auto offline = ledger.ask(window, {&tree.config.gasLevelSensor.type}, "sensor", "AEB", false);
    EXPECT_EQ(ledger.addTo(offline, {&tree.config.gasLevelSensor.customMap}, "sensor", false),
              cWriteLedger::eAdded::added);
    const sAskedWrite o = only();
    EXPECT_EQ(o.cause, eNotWrittenCause::noController);
    EXPECT_EQ(o.leaves.size(), 2u);
    EXPECT_EQ(ledger.addTo(offline, {&tree.config.gasLevelSensor.customMap}, "sensor", false),
              cWriteLedger::eAdded::gone);   // taken

    // Refused before the edit was done: the rest is to be taken back.
    const auto refusedEdit = ledger.ask(window, {&tree.config.gasLevelSensor.type}, "sensor", "Lovato");
    ledger.takenIntoPhase(&tree.config.gasLevelSensor.type);
    ledger.refused(&tree.config.gasLevelSensor.type);
    EXPECT_EQ(ledger.addTo(refusedEdit, {&tree.config.gasLevelSensor.customMap}, "sensor"), cWriteLedger::eAdded::refused);
    const sAskedWrite r = only();
    EXPECT_EQ(r.outcome, eAskedOutcome::refused);
    EXPECT_EQ(r.leaves.size(), 2u);   // refused as a whole
}

// A leaf the edit changed in several holds, each written before the
// controller refused another leaf, goes back once, to what the controller
// held before the first; a hold taken back after the refusal is no value of
// it that went out.
TEST_F(WriteLedgerWholeEdit, ALeafChangedInSeveralHoldsGoesBackToWhatWasHeldBeforeTheFirst) {
    auto& level = tree.config.gasLevelSensor;
    level.customMap.value()[0] = 9;
    held.hold(level.customMap);
    held.hold(level.type);
    const std::vector<unsigned char> before(level.customMap.value(), level.customMap.value() + 5);
    *level.type.value() = 1;
    const auto t = ledger.ask(window, {&level.type}, "sensor", "11 segments");
    ledger.takenIntoPhase(&level.type, held.accessor());
    for (unsigned char v : {117, 118}) {
        level.customMap.value()[0] = v;
        ASSERT_EQ(ledger.addTo(t, {&level.customMap}, "sensor"), cWriteLedger::eAdded::added);
        ledger.takenIntoPhase(&level.customMap, held.accessor());
        ledger.written(&level.customMap);
        held.hold(level.customMap);   // the controller took it
    }
    ledger.refused(&level.type);
    level.customMap.value()[1] = 88;   // a later hold, taken back by its asker
    ASSERT_EQ(ledger.addTo(t, {&level.customMap}, "sensor"), cWriteLedger::eAdded::refused);
    level.customMap.value()[1] = before[1];
    bool settled = false;
    const std::vector<cWriteLedger::sPutBack> backs = ledger.takePutBacks(settled);
    ASSERT_EQ(backs.size(), 1u);
    EXPECT_EQ(backs[0].leaf, &level.customMap);
    EXPECT_EQ(backs[0].image, before);
    EXPECT_TRUE(ledger.written(&level.customMap));
    const sAskedWrite a = only();
    EXPECT_EQ(a.outcome, eAskedOutcome::refused);
    EXPECT_TRUE(a.notPutBack.empty());
}

// A write whose request went out and whose answer never came may have been
// taken: the ask says so, whichever of its leaves were lost how; a value the
// controller held already is written, answer or not.
TEST_F(WriteLedger, AnAskWhoseAnswerWasLostIsNotKnownToBeWritten) {
    auto& engine = tree.config.engine;
    const struct {
        const char* name;
        eNotWrittenCause typeLost, pdMaxLost;
        eNotWrittenCause cause;
    } cases[] = {
        {"the answer lost", eNotWrittenCause::answerLost, eNotWrittenCause::answerLost, eNotWrittenCause::answerLost},
        {"the answer lost, the rest never sent", eNotWrittenCause::lineLost, eNotWrittenCause::answerLost,
         eNotWrittenCause::answerLost},
        {"never sent", eNotWrittenCause::lineLost, eNotWrittenCause::lineLost, eNotWrittenCause::lineLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *engine.engineType.value() = 1;
        *engine.pdMax.value() = 1500;
        ledger.ask(window, {&engine.engineType, &engine.pdMax}, "turbo", "on");
        ledger.takenIntoPhase(&engine.engineType);
        ledger.takenIntoPhase(&engine.pdMax);
        ledger.notWritten(&engine.pdMax, c.pdMaxLost);
        EXPECT_TRUE(ledger.notWritten(&engine.engineType, c.typeLost));
        const sAskedWrite a = only();
        EXPECT_EQ(a.outcome, eAskedOutcome::notWritten);
        EXPECT_EQ(a.cause, c.cause);
    }

    // Held already when the phase took it: the controller has it.
    HeldImages held;
    held.hold(engine.cylCount);
    ledger.ask(window, {&engine.cylCount}, "cylinders", "");
    ledger.takenIntoPhase(&engine.cylCount, held.accessor());
    EXPECT_TRUE(ledger.notWritten(&engine.cylCount, eNotWrittenCause::answerLost));
    EXPECT_EQ(only().outcome, eAskedOutcome::written);
}

// On a command byte each value is a command of its own: a newer command of
// another asker does not carry an older one waiting there. The older one
// settles as changed again when the newer goes out, and a refusal of the
// newer is not the older one's. A setting's byte carries both, as before.
TEST_F(WriteLedger, ANewerCommandOnTheByteDoesNotCarryAnOlderOne) {
    auto& control = tree.controller.control;
    cWriteLedger commands([&control](const cElement* leaf) { return leaf == &control; });
    const int kTick = 2;
    *control.value() = 0x84;   // a capture request
    const auto capture = commands.ask(&kTick, {&control}, "capture", "");
    *control.value() = 0x81;   // the fuel switch over it
    const auto fuel = commands.ask(window, {&control}, "Gas / Petrol", "");
    commands.takenIntoPhase(&control);
    EXPECT_TRUE(commands.refused(&control));
    std::vector<sAskedWrite> users = commands.takeSettled(window);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].ticket, fuel);
    EXPECT_EQ(users[0].outcome, eAskedOutcome::refused);
    std::vector<sAskedWrite> tick = commands.takeSettled(&kTick);
    ASSERT_EQ(tick.size(), 1u);
    EXPECT_EQ(tick[0].ticket, capture);
    EXPECT_EQ(tick[0].outcome, eAskedOutcome::notWritten);
    EXPECT_EQ(tick[0].cause, eNotWrittenCause::changedAgain);
    EXPECT_EQ(commands.refusalAskedBy(&control), window);
}

// While no ask is open the daemon's calls return at once; every way an ask
// leaves the ledger brings that back.
TEST_F(WriteLedger, NoOpenAskAfterEveryWayAnAskLeaves) {
    auto& cyl = tree.config.engine.cylCount;
    const struct {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"written", [&] {
             set(3);
             ledger.takenIntoPhase(&cyl);
             ledger.written(&cyl);
         }},
        {"refused", [&] {
             set(3);
             ledger.takenIntoPhase(&cyl);
             ledger.refused(&cyl);
         }},
        {"held already", [&] {
             set(3);
             ledger.settleUntaken();
         }},
        {"lost with the answer", [&] {
             set(3);
             ledger.takenIntoPhase(&cyl);
             ledger.notWritten(&cyl, eNotWrittenCause::answerLost);
         }},
        {"replaced by the initial read", [&] {
             set(3);
             *cyl.value() = 6;
             ledger.settleAfterInitialRead();
         }},
        {"given way to a newer ask, which settles", [&] {
             set(3);
             set(4);
             ledger.takenIntoPhase(&cyl);
             ledger.written(&cyl);
         }},
        {"made while no controller answers", [&] {
             *cyl.value() = 5;
             ledger.ask(window, {&cyl}, "cylinders", "5", false);
         }},
        {"forgotten with its window", [&] {
             set(3);
             ledger.forget(window);
         }},
        {"abandoned by a new pass", [&] {
             set(3);
             ledger.abandonAll(eNotWrittenCause::lineLost);
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        w.leave();
        EXPECT_FALSE(ledger.anyOpen());
        EXPECT_FALSE(ledger.hasUnsettled(window));
        ledger.takeSettled(window);
    }
    // A refused edit whose other leaf the controller took is open until it
    // went back.
    HeldImages held;
    auto& engine = tree.config.engine;
    held.hold(engine.engineType);
    held.hold(engine.pdMax);
    *engine.engineType.value() = 1;
    *engine.pdMax.value() = 1500;
    ledger.ask(window, {&engine.engineType, &engine.pdMax}, "turbo", "on");
    ledger.takenIntoPhase(&engine.engineType, held.accessor());
    ledger.takenIntoPhase(&engine.pdMax, held.accessor());
    ledger.written(&engine.pdMax);
    ledger.refused(&engine.engineType);
    EXPECT_TRUE(ledger.anyOpen());
    bool settled = false;
    ASSERT_EQ(ledger.takePutBacks(settled).size(), 1u);
    ledger.written(&engine.pdMax);
    EXPECT_FALSE(ledger.anyOpen());
}

// The close's record: from keepTakenForClose on, a window's taken outcome
// that was not written is kept; with what no window took, settled or still
// open, it makes the user's asks the controller was not seen to take. The
// program's own asks are left out, and stopping the keeping forgets.
TEST_F(WriteLedger, TheCloseHearsOfEveryAskTheControllerDidNotTakeSinceItAsked) {
    auto& cyl = tree.config.engine.cylCount;
    auto& pdMax = tree.config.engine.pdMax;
    const int kTicks = 2;
    const void* const ticks = &kTicks;
    ledger.leaveOutOfClose(ticks);
    const auto refusedBefore = set(3);
    ledger.takenIntoPhase(&cyl);
    ledger.refused(&cyl);
    EXPECT_EQ(only().ticket, refusedBefore);   // said by its window before the keeping

    ledger.keepTakenForClose(true);
    const auto refused = set(4);
    ledger.takenIntoPhase(&cyl);
    ledger.refused(&cyl);
    EXPECT_EQ(only().ticket, refused);   // taken by its window, kept
    *pdMax.value() = 1400;
    ledger.ask(window, {&pdMax}, "pd max", "1400");
    ledger.takenIntoPhase(&pdMax);
    ledger.written(&pdMax);
    EXPECT_EQ(only().outcome, eAskedOutcome::written);   // taken, and nothing to say
    const auto lost = ledger.ask(otherWindow, {&tree.config.engine.engineType}, "type", "1");
    ledger.takenIntoPhase(&tree.config.engine.engineType);
    ledger.notWritten(&tree.config.engine.engineType, eNotWrittenCause::answerLost);   // not taken by its window
    set(7, ticks);
    ledger.takenIntoPhase(&cyl);
    ledger.refused(&cyl);
    EXPECT_EQ(ledger.takeSettled(ticks).size(), 1u);   // the program's own, taken by its window
    *pdMax.value() = 1500;
    const auto open = ledger.ask(window, {&pdMax}, "pd max", "1500");
    EXPECT_EQ(ledger.openTickets(), (std::vector<cWriteLedger::tTicket>{open}));

    std::vector<std::pair<cWriteLedger::tTicket, eAskedOutcome>> told;
    for (const sAskedWrite& a : ledger.notTakenForClose()) told.emplace_back(a.ticket, a.outcome);
    EXPECT_EQ(told, (std::vector<std::pair<cWriteLedger::tTicket, eAskedOutcome>>{
                        {refused, eAskedOutcome::refused},
                        {lost, eAskedOutcome::notWritten},
                        {open, eAskedOutcome::pending},
                    }));
    // What was kept is said once; the ledger's own asks stay for their windows.
    ASSERT_EQ(ledger.notTakenForClose().size(), 2u);
    EXPECT_EQ(only(otherWindow).ticket, lost);

    // No (the quit question's) forgets what was kept.
    set(8);
    ledger.takenIntoPhase(&cyl);
    ledger.refused(&cyl);
    only();
    ledger.keepTakenForClose(false);
    ledger.forget(window);
    EXPECT_TRUE(ledger.notTakenForClose().empty());

    // A forgotten owner is no longer left out: another may come to its address.
    ledger.forget(ticks);
    set(9, ticks);
    EXPECT_EQ(ledger.openTickets().size(), 1u);
}

namespace {

// How one ask of the close's table ends.
enum class eEnds { written, refused, answerLost, lineLost };

struct sCloseAsk {
    const void* owner;
    const char* setting;
    // The cylinder count, the pressure limit, or both.
    bool cylinders;
    bool pressure;
    eEnds ends;
    // Taken by its window while the close keeps what windows take.
    bool takenByWindow = false;
    // A window's own repeat, asked under the window.
    bool repeat = false;
};

}  // namespace

// The close names a setting once, by its last outcome: a later ask of the
// same setting and leaves stands for an older one, and a later ask the
// controller took of every leaf of an older one retires it, whatever the
// older one became. The program's own writes neither count nor are named.
TEST_F(WriteLedger, TheCloseNamesEachSettingOnceByItsLastOutcome) {
    const int kTicks = 2;
    const void* const ticks = &kTicks;
    const struct {
        const char* name;
        std::vector<sCloseAsk> asks;
        std::vector<std::size_t> named;   // indexes into asks
    } cases[] = {
        {"a later write the controller took retires a refusal",
         {{window, "cylinders", true, false, eEnds::refused}, {window, "cylinders", true, false, eEnds::written}},
         {}},
        {"and a loss, taken by its window meanwhile",
         {{window, "cylinders", true, false, eEnds::answerLost, true},
          {window, "cylinders", true, false, eEnds::written, true}},
         {}},
        {"a later refusal stands for an earlier one",
         {{window, "cylinders", true, false, eEnds::refused, true}, {window, "cylinders", true, false, eEnds::refused}},
         {1}},
        {"a loss after a refusal is the last word",
         {{window, "cylinders", true, false, eEnds::refused}, {window, "cylinders", true, false, eEnds::lineLost}},
         {1}},
        {"an earlier write retires nothing",
         {{window, "cylinders", true, false, eEnds::written}, {window, "cylinders", true, false, eEnds::refused}},
         {1}},
        {"a write of another setting retires nothing",
         {{window, "cylinders", true, false, eEnds::refused}, {window, "pd max", false, true, eEnds::written}},
         {0}},
        {"a write of part of the leaves retires nothing",
         {{window, "engine", true, true, eEnds::refused}, {window, "cylinders", true, false, eEnds::written}},
         {0}},
        {"another setting's write of the same leaves retires it",
         {{window, "cylinders", true, false, eEnds::refused}, {otherWindow, "file", true, false, eEnds::written}},
         {}},
        {"the program's own write retires nothing",
         {{window, "cylinders", true, false, eEnds::refused}, {ticks, "cylinders", true, false, eEnds::written}},
         {0}},
        {"a window's own repeats are not named",
         {{window, "cylinders", true, false, eEnds::refused, false, true},
          {window, "cylinders", true, false, eEnds::refused, true, true}},
         {}},
        {"a repeat does not stand for the user's ask",
         {{window, "cylinders", true, false, eEnds::refused}, {window, "cylinders", true, false, eEnds::refused, false, true}},
         {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cWriteLedger ledger;
        ledger.leaveOutOfClose(ticks);
        ledger.keepTakenForClose(true);
        std::vector<cWriteLedger::tTicket> tickets;
        unsigned char value = 2;
        for (const sCloseAsk& a : c.asks) {
            std::vector<cElement*> nodes;
            if (a.cylinders) nodes.push_back(&tree.config.engine.cylCount);
            if (a.pressure) nodes.push_back(&tree.config.engine.pdMax);
            *tree.config.engine.cylCount.value() = ++value;
            *tree.config.engine.pdMax.value() = 1000 + value;
            const auto ticket = ledger.ask(a.owner, nodes, a.setting, std::to_string(value));
            if (a.repeat) ledger.leaveOutOfClose(ticket);
            tickets.push_back(ticket);
            for (cElement* n : nodes) {
                ledger.takenIntoPhase(n);
                switch (a.ends) {
                case eEnds::written: ledger.written(n); break;
                case eEnds::refused: ledger.refused(n); break;
                case eEnds::answerLost: ledger.notWritten(n, eNotWrittenCause::answerLost); break;
                case eEnds::lineLost: ledger.notWritten(n, eNotWrittenCause::lineLost); break;
                }
            }
            if (a.takenByWindow) ledger.takeSettled(a.owner);
        }
        std::vector<cWriteLedger::tTicket> named;
        for (const sAskedWrite& a : ledger.notTakenForClose()) named.push_back(a.ticket);
        std::vector<cWriteLedger::tTicket> expected;
        for (std::size_t i : c.named) expected.push_back(tickets[i]);
        EXPECT_EQ(named, expected);
    }
}

// The device daemon's stop ran out of its grace: what is still open is
// named as the stop left it. Never taken by a phase it was not written; once
// a phase took it its write may have gone out, unanswered.
TEST_F(WriteLedger, AnAskStillOpenAtTheEndIsNotKnownOnceAPhaseTookIt) {
    auto& engine = tree.config.engine;
    const struct {
        const char* name;
        std::function<void(cWriteLedger&)> phase;
        eAskedOutcome outcome;
        eNotWrittenCause cause;
        bool partly;
    } cases[] = {
        {"waiting", [](cWriteLedger&) {}, eAskedOutcome::pending, eNotWrittenCause::none, false},
        {"on its way",
         [&engine](cWriteLedger& l) {
             l.takenIntoPhase(&engine.engineType);
             l.takenIntoPhase(&engine.pdMax);
         },
         eAskedOutcome::notWritten, eNotWrittenCause::answerLost, false},
        {"one leaf in, the other waiting",
         [&engine](cWriteLedger& l) {
             l.takenIntoPhase(&engine.engineType);
             l.written(&engine.engineType);
         },
         eAskedOutcome::pending, eNotWrittenCause::none, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cWriteLedger ledger;
        *engine.engineType.value() = static_cast<unsigned char>(*engine.engineType.value() + 1);
        *engine.pdMax.value() = static_cast<unsigned short>(*engine.pdMax.value() + 1);
        const auto ticket = ledger.ask(window, {&engine.engineType, &engine.pdMax}, "turbo", "on");
        c.phase(ledger);
        const std::vector<sAskedWrite> named = ledger.notTakenForClose();
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].ticket, ticket);
        EXPECT_EQ(named[0].outcome, c.outcome);
        EXPECT_EQ(named[0].cause, c.cause);
        EXPECT_EQ(named[0].partly, c.partly);
        EXPECT_EQ(named[0].leaves.size(), 2u);
        // The last write of a leaf, whoever asked, is the one still open.
        const std::optional<sAskedWrite> last = ledger.lastAskOf(&engine.pdMax);
        ASSERT_TRUE(last.has_value());
        EXPECT_EQ(last->ticket, ticket);
        EXPECT_EQ(last->outcome, c.outcome);
    }
}

// The last ask of a leaf the ledger still holds, settled or open, whoever
// asked it, the program's own included; none once its window took it.
TEST_F(WriteLedger, TheLastAskOfALeafIsTheNewestTheLedgerHolds) {
    auto& cyl = tree.config.engine.cylCount;
    EXPECT_FALSE(ledger.lastAskOf(&cyl).has_value());
    set(3);
    ledger.takenIntoPhase(&cyl);
    ledger.refused(&cyl);
    const auto lost = set(4, otherWindow);
    ledger.takenIntoPhase(&cyl);
    ledger.notWritten(&cyl, eNotWrittenCause::answerLost);
    std::optional<sAskedWrite> last = ledger.lastAskOf(&cyl);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->ticket, lost);
    EXPECT_EQ(last->cause, eNotWrittenCause::answerLost);
    EXPECT_FALSE(ledger.lastAskOf(&tree.config.engine.pdMax).has_value());
    ledger.takeSettled(otherWindow);
    last = ledger.lastAskOf(&cyl);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->outcome, eAskedOutcome::refused);
}
