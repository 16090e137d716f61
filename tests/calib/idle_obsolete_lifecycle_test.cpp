// The first-generation idle calibration's ways: start chooses and records
// one, the tick and stop follow it; the controller-side display and the
// drive arrays read back at a stop.

#include <string>
#include <vector>

#include "idle_obsolete_rig.h"

namespace {

// Drives one calibration object on a live tree and reads the outcome from the tree and a recording
// view. Firmware and link are set before start(), which fixes the way for the whole run. After
// that a display report only asks for calib.autoCalib, and its arrival brings the tick that
// updates k, the bar and the dot. stop() ends the run at once or, on the controller side from
// firmware 10800, keeps it open until three drive arrays have been reported. Tests that build a
// second object assign a new one to calib, since way, flags and point count belong to the object.
bool allCoeffsAre(cDevTarvos& tree, unsigned value) {
    auto* rows = tree.calib.coeffs.value();
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 6; ++c)
            if (rows[r][c] != value) return false;
    return true;
}

}  // namespace

using IdleStart = IdleObsoleteRig;

// Firmware up to 10900 goes to the controller side whatever the link, and its algorithm setting is
// left alone. From 10901 the link decides: with it the PC measures and 3 is written, without it
// the controller does and 2 is written.
TEST_F(IdleStart, ChoosesItsWayByFirmwareAndLink) {
    const struct {
        unsigned firmware;
        bool link;
        cObsoleteIdleCalib::eWay way;
        int algorithm;   // -1: not written
        bool controlsHidden;
    } cases[] = {
        {10900, true, cObsoleteIdleCalib::eWay::controllerSide, -1, false},
        {10901, true, cObsoleteIdleCalib::eWay::pcSide, 3, false},
        {10901, false, cObsoleteIdleCalib::eWay::controllerSide, 2, true},
        {10904, false, cObsoleteIdleCalib::eWay::controllerSide, 2, true},
        {1099999, true, cObsoleteIdleCalib::eWay::pcSide, 3, false},
        {10600, false, cObsoleteIdleCalib::eWay::controllerSide, -1, false},
    };
    for (const auto& c : cases) {
        setFirmware(c.firmware);
        setLink(c.link);
        *live.config.injector.typeOfAlgorithm.value() = 77;
        *live.calib.autoCalib.step.value() = 0;
        *live.calib.autoCalib.bMax.value() = 12000;
        // Start values that neither way writes: a controller-side start must turn the zeros into
        // 100, while a PC-side start must leave them, so each row shows which writes took place.
        for (int r = 0; r < 15; ++r)
            for (int col = 0; col < 6; ++col) live.calib.coeffs.value()[r][col] = 0;
        // The recorder is overwritten in place, so its address stays valid for the old object
        // until the next line replaces that one.
        view = cIdleCalibViewRecorder{};
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        ASSERT_TRUE(calib->isDone());
        calib->start();
        EXPECT_FALSE(calib->isDone());
        EXPECT_EQ(calib->way(), c.way) << c.firmware;
        // A row with -1 expects the 77 from above, which proves that start() did not touch the
        // setting.
        EXPECT_EQ(*live.config.injector.typeOfAlgorithm.value(), c.algorithm < 0 ? 77 : c.algorithm) << c.firmware;
        EXPECT_EQ(view.page, eIdlePage::ObsTS);
        EXPECT_EQ(view.startCaption, "Stop");
        EXPECT_EQ(view.status, "Waiting for a point...");
        EXPECT_FALSE(view.labelVisible[eIdleLabel::Label_Petrol_idle_Low]);
        EXPECT_FALSE(view.labelVisible[eIdleLabel::Label_RPM_Adapt]);
        const bool pc = c.way == cObsoleteIdleCalib::eWay::pcSide;
        EXPECT_EQ(view.fuelTimerEnabled, pc);
        // Step 1 is what sets the controller going. On the PC side it has to stay 0, or both would
        // calibrate at the same time.
        EXPECT_EQ(*live.calib.autoCalib.step.value(), pc ? 0 : 1) << c.firmware;
        EXPECT_EQ(allCoeffsAre(live, 100), !pc) << c.firmware;
        EXPECT_EQ(*live.calib.autoCalib.bMax.value(), pc ? 15000 : 12000);
        EXPECT_EQ(view.kVisible, !c.controlsHidden);
        EXPECT_EQ(view.kCaptionVisible, !c.controlsHidden);
        EXPECT_EQ(view.startVisible, !c.controlsHidden);
        if (pc) {
            EXPECT_EQ(view.progressMax, 300);
            EXPECT_EQ(view.progressStartColour, idle_colour::red);
            EXPECT_EQ(calib->wantedFuel, idleFuelPetrol);
        } else {
            EXPECT_EQ(view.progressMax, 100);
            EXPECT_EQ(view.count("clear series"), 1);
            // No fuel wish: the window's timer never switches.
            *live.display.currFuel.value() = 1;
            // The tree reports fuel 1 here and the answer is still yes, because the controller
            // side has no wanted fuel to compare with.
            EXPECT_TRUE(calib->isFuelReached());
        }
    }
}

