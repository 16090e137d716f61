// Loading the configuration window from the live tree, offscreen, under
// both decimal separators: lists, selections, visibility, and that a load
// never changes the tree.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/common/Gui_shown_values.h"
#include "config_fixture.h"
#include "widgets/Wg_spin_edit.h"

using namespace config_test;

namespace {

// Tests write values straight into the nodes of the live tree, call load() and compare the widgets
// with what the tree holds. Such direct stores run none of the form's own edit code, so whatever
// the window shows afterwards comes from the load. Tests about side effects also compare
// leafBytes(), pendingWrites() and woken() around it.
class ConfigLoad : public ConfigWindowSeparators {
protected:
    // Calls the load directly, so most tests can check the window's contents without ever showing
    // it.
    void load() { form->LoadFromDevice(); }
    // isVisibleTo() tells whether the widget would show if the form were shown. Plain isVisible()
    // is false for every child of a window that is not open, so it could not tell a hidden control
    // from a shown one here.
    bool visible(const QWidget* w) const { return w->isVisibleTo(form.get()); }
};

// Every test runs twice, with the point and with the comma as parameter, so expected texts with
// decimals go through number() instead of being written out.
INSTANTIATE_TEST_SUITE_P(Separators, ConfigLoad, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& info) {
                             // A test name may hold only letters, digits and underscores, so the
                             // separator itself cannot serve as the suffix.
                             return std::string(info.param == ',' ? "comma" : "point");
                         });

}  // namespace

