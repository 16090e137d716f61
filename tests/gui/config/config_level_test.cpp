// The gas level box and the buzzer group as the user works them: what
// reaches the live tree and what the window shows afterwards.

#include <QFocusEvent>
#include <QTest>

#include "config_fixture.h"
#include "scoped_write_ledger.h"

using namespace config_test;

namespace {

class ConfigLevelWindow : public ConfigWindowTest {
protected:
    void SetUp() override {
        ConfigWindowTest::SetUp();
        controller(1220000);
    }

    // Shown as the user gets it: loaded, and shown set.
    void showWindow() {
        form->Show();
        ASSERT_TRUE(form->shown);
        quiet();
    }

    std::vector<int> customMap() {
        const unsigned char* m = live->config.gasLevelSensor.customMap.value();
        return {m[0], m[1], m[2], m[3], m[4]};
    }
    void setCustomMap(const std::vector<int>& values) {
        for (int k = 0; k < 5; ++k) live->config.gasLevelSensor.customMap.value()[k] = static_cast<unsigned char>(values[k]);
    }
    QStringList spinTexts() const {
        return {form->seLed0->text(), form->seLed1->text(), form->seLed2->text(), form->seLed3->text(),
                form->seLed4->text()};
    }
    // Leaving a spin edit: its range correction runs, and the window's
    // leave, from the event loop after the move.
    static void leave(cSpinEdit* edit) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
        QCoreApplication::processEvents();
    }
    unsigned buzzer() const { return *live->controller.buzzer.value(); }
    std::vector<QWidget*> buzzerEvents() const {
        return {form->BuzzerOnGasLevelLowCK, form->BuzzerOnGasLevelLowLL, form->BuzzerToPetrolCK, form->BuzzerToPetrolLL,
                form->BuzzerToWaitCK,        form->BuzzerToWaitLL,        form->BuzzerToGasCK,     form->BuzzerToGasLL,
                form->BuzzerOnEventCK,       form->BuzzerOnEventLL,       form->BuzzerOnKeyPressCK, form->BuzzerOnKeyPressLL};
    }
};

}  // namespace

TEST_F(ConfigLevelWindow, ASensorTypePresetsTheFiveThresholds) {
    const struct {
        const char* sensor;
        unsigned type;
        std::vector<int> thresholds;
    } cases[] = {
        {"Lovato", 6, {223, 174, 142, 115, 115}},
        {"No sensor", 0, {0, 0, 0, 0, 0}},
        {"CNG TH", 12, {235, 195, 152, 132, 108}},
    };
    showWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sensor);
        setCustomMap({1, 2, 3, 4, 5});
        choose(form->GasLevelSensorTypeCB, QString::fromLatin1(c.sensor));
        EXPECT_EQ(*live->config.gasLevelSensor.type.value(), c.type);
        EXPECT_EQ(customMap(), c.thresholds);
        QStringList want;
        for (int v : c.thresholds) want << QString::number(v);
        EXPECT_EQ(spinTexts(), want);
        EXPECT_EQ(form->GasLevelSensorTypeCB->currentText(), QString::fromLatin1(c.sensor));
        EXPECT_EQ(live->config.gasLevelSensor.customMap.getWriteRequest(), 0);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(ConfigLevelWindow, BelowTheNewGenerationTheRowFollowsTheItemAndTheEditsAreDisabled) {
    controller(10601);
    showWindow();
    for (cSpinEdit* edit : {form->seLed0, form->seLed1, form->seLed2, form->seLed3, form->seLed4}) {
        EXPECT_FALSE(edit->isEnabled());
    }
    choose(form->GasLevelSensorTypeCB, QStringLiteral("AEB"));
    EXPECT_EQ(*live->config.gasLevelSensor.type.value(), 1u);
    EXPECT_EQ(spinTexts(), (QStringList{"117", "88", "61", "38", "20"}));
    // The tree's copy of the node follows; the controller has none to write.
    EXPECT_EQ(customMap(), (std::vector<int>{117, 88, 61, 38, 20}));
    EXPECT_FALSE(form->seLed0->isEnabled());

    controller(1100000);
    form->LoadFromDevice();
    EXPECT_TRUE(form->seLed0->isEnabled());
}