// Of the three values only 3 counts as petrol. Fuel 1 satisfies neither wish, so a run waiting for
// gas goes on waiting on it.
TEST_F(IdleStart, PcSideFuelTestComparesTheWantedFuel) {
    setFirmware(10950);
    setLink(true);
    calib->start();
    for (unsigned fuel : {1u, 2u, 3u}) {
        *live.display.currFuel.value() = static_cast<unsigned char>(fuel);
        EXPECT_EQ(calib->isFuelReached(), fuel == 3) << fuel;
    }
    calib->wantedFuel = idleFuelGas;
    *live.display.currFuel.value() = 1;
    EXPECT_FALSE(calib->isFuelReached());
}

// ---------------------------------------------------------------- stop

using IdleStop = IdleObsoleteRig;

// 10799 is the last firmware without the read-back. Nothing is left to wait for, so the step is
// cleared, the texts return and the run is done within stop() itself.
TEST_F(IdleStop, BelowDriveArraysTheControllerIsToldToStopAndTheRunEnds) {
    setFirmware(10799);
    calib->start();
    ASSERT_EQ(*live.calib.autoCalib.step.value(), 1);
    calib->stop();
    EXPECT_TRUE(calib->isDone());
    EXPECT_EQ(*live.calib.autoCalib.step.value(), 0);
    EXPECT_EQ(live.drivePetrol.getReadRequest(), 0);
    EXPECT_EQ(view.startCaption, "Start");
    EXPECT_EQ(view.status, "Press Start to begin.");
    EXPECT_EQ(view.progressPosition, 0);
    EXPECT_FALSE(view.labelVisible[eIdleLabel::Label24]);
}

// At 10800 the stop clears the step at once but leaves the run open. It asks for all three arrays
// and is done only when each has been reported, in whatever order they come.
TEST_F(IdleStop, FromDriveArraysTheyAreReadBackAndEvaluatedOnce) {
    setFirmware(10800);
    calib->start();
    calib->stop();
    EXPECT_FALSE(calib->isDone());
    EXPECT_EQ(*live.calib.autoCalib.step.value(), 0);
    EXPECT_EQ(live.drivePetrol.getReadRequest(), 1);
    EXPECT_EQ(live.driveGas.getReadRequest(), 1);
    EXPECT_EQ(live.driveRpm.getReadRequest(), 1);
    EXPECT_EQ(view.startCaption, "Stop");   // texts wait for the evaluation

    // Four reports, but only two different arrays: a null element is ignored and the repeated
    // driveRpm is not counted as the missing third.
    calib->onTreeChange(nullptr);
    calib->onTreeChange(&live.driveRpm);
    calib->onTreeChange(&live.drivePetrol);
    calib->onTreeChange(&live.driveRpm);
    EXPECT_FALSE(calib->isDone());
    EXPECT_EQ(view.count("start brush 0"), 0);
    // driveGas completes the set. The brush event marks the evaluation, so its count shows how
    // often that has run.
    calib->onTreeChange(&live.driveGas);
    EXPECT_TRUE(calib->isDone());
    EXPECT_EQ(view.count("start brush 0"), 1);
    EXPECT_EQ(view.startCaption, "F7 Start");
    // Reports after the end must not evaluate again, which would record a second brush event.
    calib->onTreeChange(&live.driveGas);
    calib->onTreeChange(&live.drivePetrol);
    calib->onTreeChange(&live.driveRpm);
    EXPECT_EQ(view.count("start brush 0"), 1);
}

