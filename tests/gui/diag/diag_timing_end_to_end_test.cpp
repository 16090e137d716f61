// The injection capture, the markers, the rail section tests and the gas
// enable masks of the diagnostics window against an emulated controller over
// a pseudo-terminal; and what leaving the window, a new connection and the
// end of the program leave on the controller.

#include <QTimer>

#include <algorithm>
#include <chrono>

#include "app/App_quit.h"
#include "app/Gui_main.h"
#include "app/common/App_calibration_runs.h"
#include "app/core/App_fuel_switch.h"
#include "controller_emulator_model.h"
#include "device_daemon_on_port.h"
#include "diag_fixture.h"
#include "elapsed_ms.h"
#include "gui/diag/core/App_diag_timing.h"

using namespace diag_test;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* control = "controller.control";
constexpr const char* tests = "diagn.tests";
constexpr const char* maskOnGas = "config.injector.enableMaskOnGas";
constexpr const char* maskOnPet = "config.injector.enableMaskOnPet";

// The controller's answer to a capture request: the stack and cycle of the
// test, served byte-exchanged below firmware 1100000 as such controllers
// store them.
void serveInjectionStack(cControllerEmulator& e, std::vector<unsigned short> stack, unsigned short cycle) {
    sModelHook hook;
    hook.afterWrite = [stack, cycle](cControllerModel& m, const sNodeAccess& a) {
        if (!a.covers("controller.control") || !(m.get("controller.control") & 0x04)) return;
        const bool exchanged = m.firmwareVersion() < 1100000;
        std::vector<long long> values;
        for (unsigned short v : stack) values.push_back(exchanged ? static_cast<unsigned short>(v >> 8 | v << 8) : v);
        m.setAll("diagn2.injStack", values);
        m.set("diagn2.cycle", cycle);
    };
    e.addHook(std::move(hook));
}

class DiagTimingEndToEnd : public DiagConnectedTest {
protected:
    void TearDown() override {
        setCalibrationRunsForTests(nullptr);
        DiagConnectedTest::TearDown();
    }

    // Waits on the window's own timers.
    static void runFor(int ms) { pumpEventsUntil([] { return false; }, ms); }

    std::vector<unsigned> valuesWritten(std::string_view path, Clock::time_point after = {}) const {
        std::vector<unsigned> out;
        for (const sTransaction& t : writesTo(*emu, path)) {
            if (t.at > after) out.push_back(t.bytesOf(path).at(0));
        }
        return out;
    }

    // One tick of the test timer, by hand, and its write done.
    void testTick() {
        DiagForm->TestTMTimer();
        EXPECT_TRUE(waitIdle());
    }

    // The window shown on a standing engine, the test of rail section 3
    // (code 13) pressed and written; the test timer is the test's to tick.
    void aTestRunsOnAStandingEngine() {
        ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) {
            e.set("display.rpm", 0);
            e.set("display.currFuel", 2);
            e.set("diagn.tests", 255);
        }));
        ASSERT_TRUE(showAndReadErrorList());
        DiagForm->TestTM->stop();
        ASSERT_TRUE(readDisplayAndFollowUps());
        DiagForm->ReadEngineState();
        DiagForm->Lpg3Btn->click();
        // The tree may first hold another code: one tick of 255, then 13.
        auto tested = [&] {
            const auto v = valuesWritten(tests);
            return std::find(v.begin(), v.end(), 13u) != v.end();
        };
        for (int i = 0; i < 4 && !tested(); ++i) testTick();
        ASSERT_TRUE(tested()) << trafficDump(*emu);
    }
};

}  // namespace

TEST_F(DiagTimingEndToEnd, TheCaptureGoesOutEverySecondOnlyWhileShownAndNeverOverAWaitingFuelSwitch) {
    ASSERT_TRUE(connectTo(1220000));
    ASSERT_TRUE(withoutNewPass([&] {
        DiagForm->Close();
        emu->clearRequests();
        DiagForm->CaptInjTMTimer();
        EXPECT_TRUE(waitIdle());
    }));
    EXPECT_TRUE(writesTo(*emu, control).empty()) << trafficDump(*emu);

    ASSERT_TRUE(showAndReadErrorList());
    emu->clearRequests();
    runFor(3300);
    const std::vector<unsigned> shown = valuesWritten(control);
    EXPECT_GE(shown.size(), 2u) << trafficDump(*emu);
    EXPECT_LE(shown.size(), 4u) << trafficDump(*emu);
    for (unsigned v : shown) EXPECT_EQ(v & 0x7F, 0x04u);

    // A fuel switch the daemon has not yet written stays: the capture skips.
    emu->clearRequests();
    gDevice->lock();
    switchFuel(*gDevice);
    DiagForm->RequestInjCapture();
    const unsigned char waiting = *gDevice->controller.control.value();
    gDevice->unlock();
    EXPECT_EQ(waiting & 0x7F, 0x01);
    gDevice->lock();
    gDevice->unlockAndNotify();
    EXPECT_TRUE(pumpEventsUntil([&] {
        const auto v = valuesWritten(control);
        return std::find(v.begin(), v.end(), 0x01u) != v.end() || std::find(v.begin(), v.end(), 0x81u) != v.end();
    }, 5000)) << trafficDump(*emu);

    // Closed: no more captures.
    DiagForm->Close();
    EXPECT_TRUE(waitIdle());
    const Clock::time_point closed = Clock::now();
    runFor(2300);
    EXPECT_TRUE(valuesWritten(control, closed).empty()) << trafficDump(*emu);
}

