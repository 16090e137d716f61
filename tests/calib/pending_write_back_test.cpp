// A run's write-back kept over a lost line goes to the same controller only,
// and counts as written only once the daemon has reported every node of it
// written; a line lost before that has it wait for the same controller again.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "calib/Calib_nodes.h"
#include "calib/Calib_run_cut_off.h"
#include "calib/Calib_run_line_texts.h"
#include "calib_form_tree.h"

namespace {

using eOutcome = cPendingWriteBack::eOutcome;

class PendingWriteBack : public ::testing::Test {
protected:
    PendingWriteBack() {
        setFirmware(tree, 1220000);
        settle(tree);
        *tree.controller.serialNo.value() = 4711;
        *tree.calib.autoCalib.k.value() = 1257;
        *tree.config.injector.enableMaskOnPet.value() = 0xFF;
    }
    void readAs(unsigned serialNo, unsigned firmware) {
        *tree.controller.serialNo.value() = serialNo;
        *tree.controller.softwareVer.value() = firmware;
    }
    // The stop of a drive run: k back without a request (the daemon finds it
    // by its image), the masks with one.
    void armTheStop() {
        pending.arm(*controllerIdentityOf(tree), [this] {
            ++writes;
            tree.lock();
            *tree.calib.autoCalib.k.value() = 1100;
            *tree.config.injector.enableMaskOnPet.value() = 0x00;
            tree.config.injector.enableMaskOnPet.setWriteRequest(1);
            tree.unlockAndNotify();
        });
    }
    // The controller read again, with the run's values the tree held before.
    eOutcome controllerRead() {
        *tree.calib.autoCalib.k.value() = 1257;
        *tree.config.injector.enableMaskOnPet.value() = 0xFF;
        settle(tree);
        tree.lock();
        const eOutcome outcome = pending.onControllerRead(tree);
        tree.unlock();
        return outcome;
    }
    // The first generation's controller-side stop: step 0 at once, then it
    // goes on (reads the controller's arrays) until working is false.
    void armAStopThatGoesOn() {
        pending.arm(
            *controllerIdentityOf(tree),
            [this] {
                tree.lock();
                *tree.calib.autoCalib.step.value() = 0;
                tree.unlock();
            },
            [this] { return working; });
    }
    // The controller read again with the run's step still set.
    eOutcome controllerReadWithStepOne() {
        *tree.calib.autoCalib.step.value() = 1;
        settle(tree);
        tree.lock();
        const eOutcome outcome = pending.onControllerRead(tree);
        tree.unlock();
        return outcome;
    }
    // The step that ends such a stop writes its result, k.
    std::function<void()> stepThatEndsWritingK() {
        return [this] {
            *tree.calib.autoCalib.k.value() = 1010;
            working = false;
        };
    }
    // The daemon took the node for a write phase and reports it written.
    eOutcome daemonWrote(cElement& node) {
        node.setWriteRequest(0);
        return pending.onElementWritten(tree, &node);
    }
    // The daemon took the node for a write phase and reports it refused.
    eOutcome daemonRefused(cElement& node) {
        node.setWriteRequest(0);
        return pending.onElementRefused(tree, &node);
    }

    cDevTarvos tree;
    cPendingWriteBack pending;
    int writes = 0;
    bool working = true;
};

}  // namespace

TEST_F(PendingWriteBack, TheIdentityIsTheTreesSerialNumberAndFirmwareAndNoneBeforeARead) {
    const auto id = controllerIdentityOf(tree);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->serialNo, 4711u);
    EXPECT_EQ(id->firmware, 1220000u);
    readAs(4711, 0);
    EXPECT_FALSE(controllerIdentityOf(tree));
}

TEST_F(PendingWriteBack, GoesToItsOwnControllerOnlyAndWaitsForItThroughOthers) {
    struct sCase {
        const char* name;
        unsigned serialNo, firmware;
        eOutcome outcome;
    };
    const sCase others[] = {
        {"another serial number", 4712, 1220000, eOutcome::otherController},
        {"the same one reflashed", 4711, 1220001, eOutcome::reflashed},
        {"no firmware read", 4711, 0, eOutcome::otherController},
    };
    armTheStop();
    EXPECT_TRUE(pending.isArmed());
    EXPECT_TRUE(pending.waitsForLine());
    for (const sCase& c : others) {
        SCOPED_TRACE(c.name);
        readAs(c.serialNo, c.firmware);
        EXPECT_EQ(controllerRead(), c.outcome);
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1257);
        EXPECT_TRUE(pending.waitsForLine());
    }
    readAs(4711, 1220000);
    EXPECT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(pending.waitsForLine());
    // A later read writes nothing more.
    EXPECT_EQ(controllerRead(), eOutcome::none);
    EXPECT_EQ(writes, 1);
}