TEST_F(IdleStop, ASecondStopWhileWaitingAsksAgainAndForgetsWhatCame) {
    setFirmware(10850);
    calib->start();
    calib->stop();
    calib->onTreeChange(&live.drivePetrol);
    calib->onTreeChange(&live.driveGas);
    // The request is cleared as if it had been served; otherwise the 1 expected below could be
    // left over from the first stop.
    live.drivePetrol.setReadRequest(0);
    calib->stop();
    EXPECT_EQ(live.drivePetrol.getReadRequest(), 1);
    EXPECT_FALSE(calib->drivePetrolIn);
    // Petrol and gas came before the second stop. Had their flags survived, this report would
    // complete the set and the run would be evaluated with data from the earlier request.
    calib->onTreeChange(&live.driveRpm);
    EXPECT_FALSE(calib->isDone());
    calib->onTreeChange(&live.drivePetrol);
    calib->onTreeChange(&live.driveGas);
    EXPECT_TRUE(calib->isDone());
}

// The arrays count only while a stop is waiting for them. Without that condition, an ordinary read
// of the three branches would end a running calibration.
TEST_F(IdleStop, ArraysReportedWithoutAStopChangeNothing) {
    setFirmware(10850);
    calib->start();
    for (cElement* e : std::vector<cElement*>{&live.drivePetrol, &live.driveGas, &live.driveRpm}) calib->onTreeChange(e);
    EXPECT_FALSE(calib->isDone());
    EXPECT_EQ(view.count("start brush 0"), 0);
}

// Both halves change the link between start and stop. If stop() looked at the link again, the
// first run would wait for arrays and the second would end without reading them.
TEST_F(IdleStop, StopFollowsTheWayStartChoseWhateverTheLinkDoesMeanwhile) {
    // PC side, link lost before the stop: still a PC-side stop.
    setFirmware(10950);
    setLink(true);
    calib->start();
    *live.calib.autoCalib.k.value() = 1042;
    setLink(false);
    calib->stop();
    EXPECT_TRUE(calib->isDone());
    EXPECT_FALSE(view.fuelTimerEnabled);
    EXPECT_EQ(view.status, "Press Start to begin.");
    // Firmware 10950 is above the read-back limit, yet a PC-side stop asks for no arrays and
    // leaves k at the value it had.
    EXPECT_EQ(live.drivePetrol.getReadRequest(), 0);
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1042);

    // Controller side, link appearing before the stop: still a controller-side stop.
    view = cIdleCalibViewRecorder{};
    calib = std::make_unique<cObsoleteIdleCalib>(&view);
    // The link is still off from the first half, so the same firmware now starts on the controller
    // side.
    calib->start();
    ASSERT_EQ(calib->way(), cObsoleteIdleCalib::eWay::controllerSide);
    setLink(true);
    calib->stop();
    EXPECT_FALSE(calib->isDone());
    EXPECT_EQ(*live.calib.autoCalib.step.value(), 0);
    EXPECT_EQ(live.driveGas.getReadRequest(), 1);
}