TEST_F(DiagTimingEndToEnd, BelowFirmware10804NoCaptureIsWritten) {
    ASSERT_TRUE(connectTo(10803));
    ASSERT_TRUE(showAndReadErrorList());
    DiagForm->CaptInjTM->stop();
    emu->clearRequests();
    DiagForm->RequestInjCapture();
    EXPECT_TRUE(waitIdle());
    EXPECT_TRUE(writesTo(*emu, control).empty()) << trafficDump(*emu);
    EXPECT_FALSE(DiagForm->GetInjTM->isActive());
}

TEST_F(DiagTimingEndToEnd, MarkersLandWhereTheCycleSaysOnTheControllersStack) {
    std::vector<unsigned short> stack(40, 0);
    stack[0] = 0;
    stack[1] = 250;
    stack[2] = 1000;
    stack[3] = 0xFFFF;
    stack[5] = 0x0100;
    for (unsigned firmware : {1220000u, 1099999u}) {
        SCOPED_TRACE(firmware);
        ASSERT_TRUE(connectTo(firmware, [&](cControllerEmulator& e) {
            e.set("config.engine.cylCount", 4);
            serveInjectionStack(e, stack, 1000);
        }));
        ASSERT_TRUE(withoutNewPass([&] {
            EXPECT_TRUE(showAndReadErrorList());
            DiagForm->CaptInjTM->stop();
            EXPECT_TRUE(giveCommand([] { DiagForm->RequestInjCapture(); },
                                    [&] { return !writesTo(*emu, control).empty(); }));
            EXPECT_TRUE(waitIdle());
            readDisplayAndFollowUps();
            readDisplayAndFollowUps();
            EXPECT_TRUE(waitIdle());
        }));
        const float height = DiagForm->InjBgndHeight, top = DiagForm->InjBgndTop;
        const int size = DiagForm->InjMarkers[0][0]->height();
        for (int l : {0, 1, 2}) {
            EXPECT_FALSE(DiagForm->InjMarkers[0][l]->isHidden()) << l;
            EXPECT_EQ(DiagForm->InjMarkers[0][l]->y(), markerTop(stack[l], 1000.0f, height, top, size)) << l;
        }
        EXPECT_EQ(DiagForm->InjMarkers[0][2]->y() + size / 2, static_cast<int>(top + height));
        EXPECT_TRUE(DiagForm->InjMarkers[0][3]->isHidden());
        EXPECT_EQ(DiagForm->InjMarkers[1][0]->y(), markerTop(256, 1000.0f, height, top, size));
        for (int c = 4; c < 8; ++c) EXPECT_TRUE(DiagForm->InjMarkers[c][0]->isHidden()) << c;
        DiagForm->Close();
    }
}

TEST_F(DiagTimingEndToEnd, RailSectionTestsReachTheControllerAndTheEngineStartingEndsThem) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) {
        e.set("display.rpm", 0);
        e.set("display.currFuel", 2);
        e.set("diagn.tests", 255);
    }));
    std::vector<unsigned> traffic, afterStart, gasAfterStart, petAfterStart;
    ASSERT_TRUE(withoutNewPass([&] {
        EXPECT_TRUE(showAndReadErrorList());
        DiagForm->TestTM->stop();
        DiagForm->InjCtrlTM->stop();
        // The engine's state is known once the connection's live values are in.
        readDisplayAndFollowUps();
        DiagForm->ReadEngineState();
        // The tree holds what the window wrote last: 255 from here on.
        testTick();
        emu->clearRequests();
        DiagForm->Lpg3Btn->click();
        for (int i = 0; i < 3; ++i) testTick();
        DiagForm->Lpg5Btn->click();
        for (int i = 0; i < 3; ++i) testTick();
        DiagForm->Lpg5Btn->click();
        for (int i = 0; i < 3; ++i) testTick();
        traffic = valuesWritten(tests);

        // The engine starts while section 2 is under test.
        DiagForm->Lpg2Btn->click();
        testTick();
        emu->set("display.rpm", 900);
        readDisplayAndFollowUps();
        const Clock::time_point started = Clock::now();
        DiagForm->InjectorControlTick();
        testTick();
        testTick();
        afterStart = valuesWritten(tests, started);
        gasAfterStart = valuesWritten(maskOnGas, started);
        petAfterStart = valuesWritten(maskOnPet, started);
    }));
    EXPECT_EQ(traffic, (std::vector<unsigned>{13, 13, 13, 255, 15, 15, 255})) << trafficDump(*emu);
    EXPECT_EQ(DiagForm->SelectedTest, 255);
    EXPECT_EQ(afterStart, (std::vector<unsigned>{255})) << trafficDump(*emu);
    EXPECT_EQ(gasAfterStart, (std::vector<unsigned>{0xFF}));
    EXPECT_EQ(petAfterStart, (std::vector<unsigned>{0x00}));
}