TEST_P(ConfigLoad, EveryControlOfTheFormIsThereUnderItsName) {
    const char* const names[] = {
        "ToolBar1", "VrHyperButton1", "ConfigBtn", "CalibBtn", "DisplayBtn", "DiagnBtn", "ToolButton1", "ExitBtn",
        "GroupBox1", "GroupBox3", "Label8", "LambdaTypeCB", "GroupBox2", "Label9", "RpmSignalTypeCB", "Label19",
        "CylCountCB", "Label18", "CoilCountCB", "Label2", "Label4", "PreviewRpmLL", "GroupBox4", "InjTypeDescLL",
        "InjTypeCB", "InvertedPolarityCK", "Label5", "DisplacementED", "TurbochargedCK", "GroupBox5", "GroupBox8",
        "Label3", "FuelTypeCB", "Label15", "RailTypeCB", "InjRevCB", "Label13", "RailTempSensorTypeCB", "GroupBox7",
        "Label11", "ReducerTempSensorTypeCB", "PressSensorDescLL", "PressSensorTypeCB", "PressSensorConnCB",
        "ReducerPressDescLL", "ReducerPressCB", "GroupBox6", "Label10", "GasLevelSensorTypeCB", "Label17", "LitersCB",
        "Label20", "FuelTankCB", "DisableFilterDescLL", "DisableFilterBtn", "labRawGasLevel", "seLed0", "seLed1",
        "seLed2", "seLed3", "seLed4", "Panel3", "ConsGasLev1SH", "ConsGasLev2SH", "ConsGasLev3SH", "ConsGasLev4SH",
        "ConsGasLev5SH", "ConsGasLev6SH", "ConsGasLedSH", "labGas", "ConsPetLedSH", "Label1", "ConsoleBtn",
        "BuzzerEventsGB", "BuzzerEnabledCK", "BuzzerEnabledLL", "BuzzerOnGasLevelLowCK", "BuzzerOnGasLevelLowLL",
        "BuzzerToPetrolCK", "BuzzerToPetrolLL", "BuzzerToWaitCK", "BuzzerToWaitLL", "BuzzerToGasCK", "BuzzerToGasLL",
        "BuzzerOnEventCK", "BuzzerOnEventLL", "BuzzerOnKeyPressCK", "BuzzerOnKeyPressLL",
    };
    // findChild() searches the whole widget tree by object name. EXPECT with the name streamed in
    // lets one run report each name that is missing.
    for (const char* name : names) EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;

    // The threshold edits: 0 to 255, 255 at the start, tagged 0 to 4, in
    // the gas level box beside the console panel.
    cSpinEdit* const leds[] = {form->seLed0, form->seLed1, form->seLed2, form->seLed3, form->seLed4};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(leds[k]->minValue(), 0);
        EXPECT_EQ(leds[k]->maxValue(), 255);
        EXPECT_EQ(leds[k]->text(), QStringLiteral("255"));
        EXPECT_EQ(leds[k]->property("Tag").toInt(), k);
        EXPECT_EQ(leds[k]->parentWidget(), form->GroupBox6);
    }
    EXPECT_EQ(form->Panel3->parentWidget(), form->GroupBox6);
    EXPECT_EQ(form->ConsoleBtn->parentWidget(), form->Panel3);
    // Without a focus policy the button takes the keyboard focus neither by Tab nor by a click, so
    // the field being edited keeps it.
    EXPECT_EQ(form->ConsoleBtn->focusPolicy(), Qt::NoFocus);
    // Four characters match the one to four digits that displacementOf() accepts, so 9999 is the
    // largest value that can be typed.
    EXPECT_EQ(form->DisplacementED->maxLength(), 4);

    // The lists of the design, the pressures with the user's separator.
    EXPECT_EQ(itemsOf(form->LambdaTypeCB), (QStringList{"0 - 1V", "0 - 5V", "1 - 0V", "5 - 0V", "0,8 - 1,6V",
                                                        "wide-band", "no probe"}));
    // The comparison is exact, and the blank at the end of the second item is part of its text.
    EXPECT_EQ(itemsOf(form->PressSensorConnCB), (QStringList{"connected", "disconnected "}));
    const QStringList pressures = itemsOf(form->ReducerPressCB);
    // Must be an ASSERT, as front(), [6] and back() below need a filled list. The 26 rows go in
    // steps of 0.05: row 6 is 0.75 + 6 * 0.05 = 1.05 and row 25 is 2.00.
    ASSERT_EQ(pressures.size(), 26);
    EXPECT_EQ(pressures.front(), number("0.75"));
    EXPECT_EQ(pressures[6], number("1.05"));
    EXPECT_EQ(pressures.back(), number("2.00"));
    QStringList liters;
    // Up to 20 the row number equals the litres, after that it does not: 25 litres stands in row
    // 21. A stored volume therefore cannot be used as a row.
    for (int l = 0; l <= 20; ++l) liters << QString::number(l);
    liters << "25" << "30" << "35" << "40" << "45" << "50";
    EXPECT_EQ(itemsOf(form->LitersCB), liters);
    // Nothing has been loaded yet, so this and the two visibility checks below fix the state in
    // which the form is built.
    EXPECT_EQ(itemsOf(form->InjRevCB), QStringList{"No nozzle"});
    EXPECT_FALSE(visible(form->PressSensorConnCB));
    EXPECT_FALSE(visible(form->InjTypeCB));
}

// The first load runs before any call of controller(), and the full list of eight rails is offered
// then. Naming an older firmware afterwards has to shorten the list that is already filled.
TEST_P(ConfigLoad, TheRailListForOldFirmwareAndBeforeAnyController) {
    load();
    EXPECT_EQ(itemsOf(form->RailTypeCB),
              (QStringList{"Matrix", "Pegas", "Selwick", "Pardune", "Valtek 3", "Valtek 1", "Keihin", "Magic"}));
    // railCodes runs parallel to the list: entry n is the code stored for row n. From row 4 on,
    // code and row differ, as row 4 is code 5 and row 6 is code 4, so both must be filled in the
    // same order.
    EXPECT_EQ(form->railCodes, (std::vector<unsigned>{0, 1, 2, 3, 5, 6, 4, 7}));

    // 1199999 is the last number below 1200000; it gets only the first five rails.
    controller(1199999, 0x08);
    *live->config.injector.type.value() = 5;
    load();
    EXPECT_EQ(itemsOf(form->RailTypeCB), (QStringList{"Matrix", "Pegas", "Selwick", "Pardune", "Valtek 3"}));
    EXPECT_EQ(form->railCodes, (std::vector<unsigned>{0, 1, 2, 3, 5}));
    // The stored 5 is looked up as a code and found in row 4. Taken as a row it would lie past the
    // end of this list of five.
    EXPECT_EQ(form->RailTypeCB->currentText(), QStringLiteral("Valtek 3"));
}