// A stop without a start must not open a wait for the arrays, since the object would then no
// longer count as done.
TEST_F(IdleStop, ANeverStartedObjectIsDoneAndStopKeepsItSo) {
    EXPECT_TRUE(calib->isDone());
    calib->stop();
    EXPECT_TRUE(calib->isDone());
    EXPECT_EQ(calib->multiplierFactor(), 1.0f);
}

// ---------------------------------------------------------------- the tick's requests and dispatch

using IdleTick = IdleObsoleteRig;

TEST_F(IdleTick, EveryDisplayReadAsksForCalibAutoCalib) {
    setFirmware(10800);
    calib->start();
    calib->stop();   // also while waiting for the arrays
    // Cleared first so that the requests checked below can only come from the display report that
    // follows.
    live.calib.autoCalib.setReadRequest(0);
    calib->onTreeChange(&live.display);
    EXPECT_EQ(live.calib.autoCalib.k.getReadRequest(), 1);
    EXPECT_EQ(live.calib.autoCalib.phase.getReadRequest(), 1);
    EXPECT_EQ(view.kTextWrites, 0);   // no tick before calib.autoCalib comes
}

// The controller does the measuring on this way, so 40 ticks on a steady operating point must
// neither store a snapshot nor move k. Phase 1 puts the bar at 33.
TEST_F(IdleTick, NewerFirmwareWithoutALinkShowsTheControllerAndNeverMeasures) {
    setFirmware(10904);
    setLink(false);
    calib->start();
    *live.calib.autoCalib.k.value() = 1000;
    setControllerPoint(1, 1);
    setLive(800, 2500, 2700);
    *live.display.currFuel.value() = 3;
    for (int i = 0; i < 40; ++i) forwardTick();
    EXPECT_EQ(calib->snapshots.count(), 0);   // processSample never ran
    EXPECT_EQ(*live.calib.autoCalib.k.value(), 1000);
    EXPECT_EQ(view.progressPosition, 33);     // newer table
    EXPECT_EQ(view.kText, "1.00");
}

// From 10900 k is divided by 1000, below that by 1024: 1178 / 1024 = 1.1504, shown as 1.15. The
// rows on either side of the limit would read 1.12 and 1.18 with the scales swapped.
TEST_F(IdleTick, KShownInTheScaleOfItsFirmware) {
    const struct {
        unsigned firmware, k;
        const char* shown;
    } cases[] = {{10900, 1150, "1.15"}, {10899, 1178, "1.15"}, {10600, 1024, "1.00"}};
    for (const auto& c : cases) {
        setFirmware(c.firmware);
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        calib->start();
        *live.calib.autoCalib.k.value() = static_cast<unsigned short>(c.k);
        forwardTick();
        EXPECT_EQ(view.kText, c.shown) << c.firmware;
    }
}

// Both rows fit 200 - 20 x milliseconds: 2 ms gives 160 and 0.85 ms gives 183. Since 0.85 is not
// exact in binary, the second lands just under 173 after the 10 for half the dot, and is cut to
// 172.
TEST_F(IdleTick, TheDotSitsCentredOnTheLiveOperatingPoint) {
    setFirmware(10800);
    calib->start();
    setLive(1500, 2000);
    forwardTick();
    // 1500 rpm -> column 100, 2 ms -> row 160; minus half of 20 x 20.
    EXPECT_EQ(view.dotLeft, 90);
    EXPECT_EQ(view.dotTop, 150);
    // 850 us is 0.85 ms: row 183 less a hair, truncated.
    setLive(1500, 850);
    forwardTick();
    EXPECT_EQ(view.dotTop, 172);
}

// ---------------------------------------------------------------- controller-side display

using IdleControllerDisplay = IdleObsoleteRig;

