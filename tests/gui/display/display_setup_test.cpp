// The visualisation window fits its meters to the controller in the tree.

#include <string>

#include "display_fixture.h"
#include "gui/display/core/App_display_meters.h"

using namespace display_test;

namespace {

class DisplaySetup : public DisplayWindowTest {
protected:
    // Sets the change-over thresholds from which the set-up derives its zones. pressOn is in
    // hundredths, so 100 stands for 1.00 on the pressure meter.
    void setChangeOver(unsigned short rpmOn, unsigned short rpmCutOff, signed char reducerOn, unsigned char pressOn) {
        auto& c = live.calib.changeOver;
        *c.rpmOn.value() = rpmOn;
        *c.rpmCutOff.value() = rpmCutOff;
        *c.reducerTempOn.value() = reducerOn;
        *c.pressOn.value() = pressOn;
    }
};

}  // namespace

// One table drives the set-up from tree to meters. Its firmware values sit on both sides of
// 1100000, where the handling of the pressure meter changes.
TEST_F(DisplaySetup, ZonesScalesLabelsAndLambdaRangeFollowTheTree) {
    struct Case {
        unsigned firmware;
        unsigned short rpmOn, rpmCutOff;
        signed char reducerOn;
        unsigned char pressOn;
        unsigned char lambdaType;
        int rpm1, rpm2, reducer1, reducer2;
        bool pressZones;   // else the sentinel zones stay
        int press1;
        double pressMax;
        bool labels;
        double lambdaMin, lambdaMax;
    };
    // The speed zones are whole percentages of 8000: 1700 gives 21, and a cut-off of 6500 gives
    // 81, leaving 81 - 21 = 60 for the second zone. A cut-off of 65535 fills the rest of the arc,
    // 79, and one below rpmOn leaves 0. The labels need a firmware above 1100000, not equal to it.
    const Case cases[] = {
        {10800, 1700, 65535, 35, 100, 3, 21, 79, 29, 71, true, 33, 2.5, false, 1.0, 5.0},
        {1099999, 1700, 6500, 30, 21, 4, 21, 60, 25, 75, true, 7, 2.5, false, 0.8, 1.6},
        {1100000, 2500, 65535, 3, 100, 9, 31, 69, 3, 97, false, 0, 3.0, false, 0.0, 5.0},
        {1100001, 3000, 2000, -5, 100, 0, 37, 0, 0, 100, false, 0, 3.0, true, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        *live.controller.softwareVer.value() = c.firmware;
        setChangeOver(c.rpmOn, c.rpmCutOff, c.reducerOn, c.pressOn);
        *live.config.lambdaSensor.type.value() = c.lambdaType;
        // Sentinel values that no row's set-up would produce, so zones left alone can be told from
        // zones written again.
        window->angmPress->setZones(11, 22);
        window->PressLM->setRegion(1, 0, 0.3);
        window->PressLM->setRegion(2, 0.3, 0.7);
        window->PressLM->setRegion(3, 0.7, 3.0);

        window->SetupMeters();
        const TDisplayForm& w = *window;
        EXPECT_EQ(w.RpmAM->percent1(), c.rpm1);
        EXPECT_EQ(w.RpmAM->percent2(), c.rpm2);
        EXPECT_EQ(w.angmReducerTemp->percent1(), c.reducer1);
        EXPECT_EQ(w.angmReducerTemp->percent2(), c.reducer2);
        // The region keeps the threshold as it is, even -5, while the arc's percentage for that
        // row stops at 0.
        EXPECT_EQ(w.ReducerTempLM->region(1).toValue, c.reducerOn);
        EXPECT_EQ(w.ReducerTempLM->region(2).fromValue, c.reducerOn);
        EXPECT_EQ(w.PressLM->scaleMin(), 0);
        EXPECT_EQ(w.PressLM->scaleMax(), c.pressMax);
        if (c.pressZones) {
            // Example from the second row: 21 gives 0.21, and 0.21 / 3.0 is 7 percent. Region 2
            // starts and ends at this value and so is empty.
            const double p = c.pressOn * 0.01;
            EXPECT_EQ(w.angmPress->percent1(), c.press1);
            EXPECT_EQ(w.angmPress->percent2(), 0);
            EXPECT_DOUBLE_EQ(w.PressLM->region(1).toValue, p);
            EXPECT_DOUBLE_EQ(w.PressLM->region(2).fromValue, p);
            EXPECT_DOUBLE_EQ(w.PressLM->region(2).toValue, p);
            EXPECT_DOUBLE_EQ(w.PressLM->region(3).fromValue, p);
            EXPECT_EQ(w.PressLM->region(3).toValue, 3.0);   // past the scale's end at 2.5
        } else {
            // From 1100000 on the set-up leaves the pressure zones alone; the live pass fills them
            // from the sample.
            EXPECT_EQ(w.angmPress->percent1(), 11);
            EXPECT_EQ(w.angmPress->percent2(), 22);
            EXPECT_EQ(w.PressLM->region(2).fromValue, 0.3);
            EXPECT_EQ(w.PressLM->region(2).toValue, 0.7);
        }
        EXPECT_EQ(w.MapLL->isHidden(), !c.labels);
        EXPECT_EQ(w.RedPressLL->isHidden(), !c.labels);
        EXPECT_FLOAT_EQ(static_cast<float>(w.LambdaCH->leftAxis().minimum()), static_cast<float>(c.lambdaMin));
        EXPECT_FLOAT_EQ(static_cast<float>(w.LambdaCH->leftAxis().maximum()), static_cast<float>(c.lambdaMax));
    }
}

// The set-up runs repeatedly on the same meters, so zones left from an earlier call must not
// influence the new ones.
TEST_F(DisplaySetup, EachCallDependsOnTheTreeAloneNotOnTheZonesBefore) {
    setChangeOver(1700, 65535, 35, 100);
    window->SetupMeters();
    EXPECT_EQ(window->RpmAM->percent1(), 21);
    EXPECT_EQ(window->RpmAM->percent2(), 79);
    *live.calib.changeOver.rpmOn.value() = 2500;
    window->SetupMeters();
    // The new first zone of 31 and the old second one of 79 would add up to 110, more than the arc
    // holds, so this step catches a set-up hampered by old values.
    EXPECT_EQ(window->RpmAM->percent1(), 31);
    EXPECT_EQ(window->RpmAM->percent2(), 69);

    // The pressure zone after a controller whose live zones filled the arc.
    *live.controller.softwareVer.value() = 10800;
    // 10 and 90 fill the arc completely, the hardest state from which to reach 33 and 0.
    window->angmPress->setZones(10, 90);
    window->SetupMeters();
    EXPECT_EQ(window->angmPress->percent1(), 33);
    EXPECT_EQ(window->angmPress->percent2(), 0);
}

// Runs through the 64 ordered pairs, since the step between ranges matters as well as the range
// itself. Going from type 3 to type 0, the new maximum 1.0 equals the old minimum, so limits set
// one at a time could meet an empty axis.
TEST_F(DisplaySetup, TheLambdaRangeGoesFromAnyProbeTypeToAnyOther) {
    for (unsigned char from = 0; from <= 7; ++from) {
        for (unsigned char to = 0; to <= 7; ++to) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            *live.config.lambdaSensor.type.value() = from;
            window->SetupMeters();
            *live.config.lambdaSensor.type.value() = to;
            window->SetupMeters();
            // The expected limits come from lambdaAxisRange(), so this loop checks the
            // transitions; literal ranges are checked in the table test above.
            const sLambdaAxisRange r = lambdaAxisRange(to);
            EXPECT_FLOAT_EQ(static_cast<float>(window->LambdaCH->leftAxis().maximum()), r.maximum);
            EXPECT_FLOAT_EQ(static_cast<float>(window->LambdaCH->leftAxis().minimum()), r.minimum);
        }
    }
}

