// Filling the calibration window from the live tree.

#include <QTableWidget>

#include "calib_window_fixture.h"
#include "widgets/Wg_chart_series.h"

using namespace calib_window_test;

// Raw values are put straight into the live tree, the form loads them, and the texts, selections,
// enabling and visibility of its controls are compared with what those values should give. The
// firmware number goes into the tree before a load, because the load picks scalings, list contents
// and visible controls from it. One form serves all the steps of a test, so items inserted by an
// earlier load are still there for the next. Tests that ask isVisible() show the form first, since
// Qt reports children of a hidden window as not visible.
TEST_F(CalibWindow, AValueNoItemShowsIsInsertedOnceAndInactiveFollowsItsItem) {
    auto& cutOff = *live.calib.changeOver.rpmCutOff.value();
    struct Step {
        unsigned short value;
        QString selected;
        int index;
        int count;
    };
    // The order of the steps matters. 5200 matches none of the 8 items, so it goes in at index 0
    // and makes 9; loading it again adds nothing. Inactive (65535) has then moved from index 0 to
    // 1, so a selection by fixed index would fail the last step.
    const Step steps[] = {
        {65535, "Inactive", 0, 8}, {5000, "5000", 1, 8}, {5200, "5200", 0, 9},
        {5200, "5200", 0, 9},      {65535, "Inactive", 1, 9},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        cutOff = s.value;
        form->LoadFromDevice();
        EXPECT_EQ(form->OffMaxRpmCB->currentText(), s.selected);
        EXPECT_EQ(form->OffMaxRpmCB->currentIndex(), s.index);
        EXPECT_EQ(form->OffMaxRpmCB->count(), s.count);
    }
}

TEST_F(CalibWindow, ListsAndEditsShowTheTreesValues) {
    auto& co = live.calib.changeOver;
    *live.calib.autoCalib.tau.value() = -500;
    *live.calib.autoCalib.k.value() = 1000;
    *co.rpmOff.value() = 200;
    *co.rpmOn.value() = 2100;
    *co.railTempOff.value() = -3;
    *co.railTempOn.value() = 35;
    *co.reducerTempOff.value() = 10;
    *co.reducerTempOn.value() = 60;
    *co.pressOff.value() = 5;
    *co.pressOn.value() = 29;
    *co.petToGasDelay.value() = 1500;
    *co.overlappingPhaseTime.value() = 300;
    *co.maxGasInjTime.value() = 30000;
    *co.typeOfChangeOver.value() = 0x07;
    // The load scales raw integers into texts with a decimal comma: tau -500 becomes "-0,50",
    // pressOn 29 becomes "0,29", petToGasDelay 1500 becomes "1,5" and maxGasInjTime 30000 becomes
    // "30".
    form->LoadFromDevice();
    TCalibForm& f = *form;
    EXPECT_EQ(f.TauED->text(), QStringLiteral("-0,50"));
    EXPECT_EQ(f.KED->text(), QStringLiteral("1,00"));
    // Two lists, OffMinRpmCB and ComboBox1, show the one rpmOff value. The typeOfChangeOver byte
    // 0x07 feeds three controls: OnEventCB, OffDelayCB and the gas level check box below.
    const std::pair<QComboBox*, QString> selected[] = {
        {f.OffMinRpmCB, "200"}, {f.ComboBox1, "200"},     {f.OnRpmCB, "2100"},      {f.OffRailTempCB, "-3"},
        {f.OnRailTempCB, "35"}, {f.OffReducerTempCB, "10"}, {f.OnReducerTempCB, "60"}, {f.OffPressCB, "0,05"},
        {f.OnPressCB, "0,29"},  {f.OnDelayCB, "1,5"},      {f.PhasePeriodCB, "0,3"}, {f.MaxGasInjTimeCB, "30"},
        {f.OnEventCB, "Falling"}, {f.OffDelayCB, "60"},
    };
    for (const auto& [list, text] : selected) EXPECT_EQ(list->currentText(), text) << list->objectName().toStdString();
    EXPECT_TRUE(f.OffWhenGasLevelLowCK->isChecked());
    // Inserted at the top, once.
    EXPECT_EQ(f.OnRailTempCB->currentIndex(), 0);
    EXPECT_EQ(f.OnPressCB->itemText(0), QStringLiteral("0,29"));
    EXPECT_EQ(f.OnDelayCB->itemText(0), QStringLiteral("1,5"));
    EXPECT_EQ(f.OnDelayCB->count(), 13);
    // The tree has not changed, so a second load must find the inserted "1,5" and leave the count
    // at 13.
    form->LoadFromDevice();
    EXPECT_EQ(f.OnDelayCB->count(), 13);

    *co.petToGasDelay.value() = 500;
    *co.typeOfChangeOver.value() = 0x00;
    // With the byte at 0x00, its three controls must all go back: a load has to clear a state as
    // well as set it.
    form->LoadFromDevice();
    EXPECT_EQ(f.OnDelayCB->currentText(), QStringLiteral("0,5"));
    EXPECT_EQ(f.OnEventCB->currentText(), QStringLiteral("Rising"));
    EXPECT_EQ(f.OffDelayCB->currentText(), QStringLiteral("0"));
    EXPECT_FALSE(f.OffWhenGasLevelLowCK->isChecked());
}

