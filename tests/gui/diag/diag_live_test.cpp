// The diagnostics window's live values, their clearing and the statistics.

#include <QLocale>

#include "diag_fixture.h"

using namespace diag_test;

namespace {

// The dark shades are the unlit states of the lights. Gas light: lime lit, darkRed unlit. Petrol
// light: red lit, darkGreen unlit. In the level row the first lamp is red at the lowest level and
// darkGreen above it, the other five lime or darkRed.
const QColor red(255, 0, 0), lime(0, 255, 0), darkGreen(0, 64, 0), darkRed(64, 0, 0);

// Shows the window before the test body runs, because live ticks are ignored by a window that is
// not shown. The firmware is left to each test.
class DiagLive : public DiagWindowTest {
protected:
    void SetUp() override {
        DiagWindowTest::SetUp();
        diag->Show();
    }

    // Collects the six level lamps from lowest to highest, so a test can compare the whole row at
    // once and see a lamp that is wrongly lit as well as one that is missing.
    std::vector<QColor> levelLeds() const {
        std::vector<QColor> out;
        for (cShape* s : {diag->ConsGasLev1SH, diag->ConsGasLev2SH, diag->ConsGasLev3SH, diag->ConsGasLev4SH,
                          diag->ConsGasLev5SH, diag->ConsGasLev6SH}) {
            out.push_back(s->brushColor());
        }
        return out;
    }
};

}  // namespace

