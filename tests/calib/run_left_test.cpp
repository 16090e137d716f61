// What a calibration run left on its controller, judged by what the daemon
// saw the controller take of its writes, never by the tree's values; and
// what a run cut off that left nothing owes it: no write-back, no word of
// settings kept.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/App_globals.h"
#include "calib/Calib_run_left.h"
#include "calib_form_tree.h"
#include "device/Dev_tarvos.h"
#include "drive_runner_fixture.h"
#include "scoped_write_ledger.h"

namespace {

constexpr sControllerIdentity leftController{4711, 1220000};

// What befell the run's writes on the line, in order.
using tLineStep = std::function<void(cDevTarvos&, cScopedWriteLedger&)>;

struct sRunLeftCase {
    const char* name;
    std::vector<tLineStep> steps;
    std::vector<std::string> changed;
    std::vector<std::string> unknown;
};

// The tree holds k = raw, as a run's step leaves it (sent or not).
tLineStep setK(unsigned raw) {
    return [raw](cDevTarvos& t, cScopedWriteLedger&) { *t.calib.autoCalib.k.value() = static_cast<unsigned short>(raw); };
}
tLineStep kTaken = [](cDevTarvos& t, cScopedWriteLedger& l) { l.controllerTook(t.calib.autoCalib.k); };
tLineStep kLost = [](cDevTarvos& t, cScopedWriteLedger& l) { l.answerLost(t.calib.autoCalib.k); };
tLineStep kNotSent = [](cDevTarvos& t, cScopedWriteLedger& l) { l.notSent(t.calib.autoCalib.k); };

std::vector<std::string> namesOf(const std::vector<const cElement*>& leaves) { return settingNamesOfLeaves(leaves); }

class RunLeft : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gDevice;
        fresh();
    }
    void TearDown() override {
        gDevice = saved_;
        ledger_.reset();
    }

    // A controller just read, k 1000, and a record of its own.
    void fresh() {
        ledger_.reset();
        tree_.emplace();
        gDevice = &*tree_;
        cDevTarvos& t = *tree_;
        setFirmware(t, leftController.firmware);
        *t.controller.serialNo.value() = leftController.serialNo;
        *t.calib.autoCalib.k.value() = 1000;
        settle(t);
        ledger_.emplace();
        ledger_->controllerRead(t);
    }
    cDevTarvos& tree() { return *tree_; }
    cScopedWriteLedger& ledger() { return *ledger_; }

private:
    std::optional<cDevTarvos> tree_;
    std::optional<cScopedWriteLedger> ledger_;
    cDevTarvos* saved_ = nullptr;
};

}  // namespace

TEST_F(RunLeft, WhatTheControllerTookOfTheRunsWritesIsWhatItLeft) {
    const std::string kName = "Correction value";
    const tLineStep maskTaken = [](cDevTarvos& t, cScopedWriteLedger& l) {
        *t.config.injector.enableMaskOnGas.value() = 0xFF;
        l.controllerTook(t.config.injector.enableMaskOnGas);
    };
    const tLineStep mapCellTaken = [](cDevTarvos& t, cScopedWriteLedger& l) {
        t.calib.userMap.value()[7][2] = 3;
        l.controllerTook(t.calib.userMap);
    };
    const tLineStep fuelSwitched = [](cDevTarvos& t, cScopedWriteLedger& l) {
        *t.controller.control.value() = 1;
        l.controllerTook(t.controller.control);
    };
    const tLineStep anotherController = [](cDevTarvos& t, cScopedWriteLedger& l) {
        *t.controller.serialNo.value() = 4712;
        l.controllerRead(t);
        *t.calib.autoCalib.k.value() = 1300;
        l.controllerTook(t.calib.autoCalib.k);
    };
    const tLineStep readAgain = [](cDevTarvos& t, cScopedWriteLedger& l) {
        *t.calib.autoCalib.k.value() = 1000;
        l.controllerRead(t);
    };
    const sRunLeftCase cases[] = {
        {"nothing went out", {}, {}, {}},
        {"steps that the tree holds but never went out", {setK(1300)}, {}, {}},
        {"k taken", {setK(1300), kTaken}, {kName}, {}},
        {"k taken, then taken back", {setK(1300), kTaken, setK(1000), kTaken}, {}, {}},
        // The run moved k, then marked the value from before, and the line
        // went before that write went out: the controller keeps the run's.
        {"k taken, its put-back never sent", {setK(1300), kTaken, setK(1000), kNotSent}, {kName}, {}},
        {"k taken, its put-back without an answer", {setK(1300), kTaken, setK(1000), kLost}, {}, {kName}},
        {"k sent without an answer", {setK(1300), kLost}, {}, {kName}},
        // What it held already cannot come into doubt.
        {"k sent as it was, without an answer", {setK(1000), kLost}, {}, {}},
        {"in doubt, then read again as before", {setK(1300), kLost, readAgain}, {}, {}},
        {"a mask taken", {maskTaken}, {"Gas injectors enabled on gas"}, {}},
        {"a map cell taken", {mapCellTaken}, {"Map of correction coefficients [%]"}, {}},
        // A command given says nothing the controller keeps.
        {"the fuel switched", {fuelSwitched}, {}, {}},
        {"another controller took k", {anotherController}, {}, {}},
    };
    for (const sRunLeftCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        cRunLeftJudge judge;
        judge.begin(tree());
        ASSERT_TRUE(judge.start());
        EXPECT_EQ(judge.start()->controller, leftController);
        for (const tLineStep& step : c.steps) step(tree(), ledger());
        const sRunLeft left = judge.left();
        EXPECT_EQ(namesOf(left.changed), c.changed);
        EXPECT_EQ(namesOf(left.unknown), c.unknown);
        EXPECT_EQ(judge.leftSomething(), !c.changed.empty() || !c.unknown.empty());
        // Judged again after the run is gone, from its start alone.
        const sRunLeft later = runLeftOf(*judge.start(), &ledger().ledger);
        EXPECT_EQ(later.changed, left.changed);
        EXPECT_EQ(later.unknown, left.unknown);
    }
}