// Setting a combo box from code emits Qt's change signals just as a user's choice can, so a load
// must not let them turn into edits. 5200 is used because it also takes the path that inserts an
// item.
TEST_F(CalibWindow, LoadingWritesNothing) {
    *live.calib.changeOver.rpmCutOff.value() = 5200;
    form->Show();
    form->LoadFromDevice();
    cElementList requests;
    // Collects what the tree would send to the controller; an empty list together with an unset
    // change event means the load left nothing to write.
    live.collectWriteRequests(requests);
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(live.changeEvent()->isSet());
    EXPECT_EQ(*live.calib.changeOver.rpmCutOff.value(), 5200);
}

TEST_F(CalibWindow, OverlapListsAreRebuiltForTheFirmware) {
    *live.calib.changeOver.overlappingTime.value() = 0x57;
    *live.calib.changeOver.gasToPetOverlapTime.value() = -20;
    *live.calib.changeOver.petToGasOverlapTime.value() = 100;
    // Below 1100000 both overlaps come from the packed byte, each nibble offset by 7: 0x57 gives 5
    // - 7 = -2 for the Off list and 7 - 7 = 0 for the On list. The -20 and 100 in the separate
    // nodes must be ignored.
    setFirmware(live, 1099999);
    form->LoadFromDevice();
    EXPECT_EQ(form->OffOverlappingTimeCB->count(), 11);
    EXPECT_EQ(form->OffOverlappingTimeCB->currentText(), QStringLiteral("-2"));
    EXPECT_EQ(form->OnOverlappingTimeCB->currentText(), QStringLiteral("0"));
    // From 1100000 each list covers a whole signed byte, 256 items from -128, and reads its own
    // node. The same form is reused, so the 11 old items must be replaced and not added to.
    setFirmware(live, 1100000);
    form->LoadFromDevice();
    EXPECT_EQ(form->OnOverlappingTimeCB->count(), 256);
    EXPECT_EQ(form->OnOverlappingTimeCB->itemText(0), QStringLiteral("-128"));
    EXPECT_EQ(form->OffOverlappingTimeCB->currentText(), QStringLiteral("-20"));
    EXPECT_EQ(form->OnOverlappingTimeCB->currentText(), QStringLiteral("100"));
}

TEST_F(CalibWindow, TheGridAndTheChartShowTheMapAndTheChosenColumn) {
    for (int r = 0; r < 15; ++r) {
        // Row and column both enter the value, so a swapped or shifted index shows up. The largest
        // is 100 + 50 + 14 = 164, which fits the unsigned char.
        for (int c = 0; c < 6; ++c) live.calib.userMap.value()[r][c] = static_cast<unsigned char>(100 + 10 * c + r);
    }
    live.calib.userMap.value()[14][1] = 255;
    form->LoadFromDevice();
    EXPECT_EQ(form->MapSG->item(1, 1)->text(), QStringLiteral("100"));
    // Row 0 and column 0 of the grid are headers, so cell (15, 6) shows userMap[14][5].
    EXPECT_EQ(form->MapSG->item(15, 6)->text(), QStringLiteral("164"));
    EXPECT_EQ(form->MapSG->item(0, 1)->text(), QStringLiteral(" 1000"));   // headers untouched
    // The chart plots hundredths: userMap[0][1] is 110, hence 1.10.
    EXPECT_NEAR(form->chserMult->yValue(0), 1.10, 1e-9);   // column 1, "1500-6000"
    EXPECT_NEAR(form->chserMult2->yValue(14), 2.55, 1e-9);

    form->Show();
    form->rbRpmLow->click();   // column 0, and the whole window again
    EXPECT_NEAR(form->chserMult->yValue(0), 1.00, 1e-9);
    EXPECT_NEAR(form->chserMult->yValue(14), 1.14, 1e-9);
    EXPECT_TRUE(form->formShown);
    // Going back to column 1 must bring back its last point, 255 as 2.55, in place of column 0's
    // 1.14.
    form->rbRpmHigh->click();
    EXPECT_NEAR(form->chserMult->yValue(14), 2.55, 1e-9);
}

