// The writes a window asks for end as written, refused or not written, as the
// daemon saw them on the line, and the window hears of it (dcWriteOutcome).

#include <cstring>

#include "controller_emulator_reactions.h"
#include "daemon_fixture.h"

using namespace daemon_test;

namespace {

const int kAsker = 0;
const void* const asker = &kAsker;

class AskedWrites : public DaemonFixture {
protected:
    void SetUp() override {
        DaemonFixture::SetUp();
        writeLedger = &ledger;
    }

    void connected() {
        connect(eMaVersion::V1, 1220000, fillDistinct);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(waitForMessage(dcInitialReadDone, 0, 1, 10000));
        daemon->setWriteThreshold(1);
        ASSERT_TRUE(emu->waitUntilIdle(1000));
        emu->clearRequests();
    }

    // A window's edit: the change and its ask under one hold of the lock.
    cWriteLedger::tTicket askFor(const std::function<void(cDevTarvos&)>& change, std::vector<cElement*> nodes,
                                 const std::string& setting, bool controllerAnswers = true) {
        EXPECT_EQ(live.lock(), errOk);
        change(live);
        const cWriteLedger::tTicket t = ledger.ask(asker, nodes, setting, "v", controllerAnswers);
        live.unlockAndNotify();
        return t;
    }

    // Waits for the ask's outcome, taking every settled ask as the window
    // does on each report.
    std::optional<sAskedWrite> outcomeOf(cWriteLedger::tTicket ticket, int timeoutMs = 10000) {
        const auto t0 = Clock::now();
        for (;;) {
            for (sAskedWrite& a : ledger.takeSettled(asker)) settled_.push_back(std::move(a));
            for (const sAskedWrite& a : settled_) {
                if (a.ticket == ticket) return a;
            }
            if (msSince(t0) > timeoutMs) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static Bytes u16(std::uint16_t v) {
        Bytes b(2);
        std::memcpy(b.data(), &v, 2);
        return b;
    }

    cWriteLedger ledger;

private:
    std::vector<sAskedWrite> settled_;
};

}  // namespace

// Each ask settles as the line decided it, with a report to the windows.
TEST_F(AskedWrites, EachAskEndsAsTheControllerTookIt) {
    connected();
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("config.engine.displacement");
    const Bytes displacementBefore = controllerValue("config.engine.displacement");

    const auto cyl = askFor([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 3; }, {&live.config.engine.cylCount},
                            "cylinders");
    const auto disp = askFor([](cDevTarvos& t) { *t.config.engine.displacement.value() = 1800; },
                             {&live.config.engine.displacement}, "displacement");
    const std::optional<sAskedWrite> c = outcomeOf(cyl);
    const std::optional<sAskedWrite> d = outcomeOf(disp);
    ASSERT_TRUE(c && d) << trafficDump(*emu);
    EXPECT_EQ(c->outcome, eAskedOutcome::written);
    EXPECT_EQ(c->setting, "cylinders");
    EXPECT_EQ(d->outcome, eAskedOutcome::refused);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), Bytes{3});
    EXPECT_EQ(liveValue("config.engine.displacement"), displacementBefore);
    EXPECT_GE(count(dcWriteOutcome), 1);

    // A value the controller holds already is written without a word on
    // the line.
    emu->clearRequests();
    const auto same = askFor([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 3; },
                             {&live.config.engine.cylCount}, "cylinders again");
    const std::optional<sAskedWrite> s = outcomeOf(same);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->outcome, eAskedOutcome::written);
    EXPECT_TRUE(writesTo(*emu, "config.engine.cylCount").empty()) << trafficDump(*emu);
}

