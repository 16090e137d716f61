// The visualisation window's live view: placeholders, the daemons' reports,
// the live pass shown and hidden, the lambda trace.

#include <QLocale>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "calib/windows/Gui_calib_auto_drive.h"
#include "calib/windows/Gui_calib_auto_idle.h"
#include "display_fixture.h"
#include "gui/display/core/App_console_leds.h"
#include "platform/Msw_colors.h"

using namespace display_test;

namespace {

// Turning the brush colour into a plain integer lets the LED expectations below compare against
// literals such as 64, 16384 and 65280.
int ledColorOf(const cShape* led) { return windowColorFromColor(led->brushColor()); }

// Index i holds the LED of level i + 1, so comparing the whole array checks the order of the bar
// as well as its colours.
std::array<int, 6> levelLeds(const TDisplayForm& w) {
    return {ledColorOf(w.ConsGasLev1SH), ledColorOf(w.ConsGasLev2SH), ledColorOf(w.ConsGasLev3SH),
            ledColorOf(w.ConsGasLev4SH), ledColorOf(w.ConsGasLev5SH), ledColorOf(w.ConsGasLev6SH)};
}

// Every live widget at its placeholder; sep is the decimal separator.
void expectPlaceholders(const TDisplayForm& w, const QString& sep) {
    // isHidden() reads the widget's own hidden flag. isVisible() would also be false for a child
    // of a window not yet shown, so it could not tell a hidden indicator from an unshown window.
    EXPECT_TRUE(w.shPetrol->isHidden());
    EXPECT_TRUE(w.shGas->isHidden());
    EXPECT_EQ(w.RpmLL->text(), QStringLiteral("000"));
    // These five share the 0.00 form, so the object name is streamed to tell which label failed.
    for (const QLabel* l : {w.TpsLL, w.PetInjLL, w.GasInjLL, w.PressLL, w.LambdaLL}) {
        EXPECT_EQ(l->text(), QStringLiteral("0") + sep + QStringLiteral("00")) << l->objectName().toStdString();
    }
    EXPECT_EQ(w.EcuTempLL->text(), QStringLiteral("0"));
    EXPECT_EQ(w.AccuLL->text(), QStringLiteral("00") + sep + QStringLiteral("0"));
    EXPECT_EQ(w.RailTempLL->text(), QStringLiteral("--- \u00B0C"));
    EXPECT_EQ(w.ReducerTempLL->text(), QStringLiteral("--- \u00B0C"));
    EXPECT_EQ(w.RpmAM->position(), 0);
    EXPECT_EQ(w.angmPress->position(), 0);
    EXPECT_EQ(w.angmReducerTemp->position(), 0);
    for (const cLineMeter* m : {w.TpsLM, w.PressLM, w.RailTempLM, w.ReducerTempLM}) {
        EXPECT_EQ(m->value(), 0) << m->objectName().toStdString();
    }
    // The placeholder is not one colour throughout: level 1 and the petrol LED rest at 16384, the
    // other levels and the gas LED at 64.
    EXPECT_EQ(levelLeds(w), (std::array<int, 6>{16384, 64, 64, 64, 64, 64}));
    EXPECT_EQ(ledColorOf(w.ConsGasLedSH), 64);
    EXPECT_EQ(ledColorOf(w.ConsPetLedSH), 16384);
}

}  // namespace