TEST_P(ConfigLoad, AStoredRailTheListLacksIsShownAsNoChoiceAndNothingIsWritten) {
    controller(1199999, 0x08);
    *live->config.injector.type.value() = 4;   // Keihin, which old firmware does not offer
    *live->config.engine.nozzleDiameter.value() = 100;
    *live->calib.autoCalib.tau.value() = 321;
    // Comes after the direct stores and before the snapshot, so that the checks below speak of the
    // load alone.
    quiet();
    const auto before = leafBytes(*live);

    load();
    // Code 4 is not among 0, 1, 2, 3 and 5, so the list shows no choice instead of a neighbouring
    // rail that the controller is not set to.
    EXPECT_EQ(form->RailTypeCB->currentIndex(), -1);
    EXPECT_EQ(itemsOf(form->InjRevCB), QStringList{"No nozzle"});
    EXPECT_EQ(form->InjRevCB->currentIndex(), 0);
    // With no rail selected the nozzle list is locked, even though it has a current entry.
    EXPECT_FALSE(form->InjRevCB->isEnabled());

    // Three separate traces are checked: changed bytes in the tree, a write request, and a wake of
    // the daemon. A load that stored an equal value would leave the bytes alone but could still
    // show in the other two.
    EXPECT_EQ(leafBytes(*live), before);
    EXPECT_TRUE(pendingWrites(*live).empty());
    EXPECT_FALSE(woken());

    // A type-4 controller with old hardware configured Pardune with 1.8: its
    // nozzle still shows, but cannot be chosen until a rail is.
    controller(1220000, 0x48, 0, 3);
    *live->config.injector.type.value() = 3;
    *live->config.engine.nozzleDiameter.value() = 118;
    // Repeated because controller() and the stores above have touched the tree again since the
    // last check.
    quiet();
    load();
    EXPECT_EQ(form->RailTypeCB->currentIndex(), -1);
    // The nozzle items follow the rail code stored in the tree, not the selection of the rail
    // list: that list stands at -1, yet the three nozzles of code 3 are offered.
    EXPECT_EQ(itemsOf(form->InjRevCB), (QStringList{"No nozzle", number("2.0"), number("1.8"), number("1.6")}));
    EXPECT_EQ(form->InjRevCB->currentText(), number("1.8"));
    EXPECT_FALSE(form->InjRevCB->isEnabled());
    EXPECT_TRUE(pendingWrites(*live).empty());
    EXPECT_FALSE(woken());
}