// The line drops at the first write: that ask and the one collected after it
// were not written, and the tree shows what the controller was last known to
// hold until it is read again. The first went out with no answer back (the
// program cannot tell whether the controller took it); the second never went
// out.
TEST_F(AskedWrites, ALineLostDuringThePhaseLeavesItsAsksNotWritten) {
    connected();
    if (HasFatalFailure()) return;
    const Bytes cylBefore = controllerValue("config.engine.cylCount");
    const Bytes dispBefore = controllerValue("config.engine.displacement");
    emu->injectDrop(40, true);
    live.lock();
    *live.config.engine.cylCount.value() = 3;
    *live.config.engine.displacement.value() = 1800;
    const auto cyl = ledger.ask(asker, {&live.config.engine.cylCount}, "cylinders", "3");
    const auto disp = ledger.ask(asker, {&live.config.engine.displacement}, "displacement", "1800");
    live.unlockAndNotify();

    const std::optional<sAskedWrite> c = outcomeOf(cyl, 30000);
    const std::optional<sAskedWrite> d = outcomeOf(disp, 30000);
    ASSERT_TRUE(c && d) << trafficDump(*emu);
    // The phase writes them in the tree's order: the engine's cylinders
    // first.
    EXPECT_EQ(c->outcome, eAskedOutcome::notWritten);
    EXPECT_EQ(c->cause, eNotWrittenCause::answerLost);
    EXPECT_EQ(d->outcome, eAskedOutcome::notWritten);
    EXPECT_EQ(d->cause, eNotWrittenCause::lineLost);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), cylBefore);
    EXPECT_EQ(controllerValue("config.engine.displacement"), dispBefore);
    // Whether the tree was read again yet or not, it holds the controller's
    // values, never the lost edits.
    EXPECT_EQ(liveValue("config.engine.cylCount"), cylBefore);
    EXPECT_EQ(liveValue("config.engine.displacement"), dispBefore);
}

// Made while no controller answers: settled at once, and the program keeps
// the value; nothing is left to be settled by a later pass.
TEST_F(AskedWrites, AnAskWhileNoControllerAnswersIsNotWrittenAtOnce) {
    const auto t = askFor([](cDevTarvos& tr) { *tr.config.engine.cylCount.value() = 5; }, {&live.config.engine.cylCount},
                          "cylinders", false);
    const std::vector<sAskedWrite> settled = ledger.takeSettled(asker);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].ticket, t);
    EXPECT_EQ(settled[0].outcome, eAskedOutcome::notWritten);
    EXPECT_EQ(settled[0].cause, eNotWrittenCause::noController);
    EXPECT_FALSE(ledger.hasUnsettled(asker));
    EXPECT_EQ(liveValue("config.engine.cylCount"), Bytes{5});
}

// A daemon that is stopped, or starts a new pass, leaves nothing pending.
TEST_F(AskedWrites, AStoppedDaemonLeavesNoAskPending) {
    connected();
    if (HasFatalFailure()) return;
    daemon->setWriteThreshold(100);   // nothing goes out
    const auto t = askFor([](cDevTarvos& tr) { *tr.config.engine.cylCount.value() = 2; }, {&live.config.engine.cylCount},
                          "cylinders");
    ASSERT_TRUE(emu->waitUntilIdle(1000));
    EXPECT_TRUE(ledger.hasUnsettled(asker));
    stopDaemon();
    const std::optional<sAskedWrite> a = outcomeOf(t, 1000);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->outcome, eAskedOutcome::notWritten);
    EXPECT_EQ(a->cause, eNotWrittenCause::lineLost);
    EXPECT_TRUE(writesTo(*emu, "config.engine.cylCount").empty());
}

// The connection is stopped (Disconnect, another port, the program's end)
// while the answer to a write is awaited: the controller may hold that
// write, so it is not known to be written; the write after it in the phase
// never went out.
TEST_F(AskedWrites, AStopInsideTheReplyWaitLeavesAWriteThatWentOutNotKnown) {
    connected();
    if (HasFatalFailure()) return;
    // The controller takes the write and its answer never comes: the stop
    // is asked for once the write is in, so it falls inside the wait.
    emu->injectSilence(1, true, "config.engine.cylCount");
    emu->addHook({.afterWrite = [stopped = daemon](cControllerModel&, const sNodeAccess& a) {
        if (a.covers("config.engine.cylCount")) stopped->requestStop();
    }});
    live.lock();
    *live.config.engine.cylCount.value() = 3;
    *live.config.engine.displacement.value() = 1800;
    const auto cyl = ledger.ask(asker, {&live.config.engine.cylCount}, "cylinders", "3");
    const auto disp = ledger.ask(asker, {&live.config.engine.displacement}, "displacement", "1800");
    live.unlockAndNotify();

    const std::optional<sAskedWrite> c = outcomeOf(cyl);
    const std::optional<sAskedWrite> d = outcomeOf(disp);
    ASSERT_TRUE(c && d) << trafficDump(*emu);
    EXPECT_EQ(c->outcome, eAskedOutcome::notWritten);
    EXPECT_EQ(c->cause, eNotWrittenCause::answerLost);
    EXPECT_EQ(d->outcome, eAskedOutcome::notWritten);
    EXPECT_EQ(d->cause, eNotWrittenCause::lineLost);
    EXPECT_EQ(controllerValue("config.engine.cylCount"), Bytes{3});
    EXPECT_TRUE(writesTo(*emu, "config.engine.displacement").empty()) << trafficDump(*emu);
    EXPECT_EQ(stopDaemonOnceItsThreadHasEnded(), errOk);
}