TEST_F(CalibWindow, ControlsShowForTheFirmware) {
    struct Case {
        unsigned firmware;
        bool overlap, memo, offDelay, heating, phase;
    };
    // Firmware rises from case to case and each step adds controls to those already shown. The
    // pairs 10600/10601 and 1101340/1101341 pin the exact number at which a group appears.
    const Case cases[] = {
        {10600, false, false, false, false, false}, {10601, true, false, false, false, false},
        {10607, true, true, false, false, false},   {10804, true, true, true, false, false},
        {1101340, true, true, true, false, false},  {1101341, true, true, true, true, false},
        {1101352, true, true, true, true, true},
    };
    form->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        setFirmware(live, c.firmware);
        form->LoadFromDevice();
        for (QWidget* w : std::initializer_list<QWidget*>{form->OnEventDescLL, form->OnEventCB, form->OverlappingTimeDescLL,
                                                          form->OffOverlappingTimeCB, form->OnOverlappingTimeCB}) {
            EXPECT_EQ(w->isVisible(), c.overlap) << w->objectName().toStdString();
        }
        EXPECT_EQ(form->InjMemoGB->isVisible(), c.memo);
        EXPECT_EQ(form->OffDelayCB->isVisible(), c.offDelay);
        EXPECT_EQ(form->ModeCB->isVisible(), c.heating);
        EXPECT_EQ(form->Label28->isVisible(), c.heating);
        // isVisibleTo() tells whether the label would show if panMap did, so the result does not
        // depend on panMap itself being visible.
        EXPECT_EQ(form->PhaseNumberLL->isVisibleTo(form->panMap), c.phase);
        EXPECT_EQ(form->PhaseNumberDescLL->isVisibleTo(form->panMap), c.phase);
    }
    EXPECT_TRUE(form->PreviewRpmLL->isVisible());
    EXPECT_TRUE(form->PreviewLambdaLL->isVisible());
}

TEST_F(CalibWindow, PressureAndPhasePeriodFollowSensorAndHardware) {
    form->Show();
    // The first case meets all the conditions: the pressure lists are disabled and the phase
    // period shows. The second changes sensor and hardware, the third only lowers the firmware by
    // one, and either is enough to reverse both results.
    const struct {
        unsigned firmware, sensor, hardware;
        bool pressure, phasePeriod;
    } cases[] = {{1100000, 2, 3, false, true}, {1100000, 1, 2, true, false}, {1099999, 2, 3, true, false}};
    *live.calib.changeOver.pressOff.value() = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " " << c.sensor << " " << c.hardware);
        setFirmware(live, c.firmware);
        *live.config.pressSensor.sensorType.value() = static_cast<unsigned char>(c.sensor);
        *live.controller.hardwareVer.value() = static_cast<unsigned char>(c.hardware);
        form->LoadFromDevice();
        EXPECT_EQ(form->OffPressCB->isEnabled(), c.pressure);
        EXPECT_EQ(form->OnPressCB->isEnabled(), c.pressure);
        EXPECT_EQ(form->PressDescLL->isEnabled(), c.pressure);
        EXPECT_EQ(form->OffPressCB->currentText(), QStringLiteral("0,05"));   // shown all the same
        EXPECT_EQ(form->PhasePeriodCB->isVisible(), c.phasePeriod);
        EXPECT_EQ(form->PhasePeriodDescLL->isVisible(), c.phasePeriod);
    }
}

TEST_F(CalibWindow, SmoothChangeOverAndPressureOffTableFromTheirFirmware) {
    auto& adv = live.calib.advanced;
    *adv.mode.value() = 3;
    *adv.temperature.value() = 40;
    *adv.phaseOneCycles.value() = 3000;
    *adv.phaseTwoCycles.value() = 20;
    *adv.period.value() = 20;
    *adv.intensity.value() = 5000;
    for (int i = 0; i < 15; ++i) live.calib.changeOver.pressOffTab.value()[i] = static_cast<unsigned char>(40 + i);

    // The tree already holds the new values, but this firmware is too old for these fields, so the
    // load must not touch them.
    setFirmware(live, 1100042);
    form->LoadFromDevice();
    EXPECT_EQ(form->TemperatureED->text(), QStringLiteral("0"));   // design texts stay
    EXPECT_EQ(form->PressOffTab1ED->text(), QStringLiteral("0"));

    setFirmware(live, 1101341);
    form->LoadFromDevice();
    EXPECT_EQ(form->ModeCB->currentIndex(), 3);
    EXPECT_EQ(form->TemperatureED->text(), QStringLiteral("40"));
    EXPECT_EQ(form->Phase1ED->text(), QStringLiteral("3000"));
    EXPECT_EQ(form->IntensityED->text(), QStringLiteral("5000"));
    EXPECT_EQ(form->PressOffTab1ED->text(), QStringLiteral("40"));
    // The last of the 15 table entries: 40 + 14 = 54.
    EXPECT_EQ(form->PressOffTab15ED->text(), QStringLiteral("54"));

    *adv.mode.value() = 9;
    // No item of ModeCB stands for 9, so nothing is selected; unlike the number lists, this one
    // gets no inserted item.
    form->LoadFromDevice();
    EXPECT_EQ(form->ModeCB->currentIndex(), -1);
}

TEST_F(CalibWindow, OfflineDefaultsShowWithTheGatesOfTheirFirmware) {
    form->Show();   // before any controller: firmware 1220000
    EXPECT_TRUE(form->ModeCB->isVisible());
    EXPECT_TRUE(form->InjMemoGB->isVisible());
    EXPECT_TRUE(form->formShown);
    // The test sets no firmware itself, so this number comes from the defaults the form holds, and
    // the visible controls above must agree with it.
    EXPECT_EQ(form->treeSnapshot().controller.softwareVer.constValue()[0], 1220000u);
}