// The nozzle code is 100 plus ten times the diameter, so 118 is 1.8 and 121 is 2.1, while both 100
// and 0 mean no nozzle. Which diameters are offered depends on the rail.
TEST_P(ConfigLoad, TheNozzleListOfTheStoredRail) {
    struct Case {
        unsigned firmware;
        unsigned char rail, nozzleCode;
        QStringList items;
        QString selected;   // empty: nothing
        bool shown;
    };
    const QStringList three = {"No nozzle", number("2.0"), number("1.8"), number("1.6")};
    // Code 121 selects nothing with rail 2, whose list has no 2.1, but is found with rail 0. The
    // last two rows differ only by one firmware number: at 1101331 the list is still filled, but
    // it is hidden and has no selection.
    const Case cases[] = {
        {1220000, 2, 118, three, number("1.8"), true},
        {1220000, 2, 121, three, "", true},
        {1220000, 2, 100, three, "No nozzle", true},
        {1220000, 2, 0, three, "No nozzle", true},
        {1220000, 0, 121, {"No nozzle", number("2.1")}, number("2.1"), true},
        {1220000, 4, 100, {"No nozzle"}, "No nozzle", true},
        {1101332, 2, 116, three, number("1.6"), true},
        {1101331, 2, 116, three, "", false},
    };
    // All cases run on the same form, so each load must also clear away the items, selection and
    // visibility left by the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " rail " << int(c.rail) << " code " << int(c.nozzleCode));
        controller(c.firmware);
        *live->config.injector.type.value() = c.rail;
        *live->config.engine.nozzleDiameter.value() = c.nozzleCode;
        load();
        EXPECT_EQ(itemsOf(form->InjRevCB), c.items);
        // An empty QString equals the empty text in the table, so "nothing selected" and a
        // selected text go through one comparison.
        EXPECT_EQ(form->InjRevCB->currentIndex() < 0 ? QString() : form->InjRevCB->currentText(), c.selected);
        EXPECT_EQ(visible(form->InjRevCB), c.shown);
        // Enabled holds for every case, also where no nozzle matches: the lock depends on whether
        // the rail was found, not on the nozzle.
        EXPECT_TRUE(form->InjRevCB->isEnabled());
    }
}