// Sets one raw value per control and checks the formatted text. The second half changes only the
// status, the fuel and the injector bits, so the temperatures in the tree stay valid while their
// labels must turn to dashes.
TEST_F(DiagLive, EveryLabelFollowsTheTreeAtEachTick) {
    ScopedLocale point(QLocale::c());
    setFirmware(1220000, [](cDevTarvos& t) {
        *t.display.rpm.value() = 900;
        *t.display.petInjTime.value() = 3125;
        *t.display.gasInjTime.value() = 4625;
        *t.display.lambda.value() = 23;
        *t.display.gasPress.value() = 120;
        *t.display.map.value() = 95;
        *t.config.pressSensor.sensorType.value() = 1;
        *t.display.status1.value() = 1;
        *t.display.railTemp.value() = -5;
        *t.display.reducerTemp.value() = 40;
        *t.display.vccVoltage.value() = 50;
        *t.display.ecuTemp.value() = 47;
        *t.controller.ecuStartupCnt.value() = 1234;
        *t.controller.ecuUptime.value() = 19515;
        *t.display.petInjStatus.value() = 0x81;
        *t.display.gasLevel.value() = 3;
        *t.display.currFuel.value() = 2;
        // Petrol times run from 1000 to 1007 and gas times from 125 to 3625, in thousandths of the
        // displayed unit. 125 and 3625 are exact ties at two decimals and must go up, to 0.13 and
        // 3.63; rounding to even would give 0.12 and 3.62.
        for (int i = 0; i < 8; ++i) {
            t.diagn2.petInjTime.value()[i] = static_cast<unsigned short>(1000 + i);
            t.diagn2.gasInjTime.value()[i] = static_cast<unsigned short>(125 + 500 * i);
        }
    });
    diag->ConfigureForEcu();
    liveTick();
    // The read-out is the mean of a three-slot history that starts at zero: 900 / 3 = 300 now, 600
    // after the second tick, 900 after the third.
    EXPECT_EQ(diag->PreviewRpmLL->text(), QStringLiteral("300"));   // two slots still empty
    EXPECT_EQ(diag->PreviewPetInjLL->text(), QStringLiteral("3.13"));
    EXPECT_EQ(diag->PreviewGasInjLL->text(), QStringLiteral("4.63"));
    EXPECT_EQ(diag->PreviewLambdaLL->text(), QStringLiteral("0.45"));
    // For this sensor type the map value is added to the gas pressure: 120 + 95 = 215 hundredths.
    EXPECT_EQ(diag->PreviewPressLL->text(), QStringLiteral("2.15"));
    // Both rail labels are fed by the one railTemp node.
    EXPECT_EQ(diag->RailTemp1ED->text(), QStringLiteral("-5°C"));
    EXPECT_EQ(diag->RailTemp2ED->text(), QStringLiteral("-5°C"));
    EXPECT_EQ(diag->ReducerTempED->text(), QStringLiteral("40°C"));
    EXPECT_EQ(diag->Out5VLL->text(), QStringLiteral("5.0V"));
    EXPECT_EQ(diag->EcuTempLL->text(), QStringLiteral("47°C"));
    EXPECT_EQ(diag->StartupCntLL->text(), QStringLiteral("1234"));
    // 19515 minutes are 13 days (18720) and 795 minutes, which is 13 hours 15.
    EXPECT_EQ(diag->UptimeLL->text(), QStringLiteral("13 / 13:15"));
    // 0x81 has bits 0 and 7 set, and bit n belongs to injector n + 1: pictures 1 and 8 show,
    // picture 2 does not.
    EXPECT_FALSE(diag->BInj1IM->isHidden());
    EXPECT_TRUE(diag->BInj2IM->isHidden());
    EXPECT_FALSE(diag->BInj8IM->isHidden());
    EXPECT_EQ(diag->PetInjLabels[0]->text(), QStringLiteral("1.00"));
    EXPECT_EQ(diag->PetInjLabels[7]->text(), QStringLiteral("1.01"));
    EXPECT_EQ(diag->GasInjLabels[0]->text(), QStringLiteral("0.13"));
    EXPECT_EQ(diag->GasInjLabels[7]->text(), QStringLiteral("3.63"));
    // Level 3 lights the lamps up to the third; the first is green-dark because it only lights, in
    // red, at the lowest level.
    EXPECT_EQ(levelLeds(), (std::vector<QColor>{darkGreen, lime, lime, darkRed, darkRed, darkRed}));
    EXPECT_EQ(diag->ConsGasLedSH->brushColor(), lime);
    EXPECT_EQ(diag->ConsPetLedSH->brushColor(), darkGreen);
    EXPECT_TRUE(diag->shPetrol->isHidden());
    EXPECT_FALSE(diag->shGas->isHidden());

    liveTick();
    EXPECT_EQ(diag->PreviewRpmLL->text(), QStringLiteral("600"));
    change([](cDevTarvos& t) {
        *t.display.status1.value() = 0;
        *t.display.currFuel.value() = 3;
        *t.display.petInjStatus.value() = 0;
    });
    liveTick();
    EXPECT_EQ(diag->PreviewRpmLL->text(), QStringLiteral("900"));
    // With status1 at 0 the dashes replace -5 and 40, which are still in the tree. The text is
    // read as a property because the list holds plain QWidget pointers.
    for (QWidget* w : std::initializer_list<QWidget*>{diag->RailTemp1ED, diag->RailTemp2ED, diag->ReducerTempED}) {
        EXPECT_EQ(w->property("text").toString(), QStringLiteral("--- °C")) << w->objectName().toStdString();
    }
    EXPECT_TRUE(diag->BInj1IM->isHidden());
    EXPECT_EQ(diag->ConsGasLedSH->brushColor(), darkRed);
    EXPECT_EQ(diag->ConsPetLedSH->brushColor(), red);
    EXPECT_FALSE(diag->shPetrol->isHidden());
    EXPECT_TRUE(diag->shGas->isHidden());
}

// A closed window must keep its internal counters as well as its texts, otherwise the average and
// the blinking would resume from a state nobody saw.
TEST_F(DiagLive, NothingChangesWhileTheWindowIsNotShown) {
    setFirmware(1220000, [](cDevTarvos& t) {
        *t.display.rpm.value() = 900;
        *t.display.currFuel.value() = 1;
    });
    // One tick while shown puts 900 in the history and starts the blink count, so there is
    // something to preserve.
    liveTick();
    diag->Close();
    const int history[3] = {diag->RpmHistory[0], diag->RpmHistory[1], diag->RpmHistory[2]};
    const int index = diag->RpmHistoryIndex, blinks = diag->GasLedBlinkCount;
    change([](cDevTarvos& t) { *t.display.rpm.value() = 3000; });
    const QString rpm = diag->PreviewRpmLL->text();
    // Seven is a multiple of neither the three history slots nor the five-tick blink period, so a
    // counter that kept running could not come back to its old value unnoticed.
    for (int i = 0; i < 7; ++i) liveTick();
    // The direct call must respect the same condition as the one made by a tick.
    diag->RefreshLive();
    EXPECT_EQ(diag->PreviewRpmLL->text(), rpm);
    EXPECT_EQ(diag->RpmHistory[0], history[0]);
    EXPECT_EQ(diag->RpmHistory[1], history[1]);
    EXPECT_EQ(diag->RpmHistory[2], history[2]);
    EXPECT_EQ(diag->RpmHistoryIndex, index);
    EXPECT_EQ(diag->GasLedBlinkCount, blinks);
}