TEST_F(DiagTimingEndToEnd, MasksAreWrittenWhileShownAndOnceOnLeavingAndNotWhileACalibrationOwnsThem) {
    ASSERT_TRUE(connectTo(1220000, [](cControllerEmulator& e) {
        e.set("display.rpm", 900);
        e.set("display.currFuel", 2);
    }));
    ASSERT_TRUE(showAndReadErrorList());
    readDisplayAndFollowUps();
    emu->clearRequests();
    runFor(1600);
    const std::vector<unsigned> gas = valuesWritten(maskOnGas), pet = valuesWritten(maskOnPet);
    EXPECT_GE(gas.size(), 3u) << trafficDump(*emu);
    EXPECT_LE(gas.size(), 7u) << trafficDump(*emu);
    // Each tick writes both masks; the run may end between the two.
    EXPECT_LE(std::max(gas.size(), pet.size()) - std::min(gas.size(), pet.size()), 1u);
    for (unsigned v : gas) EXPECT_EQ(v, 0xFFu);
    for (unsigned v : pet) EXPECT_EQ(v, 0x00u);

    // Section 3 off: written at once.
    DiagForm->Lpg3Btn->click();
    EXPECT_TRUE(pumpEventsUntil([&] {
        const auto v = valuesWritten(maskOnGas);
        return std::find(v.begin(), v.end(), 0xFBu) != v.end();
    }, 5000)) << trafficDump(*emu);

    // Left by the tool bar: one default pair, then nothing.
    const Clock::time_point left = Clock::now();
    DiagForm->ConfigBtnClick();
    EXPECT_TRUE(waitIdle());
    runFor(1000);
    std::vector<unsigned> gasAfter = valuesWritten(maskOnGas, left), petAfter = valuesWritten(maskOnPet, left);
    // On a loaded machine the last shown tick's writes can reach the line
    // after the leave began: its gas mask (none while the press was still
    // on its way, since the tick leaves a node the user's ask waits for
    // alone) and its petrol mask.
    if (!gasAfter.empty() && gasAfter.front() == 0xFBu) gasAfter.erase(gasAfter.begin());
    if (petAfter.size() == 2) petAfter.erase(petAfter.begin());
    EXPECT_EQ(gasAfter, (std::vector<unsigned>{0xFF})) << trafficDump(*emu);
    EXPECT_EQ(petAfter, (std::vector<unsigned>{0x00})) << trafficDump(*emu);
    ConfigForm->hide();

    // While a calibration owns the masks: none at all.
    setCalibrationRunsForTests([] { return true; });
    const Clock::time_point owned = Clock::now();
    ASSERT_TRUE(showAndReadErrorList());
    runFor(1000);
    DiagForm->Lpg3Btn->click();
    DiagForm->Close();
    EXPECT_TRUE(waitIdle());
    EXPECT_TRUE(valuesWritten(maskOnGas, owned).empty()) << trafficDump(*emu);
    EXPECT_TRUE(valuesWritten(maskOnPet, owned).empty()) << trafficDump(*emu);
}