TEST_F(DisplaySetup, ThrottleAndRailTemperatureRegions) {
    *live.config.tpsSensor.min.value() = 51;
    *live.config.tpsSensor.max.value() = 204;
    *live.calib.changeOver.railTempOn.value() = -10;
    window->SetupMeters();
    const TDisplayForm& w = *window;
    EXPECT_EQ(w.TpsLM->region(1).fromValue, 0);
    // The throttle limits use the same division by 51: 51 gives 1.0 and 204 gives 4.0, and the
    // last region runs on to 5.0.
    EXPECT_DOUBLE_EQ(w.TpsLM->region(1).toValue, 1.0);
    EXPECT_DOUBLE_EQ(w.TpsLM->region(2).fromValue, 1.0);
    EXPECT_DOUBLE_EQ(w.TpsLM->region(2).toValue, 4.0);
    EXPECT_DOUBLE_EQ(w.TpsLM->region(3).fromValue, 4.0);
    EXPECT_EQ(w.TpsLM->region(3).toValue, 5.0);
    EXPECT_EQ(w.RailTempLM->region(1).fromValue, 0);
    // The negative threshold is taken over without limiting, so regions 1 and 2 meet at -10.
    EXPECT_EQ(w.RailTempLM->region(1).toValue, -10);
    EXPECT_EQ(w.RailTempLM->region(2).fromValue, -10);
    EXPECT_EQ(w.RailTempLM->region(2).toValue, 120);
    EXPECT_EQ(w.RailTempLM->region(3).fromValue, 120);
    EXPECT_EQ(w.RailTempLM->region(3).toValue, 140);
}