// Tests script values into the live tree first and then call liveTick(); writing the tree alone
// leaves the window's widgets as they were.
class DisplayLive : public DisplayWindowTest {
protected:
    // A running engine on gas, firmware 1220000.
    void scriptSample() {
        // The raw numbers are picked so that the shown readings are easy to check: 51 becomes
        // 1.00, 138 becomes 13.8V, 2500 becomes 2.50. The four status bytes have one bit set each,
        // at different positions, so mixed-up rasters cannot pass. statusOld is not written here,
        // and the temperature readings depend on it.
        auto& d = live.display;
        *live.controller.softwareVer.value() = 1220000;
        *d.rpm.value() = 900;
        *live.raw.rpm.value() = 1200;
        *d.gasPress.value() = 100;
        *d.map.value() = 40;
        *live.config.pressSensor.sensorType.value() = 2;
        *d.status1.value() = 0x01;
        *d.status2.value() = 0x80;
        *d.Fstatus1.value() = 0x02;
        *d.Fstatus2.value() = 0x40;
        *d.ezPhase.value() = 5;
        *d.ecuTemp.value() = -5;
        *d.accuVoltage.value() = 138;
        *d.currFuel.value() = 2;
        *d.gasLevel.value() = 3;
        *d.railTemp.value() = 30;
        *d.reducerTemp.value() = 70;
        *d.tps.value() = 51;
        *d.petInjTime.value() = 2500;
        *d.gasInjTime.value() = 4000;
        *d.lambda.value() = 51;
        *live.raw.gasPress.value() = 123;
        *live.raw.railTemp.value() = -3;
        *live.config.lambdaSensor.type.value() = 1;   // 0..5 V
    }

    // A copy of the x values serves as a fingerprint of the trace: an added point moves the last x
    // on by one, so two equal copies mean that no point came in between.
    std::vector<double> lambdaXs() const {
        std::vector<double> xs;
        for (int i = 0; i < window->LambdaSR->count(); ++i) xs.push_back(window->LambdaSR->xValue(i));
        return xs;
    }
};

// Both routes to the placeholders are checked: the constructor, and the reset after real values
// were on screen.
TEST_F(DisplayLive, PlaceholdersAfterCreationAndAfterAResetUnderEitherDecimalSeparator) {
    struct Case {
        QLocale locale;
        QString sep;
    };
    const Case cases[] = {{QLocale(QLocale::English), QStringLiteral(".")},
                          {QLocale(QLocale::Polish), QStringLiteral(",")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sep.toStdString());
        // The locale is in force before the window is built and stays so through the reset,
        // because both write texts with a decimal separator.
        ScopedLocale locale(c.locale);
        // The new window is fully constructed before the assignment destroys the one held until
        // then, so two exist for a moment.
        window = std::make_unique<RecordingDisplayForm>();
        expectPlaceholders(*window, c.sep);

        scriptSample();
        show();
        liveTick();
        // Proves that the sample replaced 0.00. Without this the check after the report would pass
        // even if the reset did nothing.
        ASSERT_EQ(window->PressLL->text(), QStringLiteral("2") + c.sep + QStringLiteral("00"));
        report(WM_DEV_DAEMON, dcFinished);
        expectPlaceholders(*window, c.sep);
        window->Close();
    }
}

// The message and the code must both match: dcFinished resets when it comes with WM_DEV_DAEMON and
// does nothing with the three other messages, while three further WM_DEV_DAEMON codes leave the
// view alone.
TEST_F(DisplayLive, OnlyTheDeviceDaemonsEndOrANewIdentificationResetsTheView) {
    struct Case {
        const char* name;
        unsigned message;
        int code;
        bool resets;
    };
    const Case cases[] = {
        {"connection ended", WM_DEV_DAEMON, dcFinished, true},
        {"new identification", WM_DEV_DAEMON, dcIdentifying, true},
        {"visualisation daemon ended", WM_VIS_DAEMON, dcFinished, false},
        {"initial read done", WM_DEV_DAEMON, dcInitialReadDone, false},
        {"identified", WM_DEV_DAEMON, dcIdentified, false},
        {"element read", WM_DEV_DAEMON, dcElementRead, false},
        {"OBD message", WM_OBD_DAEMON, dcFinished, false},
        {"a higher message", WM_USER + 7, dcFinished, false},
    };
    scriptSample();
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A resetting case leaves placeholders behind, so a fresh pass brings back the live values
        // and keeps the cases independent of their order.
        liveTick();
        ASSERT_EQ(window->EcuTempLL->text(), QStringLiteral("-5"));
        report(c.message, c.code);
        EXPECT_EQ(window->EcuTempLL->text(), c.resets ? QStringLiteral("0") : QStringLiteral("-5"));
        // The sample runs on gas, so shGas is visible before the report and hidden afterwards just
        // in the resetting cases.
        EXPECT_EQ(window->shGas->isHidden(), c.resets);
    }
}