// One edit of several nodes reaches the controller whole or not at all: when
// it refuses one, what it took of the others goes back to what it held, and
// the edit settles as refused once that is in. A later write of the same
// phase is not held up.
TEST_F(AskedWrites, AnEditRefusedInPartIsPutBackWhole) {
    connected();
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("config.engine.engineType");
    const Bytes typeBefore = controllerValue("config.engine.engineType");
    const Bytes pdMaxBefore = controllerValue("config.engine.pdMax");
    ASSERT_NE(pdMaxBefore, u16(1500));

    const auto turbo = askFor(
        [](cDevTarvos& t) {
            *t.config.engine.engineType.value() = static_cast<unsigned char>(*t.config.engine.engineType.value() ^ 1);
            *t.config.engine.pdMax.value() = 1500;
            *t.calib.autoCalib.bMax.value() = 4321;   // another window's edit, later in the tree
        },
        {&live.config.engine.engineType, &live.config.engine.pdMax}, "turbocharged");
    const std::optional<sAskedWrite> a = outcomeOf(turbo);
    ASSERT_TRUE(a) << trafficDump(*emu);
    EXPECT_EQ(a->outcome, eAskedOutcome::refused);
    EXPECT_TRUE(a->notPutBack.empty());
    ASSERT_TRUE(emu->waitUntilIdle(1000));

    EXPECT_EQ(controllerValue("config.engine.engineType"), typeBefore);
    EXPECT_EQ(controllerValue("config.engine.pdMax"), pdMaxBefore) << trafficDump(*emu);
    EXPECT_EQ(liveValue("config.engine.pdMax"), pdMaxBefore);
    EXPECT_EQ(controllerValue("calib.autoCalib.bMax"), u16(4321));
    // pdMax went out with the edit and once more with what the controller
    // held: no loop.
    EXPECT_EQ(writesTo(*emu, "config.engine.pdMax").size(), 2u) << trafficDump(*emu);
    EXPECT_EQ(writesTo(*emu, "config.engine.engineType").size(), 1u) << trafficDump(*emu);
}

// A write the phase collected after the refused one reaches the controller:
// the refusal costs nothing that comes later in the phase.
TEST_F(AskedWrites, AWriteAfterTheRefusedOneInThePhaseIsWritten) {
    connected();
    if (HasFatalFailure()) return;
    controllerReactions(*emu).refuseWritesTo("config.engine.cylCount");
    const Bytes cylBefore = controllerValue("config.engine.cylCount");
    const auto cyl = askFor([](cDevTarvos& t) { *t.config.engine.cylCount.value() = 3; }, {&live.config.engine.cylCount},
                            "cylinders");
    const auto bMax = askFor([](cDevTarvos& t) { *t.calib.autoCalib.bMax.value() = 2468; },
                             {&live.calib.autoCalib.bMax}, "bMax");
    const std::optional<sAskedWrite> refusedAsk = outcomeOf(cyl);
    const std::optional<sAskedWrite> writtenAsk = outcomeOf(bMax);
    ASSERT_TRUE(refusedAsk && writtenAsk) << trafficDump(*emu);
    EXPECT_EQ(refusedAsk->outcome, eAskedOutcome::refused);
    EXPECT_EQ(writtenAsk->outcome, eAskedOutcome::written);
    EXPECT_EQ(controllerValue("calib.autoCalib.bMax"), u16(2468));
    EXPECT_EQ(controllerValue("config.engine.cylCount"), cylBefore);
    // In that order on the line: the refused write first.
    const auto refusedWrites = writesTo(*emu, "config.engine.cylCount");
    const auto laterWrites = writesTo(*emu, "calib.autoCalib.bMax");
    ASSERT_EQ(refusedWrites.size(), 1u);
    ASSERT_EQ(laterWrites.size(), 1u);
    EXPECT_LT(refusedWrites[0].at, laterWrites[0].at) << trafficDump(*emu);
}