// At step 0 the phase is not looked up, so even 1 and 7, which have rows in the table, leave the
// status and the bar colour alone. The two values set beforehand would show a stray write.
TEST_F(IdleControllerDisplay, StepZeroOnlyMovesTheBarAndTheDot) {
    setFirmware(10800);
    calib->start();
    view.setStatusText("unchanged");
    view.progressStartColour = idle_colour::red;
    for (unsigned phase : {0u, 1u, 7u, 200u}) {
        setControllerPoint(0, phase);
        const int repaints = view.repaints;
        forwardTick();
        EXPECT_EQ(view.progressPosition, 0);
        EXPECT_EQ(view.dotBrush, idle_colour::yellow);
        EXPECT_EQ(view.repaints, repaints + 1);
        EXPECT_EQ(view.status, "unchanged");
        EXPECT_EQ(view.progressStartColour, idle_colour::red);
    }
}

// The stream holds two complete points with repeated phases in the first. The firmwares are the
// lowest of this table, one in the middle, and one above 10900, which without a link also ends up
// here.
TEST_F(IdleControllerDisplay, NewerTableFollowsPointsAndShowsStartFromTheSecond) {
    for (unsigned firmware : {10608u, 10800u, 10903u}) {
        setFirmware(firmware);
        setLink(false);
        view = cIdleCalibViewRecorder{};
        view.separator = ".";
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        calib->start();
        // 10608 and 10800 leave the button visible at start, so it is hidden by hand; it can then
        // only reappear through the second point.
        view.startVisible = false;
        const struct {
            unsigned phase, rpm;
        } stream[] = {{0, 800}, {1, 800}, {1, 900}, {2, 800}, {7, 800}, {7, 810},
                      {0, 1200}, {1, 1200}, {2, 1200}, {7, 1200}};
        std::vector<int> seenPositions;
        for (const auto& s : stream) {
            setControllerPoint(1, s.phase, 850);
            setLive(s.rpm, 2000);
            const std::size_t linesBefore = view.linesDrawn;
            forwardTick();
            seenPositions.push_back(view.progressPosition);
            if (s.phase == 1 && s.rpm == 800) {
                EXPECT_EQ(view.linesDrawn, linesBefore + 2);
                // The window is 500 rpm to either side, with the lower line held at 500 or more:
                // 800 gives 500 and 1300, 1200 gives 700 and 1700.
                EXPECT_EQ(view.lines[0].x, view.lineAt(500));
                EXPECT_EQ(view.lines[1].x, view.lineAt(1300));
                EXPECT_EQ(view.labels[eIdleLabel::Label_RPM_Adapt], "800 rpm");
                EXPECT_EQ(view.status, "Petrol inj. time:");
                EXPECT_EQ(view.dotBrush, idle_colour::red);
            }
            if (s.phase == 1 && s.rpm == 900) {
                // A repeated phase 1 keeps the lines and the label of its first tick, even though
                // the live speed has moved to 900. They are drawn anew for the next point, after
                // the phase has gone back to 0.
                EXPECT_EQ(view.linesDrawn, linesBefore) << "drawn once per point";
                EXPECT_EQ(view.labels[eIdleLabel::Label_RPM_Adapt], "800 rpm");
            }
            if (s.phase == 1 && s.rpm == 1200) {
                EXPECT_EQ(view.lines[0].x, view.lineAt(700));
                EXPECT_EQ(view.lines[1].x, view.lineAt(1700));
            }
            if (s.phase == 2) {
                EXPECT_EQ(view.labels[eIdleLabel::Label_Petrol_idle_Low], "0.85 ms");
                EXPECT_TRUE(view.labelVisible[eIdleLabel::Label_Petrol_idle_Low]);
            }
            if (s.phase == 7 && s.rpm == 800) {
                EXPECT_FALSE(view.startVisible) << "one point is not enough";
            }
        }
        EXPECT_EQ(seenPositions, (std::vector<int>{0, 33, 33, 66, 100, 100, 0, 33, 66, 100})) << firmware;
        // Phase 7 comes twice for the first point but plots it once. A point takes its 2.0 ms from
        // the live injection time, not from the 850 us the controller reports, which only feeds
        // the label.
        ASSERT_EQ(view.points.size(), 2u) << firmware;
        EXPECT_EQ(view.points[0].rpm, 800);
        EXPECT_FLOAT_EQ(view.points[0].ms, 2.0f);
        EXPECT_EQ(view.points[0].colour, idle_colour::lime);
        EXPECT_EQ(view.points[1].rpm, 1200);
        EXPECT_EQ(calib->pointsPlotted, 2);
        EXPECT_TRUE(view.startVisible) << firmware;
        EXPECT_EQ(view.status, "Waiting for a point...");
        EXPECT_EQ(view.dotBrush, idle_colour::lime);
    }
}