TEST_F(PendingWriteBack, IsWrittenOnlyOnceEveryNodeItChangedOrAskedForIsReported) {
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_TRUE(pending.isArmed());
    // Other nodes, and the end of a phase, are not the write-back.
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.tau), eOutcome::none);
    EXPECT_EQ(pending.onElementWritten(tree, nullptr), eOutcome::none);
    EXPECT_EQ(daemonWrote(tree.config.injector.enableMaskOnPet), eOutcome::none);
    // k changed without a request: the daemon writes it by its image, here as
    // part of the whole branch.
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib), eOutcome::writtenBack);
    EXPECT_FALSE(pending.isArmed());
    EXPECT_EQ(writes, 1);
}

TEST_F(PendingWriteBack, ANodeAskedForAgainBeforeItsReportIsNotInYet) {
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::none);
    // A phase that took the mask before the write-back marked it reports the
    // older value: the request still waits.
    ASSERT_NE(tree.config.injector.enableMaskOnPet.getWriteRequest(), 0);
    EXPECT_EQ(pending.onElementWritten(tree, &tree.config.injector.enableMaskOnPet), eOutcome::none);
    EXPECT_EQ(daemonWrote(tree.config.injector.enableMaskOnPet), eOutcome::writtenBack);
}

TEST_F(PendingWriteBack, ALineLostDuringTheWriteBackHasItWaitForTheSameControllerAgain) {
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_EQ(daemonWrote(tree.config.injector.enableMaskOnPet), eOutcome::none);
    EXPECT_EQ(pending.onLineLost(), eOutcome::lostAgain);
    EXPECT_TRUE(pending.waitsForLine());
    // Reports of the lost pass count no more.
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::none);
    // Another controller still gets nothing.
    readAs(4712, 1220000);
    EXPECT_EQ(controllerRead(), eOutcome::otherController);
    EXPECT_EQ(writes, 1);

    // Its own gets the write-back again, the nodes written before the loss
    // included while it holds the run's values.
    readAs(4711, 1220000);
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1100);
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::none);
    EXPECT_EQ(daemonWrote(tree.config.injector.enableMaskOnPet), eOutcome::writtenBack);
    // Lost afterwards: nothing waits.
    EXPECT_EQ(pending.onLineLost(), eOutcome::none);
    EXPECT_FALSE(pending.isArmed());
}

// A repeat does not write again what the controller, just read, holds
// already: the mask that went out before the loss stays unasked.
TEST_F(PendingWriteBack, ARepeatLeavesOutWhatTheControllerHoldsAlready) {
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    ASSERT_EQ(daemonWrote(tree.config.injector.enableMaskOnPet), eOutcome::none);
    ASSERT_EQ(pending.onLineLost(), eOutcome::lostAgain);
    // Read again: the mask is the write-back's, k still the run's.
    *tree.calib.autoCalib.k.value() = 1257;
    *tree.config.injector.enableMaskOnPet.value() = 0x00;
    settle(tree);
    tree.lock();
    ASSERT_EQ(pending.onControllerRead(tree), eOutcome::writing);
    tree.unlock();
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"calib.autoCalib.k"});
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::writtenBack);
}

// Every leaf the write-back changes goes out under a request of its own:
// a phase that took the leaf before the write-back ran (its older value on
// the line) reports it while that request still waits, and settles nothing.
TEST_F(PendingWriteBack, AReportOfAPhaseThatTookTheLeafBeforeTheWriteBackDoesNotSettleIt) {
    pending.arm(*controllerIdentityOf(tree), [this] {
        tree.lock();
        *tree.calib.autoCalib.k.value() = 1100;   // without a request, as the drive stop does
        tree.unlock();
    });
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_EQ(tree.calib.autoCalib.k.getWriteRequest(), 1);
    // The earlier phase's report: k still asked for.
    EXPECT_EQ(pending.onElementWritten(tree, &tree.calib.autoCalib.k), eOutcome::none);
    EXPECT_TRUE(pending.isWriting());
    // The phase that took it after the write-back.
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::writtenBack);
}