// Covers two ways of not being live, no daemon at all and a daemon whose live flag is false, and
// then shows that the same sample counts once the flag is set.
TEST_F(DisplayLive, ALiveTickCountsOnlyWhileTheDataAreLive) {
    scriptSample();
    show();
    const std::vector<double> xs = lambdaXs();
    gVisDaemon = nullptr;
    liveTick();
    // The flag is dropped while the global pointer is still null, so the second tick differs from
    // the first in having a daemon that is not live.
    visDaemon.live = false;
    gVisDaemon = &visDaemon;
    liveTick();
    EXPECT_TRUE(window->logged.empty());
    EXPECT_EQ(lambdaXs(), xs);
    EXPECT_EQ(window->RpmLL->text(), QStringLiteral("000"));
    EXPECT_EQ(window->EZFasePBar->progress(), 0);

    visDaemon.live = true;
    liveTick();
    EXPECT_EQ(window->logged.size(), 1u);
    // 300 is 900 / 3, the mean after one accepted pass. Had the two refused ticks fed the mean,
    // 900 would stand here.
    EXPECT_EQ(window->RpmLL->text(), QStringLiteral("300"));
}

// Three passes in one test: the full sample, then an older firmware with another sensor type, then
// temperatures without their flag. The later passes build on what the first left in the meters.
TEST_F(DisplayLive, AShownPassShowsTheSample) {
    scriptSample();
    show();
    liveTick();
    const TDisplayForm& w = *window;
    EXPECT_EQ(w.RpmLL->text(), QStringLiteral("300"));   // the mean of 900 and two zeros
    // The raw speed is averaged in the same way: (1200 + 0 + 0) / 3 = 400.
    EXPECT_EQ(w.RawRpmLL->text(), QStringLiteral("400"));
    // The needle takes the sample directly, 900 / 1000, and does not wait for the mean that the
    // text shows.
    EXPECT_DOUBLE_EQ(w.RpmAM->position(), 0.9);
    EXPECT_EQ(w.PetInjLL->text(), QStringLiteral("2.50"));
    EXPECT_EQ(w.GasInjLL->text(), QStringLiteral("4.00"));
    EXPECT_EQ(w.TpsLL->text(), QStringLiteral("1.00"));
    EXPECT_DOUBLE_EQ(w.TpsLM->value(), 1.0);
    EXPECT_EQ(w.RawGasPressLL->text(), QStringLiteral("1.23"));
    EXPECT_EQ(w.RawRailTempLL->text(), QStringLiteral("-3\u00B0C"));

    // Gas pressure from the manifold pressure, sensor to atmosphere.
    EXPECT_EQ(w.PressLL->text(), QStringLiteral("2.00"));
    // The map value 40 reads as 0.4, and the reduced pressure is the gas pressure less this: 2.0 -
    // 0.4 = 1.6.
    EXPECT_EQ(w.MapLL->text(), QStringLiteral("MAP= 0.4"));
    EXPECT_EQ(w.RedPressLL->text(), QStringLiteral("red= 1.6"));
    // The arc's zones are whole percentages of 3.0: 1.6 / 3.0 gives 53 and 0.4 / 3.0 gives 13.
    EXPECT_EQ(w.angmPress->percent1(), 53);
    EXPECT_EQ(w.angmPress->percent2(), 13);
    EXPECT_FLOAT_EQ(static_cast<float>(w.angmPress->position()), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(w.PressLM->value()), 2.0f);
    // The three regions join without gaps: 0 to the reduced pressure 1.6, on to the gas pressure
    // 2.0, then to the scale's end at 3.0.
    EXPECT_EQ(w.PressLM->region(1).fromValue, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(w.PressLM->region(1).toValue), 1.6f);
    EXPECT_FLOAT_EQ(static_cast<float>(w.PressLM->region(2).fromValue), 1.6f);
    EXPECT_FLOAT_EQ(static_cast<float>(w.PressLM->region(2).toValue), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(w.PressLM->region(3).fromValue), 2.0f);
    EXPECT_EQ(w.PressLM->region(3).toValue, 3.0);

    EXPECT_EQ(w.EcuTempLL->text(), QStringLiteral("-5"));
    EXPECT_EQ(w.AccuLL->text(), QStringLiteral("13.8V"));
    EXPECT_EQ(w.RailTempLL->text(), QStringLiteral("30\u00B0C"));
    EXPECT_EQ(w.ReducerTempLL->text(), QStringLiteral("70\u00B0C"));
    EXPECT_EQ(w.RailTempLM->value(), 30);
    EXPECT_EQ(w.ReducerTempLM->value(), 70);
    EXPECT_EQ(w.angmReducerTemp->position(), 70);

    // On gas, level 3.
    EXPECT_EQ(levelLeds(w), (std::array<int, 6>{16384, 65280, 65280, 64, 64, 64}));
    EXPECT_EQ(ledColorOf(w.ConsGasLedSH), 65280);
    EXPECT_EQ(ledColorOf(w.ConsPetLedSH), 16384);
    EXPECT_FALSE(w.shGas->isHidden());
    EXPECT_TRUE(w.shPetrol->isHidden());

    // Status rasters: cell i is bit 7 - i.
    for (int i = 0; i < 8; ++i) {
        // 0x01 sets bit 0 and so cell 7, 0x80 cell 0, 0x02 cell 6 and 0x40 cell 1. Looping over
        // the eight cells also proves that the others stay off.
        EXPECT_EQ(w.status1VrR->isActive(i), i == 7) << i;
        EXPECT_EQ(w.status2VrR->isActive(i), i == 0) << i;
        EXPECT_EQ(w.Fstatus1VrR->isActive(i), i == 6) << i;
        EXPECT_EQ(w.Fstatus2VrR->isActive(i), i == 1) << i;
    }
    EXPECT_EQ(w.EZFasePBar->progress(), 5);

    EXPECT_EQ(w.LambdaLL->text(), QStringLiteral("1.00"));
    EXPECT_FLOAT_EQ(static_cast<float>(w.LambdaSR->yValue(w.LambdaSR->count() - 1)), 1.0f);

    // Below 1100000 the pressure zones are the set-up's, not the sample's.
    *live.controller.softwareVer.value() = 10800;
    *live.config.pressSensor.sensorType.value() = 3;
    *live.display.gasPress.value() = 80;
    liveTick();
    EXPECT_EQ(w.PressLL->text(), QStringLiteral("1.60"));
    EXPECT_EQ(w.MapLL->text(), QStringLiteral("MAP= 0.4"));
    // The zones still carry the first pass's 1.6. Computed again from this sample they would be
    // 1.6 - 0.4 = 1.2, which is 40 percent.
    EXPECT_EQ(w.angmPress->percent1(), 53);
    EXPECT_FLOAT_EQ(static_cast<float>(w.PressLM->region(1).toValue), 1.6f);

    // Temperatures without their valid flag.
    *live.display.statusOld.value() = 0;
    liveTick();
    // The sample still holds 30 and 70, so it is the cleared statusOld that sends texts and meters
    // back to their resting state.
    EXPECT_EQ(w.RailTempLL->text(), QStringLiteral("--- \u00B0C"));
    EXPECT_EQ(w.ReducerTempLL->text(), QStringLiteral("--- \u00B0C"));
    EXPECT_EQ(w.angmReducerTemp->position(), 0);
    EXPECT_EQ(w.RailTempLM->value(), 0);
}