// The firmware limit is tested on both sides, 1100034 and 1100035. The times go to all eight
// labels, while the firing pictures are limited to the cylinder count.
TEST_F(DiagLive, PositionTimesFrom1100035OnEveryPositionAndFiringInjectorsOnlyOverPicturesInUse) {
    ScopedLocale point(QLocale::c());
    // All eight injector bits are set with only four cylinders, so a hidden picture can only be
    // due to its position not being in use.
    auto fill = [](cDevTarvos& t) {
        *t.config.engine.cylCount.value() = 4;
        *t.display.petInjStatus.value() = 0xFF;
        for (int i = 0; i < 8; ++i) {
            t.diagn2.petInjTime.value()[i] = 2000;
            t.diagn2.gasInjTime.value()[i] = 2500;
        }
    };
    setFirmware(1100034, fill);
    diag->ConfigureForEcu();
    // A text the window never writes itself: if it survives the tick, the label was not touched,
    // neither with a time nor with a zero.
    for (QLabel* l : diag->PetInjLabels) l->setText(QStringLiteral("kept"));
    liveTick();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(diag->PetInjLabels[i]->text(), QStringLiteral("kept")) << i;

    setFirmware(1100035, fill);
    diag->ConfigureForEcu();
    liveTick();
    for (int i = 0; i < 8; ++i) {
        // Written whatever the positions in use.
        EXPECT_EQ(diag->PetInjLabels[i]->text(), QStringLiteral("2.00")) << i;
        EXPECT_EQ(diag->GasInjLabels[i]->text(), QStringLiteral("2.50")) << i;
        // The pictures are found by object name, which counts from 1, while the labels are indexed
        // from 0.
        QLabel* firing = diag->findChild<QLabel*>(QStringLiteral("BInj%1IM").arg(i + 1));
        EXPECT_EQ(firing->isHidden(), i >= 4) << i;
    }
}