TEST_F(DisplaySetup, CapabilitiesShowAndHideTheMeterGroups) {
    const TDisplayForm& w = *window;
    // Counts widgets whose own hidden flag is clear, which works without showing the window. A
    // group passes with its full count or with 0, so a half-switched group fails.
    const auto shown = [&](std::initializer_list<const QWidget*> widgets) {
        int n = 0;
        for (const QWidget* x : widgets) n += !x->isHidden();
        return n;
    };
    struct Case {
        const char* name;
        unsigned char controllerId;
        bool tps, rpm, railTemp, lambda;
    };
    // The type in each name is the upper half of the id, 0x40 being type 4. The order matters: the
    // second row has to bring back what the first one hid.
    const Case cases[] = {
        {"type 4: no throttle, no gas temperature", 0x40, false, true, false, true},
        {"type 0: everything", 0x00, true, true, true, true},
        {"type 3: no throttle", 0x30, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capabilities follow the identified controller, so it is updated before the set-up
        // reads them.
        velmora.update(1220000, c.controllerId, 0, 0);
        window->SetupMeters();
        EXPECT_EQ(shown({w.TpsLM, w.TpsLL, w.LabelTPS, w.Shape1}), c.tps ? 4 : 0);
        EXPECT_EQ(shown({w.RpmAM, w.RpmLL}), c.rpm ? 2 : 0);
        EXPECT_EQ(shown({w.RailTempLM, w.LabelTgas, w.RailTempLL, w.Shape7}), c.railTemp ? 4 : 0);
        EXPECT_EQ(shown({w.LambdaCH, w.LambdaLL}), c.lambda ? 2 : 0);
        // Inside the status group they never reach the screen.
        EXPECT_FALSE(w.TpsLM->isVisible());
    }
}

TEST_F(DisplaySetup, TheSetUpWritesNothingToTheTree) {
    setChangeOver(1700, 6500, 35, 100);
    // Request counts other than zero are planted so that a set-up that clears or rewrites them
    // would be noticed.
    live.calib.changeOver.rpmOn.setReadRequest(3);
    live.display.rpm.setWriteRequest(2);
    live.changeEvent()->isSet();   // clear
    window->SetupMeters();
    // The event was cleared after the last scripted write, so if it were set now, the set-up would
    // have caused it.
    EXPECT_FALSE(live.changeEvent()->isSet());
    EXPECT_EQ(live.calib.changeOver.rpmOn.getReadRequest(), 3);
    EXPECT_EQ(live.display.rpm.getWriteRequest(), 2);
    EXPECT_EQ(live.controller.control.getWriteRequest(), 0);
    EXPECT_EQ(*live.calib.changeOver.rpmOn.constValue(), 1700);
    // Showing runs the set-up, then marks the window shown.
    window->Show();
    EXPECT_TRUE(window->shown);
    // 6500 gives 81 percent and 1700 gives 21, so the second zone is 60, as with the direct call.
    EXPECT_EQ(window->RpmAM->percent2(), 60);
    EXPECT_FALSE(live.changeEvent()->isSet());
}