TEST_F(DisplayLive, SteadyRpmAfterStartShowsTheMeanFillingUp) {
    scriptSample();
    show();
    // The mean runs over three slots that start at zero: 900 / 3, 1800 / 3, 2700 / 3, and from
    // then on it stays at 900.
    for (const char* expected : {"300", "600", "900", "900"}) {
        liveTick();
        EXPECT_EQ(window->RpmLL->text(), QString::fromLatin1(expected));
    }
}

// Three passes with the same window: before it is shown, while shown, and after closing. The
// counters and the log tell which parts ran in each.
TEST_F(DisplayLive, WhileHiddenOnlyTheChartTheRastersAndTheCaptureGoOn) {
    scriptSample();
    *live.display.currFuel.value() = 1;   // the gas LED would blink
    liveTick();
    const TDisplayForm& w = *window;
    EXPECT_EQ(w.RpmLL->text(), QStringLiteral("000"));
    EXPECT_EQ(w.EcuTempLL->text(), QStringLiteral("0"));
    EXPECT_EQ(w.PressLL->text(), QStringLiteral("0.00"));
    EXPECT_EQ(w.angmPress->position(), 0);
    EXPECT_EQ(levelLeds(w), (std::array<int, 6>{16384, 64, 64, 64, 64, 64}));
    EXPECT_EQ(ledColorOf(w.ConsGasLedSH), 64);
    EXPECT_TRUE(w.shPetrol->isHidden());
    // Hidden passes must not feed the rpm mean. That is why the first shown pass below reads 300
    // and not 600.
    EXPECT_EQ(displayRpmRings.rpm, (std::array<std::int32_t, 3>{}));
    EXPECT_EQ(displayGasLedBlinkCount, 0);
    ASSERT_EQ(window->logged.size(), 1u);
    // The capture receives the sample's own speed, 900, not the averaged one of the label.
    EXPECT_EQ(window->logged[0].rpm, 900);
    EXPECT_TRUE(w.status1VrR->isActive(7));
    EXPECT_EQ(w.EZFasePBar->progress(), 5);
    EXPECT_FLOAT_EQ(static_cast<float>(w.LambdaSR->yValue(w.LambdaSR->count() - 1)), 1.0f);

    show();
    EXPECT_TRUE(window->shown);
    liveTick();
    EXPECT_EQ(w.RpmLL->text(), QStringLiteral("300"));
    // The blink counter moves with shown passes alone: 0 after the hidden pass, 1 here, and still
    // 1 after the pass that follows Close().
    EXPECT_EQ(displayGasLedBlinkCount, 1);

    window->Close();
    EXPECT_FALSE(window->shown);
    *live.display.ecuTemp.value() = 40;
    *live.display.lambda.value() = 102;
    liveTick();
    EXPECT_EQ(w.EcuTempLL->text(), QStringLiteral("-5"));   // frozen
    EXPECT_EQ(displayGasLedBlinkCount, 1);
    // 102 / 51 = 2.00. The lambda text belongs to the chart and goes on after closing, unlike the
    // frozen temperature above.
    EXPECT_EQ(w.LambdaLL->text(), QStringLiteral("2.00"));
    // One entry for each of the three passes, whether the window was hidden or shown.
    EXPECT_EQ(window->logged.size(), 3u);
}