// The lower line would be 0 - 500, which in unsigned arithmetic wraps to a huge speed. The limit
// keeps it at 500, and the upper line, 0 + 500, falls on the same place.
TEST_F(IdleControllerDisplay, NewerTableSpeedWindowNeverWrapsBelow500) {
    setFirmware(10800);
    calib->start();
    setControllerPoint(1, 1);
    setLive(0, 0);
    forwardTick();
    ASSERT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(view.lines[0].x, view.lineAt(500));
    EXPECT_EQ(view.lines[1].x, view.lineAt(500));
    EXPECT_EQ(view.labels[eIdleLabel::Label_RPM_Adapt], "0 rpm");
}

// 10607 is the last firmware of this table. The bar moves 15 per phase and reaches 100 at phase 7,
// and the speed window is 150 rpm to either side: 850 and 1150 around 1000.
TEST_F(IdleControllerDisplay, OlderTable) {
    setFirmware(10607);
    calib->start();
    view.startVisible = false;
    std::vector<int> seenPositions;
    for (unsigned phase : {0u, 1u, 3u, 5u, 5u, 6u, 7u, 7u}) {
        setControllerPoint(1, phase, 850);
        setLive(1000, 2000);
        forwardTick();
        seenPositions.push_back(view.progressPosition);
    }
    EXPECT_EQ(seenPositions, (std::vector<int>{0, 15, 45, 75, 75, 90, 100, 100}));
    EXPECT_EQ(view.linesDrawn, 2);
    EXPECT_EQ(view.lines[0].x, view.lineAt(850));
    EXPECT_EQ(view.lines[1].x, view.lineAt(1150));
    EXPECT_EQ(view.points.size(), 1u);
    // The point is drawn but not counted, so on this table the count never brings the Start button
    // back.
    EXPECT_EQ(calib->pointsPlotted, 0);
    EXPECT_FALSE(view.startVisible);
    EXPECT_EQ(view.status, "Petrol inj. time:");   // phase 7 leaves it
    EXPECT_EQ(view.dotBrush, idle_colour::lime);

    // Phase 2 looks like 3 and 4.
    setControllerPoint(1, 2, 850);
    forwardTick();
    // Phase 2 shows 45, the position of phase 3, and not the 30 that 15 per phase would give.
    EXPECT_EQ(view.progressPosition, 45);
    EXPECT_EQ(view.labels[eIdleLabel::Label_Petrol_idle_Low], "0.85 ms");
}

// Phases 3 to 6 have rows in the older table but none in the newer one, so the list depends on the
// firmware; 8 and 255 lie outside both.
TEST_F(IdleControllerDisplay, PhasesWithoutARowChangeOnlyTheDotAndK) {
    for (unsigned firmware : {10607u, 10800u}) {
        setFirmware(firmware);
        calib = std::make_unique<cObsoleteIdleCalib>(&view);
        calib->start();
        for (unsigned phase : (firmware == 10800 ? std::vector<unsigned>{3, 4, 5, 6, 8, 255}
                                                 : std::vector<unsigned>{8, 255})) {
            setControllerPoint(1, phase);
            view.clearEvents();
            // start() records positions and events of its own, so the count is taken and the
            // events are cleared just before the tick.
            const int positions = int(view.positions.size());
            forwardTick();
            EXPECT_TRUE(view.events.empty()) << firmware << " " << phase;
            EXPECT_EQ(int(view.positions.size()), positions);
        }
    }
}