TEST_F(DiagLive, PressureAndGasLevelByFirmware) {
    ScopedLocale point(QLocale::c());
    // The level scale shifts by one at 1100000. From there 1 is the lowest level, with the red
    // lamp, and 6 lights the whole row; before it the same pictures belong to 0 and 5. Level 0 on
    // the newer firmware lights nothing, not even the red lamp.
    struct Case {
        unsigned firmware;
        unsigned char sensor, level;
        const char* pressure;
        std::vector<QColor> leds;
    } cases[] = {
        {1100000, 1, 1, "2.15", {red, darkRed, darkRed, darkRed, darkRed, darkRed}},
        {1100000, 3, 0, "2.40", {darkGreen, darkRed, darkRed, darkRed, darkRed, darkRed}},
        {1100000, 4, 6, "0.00", {darkGreen, lime, lime, lime, lime, lime}},
        {1099999, 1, 0, "1.20", {red, darkRed, darkRed, darkRed, darkRed, darkRed}},
        {1099999, 3, 5, "2.40", {darkGreen, lime, lime, lime, lime, lime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        setFirmware(c.firmware, [&](cDevTarvos& t) {
            *t.display.gasPress.value() = 120;
            *t.display.map.value() = 95;
            *t.config.pressSensor.sensorType.value() = c.sensor;
            *t.display.gasLevel.value() = c.level;
        });
        liveTick();
        EXPECT_EQ(diag->PreviewPressLL->text(), QString::fromUtf8(c.pressure));
        EXPECT_EQ(levelLeds(), c.leds);
    }
}

// The blink count advances once per tick in fuel state 1; at the fifth it returns to 0 and the gas
// light changes over.
TEST_F(DiagLive, WaitingOnPetrolTheGasLightChangesOnEveryFifthTickAndOtherStatesLeaveTheLights) {
    setFirmware(1220000, [](cDevTarvos& t) { *t.display.currFuel.value() = 3; });
    // A tick on petrol first gives the gas light a known dark start.
    liveTick();
    ASSERT_EQ(diag->ConsGasLedSH->brushColor(), darkRed);
    change([](cDevTarvos& t) { *t.display.currFuel.value() = 1; });
    std::string changes;
    QColor gas = diag->ConsGasLedSH->brushColor();
    for (int i = 0; i < 10; ++i) {
        liveTick();
        const QColor now = diag->ConsGasLedSH->brushColor();
        // One character per tick: a dot for no change, L for a change to lime, r for a change to
        // any other colour.
        changes += now == gas ? '.' : (now == lime ? 'L' : 'r');
        gas = now;
        EXPECT_EQ(diag->ConsPetLedSH->brushColor(), darkGreen);
        EXPECT_FALSE(diag->shPetrol->isHidden());
        EXPECT_TRUE(diag->shGas->isHidden());
    }
    // Ten ticks cover one full cycle, with changes on the fifth and the tenth.
    EXPECT_EQ(changes, "....L....r");
    EXPECT_EQ(diag->GasLedBlinkCount, 0);

    // A fuel state outside 1 to 3 leaves lights, frames and the count alone.
    liveTick();
    // The tick just before raised the count to 1, so a reset to 0 would show up here as well as a
    // further step.
    for (unsigned char state : {0, 4}) {
        change([&](cDevTarvos& t) { *t.display.currFuel.value() = state; });
        liveTick();
        EXPECT_EQ(diag->ConsGasLedSH->brushColor(), darkRed);
        EXPECT_EQ(diag->ConsPetLedSH->brushColor(), darkGreen);
        EXPECT_FALSE(diag->shPetrol->isHidden());
        EXPECT_EQ(diag->GasLedBlinkCount, 1);
    }
    // The count carries over into the next period of waiting.
    change([](cDevTarvos& t) { *t.display.currFuel.value() = 1; });
    // Count 1 plus three ticks makes 4, still dark; the next tick is the fifth and lights it.
    for (int i = 0; i < 3; ++i) liveTick();
    EXPECT_EQ(diag->ConsGasLedSH->brushColor(), darkRed);
    liveTick();
    EXPECT_EQ(diag->ConsGasLedSH->brushColor(), lime);
}

// The Polish locale has a decimal comma, so a zero text written with a fixed point would fail.
TEST_F(DiagLive, ClearingWritesZeroTextsInTheUsersNotationAndLeavesTheRest) {
    ScopedLocale comma(QLocale(QLocale::Polish, QLocale::Poland));
    setFirmware(1220000, [](cDevTarvos& t) {
        *t.display.rpm.value() = 900;
        *t.display.currFuel.value() = 2;
        *t.display.ecuTemp.value() = 50;
        *t.display.gasLevel.value() = 6;
        *t.display.petInjStatus.value() = 1;
        *t.controller.ecuStartupCnt.value() = 77;
        *t.diagn2.maxEcuTemp.value() = 85;
    });
    // Three ticks fill every history slot with 900, which gives the sum of 2700 checked at the
    // end.
    for (int i = 0; i < 3; ++i) liveTick();
    diag->ShowStatistics();
    // The recorder controls and its state are set to the opposite of what clearing must leave, so
    // that no expectation below holds by default.
    diag->RegGB->show();
    diag->RegGetDataBtn->setEnabled(true);
    diag->RegSaveBtn->setEnabled(true);
    diag->RegMaskED->setEnabled(true);
    diag->RegProgressCG->setProgress(50);
    diag->EventRecorderState = 5;
    diag->EventRecorderRequest = 1;
    const std::vector<QColor> leds = levelLeds();

    diag->ClearLive();
    EXPECT_EQ(diag->PreviewRpmLL->text(), QStringLiteral("000"));
    for (QLabel* l : {diag->PreviewPetInjLL, diag->PreviewGasInjLL, diag->PreviewPressLL, diag->PreviewLambdaLL}) {
        EXPECT_EQ(l->text(), QStringLiteral("0,00")) << l->objectName().toStdString();
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(diag->PetInjLabels[i]->text(), QStringLiteral("0,00"));
        EXPECT_EQ(diag->GasInjLabels[i]->text(), QStringLiteral("0,00"));
    }
    // Only the frames around the fuel in use go; the fuel lights themselves stay as they were.
    EXPECT_TRUE(diag->shPetrol->isHidden());
    EXPECT_TRUE(diag->shGas->isHidden());
    EXPECT_EQ(diag->EventRecorderState, 0);
    EXPECT_EQ(diag->EventRecorderRequest, 0);
    EXPECT_FALSE(diag->RegGetDataBtn->isEnabled());
    EXPECT_FALSE(diag->RegSaveBtn->isEnabled());
    EXPECT_FALSE(diag->RegMaskED->isEnabled());
    EXPECT_TRUE(diag->RegGB->isHidden());
    EXPECT_EQ(diag->RegProgressCG->progress(), 0);
    // Kept: the CPU group, the lights, the firing injector, the statistics and
    // the rpm history.
    EXPECT_EQ(diag->EcuTempLL->text(), QStringLiteral("50°C"));
    EXPECT_EQ(diag->StartupCntLL->text(), QStringLiteral("77"));
    EXPECT_EQ(levelLeds(), leds);
    EXPECT_EQ(diag->ConsGasLedSH->brushColor(), lime);
    EXPECT_FALSE(diag->BInj1IM->isHidden());
    EXPECT_EQ(diag->EcuTempMaxLL->text(), QStringLiteral("85°C"));
    EXPECT_EQ(diag->RpmHistory[0] + diag->RpmHistory[1] + diag->RpmHistory[2], 2700);
}

// Each raw voltage is in tenths, 118 giving 11.8V; temperatures are whole degrees and may be
// negative.
TEST_F(DiagLive, StatisticsWhereTheFirmwareHasThemAndDashesWhereNot) {
    ScopedLocale point(QLocale::c());
    // The values are filled in for every firmware, so the dashes must come from the version and
    // not from empty nodes.
    auto fill = [](cDevTarvos& t) {
        *t.diagn2.minBatteryVoltage.value() = 118;
        *t.diagn2.maxBatteryVoltage.value() = 145;
        *t.diagn2.minEcuTemp.value() = -20;
        *t.diagn2.maxEcuTemp.value() = 85;
    };
    struct Case {
        unsigned firmware;
        const char* texts[4];
    } cases[] = {
        {1101000, {"11.8V", "14.5V", "-20°C", "85°C"}},
        {1220000, {"11.8V", "14.5V", "-20°C", "85°C"}},
        // The group is shown from 1100700, the nodes exist from 1101000.
        {1100700, {"--", "--", "--", "--"}},
        {1100999, {"--", "--", "--", "--"}},
    };
    // The order matters: the older firmwares follow the newer ones, so their dashes have to
    // overwrite real values left in the labels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        setFirmware(c.firmware, fill);
        diag->ShowStatistics();
        const QLabel* labels[4] = {diag->BatteryVoltageMinLL, diag->BatteryVoltageMaxLL, diag->EcuTempMinLL,
                                   diag->EcuTempMaxLL};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(labels[i]->text(), QString::fromUtf8(c.texts[i])) << i;
    }
    // Whether shown or not.
    diag->Close();
    // 255 must be read as an unsigned byte. The new text also proves that ShowStatistics, unlike
    // the live refresh, writes to a closed window.
    setFirmware(1220000, [](cDevTarvos& t) { *t.diagn2.minBatteryVoltage.value() = 255; });
    diag->ShowStatistics();
    EXPECT_EQ(diag->BatteryVoltageMinLL->text(), QStringLiteral("25.5V"));
}