// The series has a fixed length: it begins with 150 zeros at x values one apart, and each new
// point pushes out the oldest.
TEST_F(DisplayLive, TheChartStartsFlatAndAlwaysHoldsTheLatest150Samples) {
    const cChartSeries& s = *window->LambdaSR;
    ASSERT_EQ(s.count(), 150);
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(s.yValue(i), 0) << i;
        if (i > 0) {
            EXPECT_EQ(s.xValue(i), s.xValue(i - 1) + 1) << i;
        }
    }
    EXPECT_EQ(s.color(), QColor(0, 0, 255));
    EXPECT_EQ(s.penWidth(), 2);

    scriptSample();
    // The window is never shown here, so the set-up is called by hand to fit the axis to the
    // scripted 0..5 V probe; the highest value, 199 / 51 or about 3.9, then stays inside it.
    window->SetupMeters();
    const double lastX = s.lastXValue();
    for (int i = 0; i < 200; ++i) {
        *live.display.lambda.value() = static_cast<unsigned char>(i);
        liveTick();
    }
    ASSERT_EQ(s.count(), 150);
    EXPECT_EQ(s.lastXValue(), lastX + 200);
    // The last of the 150 points stands at lastX + 200, so the first is 149 before it, at lastX +
    // 51.
    EXPECT_EQ(s.xValue(0), lastX + 51);
    EXPECT_FLOAT_EQ(static_cast<float>(s.yValue(149)), 199 / 51.0f);
}