// Visibility does not simply grow with the firmware number, so a single "from this version on"
// test would be wrong for some controls.
TEST_P(ConfigLoad, ControlsShownByFirmware) {
    struct Case {
        unsigned firmware;
        bool injType, filter, fuel, pressureSensor, reducerPressure;
        int gasLevelSensors;
    };
    // The injector type is shown at 10600, gone at 10601 and 10650, and back at 10700. The reducer
    // pressure is shown at 10901, hidden at 1100000 and shown again at 1210000. The rows next to
    // such a change are the ones that guard it.
    const Case cases[] = {
        {10500, false, false, false, false, false, 2},  {10600, true, false, false, false, false, 2},
        {10601, false, true, false, false, false, 5},   {10650, false, true, false, false, false, 5},
        {10700, true, true, false, false, false, 5},    {10901, true, true, false, false, true, 5},
        {1100000, true, true, true, true, false, 13},   {1210000, true, true, true, true, true, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        controller(c.firmware);
        load();
        EXPECT_EQ(visible(form->InjTypeCB), c.injType);
        EXPECT_EQ(visible(form->InjTypeDescLL), c.injType);
        EXPECT_EQ(visible(form->DisableFilterBtn), c.filter);
        EXPECT_EQ(visible(form->DisableFilterDescLL), c.filter);
        EXPECT_EQ(visible(form->FuelTypeCB), c.fuel);
        EXPECT_EQ(visible(form->PressSensorTypeCB), c.pressureSensor);
        EXPECT_EQ(visible(form->PressSensorDescLL), c.pressureSensor);
        EXPECT_EQ(visible(form->ReducerPressCB), c.reducerPressure);
        EXPECT_EQ(visible(form->ReducerPressDescLL), c.reducerPressure);
        // The list of level sensors grows in two steps, from 2 to 5 entries at 10601 and to 13 at
        // 1100000.
        EXPECT_EQ(form->GasLevelSensorTypeCB->count(), c.gasLevelSensors);
    }
    controller(1100000);
    load();
    EXPECT_EQ(form->GasLevelSensorTypeCB->itemText(0), QStringLiteral("No sensor"));
}

TEST_P(ConfigLoad, TheReducerPressureBetween71And204) {
    struct Case {
        unsigned firmware;
        unsigned short pgNom;
        QString selected;
    };
    // The results agree with row = (pgNom - 75) / 5 in whole numbers, which cuts toward zero. 71
    // gives -4 / 5 = 0 and still selects 0.75, while 70 gives -1 and selects nothing. 204 gives
    // 129 / 5 = 25, the last row, and 205 gives 26, one past it.
    const Case cases[] = {
        {1220000, 75, number("0.75")},  {1220000, 77, number("0.75")},  {1220000, 71, number("0.75")},
        {1220000, 105, number("1.05")}, {1220000, 200, number("2.00")}, {1220000, 204, number("2.00")},
        {1220000, 70, ""},              {1220000, 205, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pgNom);
        controller(c.firmware);
        *live->config.engine.pgNom.value() = c.pgNom;
        load();
        EXPECT_EQ(form->ReducerPressCB->currentIndex() < 0 ? QString() : form->ReducerPressCB->currentText(),
                  c.selected);
    }
    // At 10900 the list is hidden and keeps what it showed.
    *live->config.engine.pgNom.value() = 100;
    // Still under firmware 1220000 from the last case, so 100 selects 1.00. The 150 stored after
    // the change to 10900 would be 1.50 if that load touched the hidden list.
    load();
    controller(10900);
    *live->config.engine.pgNom.value() = 150;
    load();
    EXPECT_EQ(form->ReducerPressCB->currentText(), number("1.00"));
    EXPECT_FALSE(visible(form->ReducerPressCB));
}

TEST_P(ConfigLoad, CylindersAndCoilsByVariant) {
    // Only the controller id differs. The coil list starts at 0 and so has one entry more than
    // there are cylinders: five for 0x84 and nine for 0x88.
    const std::tuple<unsigned char, int, QStringList> cases[] = {
        {0x84, 4, {"0", "1", "2", "3", "4"}},
        {0x88, 8, {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const auto& [id, cylinders, coils] : cases) {
        SCOPED_TRACE(int(id));
        controller(1220000, id);
        *live->config.engine.cylCount.value() = 3;
        *live->config.rpmSensor.coilCount.value() = 2;
        load();
        EXPECT_EQ(form->CylCountCB->count(), cylinders);
        EXPECT_EQ(form->CylCountCB->currentText(), QStringLiteral("3 (123*)"));
        EXPECT_EQ(itemsOf(form->CoilCountCB), coils);
        EXPECT_EQ(form->CoilCountCB->currentText(), QStringLiteral("2"));
    }
}

TEST_P(ConfigLoad, SettingsFromSingleNodes) {
    controller(1220000, 0x88);
    cDevTarvos& t = *live;
    *t.config.injector.fuelType.value() = 1;
    *t.config.engine.displacement.value() = 1598;
    *t.config.rpmSensor.type.value() = 1;
    *t.config.lambdaSensor.type.value() = 4;
    *t.config.gasLevelSensor.type.value() = 6;
    // Values that differ from the 255 the edits start with, so a field the load skipped would be
    // noticed.
    const unsigned char thresholds[5] = {223, 174, 142, 115, 115};
    // Writes five bytes through the pointer from value(), one for each threshold edit, in the
    // order seLed0 to seLed4.
    std::copy(std::begin(thresholds), std::end(thresholds), t.config.gasLevelSensor.customMap.value());
    *t.config.tempSensor.reducerSensorType.value() = 1;
    *t.config.tempSensor.railSensorType.value() = 1;
    *t.config.engine.injType.value() = 1;
    *t.config.engine.engineType.value() = 0x03;
    *t.config.pressSensor.sensorType.value() = 2;
    *t.config.gasLevelSensor.calibStep.value() = 3;
    load();

    EXPECT_EQ(form->FuelTypeCB->currentText(), QStringLiteral("CNG"));
    EXPECT_EQ(form->DisplacementED->text(), QStringLiteral("1598"));
    EXPECT_EQ(form->RpmSignalTypeCB->currentText(), QStringLiteral("weak"));
    EXPECT_EQ(form->LambdaTypeCB->currentText(), QStringLiteral("0,8 - 1,6V"));
    EXPECT_EQ(form->GasLevelSensorTypeCB->currentText(), QStringLiteral("Lovato"));
    EXPECT_EQ((QStringList{form->seLed0->text(), form->seLed1->text(), form->seLed2->text(), form->seLed3->text(),
                           form->seLed4->text()}),
              (QStringList{"223", "174", "142", "115", "115"}));
    EXPECT_EQ(form->ReducerTempSensorTypeCB->currentText(), QStringLiteral("Thermistor 4K7"));
    EXPECT_EQ(form->RailTempSensorTypeCB->currentText(), QStringLiteral("Thermistor 4K7"));
    EXPECT_EQ(form->InjTypeCB->currentText(), QStringLiteral("Grouped"));
    // engineType 0x03 carries both flags: bit 0 is the turbocharger and bit 1 the inverted
    // polarity, each with its own check box.
    EXPECT_TRUE(form->TurbochargedCK->isChecked());
    EXPECT_TRUE(form->InvertedPolarityCK->isChecked());
    // The stored reference counts from 1 while the rows count from 0, so 2 selects the second row
    // and 0, used further down, selects none.
    EXPECT_EQ(form->PressSensorTypeCB->currentText(), QStringLiteral("to atmosphere"));
    EXPECT_EQ(form->PressSensorConnCB->currentIndex(), 0);
    // The filter is off: the button offers to switch it on, offline too.
    EXPECT_EQ(form->DisableFilterBtn->text(), QStringLiteral("Enable"));

    // Values beyond the lists select nothing.
    *t.config.engine.cylCount.value() = 0;
    *t.config.pressSensor.sensorType.value() = 0;
    *t.config.gasLevelSensor.type.value() = 13;
    // The first load selected an entry in each of these lists, so this one must take the selection
    // away. Cylinder count 0 and reference 0 lie below the first entry, and sensor type 13 is one
    // past the rows 0 to 12.
    load();
    EXPECT_EQ(form->CylCountCB->currentIndex(), -1);
    EXPECT_EQ(form->PressSensorTypeCB->currentIndex(), -1);
    EXPECT_EQ(form->GasLevelSensorTypeCB->currentIndex(), -1);
}

// Changing a check box from code can emit signals just as a click does. If the load ran the edit
// behind the turbo box, switching it on would store 1500 over the 1000 in pdMax.
TEST_P(ConfigLoad, ACheckBoxSetByTheLoadRunsNoEdit) {
    controller(1220000);
    *live->config.engine.engineType.value() = 0x01;
    *live->config.engine.pdMax.value() = 1000;   // not what a click on turbo would store
    quiet();
    const auto before = leafBytes(*live);
    // The box has to start unchecked, otherwise the load would not change it and the test would
    // prove nothing.
    ASSERT_FALSE(form->TurbochargedCK->isChecked());
    load();
    EXPECT_TRUE(form->TurbochargedCK->isChecked());
    *live->config.engine.engineType.value() = 0x02;
    load();
    EXPECT_FALSE(form->TurbochargedCK->isChecked());
    EXPECT_TRUE(form->InvertedPolarityCK->isChecked());
    *live->config.engine.engineType.value() = 0x01;
    // The snapshot was taken with engineType 0x01, which is why that value is put back just above.
    // Any difference left is the work of the load.
    EXPECT_EQ(leafBytes(*live), before);
    EXPECT_TRUE(pendingWrites(*live).empty());
    EXPECT_FALSE(woken());
}

// 0x05 has bits 0 and 2 set, and the first and third event boxes are the ones checked. The boxes
// show their bits even while the buzzer is off and they are disabled, so the stored choices stay
// readable.
TEST_P(ConfigLoad, TheBuzzerBoxesAndTheirEnabledState) {
    controller(1220000);
    *live->controller.buzzer.value() = 0x05;
    load();
    EXPECT_FALSE(form->BuzzerEnabledCK->isChecked());
    EXPECT_TRUE(form->BuzzerOnGasLevelLowCK->isChecked());
    EXPECT_FALSE(form->BuzzerToPetrolCK->isChecked());
    EXPECT_TRUE(form->BuzzerToWaitCK->isChecked());
    EXPECT_FALSE(form->BuzzerToGasCK->isChecked());
    EXPECT_FALSE(form->BuzzerOnEventCK->isChecked());
    EXPECT_FALSE(form->BuzzerOnKeyPressCK->isChecked());
    // Each event has a box and a separate label, and both must be greyed together.
    const QWidget* const events[] = {
        form->BuzzerOnGasLevelLowCK, form->BuzzerOnGasLevelLowLL, form->BuzzerToPetrolCK, form->BuzzerToPetrolLL,
        form->BuzzerToWaitCK,        form->BuzzerToWaitLL,        form->BuzzerToGasCK,    form->BuzzerToGasLL,
        form->BuzzerOnEventCK,       form->BuzzerOnEventLL,       form->BuzzerOnKeyPressCK, form->BuzzerOnKeyPressLL,
    };
    for (const QWidget* w : events) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form->BuzzerEnabledCK->isEnabled());
    EXPECT_TRUE(form->BuzzerEnabledLL->isEnabled());

    *live->controller.buzzer.value() = 0xA5;
    // 0xA5 adds 0x80 and 0x20 to the former byte. The main box is now checked, and the same twelve
    // widgets must become enabled again.
    load();
    EXPECT_TRUE(form->BuzzerEnabledCK->isChecked());
    for (const QWidget* w : events) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_P(ConfigLoad, TankAndReserveVolume) {
    // Without its gas pressure sensor a type-8 controller shows the tank.
    controller(1210000, 0x88, 0x08);
    *live->config.gasLevelSensor.liters.value() = 25;
    // Chosen by hand because this firmware is below 1210009, where the tank class in the tree is
    // not used: the load has to leave row 2 as it is.
    form->FuelTankCB->setCurrentIndex(2);
    load();
    // The casts give the braced list one element type, without which the range-for could not
    // deduce it from labels and combo boxes.
    for (const QWidget* w : {static_cast<QWidget*>(form->Label17), static_cast<QWidget*>(form->LitersCB),
                             static_cast<QWidget*>(form->Label20), static_cast<QWidget*>(form->FuelTankCB)}) {
        EXPECT_TRUE(visible(w)) << w->objectName().toStdString();
    }
    EXPECT_TRUE(form->LitersCB->isEnabled());
    // Found by its value, since 25 litres stands in row 21.
    EXPECT_EQ(form->LitersCB->currentText(), QStringLiteral("25"));
    EXPECT_EQ(form->FuelTankCB->currentIndex(), 2);
    EXPECT_FALSE(form->PressSensorTypeCB->isEnabled());

    controller(1210009, 0x88, 0x08);
    *live->config.gasLevelSensor.fuelTank.value() = 0;
    load();
    EXPECT_EQ(form->FuelTankCB->currentText(), QStringLiteral("undefined"));
    EXPECT_EQ(form->LitersCB->currentText(), QStringLiteral("0"));
    // From 1210009 the tank class decides, and with an undefined tank the litres are 0 and cannot
    // be chosen.
    EXPECT_FALSE(form->LitersCB->isEnabled());

    // Below 1210009 the litres decide, whatever the tree holds for a tank class.
    controller(1210005, 0x88, 0x08);
    *live->config.gasLevelSensor.liters.value() = 30;
    // The load before left the litres locked at 0, so this one must both select 30 and unlock the
    // list.
    load();
    EXPECT_EQ(form->LitersCB->currentText(), QStringLiteral("30"));
    EXPECT_TRUE(form->LitersCB->isEnabled());

    // With the sensor the tank is not shown and the reference may be chosen.
    controller(1220000, 0x88, 0x00);
    load();
    EXPECT_FALSE(visible(form->LitersCB));
    EXPECT_TRUE(form->PressSensorTypeCB->isEnabled());
}

// The firmware is the same in both steps, so the differences come from the controller id alone.
TEST_P(ConfigLoad, GroupsFollowTheCapabilities) {
    // Type 4: no gas temperature sensor; rpm and lambda inputs.
    controller(1220000, 0x44);
    load();
    EXPECT_TRUE(visible(form->GroupBox2));
    EXPECT_TRUE(visible(form->GroupBox3));
    EXPECT_FALSE(visible(form->Label13));
    EXPECT_FALSE(visible(form->RailTempSensorTypeCB));
    controller(1220000, 0x88);
    load();
    // The same form goes from type 4 to type 8, so controls hidden by one load must return with
    // the next.
    EXPECT_TRUE(visible(form->Label13));
    EXPECT_TRUE(visible(form->RailTempSensorTypeCB));
}

TEST_P(ConfigLoad, ShowingLoadsFirstThenCountsAsShown) {
    controller(1220000);
    *live->config.engine.displacement.value() = 1390;
    EXPECT_FALSE(form->shown);
    // load() is not called in this test: the displacement found below can only have come from
    // Show() itself.
    form->Show();
    EXPECT_TRUE(form->shown);
    EXPECT_EQ(form->DisplacementED->text(), QStringLiteral("1390"));
    EXPECT_EQ(*form->treeSnapshot().config.engine.displacement.constValue(), 1390);
    // Opening and closing without an edit must leave no write request behind.
    form->Close();
    EXPECT_FALSE(form->shown);
    EXPECT_TRUE(pendingWrites(*live).empty());
}

// A load again, as after a write's outcome while the user works in the
// window: only what differs from the tree changes. A list whose items are
// the same is not refilled, an open drop-down keeps its choice, a field's
// cursor and selection stay where its text is the tree's.
TEST_P(ConfigLoad, ALoadAgainChangesOnlyWhatDiffersFromTheTree) {
    controller(1220000, 0x88);
    *live->config.engine.displacement.value() = 1598;
    *live->config.lambdaSensor.type.value() = 0;
    // The window must be really shown for its drop-down to open. This also does the first load,
    // which fills the lists before the counter below is connected.
    form->Show();
    int refilled = 0;
    for (QComboBox* list : {form->CylCountCB, form->RailTypeCB, form->InjRevCB, form->GasLevelSensorTypeCB}) {
        // Clearing a combo box removes the rows of its model, so a refill is counted even if the
        // new items are the same as the old.
        QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, [&refilled] { ++refilled; });
    }
    // Selects two characters from position 1 of "1598", which is the "59" expected below.
    form->DisplacementED->setSelection(1, 2);
    form->LambdaTypeCB->showPopup();
    // The drop-down opens through the event loop, so events are run until it is open. The rest of
    // the test makes no sense without it, hence the ASSERT.
    ASSERT_TRUE(pumpEventsUntil([this] { return dropDownOpen(form->LambdaTypeCB); }, 2000));
    *live->config.lambdaSensor.type.value() = 1;
    *live->config.engine.cylCount.value() = 6;
    load();
    // The cylinder count changed to 6, yet the selection moves without the list being refilled.
    EXPECT_EQ(refilled, 0);
    EXPECT_EQ(form->CylCountCB->currentText(), QStringLiteral("6 (123*567*)"));
    // setText() would drop the selection even for an equal text, so the surviving "59" shows that
    // the field was not written to.
    EXPECT_EQ(form->DisplacementED->selectedText(), QStringLiteral("59"));
    EXPECT_TRUE(dropDownOpen(form->LambdaTypeCB));
    // The tree already holds 1, but the open list stays on row 0 so that the choice does not jump
    // under the user's hand.
    EXPECT_EQ(form->LambdaTypeCB->currentIndex(), 0);
    // Closed, the list shows the tree's choice at the next load.
    form->LambdaTypeCB->hidePopup();
    // Closing alone does not bring the tree's value in; the load that follows does, so the list
    // must be closed before it runs.
    ASSERT_TRUE(pumpEventsUntil([this] { return !dropDownOpen(form->LambdaTypeCB); }, 2000));
    load();
    EXPECT_EQ(form->LambdaTypeCB->currentIndex(), 1);
    EXPECT_EQ(form->DisplacementED->selectedText(), QStringLiteral("59"));
    // A displacement the tree holds otherwise, not typed into: shown.
    *live->config.engine.displacement.value() = 1390;
    load();
    EXPECT_EQ(form->DisplacementED->text(), QStringLiteral("1390"));
}