TEST_F(ConfigLevelWindow, BeforeTheWindowIsShownOnlyTheTypeIsStored) {
    form->LoadFromDevice();
    setCustomMap({1, 2, 3, 4, 5});
    choose(form->GasLevelSensorTypeCB, QStringLiteral("Lovato"));
    EXPECT_EQ(*live->config.gasLevelSensor.type.value(), 6u);
    EXPECT_EQ(customMap(), (std::vector<int>{1, 2, 3, 4, 5}));
    form->seLed2->setText(QStringLiteral("77"));
    EXPECT_EQ(customMap(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ConfigLevelWindow, ThresholdsAreStoredOneKeystrokeAtATimeAndOnlyInRange) {
    setCustomMap({10, 20, 30, 40, 50});
    showWindow();
    const unsigned typeBefore = *live->config.gasLevelSensor.type.value();

    form->seLed1->clear();   // empty: nothing stored, no message
    EXPECT_EQ(customMap(), (std::vector<int>{10, 20, 30, 40, 50}));
    QTest::keyClicks(form->seLed1, QStringLiteral("3"));
    EXPECT_EQ(customMap(), (std::vector<int>{10, 3, 30, 40, 50}));
    QTest::keyClicks(form->seLed1, QStringLiteral("0"));
    EXPECT_EQ(customMap(), (std::vector<int>{10, 30, 30, 40, 50}));
    QTest::keyClicks(form->seLed1, QStringLiteral("0"));   // 300: not a byte, not wrapped to 44
    EXPECT_EQ(customMap(), (std::vector<int>{10, 30, 30, 40, 50}));
    leave(form->seLed1);                                  // corrected to 255, and that is stored
    EXPECT_EQ(form->seLed1->text(), QStringLiteral("255"));
    EXPECT_EQ(customMap(), (std::vector<int>{10, 255, 30, 40, 50}));

    form->seLed3->clear();
    QTest::keyClicks(form->seLed3, QStringLiteral("-"));
    EXPECT_EQ(customMap(), (std::vector<int>{10, 255, 30, 40, 50}));
    QTest::keyClicks(form->seLed3, QStringLiteral("5"));
    leave(form->seLed3);
    EXPECT_EQ(form->seLed3->text(), QStringLiteral("0"));
    EXPECT_EQ(customMap(), (std::vector<int>{10, 255, 30, 0, 50}));

    EXPECT_EQ(*live->config.gasLevelSensor.type.value(), typeBefore);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(live->config.gasLevelSensor.customMap.getWriteRequest(), 0);
}

TEST_F(ConfigLevelWindow, TheFilterButtonSwitchesAndShowsItsCaptionAtOnce) {
    const struct {
        unsigned char before, after;
        const char* caption;
    } cases[] = {{0, 3, "Enable"}, {3, 0, "Disable"}, {1, 0, "Disable"}, {4, 0, "Disable"}};
    for (const auto& c : cases) {
        *live->config.gasLevelSensor.calibStep.value() = c.before;
        showWindow();
        form->DisableFilterBtn->click();
        EXPECT_EQ(*live->config.gasLevelSensor.calibStep.value(), c.after) << int(c.before);
        EXPECT_EQ(form->DisableFilterBtn->text(), QString::fromLatin1(c.caption));
        EXPECT_TRUE(woken());
        form->Close();
    }
}

TEST_F(ConfigLevelWindow, TankClassesAndTheReserve) {
    showWindow();
    const struct {
        const char* tank;
        unsigned char liters;
        bool litersEnabled;
    } cases[] = {{"up to 80 litres", 4, true}, {"over 80 litres", 6, true}, {"undefined", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tank);
        live->setWriteRequest(0);
        choose(form->FuelTankCB, QString::fromLatin1(c.tank));
        EXPECT_EQ(*live->config.gasLevelSensor.liters.value(), c.liters);
        EXPECT_EQ(form->LitersCB->currentText(), QString::number(c.liters));
        EXPECT_EQ(form->LitersCB->isEnabled(), c.litersEnabled);
        EXPECT_EQ(pendingWrites(*live),
                  (std::vector<std::string>{"config.gasLevelSensor.liters", "config.gasLevelSensor.fuelTank"}));
    }
    choose(form->FuelTankCB, QStringLiteral("up to 80 litres"));
    choose(form->LitersCB, QStringLiteral("0"));
    EXPECT_EQ(*live->config.gasLevelSensor.liters.value(), 0);
    EXPECT_TRUE(form->LitersCB->isEnabled());
    choose(form->LitersCB, QStringLiteral("35"));
    EXPECT_EQ(*live->config.gasLevelSensor.liters.value(), 35);
    EXPECT_EQ(live->config.gasLevelSensor.liters.getWriteRequest(), 1);
}

// Controllers from 1210000 to 1210008 keep a reserve but no tank class: the
// class list holds no value of theirs and has no say over the reserve.
TEST_F(ConfigLevelWindow, TheReserveIsStoredAsChosenWhereTheControllerKeepsNoTankClass) {
    for (unsigned firmware = 1210000; firmware <= 1210009; ++firmware) {
        SCOPED_TRACE(firmware);
        controller(firmware);
        *live->config.gasLevelSensor.liters.value() = 10;
        *live->config.gasLevelSensor.fuelTank.value() = 1;
        showWindow();
        ASSERT_TRUE(form->LitersCB->isEnabled());
        ASSERT_EQ(form->LitersCB->currentText(), QStringLiteral("10"));
        choose(form->LitersCB, QStringLiteral("20"));
        EXPECT_EQ(*live->config.gasLevelSensor.liters.value(), 20);
        EXPECT_EQ(live->config.gasLevelSensor.liters.getWriteRequest(), 1);
        EXPECT_EQ(form->LitersCB->currentText(), QStringLiteral("20"));
        EXPECT_TRUE(form->LitersCB->isEnabled());
        // "0" is a reserve like any other there: stored, the list stays free.
        choose(form->LitersCB, QStringLiteral("0"));
        EXPECT_EQ(*live->config.gasLevelSensor.liters.value(), 0);
        EXPECT_TRUE(form->LitersCB->isEnabled());
        EXPECT_EQ(pendingWrites(*live), (std::vector<std::string>{"config.gasLevelSensor.liters"}));
        form->Close();
    }
}

TEST_F(ConfigLevelWindow, AClassChosenOnAControllerWithoutOneDoesNotHoldTheReserveAfterAReload) {
    controller(1210005);
    *live->config.gasLevelSensor.liters.value() = 10;
    showWindow();
    choose(form->FuelTankCB, QStringLiteral("undefined"));
    EXPECT_EQ(*live->config.gasLevelSensor.liters.value(), 0);
    EXPECT_FALSE(form->LitersCB->isEnabled());
    form->LoadFromDevice();   // the controller has no class: the list is free again
    ASSERT_TRUE(form->LitersCB->isEnabled());
    choose(form->LitersCB, QStringLiteral("25"));
    EXPECT_EQ(*live->config.gasLevelSensor.liters.value(), 25);
    EXPECT_TRUE(form->LitersCB->isEnabled());

    // Where the controller keeps the class, "undefined" still holds the reserve at 0.
    controller(1210009);
    *live->config.gasLevelSensor.fuelTank.value() = 0;
    form->LoadFromDevice();
    ASSERT_FALSE(form->LitersCB->isEnabled());
    choose(form->LitersCB, QStringLiteral("25"));
    EXPECT_EQ(*live->config.gasLevelSensor.liters.value(), 0);
    EXPECT_EQ(form->LitersCB->currentText(), QStringLiteral("0"));
    EXPECT_FALSE(form->LitersCB->isEnabled());
}

TEST_F(ConfigLevelWindow, TheConsoleButtonWaitsForALiveConnection) {
    *live->controller.control.value() = 0x80;
    *live->display.currFuel.value() = 2;
    showWindow();
    form->ConsoleBtn->click();   // no device daemon: nothing to switch
    EXPECT_EQ(*live->controller.control.value(), 0x80);
    EXPECT_EQ(*live->display.currFuel.value(), 2);
    EXPECT_TRUE(pendingWrites(*live).empty());
}

TEST_F(ConfigLevelWindow, TheMasterBoxStoresBit7AndFreesOrGreysTheEvents) {
    *live->controller.buzzer.value() = 0xA5;
    showWindow();
    for (QWidget* w : buzzerEvents()) EXPECT_TRUE(w->isEnabled());
    form->BuzzerEnabledCK->click();
    EXPECT_EQ(buzzer(), 0x25u);
    for (QWidget* w : buzzerEvents()) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Their ticks stay.
    EXPECT_TRUE(form->BuzzerOnGasLevelLowCK->isChecked());
    EXPECT_TRUE(form->BuzzerToWaitCK->isChecked());
    EXPECT_TRUE(form->BuzzerOnKeyPressCK->isChecked());
    // A greyed label takes no click.
    QTest::mouseClick(form->BuzzerToGasLL, Qt::LeftButton);
    EXPECT_EQ(buzzer(), 0x25u);
    form->BuzzerEnabledCK->click();
    EXPECT_EQ(buzzer(), 0xA5u);
    for (QWidget* w : buzzerEvents()) EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(form->shown);
    EXPECT_EQ(live->controller.buzzer.getWriteRequest(), 0);
}

TEST_F(ConfigLevelWindow, LabelsBoxesAndSpaceEachStoreTheirBitAndKeepBit6) {
    *live->controller.buzzer.value() = 0xC0;
    showWindow();
    QTest::mouseClick(form->BuzzerOnGasLevelLowLL, Qt::LeftButton);
    EXPECT_EQ(buzzer(), 0xC1u);
    EXPECT_TRUE(form->BuzzerOnGasLevelLowCK->isChecked());
    QTest::mouseClick(form->BuzzerOnGasLevelLowLL, Qt::RightButton);
    QTest::mouseClick(form->BuzzerOnGasLevelLowLL, Qt::MiddleButton);
    EXPECT_EQ(buzzer(), 0xC1u);
    EXPECT_TRUE(form->BuzzerOnGasLevelLowCK->isChecked());
    form->BuzzerOnGasLevelLowCK->click();
    EXPECT_EQ(buzzer(), 0xC0u);

    // The keyboard's toggle is stored like the mouse's.
    QTest::keyClick(form->BuzzerToGasCK, Qt::Key_Space);
    EXPECT_TRUE(form->BuzzerToGasCK->isChecked());
    EXPECT_EQ(buzzer(), 0xC8u);

    const std::pair<QLabel*, unsigned> labels[] = {
        {form->BuzzerToPetrolLL, 0x02}, {form->BuzzerToWaitLL, 0x04}, {form->BuzzerOnEventLL, 0x10},
        {form->BuzzerOnKeyPressLL, 0x20}};
    unsigned expected = 0xC8;
    for (const auto& [label, bit] : labels) {
        QTest::mouseClick(label, Qt::LeftButton);
        expected |= bit;
        EXPECT_EQ(buzzer(), expected) << label->objectName().toStdString();
    }
    // An event bit reloads nothing: a list the user left elsewhere stays.
    form->LambdaTypeCB->setCurrentIndex(3);
    QTest::mouseClick(form->BuzzerToWaitLL, Qt::LeftButton);
    EXPECT_EQ(buzzer(), expected & ~0x04u);
    EXPECT_EQ(form->LambdaTypeCB->currentIndex(), 3);
    // The master's label reloads, as its box does.
    QTest::mouseClick(form->BuzzerEnabledLL, Qt::LeftButton);
    EXPECT_EQ(buzzer(), (expected & ~0x04u) & ~0x80u);
    EXPECT_FALSE(form->BuzzerToGasCK->isEnabled());
    EXPECT_EQ(buzzer() & 0x40u, 0x40u);
}

// A threshold left empty, or with a lone sign, stored nothing: it shows the
// value the controller keeps again, and storing it changes nothing.
TEST_F(ConfigLevelWindow, AThresholdLeftWithoutANumberShowsTheKeptValueAgain) {
    setCustomMap({10, 20, 30, 40, 50});
    showWindow();
    for (const QString& text : {QString(), QStringLiteral("-"), QStringLiteral("+")}) {
        SCOPED_TRACE(text.toStdString());
        form->seLed2->setText(text);
        leave(form->seLed2);
        EXPECT_EQ(form->seLed2->text(), QStringLiteral("30"));
        EXPECT_EQ(customMap(), (std::vector<int>{10, 20, 30, 40, 50}));
    }
    EXPECT_TRUE(boxes.empty());
}

// A threshold the user is typing into outlives a load (as after another
// setting's outcome); each threshold is a setting of its own, named by its
// number. Left for another control, the field shows what the tree holds:
// the typed number, or the controller's value that replaced it meanwhile.
TEST_F(ConfigLevelWindow, AThresholdBeingTypedOutlivesALoadAndIsNamedByItsNumber) {
    cScopedWriteLedger record;
    setCustomMap({10, 20, 30, 40, 50});
    showWindow();
    form->seLed2->selectAll();
    QTest::keyClick(form->seLed2, Qt::Key_Delete);
    form->LoadFromDevice();
    EXPECT_EQ(form->seLed2->text(), QString());
    QTest::keyClicks(form->seLed2, QStringLiteral("33"));
    EXPECT_EQ(customMap(), (std::vector<int>{10, 20, 33, 40, 50}));
    EXPECT_EQ(form->WriteOutcomeLL->text().toStdString(),
              "\"Gas level LED threshold 3\" 33 was not written: no controller is connected, and the controller read "
              "next replaces it with its own value.");
    form->seLed2->setCursorPosition(1);
    // The controller's value comes back (a refusal) while the field is typed into.
    setCustomMap({10, 20, 30, 40, 50});
    form->LoadFromDevice();
    EXPECT_EQ(form->seLed2->text(), QStringLiteral("33"));
    EXPECT_EQ(form->seLed2->cursorPosition(), 1);
    // A window coming to the front leaves it so; another control of the window shows the tree's value.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(form->seLed2, &away);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->seLed2->text(), QStringLiteral("33"));
    leave(form->seLed2);
    EXPECT_EQ(form->seLed2->text(), QStringLiteral("30"));
    EXPECT_EQ(customMap(), (std::vector<int>{10, 20, 30, 40, 50}));
    // No longer typed into: a load shows the tree's values.
    setCustomMap({10, 20, 31, 40, 50});
    form->LoadFromDevice();
    EXPECT_EQ(form->seLed2->text(), QStringLiteral("31"));
}