// A refused write drops out and costs nothing else: the daemon's phase goes
// on with the rest (and shows the controller's value again), so the
// write-back is over once the rest is in, with no further pass; only its own
// nodes are named, as the windows label them, and a refusal of an older
// value of a leaf it asked for again is not its own.
TEST_F(PendingWriteBack, RefusedWritesDropOutAndTheRestEndsItWithoutAnotherPass) {
    pending.arm(*controllerIdentityOf(tree), [this] {
        ++writes;
        tree.lock();
        *tree.calib.autoCalib.k.value() = 1100;
        *tree.calib.autoCalib.kB.value() = 500;
        *tree.config.injector.enableMaskOnPet.value() = 0x00;
        *tree.config.injector.enableMaskOnGas.value() = 0xFF;
        tree.config.injector.enableMaskOnPet.setWriteRequest(1);
        tree.config.injector.enableMaskOnGas.setWriteRequest(1);
        tree.unlockAndNotify();
    });
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    // Another writer's refusal is not the write-back's.
    EXPECT_EQ(daemonRefused(tree.config.engine.cylCount), eOutcome::none);
    // An older value of the mask, taken by a phase before the write-back.
    EXPECT_EQ(pending.onElementRefused(tree, &tree.config.injector.enableMaskOnPet), eOutcome::none);
    EXPECT_FALSE(pending.wasRefused());

    EXPECT_EQ(daemonRefused(tree.config.injector.enableMaskOnPet), eOutcome::none);
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::none);
    EXPECT_EQ(daemonRefused(tree.calib.autoCalib.kB), eOutcome::none);
    EXPECT_EQ(pending.refusedSettings(), (std::vector<std::string>{"Gas injectors enabled on petrol", "kB"}));
    EXPECT_TRUE(pending.isWriting());
    EXPECT_EQ(daemonWrote(tree.config.injector.enableMaskOnGas), eOutcome::refused);
    EXPECT_FALSE(pending.isArmed());
    EXPECT_EQ(pending.refusedSettings(), (std::vector<std::string>{"Gas injectors enabled on petrol", "kB"}));
    // Nothing more: no further pass.
    EXPECT_EQ(controllerRead(), eOutcome::none);
    EXPECT_EQ(pending.onLineLost(), eOutcome::none);
    EXPECT_EQ(writes, 1);
}

TEST_F(PendingWriteBack, ARefusalThatIsTheLastReportEndsItAtOnce) {
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    ASSERT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::none);
    EXPECT_EQ(daemonRefused(tree.config.injector.enableMaskOnPet), eOutcome::refused);
    EXPECT_EQ(pending.refusedSettings(), std::vector<std::string>{"Gas injectors enabled on petrol"});
}

// Lost after a refusal: the repeat leaves the refused node out, and the end
// still names it.
TEST_F(PendingWriteBack, ARepeatAfterALossLeavesWhatWasRefusedOut) {
    armTheStop();
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    ASSERT_EQ(daemonRefused(tree.config.injector.enableMaskOnPet), eOutcome::none);
    EXPECT_EQ(pending.onLineLost(), eOutcome::lostAgain);
    ASSERT_EQ(controllerRead(), eOutcome::writing);
    EXPECT_EQ(writes, 2);
    // The refused mask keeps the controller's value, unasked.
    EXPECT_EQ(*tree.config.injector.enableMaskOnPet.value(), 0xFF);
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"calib.autoCalib.k"});
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::refused);
    EXPECT_EQ(pending.refusedSettings(), std::vector<std::string>{"Gas injectors enabled on petrol"});
}

// The first pass already leaves out what the controller, just read, holds:
// a stop asks for every node it saved, the tables included.
TEST_F(PendingWriteBack, TheFirstPassWritesOnlyWhatTheControllerDoesNotHold) {
    tree.config.engine.cylCount.setWriteRequest(1);   // another window's edit, still to go
    pending.arm(*controllerIdentityOf(tree), [this] {
        tree.lock();
        *tree.calib.autoCalib.k.value() = 1100;
        for (cElement* held : std::initializer_list<cElement*>{&tree.calib.autoCalib.tau, &tree.calib.userMap,
                                                               &tree.config.injector.injCharacteristic,
                                                               &tree.config.engine.cylCount}) {
            held->setWriteRequest(1);
        }
        tree.unlockAndNotify();
    });
    tree.lock();
    ASSERT_EQ(pending.onControllerRead(tree), eOutcome::writing);
    tree.unlock();
    EXPECT_EQ(writeRequested(tree), (std::vector<std::string>{"config.engine.cylCount", "calib.autoCalib.k"}));
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::writtenBack);
}