// One pass yields two lambdas: the capture gets the value as measured, while the label, the chart
// and the global lastLambda get it limited to the axis.
TEST_F(DisplayLive, TheLambdaOfASampleReachesTheCaptureUnclampedAndTheChartInsideItsAxis) {
    struct Case {
        const char* name;
        unsigned char type;
        unsigned char probe;
        bool obdHas;
        float obd;
        float logged;       // what the capture writer sees
        const char* text;   // LambdaLL
        float drawn;        // the new point; NAN: no point
    };
    // A probe value is divided by 51: 255 gives 5.0, logged as it is but drawn at 1.0 on the 0..1
    // axis, and 20 gives about 0.39, raised to 0.8. With type 6 the probe's 100 is ignored and the
    // OBD value stands in, or a question mark if there is none.
    const Case cases[] = {
        {"no probe, no OBD value", 6, 100, false, 0, 0.0f, "?", NAN},
        {"no probe, OBD value", 6, 100, true, 0.7f, 0.7f, "0.70", 0.7f},
        {"the probe wins over OBD", 0, 51, true, 0.7f, 1.0f, "1.00", 1.0f},
        {"5 V on a 0..1 axis", 0, 255, false, 0, 5.0f, "1.00", 1.0f},
        {"below a 0.8..1.6 axis", 4, 20, false, 0, 20 / 51.0f, "0.80", 0.8f},
        {"above a 1..5 axis", 3, 30, false, 0, 30 / 51.0f, "1.00", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *live.config.lambdaSensor.type.value() = c.type;
        *live.display.lambda.value() = c.probe;
        petEcu.setHasLambda(c.obdHas);
        petEcu.setLambda(c.obd);
        // Refits the axis to this row's probe type; otherwise the value would be limited by the
        // range of the row before.
        window->SetupMeters();
        // Emptied so that logged[0] below is this row's pass.
        window->logged.clear();
        const double lastX = window->LambdaSR->lastXValue();
        liveTick();
        ASSERT_EQ(window->logged.size(), 1u);
        EXPECT_FLOAT_EQ(window->logged[0].lastLambda, c.logged);
        EXPECT_EQ(window->LambdaLL->text(), QString::fromLatin1(c.text));
        // NAN compares unequal even to itself, so the marker for no point has to be tested with
        // isnan().
        if (std::isnan(c.drawn)) {
            EXPECT_EQ(window->LambdaSR->lastXValue(), lastX);
            EXPECT_EQ(lastLambda, 0.0f);
        } else {
            EXPECT_EQ(window->LambdaSR->lastXValue(), lastX + 1);
            EXPECT_FLOAT_EQ(static_cast<float>(window->LambdaSR->yValue(149)), c.drawn);
            // The global agrees with the drawn point, not with the log: in the 5 V row it is 1.0
            // while the log holds 5.0.
            EXPECT_FLOAT_EQ(lastLambda, c.drawn);
        }
    }
}

namespace {

// A calibration that does nothing but report a constant factor of 1.5, so the shown injection time
// can be worked out by hand.
class FixedDrive : public cDriveCalib {
public:
    FixedDrive() : cDriveCalib(nullptr) {}
    void start() override {}
    void stop() override {}
    void onSample() override {}
    float multiplierFactor() override { return 1.5f; }
};

}  // namespace

// The factor must come from a calibration that is running. The form's mere existence changes
// nothing, as the first pass shows.
TEST_F(DisplayLive, TheGasInjectionTimeCarriesTheRunningCalibrationsFactor) {
    TAutoDriveForm drive;
    AutoDriveForm = &drive;
    // The start button makes its calibration through this factory, so it has to be set before the
    // click.
    drive.setCalibFactory([](eDriveCalibKind, iDriveCalibView&) { return std::make_unique<FixedDrive>(); });
    scriptSample();
    show();
    liveTick();
    EXPECT_EQ(window->GasInjLL->text(), QStringLiteral("4.00"));
    drive.mode = 4;   // the chart page's start makes a calibration on any firmware
    drive.TBmaxCalibStartBtnClick();
    ASSERT_TRUE(drive.IsCalibrating());
    liveTick();
    // 4.00 * 1.5 = 6.00. The petrol time next to it must keep its 2.50.
    EXPECT_EQ(window->GasInjLL->text(), QStringLiteral("6.00"));
    EXPECT_EQ(window->PetInjLL->text(), QStringLiteral("2.50"));
    // The global points at a local of this test and must not outlive it.
    AutoDriveForm = nullptr;
}