// Without a record of what the controller took, or before any controller
// was read, nothing can be judged: the run may have left anything.
TEST_F(RunLeft, WhatCannotBeJudgedCountsAsLeft) {
    cRunLeftJudge judge;
    EXPECT_TRUE(judge.leftSomething());
    judge.begin(tree());
    EXPECT_FALSE(judge.leftSomething());
    EXPECT_TRUE(runLeftOf(*judge.start(), nullptr).notJudged);
    setFirmware(tree(), 0);
    judge.begin(tree());
    EXPECT_EQ(judge.start(), nullptr);
    EXPECT_TRUE(judge.leftSomething());
}

// Yes to the quit puts the masks back as they were at the run's start.
TEST_F(RunLeft, PutBackWritesTheStartsValues) {
    *tree().config.injector.enableMaskOnPet.value() = 0x0F;
    *tree().config.injector.enableMaskOnGas.value() = 0xF0;
    cRunLeftJudge judge;
    judge.begin(tree());
    *tree().config.injector.enableMaskOnPet.value() = 0xFF;
    *tree().config.injector.enableMaskOnGas.value() = 0x00;
    settle(tree());
    tree().lock();
    judge.putBack({&tree().config.injector.enableMaskOnPet, &tree().config.injector.enableMaskOnGas});
    tree().unlock();
    EXPECT_EQ(*tree().config.injector.enableMaskOnPet.value(), 0x0F);
    EXPECT_EQ(*tree().config.injector.enableMaskOnGas.value(), 0xF0);
    EXPECT_NE(tree().config.injector.enableMaskOnPet.getWriteRequest(), 0);
    EXPECT_NE(tree().config.injector.enableMaskOnGas.getWriteRequest(), 0);
}

namespace {

using namespace drive_runner_test;

class RunLeftCutOff : public DriveRunInterruption {
protected:
    cScopedWriteLedger ledger;
};

}  // namespace

// A run cut off whose writes left its controller as it was owes it nothing:
// nothing waits for it, the quit names nobody, and the line says only that
// the connection was lost. One whose writes the controller took keeps its
// write-back; so does one whose last write it may have taken.
TEST_F(RunLeftCutOff, ARunThatLeftNothingOwesItsControllerNoWriteBack) {
    enum class eWrites { none, taken, takenThenBackUnsent, answerLost };
    for (const eWrites writes : {eWrites::none, eWrites::taken, eWrites::takenThenBackUnsent, eWrites::answerLost}) {
        SCOPED_TRACE(static_cast<int>(writes));
        fresh();
        ledger.controllerRead(live);
        lineReady = true;
        runner->chartPageButton(4);
        ASSERT_TRUE(runner->isCalibrating());
        cDriveCalibStub& stub = *stubs.last;
        int steps = 0;
        stub.onSampleDo = [this, writes, &steps](cDriveCalibStub&) {
            ++steps;
            if (writes == eWrites::none) return;
            if (steps == 1) {
                setDriveK(live, 0.5f);
                if (writes == eWrites::answerLost) {
                    ledger.answerLost(live.calib.autoCalib.k);
                } else {
                    ledger.controllerTook(live.calib.autoCalib.k);
                }
            }
            if (steps == 2 && writes == eWrites::takenThenBackUnsent) {
                *live.calib.autoCalib.k.value() = 1234;   // the value from before, never sent
                ledger.notSent(live.calib.autoCalib.k);
            }
        };
        for (int i = 0; i < 3; ++i) runner->step();
        lineReady = false;
        runner->interrupt();
        const bool owes = writes != eWrites::none;
        EXPECT_FALSE(runner->isCalibrating());
        EXPECT_EQ(runner->writeBackWaiting(), owes);
        EXPECT_EQ(runner->controllersWaiting().size(), owes ? 1u : 0u);
        EXPECT_EQ(line(eDriveLabel::CommandLL), owes ? irWaiting : irLost);
    }
}