// A stop that goes on after it returned (it reads first and writes its
// result later) is in only once it is over and what it wrote on the way is
// reported too.
TEST_F(PendingWriteBack, AStopThatGoesOnIsInOnlyOnceItsLaterWritesAre) {
    armAStopThatGoesOn();
    ASSERT_EQ(controllerReadWithStepOne(), eOutcome::writing);
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.step), eOutcome::none);
    EXPECT_TRUE(pending.isWriting());
    // A step that writes nothing changes nothing.
    EXPECT_EQ(pending.onRunStepped(tree, [] {}), eOutcome::none);
    // The step that ends it writes k.
    EXPECT_EQ(pending.onRunStepped(tree, stepThatEndsWritingK()),
              eOutcome::none);
    EXPECT_EQ(tree.calib.autoCalib.k.getWriteRequest(), 1);
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::writtenBack);
}

// Given up before its later steps (the window closed): it is over as soon as
// what it wrote so far is in, not at some later report.
TEST_F(PendingWriteBack, AStopThatNoLongerGoesOnIsOverWithWhatItWrote) {
    armAStopThatGoesOn();
    ASSERT_EQ(controllerReadWithStepOne(), eOutcome::writing);
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.step), eOutcome::none);
    working = false;
    EXPECT_EQ(pending.onRunStepped(tree, {}), eOutcome::writtenBack);
    EXPECT_FALSE(pending.isArmed());
}

// Lost after its later steps are over but before their writes are in: the
// repeat runs the stop again and puts in what those steps wrote, since a
// stop that is over does not compute it anew.
TEST_F(PendingWriteBack, ARepeatPutsInWhatTheStopsLaterStepsWrote) {
    armAStopThatGoesOn();
    ASSERT_EQ(controllerReadWithStepOne(), eOutcome::writing);
    ASSERT_EQ(pending.onRunStepped(tree, stepThatEndsWritingK()),
              eOutcome::none);
    ASSERT_EQ(daemonWrote(tree.calib.autoCalib.step), eOutcome::none);
    EXPECT_EQ(pending.onLineLost(), eOutcome::lostAgain);

    // Read again: the step went out, k did not.
    *tree.calib.autoCalib.step.value() = 0;
    *tree.calib.autoCalib.k.value() = 1257;
    settle(tree);
    tree.lock();
    ASSERT_EQ(pending.onControllerRead(tree), eOutcome::writing);
    tree.unlock();
    EXPECT_EQ(*tree.calib.autoCalib.k.value(), 1010);
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"calib.autoCalib.k"});
    EXPECT_EQ(daemonWrote(tree.calib.autoCalib.k), eOutcome::writtenBack);
}

TEST_F(PendingWriteBack, AWriteBackThatChangesNothingIsWrittenAtOnce) {
    pending.arm(*controllerIdentityOf(tree), [this] { ++writes; });
    EXPECT_EQ(controllerRead(), eOutcome::writtenBack);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(pending.isArmed());
}

TEST_F(PendingWriteBack, ADroppedWriteBackIsNeverWritten) {
    armTheStop();
    pending.drop();
    EXPECT_EQ(controllerRead(), eOutcome::none);
    EXPECT_EQ(writes, 0);
}

TEST_F(PendingWriteBack, ACutOffRunWithdrawsTheCalibrationsUnsentWritesAndNothingElse) {
    tree.controller.control.setWriteRequest(1);
    tree.config.injector.enableMaskOnGas.setWriteRequest(1);
    tree.calib.autoCalib.kB.setWriteRequest(1);
    tree.calib.userMap.setWriteRequest(1);
    tree.config.engine.cylCount.setWriteRequest(1);   // a user's edit elsewhere
    withdrawCalibrationWrites(tree);
    EXPECT_EQ(writeRequested(tree), std::vector<std::string>{"config.engine.cylCount"});
}
