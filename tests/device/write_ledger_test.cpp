// The record of asked writes on its own: which leaf a phase takes for which
// ask, and what an ask settles as.

#include <gtest/gtest.h>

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