TEST_F(DiagTimingEndToEnd, QuittingEndsTheTestAndPutsTheMasksBackBeforeTheDaemonStops) {
    ASSERT_NO_FATAL_FAILURE(aTestRunsOnAStandingEngine());
    // A flip left in the masks as the engine stands.
    DiagForm->ToggleGasSection(4);
    EXPECT_TRUE(waitIdle());
    const Clock::time_point quit = Clock::now();
    answers = {mrYes};
    DiagForm->ExitBtnClick();
    finishWritesBeforeShutdown();
    const Clock::time_point stopped = Clock::now();
    gDevDaemon->stop(200, -1);
    EXPECT_EQ(valuesWritten(tests, quit), (std::vector<unsigned>{255})) << trafficDump(*emu);
    const std::vector<sTransaction> gas = writesTo(*emu, maskOnGas), pet = writesTo(*emu, maskOnPet);
    ASSERT_FALSE(gas.empty());
    ASSERT_FALSE(pet.empty());
    EXPECT_EQ(gas.back().bytesOf(maskOnGas), (std::vector<std::uint8_t>{0x00}));
    EXPECT_EQ(pet.back().bytesOf(maskOnPet), (std::vector<std::uint8_t>{0xFF}));
    // Each moment in ms after the quit: the last writes came after it and
    // before the daemon was stopped.
    const double stoppedMs = msBetween(quit, stopped);
    EXPECT_GT(msBetween(quit, gas.back().at), 0.0) << "the last gas mask write, ms after the quit";
    EXPECT_LT(msBetween(quit, gas.back().at), stoppedMs)
        << "the last gas mask write and the daemon's stop, ms after the quit";
    EXPECT_LT(msBetween(quit, writesTo(*emu, tests).back().at), stoppedMs)
        << "the last test write and the daemon's stop, ms after the quit";
}

// The window's own writes at the end (the end of its test, the masks put
// back) are the program's, not the user's: when the line drops them the end
// names none of them, but says the test the controller goes on running.
TEST_F(DiagTimingEndToEnd, TheEndNamesNoneOfTheWindowsOwnWritesTheLineDroppedButTheTestLeftRunning) {
    ASSERT_NO_FATAL_FAILURE(aTestRunsOnAStandingEngine());

    std::vector<QString> boxes;
    setMessageBoxHook([&](const sMessageBoxRequest& request) {
        boxes.push_back(request.text);
        // The line goes down as the end's writes go out.
        if (request.buttons == TMsgButtons::YesNo) emu->injectDrop(100000, true);
        return int(request.buttons == TMsgButtons::YesNo ? mrYes : mrOk);
    });
    const Clock::time_point quit = Clock::now();
    DiagForm->ExitBtnClick();
    endWrites(&MainForm->quitRecord, [] {
        stopAndDeleteDeviceDaemon();
    });
    // The end's writes went out, and the line dropped them: the controller
    // keeps its test.
    EXPECT_FALSE(writesAfter(*emu, quit).empty()) << trafficDump(*emu);
    EXPECT_NE(emu->get(tests), 255) << trafficDump(*emu);
    // The first write after the quit went out and no answer came; the rest
    // never left. Which write went first is the daemon's business: the end
    // of the test sent is not known to have ended it, one never sent did not.
    bool endWentOut = false;
    for (const sTransaction& w : writesTo(*emu, tests)) endWentOut = endWentOut || w.at > quit;
    const QString said = endWentOut ? QStringLiteral("It is not known whether the controller still runs the test of "
                                                     "gas injector 3: its answer to the test's end never came.")
                                    : QStringLiteral("The controller still runs the test of gas injector 3.");
    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral("Do you really want to\nquit program?"), said}))
        << trafficDump(*emu);
}

TEST_F(DiagTimingEndToEnd, AfterADisconnectionDuringATestTheNextControllerGetsNoTestAndNoFlip) {
    auto standing = [](cControllerEmulator& e) {
        e.set("display.rpm", 0);
        e.set("display.currFuel", 2);
        e.set("diagn.tests", 255);
    };
    ASSERT_TRUE(connectTo(1220000, standing));
    ASSERT_TRUE(showAndReadErrorList());
    ASSERT_TRUE(readDisplayAndFollowUps());
    DiagForm->ReadEngineState();
    DiagForm->Lpg3Btn->click();
    DiagForm->ToggleGasSection(5);
    ASSERT_TRUE(pumpEventsUntil([&] { return !valuesWritten(tests).empty(); }, 5000)) << trafficDump(*emu);

    // Another controller on the line; the window stays shown. The masks go
    // out once its live values say how its engine stands.
    ASSERT_TRUE(connectTo(1220000, standing));
    ASSERT_TRUE(readDisplayAndFollowUps());
    runFor(1200);
    EXPECT_TRUE(waitIdle());
    for (unsigned v : valuesWritten(tests)) EXPECT_EQ(v, 255u) << trafficDump(*emu);
    const std::vector<unsigned> gas = valuesWritten(maskOnGas);
    EXPECT_FALSE(gas.empty()) << trafficDump(*emu);
    for (unsigned v : gas) EXPECT_EQ(v, 0x00u) << trafficDump(*emu);
    EXPECT_EQ(DiagForm->SelectedTest, 255);
}
